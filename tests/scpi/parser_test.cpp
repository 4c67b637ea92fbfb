/*
 * Checks message parsing and header matching by two tables, without an instrument or a socket. In
 * the first, Read drives a MessageReader over a whole message and writes what it got in a small
 * notation, so that one string comparison covers paths, query marks, parameter kinds and the error
 * code at once. In the second, Header parses a message and its first unit is held against a
 * HeaderPattern, so those rows depend on the parser too. A row's name becomes part of its test's
 * name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/scpi/errors.h"
#include "platform/scpi/header.h"
#include "platform/scpi/parser.h"

namespace qm70::scpi {
namespace {

// %g keeps six significant digits and drops trailing zeros, so +3e2 comes out as 300 and .5 as
// 0.5.
std::string Shown(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

// A message read to its end: each unit as "HEADER? p1|p2" (headers joined by
// ':', a common one with its '*'), then the error code if one ended it.
std::string Read(std::string_view message) {
    MessageReader reader(message);
    Unit unit;
    ParseError error;
    std::string out;
    // Next gives false both at the end of the message and at an error; only error.code tells them
    // apart. The unit that failed is not written.
    while (reader.Next(&unit, &error)) {
        if (!out.empty()) out += " ; ";
        out += unit.common ? "*" : "";
        for (std::size_t i = 0; i < unit.nodes.size(); ++i)
            out += (i ? ":" : "") + unit.nodes[i];
        if (unit.query) out += '?';
        for (std::size_t i = 0; i < unit.parameters.size(); ++i) {
            const Parameter& p = unit.parameters[i];
            out += i ? "|" : " ";
            // The letter keeps kinds apart that may hold the same text: ALT-X as character data
            // and "ALT-X" as a string would otherwise compare equal.
            switch (p.kind) {
            case Parameter::Kind::kNumber:
                out += "n=" + Shown(p.number);
                break;
            case Parameter::Kind::kCharacter:
                out += "c=" + p.text;
                break;
            case Parameter::Kind::kString:
                out += "s=" + p.text;
                break;
            case Parameter::Kind::kBlock:
                out += "b=" + p.text;
                break;
            }
        }
    }
    // With no unit before the error the blank still leads, which is why such rows expect " !-151"
    // and not "!-151".
    if (error.code) out += " !" + std::to_string(error.code);
    return out;
}

struct Case {
    const char* name;
    const char* message;
    const char* read;
};

class Messages : public testing::TestWithParam<Case> {};

TEST_P(Messages, ReadAsTheStandardWritesThem) {
    EXPECT_EQ(Read(GetParam().message), GetParam().read) << GetParam().message;
}

// In a block, the digit after '#' says how many length digits follow: #15a;b,c has one, 5, so the
// five bytes a;b,c are data and the next ';' separates again. #210abc promises ten bytes and has
// three. In #1: the ':' comes right after '9' in ASCII, so subtracting '0' from it would give ten,
// just the number of bytes behind it.
const Case kCases[] = {
    {"CommonQuery", "*IDN?", "*IDN?"},
    {"LeadingBlanksAndTabs", " \t*idn?", "*idn?"},
    {"LongHeader", ":WAVeform:DATA?", "WAVeform:DATA?"},
    {"ShortLowerCase", "wav:data?", "wav:data?"},
    {"RelativePathAfterSemicolon", ":WAV:FORM WORD;DATA?", "WAV:FORM c=WORD ; WAV:DATA?"},
    {"CommonLeavesThePath", ":WAV:FORM ASC;*OPC?;DATA?", "WAV:FORM c=ASC ; *OPC? ; WAV:DATA?"},
    {"AbsoluteResetsThePath", ":WAV:COUN?;:SYST:ERR?", "WAV:COUN? ; SYST:ERR?"},
    {"Numbers", "*ESE 32;:X 1,-2.5,+3e2,.5", "*ESE n=32 ; X n=1|n=-2.5|n=300|n=0.5"},
    {"Strings", ":KEY \"char:;\",'it''s'", "KEY s=char:;|s=it's"},
    {"DoubledDoubleQuote", ":KEY \"a\"\"b\"", "KEY s=a\"b"},
    {"KeyNamesAsCharacterData", ":KEY ALT-X,CHAR:x,ctrl-home", "KEY c=ALT-X|c=CHAR:x|c=ctrl-home"},
    {"DefiniteBlockMayHoldSeparators", ":X #15a;b,c;*CLS", "X b=a;b,c ; *CLS"},
    {"IndefiniteBlockTakesTheRest", ":X #0a;b", "X b=a;b"},
    {"EmptyUnitsSayNothing", ";;*CLS;;", "*CLS"},
    {"EmptyMessage", "", ""},
    {"CarriageReturnIsABlank", "*IDN?\r", "*IDN?"},
    {"UnterminatedString", ":KEY \"abc", " !-151"},
    {"ShortBlock", ":X #210abc", " !-161"},
    {"BlockLengthNotDigits", ":X #2ab", " !-161"},
    {"BlockLengthColonIsNoTen", ":X #1:0123456789", " !-161"},
    {"HashWithoutDigit", ":X #H1F", " !-161"},
    {"MnemonicTooLong", ":ABCDEFGHIJKLM?", " !-112"},
    {"CharacterDataTooLong", ":X ABCDEFGHIJKLM", " !-144"},
    {"MissingParameterAfterComma", ":X 1,", " !-102"},
    {"BadSeparator", ":X 1 2", " !-103"},
    {"HeaderSeparator", "*IDN?x", " !-111"},
    {"NumberWithLetters", ":X 12abc", " !-121"},
    {"ExponentWithoutDigits", ":X 1e", " !-121"},
    {"HugeExponent", ":X 1e999", " !-120"},
    {"BinaryInHeader", "\x01\xff*IDN?", " !-101"},
    {"BinaryInParameter", ":X \xfe", " !-101"},
    {"ColonAlone", ":", " !-102"},
    {"ErrorStopsTheRest", "*CLS;:X \"open;*IDN?", "*CLS !-151"},
};

INSTANTIATE_TEST_SUITE_P(Parser, Messages, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// EXPECT is used because ASSERT cannot leave a function that returns a value; after a failed read
// the unit is still returned.
Unit Header(std::string_view message) {
    MessageReader reader(message);
    Unit unit;
    ParseError error;
    EXPECT_TRUE(reader.Next(&unit, &error)) << message;
    return unit;
}

struct Match {
    const char* name;
    const char* pattern;
    const char* message;
    bool matches;
};

class Headers : public testing::TestWithParam<Match> {};

TEST_P(Headers, MatchLongShortAndOptionalForms) {
    const Match& m = GetParam();
    EXPECT_EQ(HeaderPattern(m.pattern).Matches(Header(m.message)), m.matches)
        << m.pattern << " against " << m.message;
}

// Capitals spell the short form and the whole word the long one; nothing between them matches, so
// WAVE fails where WAV and WAVEFORM pass. Brackets mark a node that may be left out, and the query
// mark has to agree.
const Match kMatches[] = {
    {"Long", "WAVeform:DATA?", ":WAVEFORM:DATA?", true},
    {"Short", "WAVeform:DATA?", ":WAV:DATA?", true},
    {"AnyCase", "WAVeform:DATA?", "wav:data?", true},
    {"WithoutLeadingColon", "WAVeform:DATA?", "WAV:DATA?", true},
    {"NeitherForm", "WAVeform:DATA?", ":WAVE:DATA?", false},
    {"QueryIsNotTheSetting", "WAVeform:FORMat", ":WAV:FORM?", false},
    {"SettingIsNotTheQuery", "WAVeform:FORMat?", ":WAV:FORM WORD", false},
    {"OptionalLeftOut", "SYSTem:ERRor[:NEXT]?", "SYST:ERR?", true},
    {"OptionalGiven", "SYSTem:ERRor[:NEXT]?", "SYST:ERR:NEXT?", true},
    {"OptionalIsNotAnother", "SYSTem:ERRor[:NEXT]?", "SYST:ERR:COUN?", false},
    {"TooFewNodes", "SYSTem:ERRor:COUNt?", "SYST:COUN?", false},
    {"Common", "*IDN?", "*idn?", true},
    {"CommonIsNotAPath", "*IDN?", ":IDN?", false},
};

INSTANTIATE_TEST_SUITE_P(Parser, Headers, testing::ValuesIn(kMatches),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::scpi

/*
 * Cuts a program message into units, consuming rest_ from the front. Next skips blanks and empty
 * units, Header reads the mnemonics, and Parameters hands each item to Value, which picks Number,
 * String, Block or character data by its first byte. A step that fails fills in the error and
 * returns false, and Next passes that on; the code stays 0 at a plain end of the message. path_
 * carries the header context from one unit to the next, so the units of a message have to be read
 * in order through one reader.
 */
#include "platform/scpi/parser.h"

#include <charconv>
#include <cmath>

#include "platform/scpi/errors.h"

namespace qm70::scpi {
namespace {

// IEEE 488.2 white space: every byte up to the blank but the line end.
bool Blank(char c) {
    // Without the cast, a signed char would make bytes from 0x80 up negative, and they would pass
    // as blanks.
    return static_cast<unsigned char>(c) <= 0x20 && c != '\n';
}
bool Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool Digit(char c) {
    return c >= '0' && c <= '9';
}
bool MnemonicChar(char c) {
    return Letter(c) || Digit(c) || c == '_';
}

// The mnemonic at the start of `text` (letters first), or "".
std::string_view Mnemonic(std::string_view text) {
    if (text.empty() || !Letter(text[0])) return {};
    std::size_t n = 1;
    while (n < text.size() && MnemonicChar(text[n]))
        ++n;
    return text.substr(0, n);
}

// A code that tells a stray byte from a misplaced ordinary one.
int StrayByte(char c) {
    // A control byte other than tab, or a byte from 0x7F up, gives kInvalidCharacter; a printable
    // one such as ')' gives kSyntaxError.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x7F || (u < 0x20 && c != '\t') ? kInvalidCharacter : kSyntaxError;
}

} // namespace

void MessageReader::SkipBlanks() {
    while (!rest_.empty() && Blank(rest_[0]))
        rest_.remove_prefix(1);
}

// After an error rest_ stays where reading stopped, so another call would take the remains for a
// new header; the caller has to stop at the first false.
bool MessageReader::Next(Unit* unit, ParseError* error) {
    *unit = Unit{};
    *error = ParseError{};
    for (;;) {
        SkipBlanks();
        if (rest_.empty()) return false;
        if (rest_[0] != ';') break;
        rest_.remove_prefix(1); // an empty unit says nothing
    }
    if (!Header(unit, error) || !Parameters(unit, error)) return false;
    // Saved only once the whole unit has parsed: :WAV:FORM leaves {WAV}, a single-node header
    // leaves an empty path. Header fails without a mnemonic, so nodes is not empty here and end()
    // - 1 is valid.
    if (!unit->common) path_.assign(unit->nodes.begin(), unit->nodes.end() - 1);
    return true;
}

bool MessageReader::Header(Unit* unit, ParseError* error) {
    bool absolute = false;
    if (rest_[0] == '*') {
        unit->common = true;
        rest_.remove_prefix(1);
    } else if (rest_[0] == ':') {
        absolute = true;
        rest_.remove_prefix(1);
    }
    // After :WAV:FORM, the header DATA? starts from {WAV} and ends as {WAV, DATA}. A leading ':'
    // or '*' starts from no nodes at all.
    if (!unit->common && !absolute) unit->nodes = path_;
    for (;;) {
        std::string_view m = Mnemonic(rest_);
        if (m.empty()) {
            *error = {rest_.empty() ? kSyntaxError : StrayByte(rest_[0]), "in a header"};
            return false;
        }
        if (m.size() > kMaxMnemonic) {
            *error = {kMnemonicTooLong, ""};
            return false;
        }
        unit->nodes.emplace_back(m);
        rest_.remove_prefix(m.size());
        // A common command is one mnemonic, so the ':' of *IDN:X stays unread and fails the
        // separator check below.
        if (unit->common || rest_.empty() || rest_[0] != ':') break;
        rest_.remove_prefix(1);
    }
    if (!rest_.empty() && rest_[0] == '?') {
        unit->query = true;
        rest_.remove_prefix(1);
    }
    if (!rest_.empty() && !Blank(rest_[0]) && rest_[0] != ';') {
        *error = {kHeaderSeparatorError, ""};
        return false;
    }
    return true;
}

bool MessageReader::Parameters(Unit* unit, ParseError* error) {
    SkipBlanks();
    if (rest_.empty() || rest_[0] == ';') return true;
    for (;;) {
        Parameter p;
        if (!Value(&p, error)) return false;
        unit->parameters.push_back(std::move(p));
        SkipBlanks();
        if (rest_.empty()) return true;
        if (rest_[0] == ';') return true;
        // Value stops right behind its item, so `1 2` arrives here with '2' in front and is a bad
        // separator.
        if (rest_[0] != ',') {
            *error = {StrayByte(rest_[0]) == kInvalidCharacter ? kInvalidCharacter
                                                               : kInvalidSeparator,
                      ""};
            return false;
        }
        rest_.remove_prefix(1);
        SkipBlanks();
        // Refuses `1,` and `1,,2`. The test for an empty rest_ also protects Value, which reads
        // rest_[0] without checking.
        if (rest_.empty() || rest_[0] == ';' || rest_[0] == ',') {
            *error = {kSyntaxError, "a parameter is missing after ','"};
            return false;
        }
    }
}

bool MessageReader::Value(Parameter* p, ParseError* error) {
    char c = rest_[0];
    if (c == '"' || c == '\'') return String(p, error);
    if (c == '#') return Block(p, error);
    if (Digit(c) || c == '+' || c == '-' || c == '.') return Number(p, error);
    std::string_view m = Mnemonic(rest_);
    if (m.empty()) {
        *error = {StrayByte(c), "in a parameter"};
        return false;
    }
    // Key names join words with '-' and ':' (ALT-X, CHAR:x).
    std::size_t n = m.size();
    // The length limit below applies to the whole joined word: CHAR:x counts as 6 of the 12
    // characters allowed.
    while (n < rest_.size() && (MnemonicChar(rest_[n]) || rest_[n] == '-' || rest_[n] == ':'))
        ++n;
    m = rest_.substr(0, n);
    if (m.size() > kMaxMnemonic) {
        *error = {kCharacterDataTooLong, ""};
        return false;
    }
    p->kind = Parameter::Kind::kCharacter;
    p->text = m;
    rest_.remove_prefix(m.size());
    return true;
}

// Decimal numeric program data: [sign] digits [. digits] [E [sign] digits],
// with at least one digit in the mantissa.
bool MessageReader::Number(Parameter* p, ParseError* error) {
    // n only looks ahead; rest_ is not consumed until the number has been accepted.
    std::size_t n = 0;
    auto digits = [&] {
        std::size_t from = n;
        while (n < rest_.size() && Digit(rest_[n]))
            ++n;
        return n - from;
    };
    if (rest_[n] == '+' || rest_[n] == '-') ++n;
    // Digits on both sides of the point add up, so `5.` and `.5` pass with one digit each, while
    // `.` and `+` fail.
    std::size_t mantissa = digits();
    if (n < rest_.size() && rest_[n] == '.') {
        ++n;
        mantissa += digits();
    }
    if (mantissa == 0) {
        *error = {kInvalidCharacterInNumber, ""};
        return false;
    }
    if (n < rest_.size() && (rest_[n] == 'e' || rest_[n] == 'E')) {
        ++n;
        if (n < rest_.size() && (rest_[n] == '+' || rest_[n] == '-')) ++n;
        if (digits() == 0) {
            *error = {kInvalidCharacterInNumber, "in an exponent"};
            return false;
        }
    }
    // Refuses `12V` and `1.2.3` as a whole instead of accepting the leading part as a number.
    if (n < rest_.size() && (MnemonicChar(rest_[n]) || rest_[n] == '.')) {
        *error = {kInvalidCharacterInNumber, ""};
        return false;
    }
    std::string_view text = rest_.substr(0, n);
    // from_chars takes no leading '+'.
    std::string_view plain = text[0] == '+' ? text.substr(1) : text;
    double value = 0.0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // The scan above settled the syntax, so this is about range: 1e999 is well formed but does not
    // fit a double.
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) {
        *error = {kNumericDataError, "out of range"};
        return false;
    }
    p->kind = Parameter::Kind::kNumber;
    p->text = text;
    p->number = value;
    rest_.remove_prefix(n);
    return true;
}

// The other kind of quote, ';' and ',' are plain contents here. `'it''s'` reads as it's: the pair
// at offsets 3 and 4 adds one quote, the one at 6 closes, and 7 bytes are consumed.
bool MessageReader::String(Parameter* p, ParseError* error) {
    char quote = rest_[0];
    std::size_t i = 1;
    std::string text;
    for (;;) {
        if (i >= rest_.size()) {
            *error = {kInvalidStringData, "the string has no closing quote"};
            return false;
        }
        if (rest_[i] == quote) {
            if (i + 1 < rest_.size() && rest_[i + 1] == quote) {
                text += quote;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        text += rest_[i++];
    }
    p->kind = Parameter::Kind::kString;
    p->text = std::move(text);
    rest_.remove_prefix(i);
    return true;
}

// `#15hello` has count 1 and length 5, so the bytes start at offset 3 and 8 bytes are consumed in
// all.
bool MessageReader::Block(Parameter* p, ParseError* error) {
    if (rest_.size() < 2 || !Digit(rest_[1])) {
        *error = {kInvalidBlockData, "'#' without a digit count"};
        return false;
    }
    std::size_t count = std::size_t(rest_[1] - '0');
    std::string_view bytes;
    if (count == 0) { // indefinite: up to the end of the message
        bytes = rest_.substr(2);
    } else {
        if (rest_.size() < 2 + count) {
            *error = {kInvalidBlockData, "the length is cut short"};
            return false;
        }
        // One digit gives the count, so the length has at most nine digits and the sum cannot
        // overflow.
        std::size_t length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = rest_[2 + i];
            if (!Digit(c)) {
                *error = {kInvalidBlockData, "the length is not a number"};
                return false;
            }
            length = length * 10 + std::size_t(c - '0');
        }
        // The check above ensures that 2 + count fits in rest_, so the subtraction cannot wrap.
        if (length > rest_.size() - 2 - count) {
            *error = {kInvalidBlockData, "fewer bytes than the length says"};
            return false;
        }
        bytes = rest_.substr(2 + count, length);
    }
    p->kind = Parameter::Kind::kBlock;
    p->text = bytes;
    // bytes is a view into rest_, so the pointer difference is the size of the block's prefix, for
    // both forms of block.
    rest_.remove_prefix(std::size_t(bytes.data() - rest_.data()) + bytes.size());
    return true;
}

} // namespace qm70::scpi

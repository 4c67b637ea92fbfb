/*
 * Sends text messages to an Instrument and checks its replies, its error queue and its event bits
 * against a program and acquisitions the test controls. Ask carries a message in and the reply
 * out; keys it posts land in the fake program, whose waits finish at once, and waveform queries
 * read what Publish last put in the shared Latest. Errors appear in no reply, so tests drain them
 * through Errors, and one left behind would show up in a later check of the same test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/scpi/commands.h"
#include "quiet_program.h"

namespace qm70::scpi {
namespace {

// The program as a test plays it: keys are recorded, every key is done once
// the instrument waits for it (and `on_wait` has run), and a look sees only
// the keys done so far. Its screen is had only by waiting for it, as before
// a program's first: the scope's graphics, a console program's `rows`.
// `waited`: a call that may block (a key's work, the first screen) was made.
struct FakeProgram final : QuietProgram {
    std::string name = "scope";
    std::vector<std::string> keys;
    std::uint64_t done = 0; // keys taken and come back from, by ticket
    std::function<void()> on_wait;
    bool waited = false;
    std::vector<std::string> rows{"QM70 polled mode", "", "say \"hi\""};

    std::string Name() override { return name; }
    // Tickets count from 1, since they are the length of the list after the push; that leaves 0
    // free to mean a refused key.
    remote::Ticket PostKey(std::string_view token, std::string* why) override {
        if (token == "nokey") {
            *why = "no such key";
            return 0;
        }
        keys.emplace_back(token);
        return keys.size();
    }
    remote::Outcome AwaitKeyDone(remote::Ticket ticket,
                                 std::chrono::milliseconds timeout) override {
        // A zero timeout is a look and changes nothing. Any longer one counts as blocking and
        // completes the key.
        if (timeout.count() == 0)
            return ticket <= done ? remote::Outcome::kDone : remote::Outcome::kTimedOut;
        waited = true;
        // on_wait runs before done is raised, so a record it publishes is there by the time the
        // key counts as finished. The max keeps done from falling back when an older ticket is
        // awaited.
        if (on_wait) on_wait();
        done = std::max(done, ticket);
        return remote::Outcome::kDone;
    }
    std::shared_ptr<const remote::Snapshot> AwaitScreen(std::uint64_t,
                                                        std::chrono::milliseconds) override {
        waited = true;
        return Screen();
    }
    // Sets no waited flag, so a test can fetch the expected picture without seeming to block. Any
    // name but "scope" gives the text rows.
    std::shared_ptr<const remote::Snapshot> Screen() const {
        if (name != "scope") return TextSnapshot({rows[0], rows[1], rows[2]});
        auto shot = std::make_shared<remote::Snapshot>();
        shot->sequence = 1;
        shot->kind = remote::Snapshot::Kind::kGraphics;
        shot->graphics.width = 4;
        shot->graphics.height = shot->graphics.shown_height = 2;
        shot->graphics.pixels = {0, 1, 1, 0, 1, 0, 0, 1};
        shot->graphics.palette = {{0, 0, 0}, {255, 255, 85}};
        return shot;
    }
};

class InstrumentTest : public testing::Test {
  protected:
    std::string Ask(std::string_view message) {
        std::string answer;
        instrument.Execute(message, &answer);
        return answer;
    }
    // Every error queued, oldest first, the queue emptied.
    std::vector<std::string> Errors() {
        std::vector<std::string> errors;
        for (;;) {
            std::string e = Ask("SYST:ERR?");
            // The loop ends on this exact reply, line feed included; a change to its wording would
            // leave it running for ever.
            if (e == "0,\"No error\"\n") return errors;
            errors.push_back(e.substr(0, e.size() - 1));
        }
    }
    void Publish(waveform::Kind kind, std::vector<std::uint16_t> words, std::uint16_t range = 1) {
        // The back buffer is filled completely before Publish hands it over. Entry 0x0801 reads as
        // channel 1, Reverse, in the preamble.
        waveform::Acquisition& a = latest.Back();
        a.kind = kind;
        a.words = std::move(words);
        a.first_ns = 1'500'000'123;
        a.interval_ns = 2000;
        a.entries = 2;
        a.entry[0] = 0x0000;
        a.entry[1] = 0x0801;
        a.range_known = true;
        a.range = range;
        latest.Publish();
    }

    FakeProgram program;
    waveform::Latest latest;
    // Declared last because it is built from program and latest, which must exist first.
    Instrument instrument{program, latest, "0.1"};
};

TEST_F(InstrumentTest, IdentifiesMakerProgramBoardAndVersion) {
    EXPECT_EQ(Ask("*IDN?"), "QM70,scope,0,0.1\n");
    latest.SetBoardId(0xCAFE);
    EXPECT_EQ(Ask("*idn?"), "QM70,scope,0xCAFE,0.1\n");
    EXPECT_EQ(Ask("*TST?"), "0\n");
}

// The note names the header without its leading colon. *ESE 8 stands after the bad header, so the
// mask still reads 0.
TEST_F(InstrumentTest, UndefinedHeaderIsQueuedAndEndsItsMessage) {
    EXPECT_EQ(Ask(":WAV:DATAX?;*ESE 8"), "");
    EXPECT_EQ(Ask("SYST:ERR?"), "-113,\"Undefined header;WAV:DATAX?\"\n");
    EXPECT_EQ(Ask("SYSTem:ERRor:NEXT?"), "0,\"No error\"\n");
    EXPECT_EQ(Ask("*ESE?"), "0\n"); // not executed
    EXPECT_EQ(Ask("*ESR?"), "32\n");
    EXPECT_EQ(Ask("*ESR?"), "0\n"); // read and cleared
}

// FORM? has no colon and is looked up beside the preceding :WAV:FORM. Settings add nothing to the
// reply, which is why five commands give three answers.
TEST_F(InstrumentTest, QueriesOfOneMessageAnswerInOneLine) {
    EXPECT_EQ(Ask("*ESE 36;*ESE?;:WAV:FORM ASC;FORM?;*SRE?"), "36;ASC;0\n");
}

struct ErrorCase {
    const char* name;
    const char* message;
    const char* error;
    unsigned event; // *ESR? after it
};

class ErrorClasses : public InstrumentTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorClasses, QueueTheStandardCodeAndSetItsEventBit) {
    EXPECT_EQ(Ask(GetParam().message), "");
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(0, errors[0].find(',')), GetParam().error) << errors[0];
    EXPECT_EQ(Ask("*ESR?"), std::to_string(GetParam().event) + "\n");
}

// Codes in the -100s set event bit 32, those in the -200s bit 16. The fake is the scope here, so
// :DISP:TEXT? conflicts, yet row 26 gives -222: the row's range is checked first. The last case
// fails because no on_wait publishes a record.
const ErrorCase kErrors[] = {
    {"Undefined", "FOO", "-113", 32},
    {"Syntax", "*IDN? 1,", "-102", 32},
    {"MissingParameter", "*ESE", "-109", 32},
    {"ParameterNotAllowed", "*IDN? 1", "-108", 32},
    {"BlockNotAllowed", ":KEY #13abc", "-168", 32},
    {"DataType", "*ESE WORD", "-104", 32},
    {"OutOfRange", "*ESE 256", "-222", 16},
    {"IllegalValue", ":WAV:FORM BYTE", "-224", 16},
    {"KeyRefused", ":KEY nokey", "-224", 16},
    {"ConsoleOnly", ":DISP:TEXT?", "-221", 16},
    {"ScreenRow", "*ESE 1;:DISP:TEXT? 26", "-222", 16},
    {"RecordNeverStarted", ":SING;*WAI", "-200", 16},
};

INSTANTIATE_TEST_SUITE_P(Instrument, ErrorClasses, testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The overflow entry takes the last place in the queue, so the earliest errors survive and the
// later ones are lost.
TEST_F(InstrumentTest, FullQueueEndsInOverflowAndKeepsTheOldest) {
    for (int i = 0; i < 40; ++i)
        Ask("FOO" + std::to_string(i));
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), Status::kQueueLength);
    EXPECT_EQ(errors.front(), "-113,\"Undefined header;FOO0\"");
    EXPECT_EQ(errors.back(), "-350,\"Queue overflow\"");
}

TEST_F(InstrumentTest, ErrorNotesShowOnlyPrintableText) {
    Ask(std::string("FOO\"") + "\x1b[2J");
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    for (char c : errors[0])
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << errors[0];
}

// 4 says the error queue is not empty. With both masks at 32 the byte is 4 + 32 + 64 = 100: queue,
// enabled event and service request.
TEST_F(InstrumentTest, StatusByteSummarisesQueueAndEnabledEvents) {
    EXPECT_EQ(Ask("*STB?"), "0\n");
    Ask("FOO");
    EXPECT_EQ(Ask("*STB?"), "4\n");
    Ask("*ESE 32;*SRE 32");
    EXPECT_EQ(Ask("*STB?"), "100\n");
    Ask("*CLS");
    EXPECT_EQ(Ask("*STB?;*ESR?;SYST:ERR:COUN?"), "0;0;0\n");
}

// The quoted key keeps its colon and semicolon, which would otherwise split the message. done
// stays 0 until *OPC? waits for ticket 3, the last one posted.
TEST_F(InstrumentTest, KeysArePostedInOrderAndOpcWaitsForTheLast) {
    Ask(":KEY RIGHT,\"char:;\";:KEY ins");
    EXPECT_EQ(program.keys, (std::vector<std::string>{"RIGHT", "char:;", "ins"}));
    EXPECT_EQ(program.done, 0u);
    EXPECT_EQ(Ask("*OPC?"), "1\n");
    EXPECT_EQ(program.done, 3u);
}

// The table's column against what each command does: one that reaches a
// call that may block must be marked, or it would hold up the server's I/O
// thread and every other client with it.
TEST_F(InstrumentTest, EveryCommandThatMayBlockIsMarkedToWait) {
    for (const std::string& header : Instrument::Headers()) {
        // The long form, without its optional nodes: "SYSTem:ERRor[:NEXT]?" is
        // ":SYSTem:ERRor?".
        std::string message = header[0] == '*' ? "" : ":";
        for (std::size_t i = 0, depth = 0; i < header.size(); ++i) {
            depth += header[i] == '[';
            if (!depth) message += header[i];
            depth -= header[i] == ']';
        }
        program.waited = false;
        // The key posted first gives a waiting command something to wait for.
        Ask(":KEY F1;" + message);
        // Checks one direction only: a command that waited must be marked, but a marked one need
        // not have waited here.
        EXPECT_TRUE(!program.waited || Instrument::MayWait(message)) << message;
        // Many headers fail for want of a parameter; draining the queue keeps their errors from
        // piling up.
        Errors();
    }
    EXPECT_FALSE(Instrument::MayWait(":KEY INS"));
}

TEST_F(InstrumentTest, AMessageMayWaitWhenAnyOfItsCommandsMay) {
    struct Case {
        const char* message;
        bool waits;
    };
    // *OPC only arms an event bit, and a quoted *WAI is a parameter. FOO ends its message, so the
    // *OPC? after it is never reached. DATA? after :WAV:FORM is the waveform's, which does not
    // wait, unlike the display's.
    for (const Case& c : {Case{"*IDN?", false}, Case{"*opc?", true}, Case{":KEY INS;*WAI", true},
                          Case{":WAV:FORM WORD;DATA?", false}, Case{"*OPC", false},
                          Case{":DISPLAY:DATA? PNG", true}, Case{"*ESE 1;FOO;*OPC?", false},
                          Case{":KEY \"*WAI\"", false}})
        EXPECT_EQ(Instrument::MayWait(c.message), c.waits) << c.message;
}

TEST_F(InstrumentTest, OpcWaitsForTheFirstKeyTestWithNoKeyPosted) {
    program.done = 0;
    EXPECT_EQ(Ask("*OPC?"), "1\n");
    EXPECT_TRUE(program.waited);
}

// A blocking wait would make the fake finish the key, so the first 0 also shows that neither *OPC
// nor *ESR? blocks.
TEST_F(InstrumentTest, OpcSetsItsEventBitOnceTheKeyIsDone) {
    Ask(":KEY INS;*OPC");
    EXPECT_EQ(Ask("*ESR?"), "0\n");
    program.done = 1;
    EXPECT_EQ(Ask("*ESR?"), "1\n");
}

// The second :SINGLE finds the first record still in latest; it must not pass for a new one. *OPC?
// answers 1 even so, and the failure shows only in the queue.
TEST_F(InstrumentTest, SingleIsInsAndARecordThatNeverCameIsAnError) {
    program.on_wait = [&] { Publish(waveform::Kind::kRecord, {1, 2, 3}); };
    EXPECT_EQ(Ask(":SING;*OPC?"), "1\n");
    EXPECT_EQ(program.keys, (std::vector<std::string>{"ins"}));
    EXPECT_TRUE(Errors().empty());
    program.on_wait = nullptr;
    EXPECT_EQ(Ask(":SINGLE;*OPC?"), "1\n");
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("-200,", 0), 0u) << errors[0];
}

// The name changes after the instrument was built, so it has to be asked for at each command.
TEST_F(InstrumentTest, SingleIsTheScopesOnly) {
    program.name = "fifomode";
    Ask(":SINGle");
    EXPECT_TRUE(program.keys.empty());
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "-221,\"Settings conflict;only the scope takes single records\""}));
}

TEST_F(InstrumentTest, WaveformWordsAreLittleEndianInADefiniteBlock) {
    EXPECT_EQ(Ask(":WAV:DATA?"), "#10\n");
    EXPECT_EQ(Errors().size(), 1u); // -230: nothing yet
    Publish(waveform::Kind::kBlock, {0x1234, 0x8000, 0xFFFF});
    EXPECT_EQ(Ask(":WAV:COUN?;POIN?"), "1;3\n");
    // One length digit, then 6 bytes, low byte first: 0x1234 goes out as 34 12. The explicit
    // length of 10 is needed because the data holds a zero byte.
    EXPECT_EQ(Ask(":WAV:DATA?"), std::string("#16\x34\x12\x00\x80\xff\xff\n", 10));
}

// Range 1 is signed at 5/32767 V per code, so 0x8000 is -32768 and lies just beyond -5 V. Range 3
// is unsigned: 65535 is 5 V, not code -1. The ASCII format lasts from message to message until
// *RST.
TEST_F(InstrumentTest, WaveformAsciiIsVoltsAsTheCaptureWritesThem) {
    Publish(waveform::Kind::kRecord, {0, 32767, 0x8000, 1});
    EXPECT_EQ(Ask(":WAV:FORM ASCII;DATA?"), "0,5,-5.0001526,0.00015259255\n");
    Publish(waveform::Kind::kRecord, {65535}, 3);
    EXPECT_EQ(Ask(":WAV:DATA?"), "5\n");
    Ask("*RST");
    EXPECT_EQ(Ask(":WAV:FORM?"), "WORD\n");
}

TEST_F(InstrumentTest, PreambleDescribesTheSameAcquisitionAsTheData) {
    EXPECT_EQ(Ask(":WAV:PRE?"), "0,NONE,0,0.000000000,0,1,\"0:Normal\",0,SIGNED,0\n");
    Errors();
    Publish(waveform::Kind::kBlock, {1, 2});
    std::string both = Ask(":WAV:PRE?;DATA?");
    // Cut at the first semicolon, as the data block follows it. The start, 1500000123 ns, keeps
    // all nine decimals in seconds.
    EXPECT_EQ(both.substr(0, both.find(';')),
              "2,BLOCK,1,1.500000123,2e-06,2,\"0:Normal 1:Reverse\",0.00015259254737998596,"
              "SIGNED,1");
}

// The reply is still a well-formed block of no bytes, so a client can parse it; the reason comes
// through the error queue.
TEST_F(InstrumentTest, NoScreenIsAnEmptyBlockAndItsError) {
    // A program that ended before it showed a screen.
    struct NoScreen final : QuietProgram {
        remote::Outcome AwaitKeyDone(remote::Ticket, std::chrono::milliseconds) override {
            return remote::Outcome::kEnded;
        }
        std::optional<int> ExitCode() override { return 0; }
    } ended;
    Instrument alone(ended, latest, "0.1");
    std::string answer;
    alone.Execute(":DISP:DATA?", &answer);
    EXPECT_EQ(answer, "#10\n");
    answer.clear();
    alone.Execute("SYST:ERR?", &answer);
    EXPECT_EQ(answer, "-200,\"Execution error;the program ended before it showed a screen\"\n");
}

TEST_F(InstrumentTest, ScreenComesAsAPngBlockAndConsoleRowsAsStrings) {
    std::vector<std::uint8_t> png;
    std::string why;
    ASSERT_TRUE(remote::RenderPng(*program.Screen(), &png, &why)) << why;
    const std::string length = std::to_string(png.size());
    // The block header gives the number of length digits, then the length: 123 bytes would start
    // with #3123.
    EXPECT_EQ(Ask(":DISP:DATA? PNG"), "#" + std::to_string(length.size()) + length +
                                          std::string(png.begin(), png.end()) + "\n");
    program.name = "pollmode";
    std::string blank_rows;
    // The fake supplies three rows and the reply has 25, so rows 4 to 25 come as empty strings.
    // Quotes inside a row are doubled.
    for (int row = 4; row <= 25; ++row)
        blank_rows += ",\"\"";
    EXPECT_EQ(Ask(":DISP:TEXT?"),
              "\"QM70 polled mode\",\"\",\"say \"\"hi\"\"\"" + blank_rows + "\n");
    EXPECT_EQ(Ask(":DISP:TEXT? 1"), "\"QM70 polled mode\"\n");
}

} // namespace
} // namespace qm70::scpi

// QM70_SIM: what is accepted, and the one-line refusal of everything else.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sim/settings.h"
#include "tests/sim/board_ports.h"
#include "tests/support/case_name.h"

namespace qm70::sim::test {
namespace {

// Feeds settings texts to the parser in two ways: through ParseSettings, whose fields are then
// compared, and through CreateMachine, which must give a machine or a null pointer with a reason.
// Refusal serves the failing side: it expects the null pointer and hands back the message, which
// BadWord compares whole. The accepting tests cover the defaults, the seeds, both letter cases and
// the lane codes. The last test runs odd texts and checks only the form of the answer, not which
// answer it is.
std::string Refusal(const char* text) {
    std::string error;
    EXPECT_EQ(CreateMachine(text, &error), nullptr) << text;
    return error;
}

struct BadCase {
    const char* text;
    // Compared in full, so a changed wording or limit shows here. Three cases spell out the list
    // of known keys, and a new key has to be added to all three.
    const char* error;
};

class BadWord : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadWord, IsRefusedWithAClearMessage) {
    EXPECT_EQ(Refusal(GetParam().text), GetParam().error);
}

// Malformed numbers and numbers out of range end differently: range=-1 merely wants a number,
// while 65536 and a run of nines too long for 64 bits are told the limits. Likewise 1e400 is out
// of range, but inf is no number. Where two words clash, one is blamed: the second of two equal
// keys, or speed, even though clock=stepped comes after it. The reason names the channel in one
// form (ch03 and CH3 both give ch3), while the quoted word stays as typed, except that the byte
// 0x01 is written out as four printable characters.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadWord,
    ::testing::Values(
        BadCase{"range=x", "QM70_SIM: bad word 'range=x': range wants a number"},
        BadCase{"range=", "QM70_SIM: bad word 'range=': range wants a number"},
        BadCase{"range=-1", "QM70_SIM: bad word 'range=-1': range wants a number"},
        BadCase{"range=65536",
                "QM70_SIM: bad word 'range=65536': range wants a number from 0 to 65535"},
        BadCase{"range=99999999999999999999999",
                "QM70_SIM: bad word 'range=99999999999999999999999': range wants a number from 0 "
                "to 65535"},
        BadCase{"id=0x1CAFE",
                "QM70_SIM: bad word 'id=0x1CAFE': id wants a number from 0x0 to 0xFFFF"},
        BadCase{"id=0x", "QM70_SIM: bad word 'id=0x': id wants a number"},
        BadCase{
            "ranges=1",
            "QM70_SIM: bad word 'ranges=1': unknown key (keys: board id range inputs "
            "ch0..ch15 noise seed fifo clock speed trigger busy threshold irq mask1 mask2 lanes)"},
        BadCase{"range", "QM70_SIM: bad word 'range': expected key=value"},
        BadCase{"range=1 range=2", "QM70_SIM: bad word 'range=2': range given twice"},
        BadCase{"ch3=dc:1 ch03=dc:2", "QM70_SIM: bad word 'ch03=dc:2': ch3 given twice"},
        BadCase{"inputs=both",
                "QM70_SIM: bad word 'inputs=both': inputs wants single or differential"},
        BadCase{"board=gone", "QM70_SIM: bad word 'board=gone': board wants present or absent"},
        BadCase{"ch16=dc:1", "QM70_SIM: bad word 'ch16=dc:1': no channel 16 (ch0..ch15)"},
        BadCase{"ch0=tri:1:2",
                "QM70_SIM: bad word 'ch0=tri:1:2': ch0 wants dc:VOLTS, "
                "sine:AMPLITUDE:HZ[:OFFSET], square:AMPLITUDE:HZ[:OFFSET] or file:PATH[:COLUMN]"},
        BadCase{"ch0=dc",
                "QM70_SIM: bad word 'ch0=dc': ch0 wants dc:VOLTS, "
                "sine:AMPLITUDE:HZ[:OFFSET], square:AMPLITUDE:HZ[:OFFSET] or file:PATH[:COLUMN]"},
        BadCase{"ch1=sine:1:2:3:4",
                "QM70_SIM: bad word 'ch1=sine:1:2:3:4': ch1 wants dc:VOLTS, "
                "sine:AMPLITUDE:HZ[:OFFSET], square:AMPLITUDE:HZ[:OFFSET] or file:PATH[:COLUMN]"},
        BadCase{"ch2=dc:1V", "QM70_SIM: bad word 'ch2=dc:1V': ch2 VOLTS wants a number"},
        BadCase{"ch2=dc:nan", "QM70_SIM: bad word 'ch2=dc:nan': ch2 VOLTS wants a number"},
        BadCase{"ch2=dc:inf", "QM70_SIM: bad word 'ch2=dc:inf': ch2 VOLTS wants a number"},
        BadCase{"ch2=dc:1e400",
                "QM70_SIM: bad word 'ch2=dc:1e400': ch2 VOLTS wants a number from -1000 to 1000"},
        BadCase{"ch4=sine:-1:50",
                "QM70_SIM: bad word 'ch4=sine:-1:50': ch4 AMPLITUDE wants a number from 0 to 1000"},
        BadCase{"ch4=square:1:x", "QM70_SIM: bad word 'ch4=square:1:x': ch4 HZ wants a number"},
        BadCase{"ch4=sine:1:1e9",
                "QM70_SIM: bad word 'ch4=sine:1:1e9': ch4 HZ wants a number from 0 to 1e+08"},
        BadCase{"ch4=sine:1:5:+-2",
                "QM70_SIM: bad word 'ch4=sine:1:5:+-2': ch4 OFFSET wants a number"},
        BadCase{"noise=-0.1",
                "QM70_SIM: bad word 'noise=-0.1': noise wants a number from 0 to 1000"},
        BadCase{"seed=1.5", "QM70_SIM: bad word 'seed=1.5': seed wants a number"},
        BadCase{"fifo=8", "QM70_SIM: bad word 'fifo=8': fifo wants a number from 16 to 16777216"},
        BadCase{"speed=0",
                "QM70_SIM: bad word 'speed=0': speed wants a number from 0.001 to 1e+06"},
        BadCase{"clock=fast", "QM70_SIM: bad word 'clock=fast': clock wants real or stepped"},
        BadCase{"speed=10 clock=stepped", "QM70_SIM: bad word 'speed=10': speed needs clock=real"},
        BadCase{"trigger=up",
                "QM70_SIM: bad word 'trigger=up': trigger wants rising:LEVEL[:AUTO_MS], "
                "falling:LEVEL[:AUTO_MS], now or none"},
        BadCase{"trigger=rising",
                "QM70_SIM: bad word 'trigger=rising': trigger wants rising:LEVEL[:AUTO_MS], "
                "falling:LEVEL[:AUTO_MS], now or none"},
        BadCase{"trigger=none:1",
                "QM70_SIM: bad word 'trigger=none:1': trigger wants rising:LEVEL[:AUTO_MS], "
                "falling:LEVEL[:AUTO_MS], now or none"},
        BadCase{"trigger=falling:1:-5",
                "QM70_SIM: bad word 'trigger=falling:1:-5': trigger AUTO_MS wants a "
                "number from 0 to 1e+06"},
        BadCase{"busy=yes", "QM70_SIM: bad word 'busy=yes': busy wants ok or stuck"},
        BadCase{"threshold=late",
                "QM70_SIM: bad word 'threshold=late': threshold wants ok or never"},
        BadCase{"irq=5", "QM70_SIM: bad word 'irq=5': irq wants ok or never"},
        BadCase{"mask1=0x100",
                "QM70_SIM: bad word 'mask1=0x100': mask1 wants a number from 0x0 to 0xFF"},
        BadCase{"range=1\tfoo\x01=2",
                "QM70_SIM: bad word 'foo\\x01=2': unknown key (keys: board id range "
                "inputs ch0..ch15 noise seed fifo clock speed trigger busy threshold irq "
                "mask1 mask2 lanes)"},
        BadCase{"CH3=FILE:/nonexistent-qm70/Rec.WAV",
                "QM70_SIM: bad word 'CH3=FILE:/nonexistent-qm70/Rec.WAV': ch3 "
                "/nonexistent-qm70/Rec.WAV: No such file or directory"},
        BadCase{"=1",
                "QM70_SIM: bad word '=1': unknown key (keys: board id range inputs ch0..ch15 noise "
                "seed fifo clock speed trigger busy threshold irq mask1 mask2 lanes)"},
        BadCase{"lanes=avx1024",
                "QM70_SIM: bad word 'lanes=avx1024': lanes wants auto, avx512, avx2, sse2 or "
                "direct"}),
    [](const auto& info) { return qm70::test::CaseName(info.param.text); });

TEST(Settings, EmptyAndNullGiveTheDefaults) {
    Settings parsed;
    std::string error;
    ASSERT_TRUE(ParseSettings(nullptr, &parsed, &error));
    // Nothing but separators, so there is no word to refuse. The same Settings is filled again,
    // and the checks below see what this second parse leaves.
    EXPECT_TRUE(ParseSettings("  \t\n ", &parsed, &error));
    EXPECT_TRUE(parsed.board_present);
    EXPECT_EQ(parsed.board.id, 0xCAFE);
    EXPECT_EQ(parsed.board.inputs.range, 1);
    EXPECT_TRUE(parsed.board.inputs.single_ended);
    EXPECT_EQ(parsed.board.fifo_words, 65536u);
    EXPECT_FALSE(parsed.stepped_clock);
    EXPECT_EQ(parsed.speed, 1.0);
    EXPECT_EQ(parsed.mask1, 0xB8);
    EXPECT_EQ(parsed.mask2, 0x8D);
    // The record tests that name no trigger depend on this default.
    EXPECT_EQ(parsed.board.trigger.kind, TriggerKind::kRising);
}

TEST(Settings, TheDocumentedExampleIsAccepted) {
    std::string error;
    // CreateMachine goes further than the parse, so a non-null result shows that the example also
    // builds a machine.
    EXPECT_NE(CreateMachine("range=1 inputs=single ch0=sine:3:1000 ch1=dc:-1.25 noise=0.002 seed=7",
                            &error),
              nullptr)
        << error;
}

// The fuzzer starts from these seeds: one that no longer parses only
// starts it further from the words it should explore.
TEST(Settings, TheFuzzerSeedsAreAccepted) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QM70_SIM_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Read whole and in binary, so no byte is translated. The c_str() below ends the text at a
        // first zero byte, just as the fuzz target's own call does.
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string error;
        EXPECT_NE(CreateMachine(text.c_str(), &error), nullptr) << entry.path() << ": " << error;
        ++seeds;
    }
    // An empty directory would run no check in the loop; the count turns that into a failure.
    EXPECT_GT(seeds, 0);
}

// Keys and keywords are the same words in any case.
class Words : public ::testing::TestWithParam<const char*> {};

TEST_P(Words, SetWhatTheyName) {
    Settings s;
    std::string error;
    // Both spellings go through the checks below, so they must lead to the same fields. A refusal
    // ends the test here, since the fields would mean nothing.
    ASSERT_TRUE(ParseSettings(GetParam(), &s, &error)) << error;
    EXPECT_FALSE(s.board_present);
    // The text says 51966, which is 0xCAFE: numbers are read in decimal as well as in hexadecimal,
    // as range=0x3 shows.
    EXPECT_EQ(s.board.id, 0xCAFE);
    EXPECT_EQ(s.board.inputs.range, 3);
    EXPECT_FALSE(s.board.inputs.single_ended);
    const Signal& ch15 = s.board.inputs.signals[15];
    EXPECT_EQ(ch15.wave, Wave::kSquare);
    // Written as +2 in the text, so a leading plus is accepted. The values used here are exact in
    // binary, which lets EXPECT_EQ compare doubles.
    EXPECT_EQ(ch15.amplitude, 2.0);
    EXPECT_EQ(ch15.hz, 60.0);
    EXPECT_EQ(ch15.offset, -1.0);
    EXPECT_EQ(s.board.inputs.noise, 0.5);
    // 2^64 - 1 must arrive exact to the last digit; read by way of a double it would round up to
    // 2^64.
    EXPECT_EQ(s.board.inputs.seed, UINT64_MAX);
    EXPECT_EQ(s.board.fifo_words, 100u);
    EXPECT_TRUE(s.stepped_clock);
    EXPECT_EQ(s.board.trigger.kind, TriggerKind::kFalling);
    EXPECT_EQ(s.board.trigger.level, -1.5);
    // The text gives milliseconds and the field holds nanoseconds, so 20 becomes 20,000,000.
    EXPECT_EQ(s.board.trigger.auto_ns, 20 * kMs);
    EXPECT_TRUE(s.board.busy_stuck && s.board.threshold_never && s.board.irq_never);
    EXPECT_EQ(s.mask1, 0);
    EXPECT_EQ(s.mask2, 0xFF);
}

// The two texts differ in letter case alone, down to the 0X prefix and the name of the wave. The
// naming function knows just two entries: a third would be called Capitals again, and GoogleTest
// refuses a repeated name.
INSTANTIATE_TEST_SUITE_P(
    Settings, Words,
    ::testing::Values(
        "board=absent id=51966 range=0x3 inputs=differential ch15=square:+2:60:-1 "
        "noise=0.5 seed=18446744073709551615 fifo=100 clock=stepped "
        "trigger=falling:-1.5:20 busy=stuck threshold=never irq=never mask1=0 mask2=0xff",
        "BOARD=Absent ID=51966 RANGE=0X3 INPUTS=DIFFERENTIAL CH15=SQUARE:+2:60:-1 "
        "Noise=0.5 SEED=18446744073709551615 FIFO=100 CLOCK=Stepped "
        "TRIGGER=FALLING:-1.5:20 BUSY=STUCK THRESHOLD=NEVER IRQ=Never MASK1=0 MASK2=0XFF"),
    [](const auto& info) { return info.index == 0 ? "LowerCase" : "Capitals"; });

// A code for the lanes is taken only where the processor runs it; the
// direct evaluation and SSE2 run on every x86-64.
TEST(Settings, LanesTakeOnlyACodeTheProcessorRuns) {
    for (LaneCode code : kLaneCodes) {
        // The spelling LaneName gives has to be the word the parser takes.
        const std::string word = std::string("lanes=") + LaneName(code);
        SCOPED_TRACE(word);
        Settings s;
        std::string error;
        // The expected outcome follows the processor the test runs on: a code it lacks takes the
        // refusing branch, so the test can pass on machines with different instruction sets.
        if (MachineRuns(code)) {
            ASSERT_TRUE(ParseSettings(word.c_str(), &s, &error)) << error;
            EXPECT_EQ(s.board.inputs.lanes, code);
        } else {
            EXPECT_FALSE(ParseSettings(word.c_str(), &s, &error));
            // A known code that cannot run gets a reason of its own, with what it needs, unlike a
            // misspelt one, which is shown the list of choices.
            EXPECT_EQ(error, "QM70_SIM: bad word '" + word + "': this processor does not run " +
                                 LaneName(code) + " (it needs " + LaneNeeds(code) + ")");
        }
    }
    Settings s;
    std::string error;
    ASSERT_TRUE(ParseSettings("lanes=direct", &s, &error)) << error;
    // Parsed into the Settings that lanes=direct has just filled: the nullopt below shows that the
    // earlier choice does not linger.
    ASSERT_TRUE(ParseSettings("lanes=auto", &s, &error)) << error;
    EXPECT_EQ(s.board.inputs.lanes, std::nullopt);
}

TEST(Settings, DefaultsShowADifferentWaveformOnEveryChannel) {
    Settings s = DefaultSettings();
    // Each pair is met once, as b starts above a. Two channels may share a wave, an amplitude, a
    // frequency or an offset, but not all four.
    for (unsigned a = 0; a < kChannels; ++a)
        for (unsigned b = a + 1; b < kChannels; ++b) {
            const Signal &x = s.board.inputs.signals[a], &y = s.board.inputs.signals[b];
            EXPECT_FALSE(x.wave == y.wave && x.amplitude == y.amplitude && x.hz == y.hz &&
                         x.offset == y.offset)
                << "ch" << a << " and ch" << b;
        }
    // Channel 0 fits the scope's default screen (+-4 V) and repeats within its 5 ms.
    const Signal& ch0 = s.board.inputs.signals[0];
    // Offset and amplitude add up to the farthest excursion: 3 V around an offset of -1 V reaches
    // -4 V and just passes.
    EXPECT_LE(std::abs(ch0.offset) + ch0.amplitude, 4.0);
    // The lower bound keeps the default trace from being nearly flat on that screen.
    EXPECT_GT(ch0.amplitude, 1.0);
    // The product is the number of periods in 5 ms. The bounds 2 and 20 allow 400 Hz to 4000 Hz;
    // 1000 Hz gives 5.
    EXPECT_GE(ch0.hz * 0.005, 2.0);
    EXPECT_LE(ch0.hz * 0.005, 20.0);
}

// Whatever comes in: a machine or one line of refusal, never a crash.
TEST(Settings, NastyInputsGetAMachineOrOneLineOfRefusal) {
    // Far longer than the 400 characters a refusal may take, so the message cannot quote the word
    // in full.
    std::string long_word(5000, 'x');
    // 400 nines exceed even the range of a double, about 1.8e308, so the number overflows
    // whichever way it is read.
    std::string long_number = "range=" + std::string(400, '9');
    std::string many_words;
    // 2000 copies of seven characters make a text of 14000, in which the second word already
    // repeats a key.
    for (int i = 0; i < 2000; ++i)
        many_words += "seed=1 ";
    // Several entries sit at or just past a limit: fifo at 16777216 and one above, seed at 2^64, a
    // sine at 1000 V and 1e8 Hz. The entry with a zero byte is built with its length, 15, because
    // the literal alone would end at the zero. The parser still sees only range=1 of it, since the
    // loop hands over c_str().
    const std::string corpus[] = {"",
                                  " ",
                                  "=",
                                  "==",
                                  "===",
                                  "a=b=c",
                                  "range==1",
                                  "range=1=",
                                  "range=0x",
                                  "range=0X10",
                                  "range=0x-1",
                                  "range= 1",
                                  "ch=dc:1",
                                  "ch-1=dc:1",
                                  "ch1a=dc:1",
                                  "ch99999999999999999999=dc:1",
                                  "ch0=",
                                  "ch0=:",
                                  "ch0=dc:",
                                  "ch0=dc::",
                                  "ch0=sine:::",
                                  "ch0=sine:1:2:",
                                  "ch0=dc:+",
                                  "ch0=dc:-",
                                  "ch0=dc:.",
                                  "ch0=dc:1e",
                                  "ch0=dc:0x10",
                                  "ch0=dc:1,5",
                                  "ch0=dc:\xff",
                                  "noise=1e-400",
                                  "speed=1e-400",
                                  "trigger=",
                                  "trigger=:",
                                  "trigger=rising:",
                                  "trigger=rising::",
                                  "trigger=rising:1:2:3",
                                  "trigger=now:",
                                  "fifo=16777217",
                                  "fifo=16777216",
                                  "seed=18446744073709551616",
                                  "mask1=-0",
                                  "\x01\x02\x03",
                                  "range=1\x7f",
                                  "board=absent board=absent",
                                  std::string("range=1\0range=2", 15),
                                  long_word,
                                  long_number,
                                  many_words,
                                  "\xc3\xa9=1",
                                  "ch0=sine:1000:100000000:-1000",
                                  "trigger=rising:-1000:1000000"};
    for (const std::string& text : corpus) {
        // Fresh for each text, so a message cannot carry over from the one before.
        std::string error;
        std::unique_ptr<Machine> m = CreateMachine(text.c_str(), &error);
        if (m) {
            // Success must leave no message behind.
            EXPECT_TRUE(error.empty());
            continue;
        }
        // With position 0, rfind can match only at the very start, so the result is 0 or npos.
        EXPECT_EQ(error.rfind("QM70_SIM: bad word '", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_LT(error.size(), 400u) << error;
        // Where char is signed, as on x86-64, a byte from 0x80 up is negative and fails the lower
        // bound. Bytes such as 0xFF and 0xC3 in the corpus may therefore not reach the message
        // raw.
        for (char c : error)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c) << " in " << error;
    }
}

} // namespace
} // namespace qm70::sim::test

// The converter's fast evaluation against the direct one: the table sine and
// the product with the reciprocal must never turn a reading into another code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/formats/wav_writer.h"
#include "platform/sim/column.h"
#include "platform/sim/converter.h"
#include "platform/sim/qm70.h"
#include "platform/sim/settings.h"
#include "platform/sim/sine_table.h"
#include "tests/support/case_name.h"

namespace qm70::sim::test {

using namespace qm70::regmap;
namespace {

TEST(SineTable, WithinItsBoundOfTheLibrarySine) {
    const SineTable& table = SineTable::Get();
    double worst = 0;
    for (int i = 0; i <= 1 << 20; ++i) {
        double phase = i / double(1 << 20);
        double direct = std::sin(2.0 * std::numbers::pi * phase);
        worst = std::max(worst, std::fabs(table.Sin2Pi(phase) - direct));
    }
    EXPECT_LT(worst, kTableSineError / 100) << "the bound has a wide margin";
}

InputSetup InputsOf(const char* words) {
    Settings settings;
    std::string error;
    EXPECT_TRUE(ParseSettings(words, &settings, &error)) << error;
    return settings.board.inputs;
}

struct SameCodes {
    const char* settings;
    std::uint16_t entry; // channel and input mode
};

void PrintTo(const SameCodes& c, std::ostream* os) {
    *os << '"' << c.settings << "\" entry 0x" << std::hex << c.entry;
}

class FastConversion : public ::testing::TestWithParam<SameCodes> {};

// Every reading at times a pacer would take them, from the start and hours
// into a run (where the phase carries rounding of its own), gets the code the
// direct evaluation gives.
TEST_P(FastConversion, SameCodeAsTheDirectEvaluation) {
    Converter converter(InputsOf(GetParam().settings));
    std::mt19937_64 rng(3);
    const std::uint16_t entry = GetParam().entry;
    for (SimNs start : {SimNs(0), SimNs(3'600'000'000'000), SimNs(86'400'000'000'000)}) {
        SimNs t = start + SimNs(rng() % 1000);
        for (int i = 0; i < 200000; ++i, t += 1760 + SimNs(rng() % 3)) {
            std::uint16_t direct = converter.Quantize(converter.InputVolts(entry, t));
            ASSERT_EQ(converter.Convert(entry, t), direct) << "t=" << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waveforms, FastConversion,
    ::testing::Values(SameCodes{"", 0x0000}, // the default sine, noise on
                      SameCodes{"", 0x0801}, // the default square, Reverse
                      SameCodes{"", 0x0002}, // a default level
                      SameCodes{"", 0x000D}, // the fastest default sine
                      SameCodes{"noise=0 ch0=sine:5:1000", 0x0000},
                      SameCodes{"noise=0 ch0=sine:1000:99999.7:-3", 0x0800},
                      SameCodes{"range=3 noise=0.3 ch4=sine:2.5:50:2.5", 0x0004},
                      SameCodes{"range=2 noise=0 ch7=sine:0.0001:10", 0x0007},
                      SameCodes{"range=2 noise=0 ch7=dc:0.0000381475", 0x0007},
                      SameCodes{"range=3 inputs=differential ch9=square:1:3:2", 0x0809},
                      SameCodes{"ch3=dc:1", 0x1003}, // Reference
                      SameCodes{"ch3=dc:1", 0x1803}  // Ground
                      ),
    [](const auto& info) { return qm70::test::CaseName(::testing::PrintToString(info.param)); });

// Readings that sit on a half code: there the direct evaluation decides.
TEST(FastConversion, HalfCodesRoundAsTheDirectEvaluation) {
    const double volts_per_code = 5.0 / 32767;
    for (int code = -5; code <= 5; ++code) {
        std::string words =
            "noise=0 ch0=dc:" + std::to_string((code + 0.5) * volts_per_code).substr(0, 20);
        Converter converter(InputsOf(words.c_str()));
        EXPECT_EQ(converter.Convert(0, 1000), converter.Quantize(converter.InputVolts(0, 1000)))
            << words;
    }
}

// ---- the pacer's batches against the direct evaluation, word by word ----------

// A DC level that the direct evaluation puts exactly on the half code above
// `code`, written so that it reads back as the same double.
std::string HalfCodeVolts(int code, double volts_per_code) {
    double v = (code + 0.5) * volts_per_code;
    while (v / volts_per_code < code + 0.5)
        v = std::nextafter(v, 1e9);
    while (v / volts_per_code > code + 0.5)
        v = std::nextafter(v, -1e9);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The half code above 100 with range 1: the direct evaluation rounds it up
// to 101, a rounding to the nearest even code would give 100.
const std::string kHalf = HalfCodeVolts(100, 5.0 / 32767);

struct Batches {
    std::string settings;
    std::vector<std::uint16_t> scan;  // the list, written from entry 0; its last is marked
    SimNs start;                      // when the pacer starts
    std::vector<std::uint32_t> sizes; // words per Sync, each read out before the next
    std::uint16_t position = 0;       // the scan position the pacer starts from
    std::uint32_t divider = 88;
    std::uint32_t counter = 0; // a counted run of this many words, 0: free
};

void PrintTo(const Batches& c, std::ostream* os) {
    *os << '"' << c.settings << "\" start " << c.start << " position " << c.position;
}

constexpr SimNs kHour = 3'600'000'000'000;
constexpr SimNs kDay = 24 * kHour;
constexpr std::uint16_t kRev = 0x0800, kRef = 0x1000, kGnd = 0x1800;

std::vector<std::uint16_t> Channels(unsigned first, unsigned last, std::uint16_t mode = 0) {
    std::vector<std::uint16_t> list;
    for (unsigned ch = first; ch <= last; ++ch)
        list.push_back(std::uint16_t(ch | mode));
    return list;
}

// Sizes around the batch length from which entries are converted in runs,
// and past the FIFO's end (it holds 10000 words here) at several offsets.
const std::vector<std::uint32_t> kSizes = {1,    2,    15, 63,    64,   65,   4095, 4096,
                                           4097, 9999, 7,  10000, 3333, 8000, 100,  6000};

void CheckBatches(const Batches& c, const std::string& words, LaneCode code);

// "{wav}" in a case's settings names a recording of two channels that the
// fixture writes: ramps and steps at 44.1 kHz, looping every 50 ms.
class PacerBatches : public ::testing::TestWithParam<Batches> {
  protected:
    void SetUp() override {
        wav_ = std::filesystem::temp_directory_path() /
               ("qm70-pacer-batches-" + std::to_string(::getpid()) + ".wav");
        formats::WavWriter w;
        std::string error;
        ASSERT_TRUE(w.Open(wav_.c_str(), &error)) << error;
        ASSERT_TRUE(w.Begin(2, 44100));
        for (int i = 0; i < 2205; ++i) {
            w.Add(float(i % 300) * 0.01f - 1.5f);
            w.Add(i % 700 < 350 ? 2.0f : -0.25f);
        }
        ASSERT_TRUE(w.Flush());
    }
    void TearDown() override { std::filesystem::remove(wav_); }

    std::string Settings() const {
        std::string words = GetParam().settings;
        for (std::size_t at; (at = words.find("{wav}")) != std::string::npos;)
            words.replace(at, 5, wav_.string());
        return words;
    }

    std::filesystem::path wav_;
};

// Whatever the batch, every word the FIFO delivers is the direct evaluation
// of its entry at its conversion's start, in the scan's order: in every
// code for the lanes that the machine runs.
TEST_P(PacerBatches, EveryWordIsTheDirectEvaluation) {
    for (LaneCode code : kLaneCodes) {
        if (!MachineRuns(code)) continue;
        SCOPED_TRACE(LaneName(code));
        CheckBatches(GetParam(), Settings(), code);
    }
}

void CheckBatches(const Batches& c, const std::string& words, LaneCode code) {
    sim::Settings settings;
    std::string error;
    ASSERT_TRUE(ParseSettings(words.c_str(), &settings, &error)) << error;
    BoardConfig config = settings.board;
    config.fifo_words = 10000;
    config.inputs.lanes = code;
    Qm70 board(config, [](int, bool) {});
    const Converter direct(config.inputs);

    SimNs t = c.start - 600 * kAccessNs; // room for the writes below
    auto write = [&](std::uint16_t reg, std::uint16_t value) {
        board.Write(kDataPort, value, t);
        board.Write(kCommandPort, reg | kWriteFlag, t);
        t += kAccessNs;
    };
    // The entries past the list that a start outside it walks through, up to
    // one that ends the list early, then to the table's end.
    std::uint16_t scan[256];
    for (unsigned i = 0; i < 256; ++i) {
        scan[i] = i < c.scan.size() ? c.scan[i] : std::uint16_t((i * 7) % 16);
        if (i + 1 == c.scan.size() || i == 200) scan[i] |= kEntryLast;
        write(0x420, std::uint16_t(i));
        write(0x421, scan[i]);
    }
    write(0x422, c.position);
    write(0x42A, std::uint16_t(c.divider));
    write(0x42B, std::uint16_t(c.divider >> 16));
    if (c.counter != 0) {
        write(0x425, std::uint16_t(c.counter));
        write(0x426, std::uint16_t(c.counter >> 16));
    }
    t = c.start - kAccessNs;
    write(0x424, c.counter != 0 ? 0xA1 : 0x21); // the pacer starts as the write completes
    ASSERT_EQ(board.faults(), 0u);

    const SimNs period = SimNs(c.divider) * kTimeBaseNs;
    std::uint64_t made = 0; // conversions so far
    unsigned position = c.position;
    for (std::uint32_t size : c.sizes) {
        t = c.start + SimNs(made + size - 1) * period + kConversionNs;
        board.Sync(t);
        std::uint64_t expected = size;
        if (c.counter != 0) expected = std::min<std::uint64_t>(size, c.counter - made);
        ASSERT_EQ(board.words(), expected) << "after " << made << " words";
        for (std::uint64_t i = 0; i < expected; ++i, ++made) {
            std::uint16_t entry = scan[position];
            SimNs at = c.start + SimNs(made) * period;
            ASSERT_EQ(board.Read(kFifoPort, t), direct.Quantize(direct.InputVolts(entry, at)))
                << "word " << made << " entry 0x" << std::hex << entry << std::dec << " t=" << at;
            position = (entry & kEntryLast) || position == 255 ? 0 : position + 1;
        }
    }
    EXPECT_EQ(board.lost(), 0u);
    EXPECT_EQ(board.faults(), 0u);
}

const std::string kSignals = "ch0=sine:3:1000 ch1=square:2:500 ch2=dc:1.5 ch3=sine:1:250:-2 "
                             "ch4=sine:0.4:0.001:0.1 ch5=sine:2:99999.7 ch6=square:1:123457:-1 "
                             "ch7=square:3:0.01 ";

INSTANTIATE_TEST_SUITE_P(
    Generate, PacerBatches,
    ::testing::Values(
        // The default signals with their noise, from the start, an hour and a day in.
        Batches{"", Channels(0, 15), 800000, kSizes},
        Batches{"", Channels(0, 15), kHour + 17, kSizes},
        Batches{"", Channels(0, 15), kDay + 3, kSizes},
        // Each input mode, channels repeated, the fixed inputs amid them.
        Batches{kSignals,
                {0, 0 | kRev, 5, 3 | kRef, 7 | kGnd, 5 | kRev, 0, 6 | kRev, 4, 1 | kRev},
                kHour,
                kSizes},
        Batches{"noise=0 " + kSignals, Channels(0, 7, kRev), kDay, kSizes},
        // One entry; three; a long list; a slow pacer.
        Batches{kSignals, {5}, kDay, kSizes}, Batches{kSignals, {5 | kRev, 6, 4}, 812345, kSizes},
        Batches{kSignals, Channels(0, 7), 2 * kHour, kSizes, 0, 100000},
        // Differential inputs: channels 8-15 fold onto 0-7.
        Batches{"inputs=differential " + kSignals, Channels(4, 15), kHour, kSizes},
        // Other ranges, amplitudes that reach the clamp at both ends.
        Batches{"range=2 ch0=sine:4:1000 ch1=square:3:700:0.5 ch2=dc:-7", Channels(0, 3), kHour,
                kSizes},
        Batches{
            "range=3 noise=0.01 ch0=sine:6:333:1 ch1=square:9:50 ch2=dc:2.5 ch3=sine:2:8000:2.5",
            Channels(0, 3, kRev), kDay, kSizes},
        // Levels on a half code, with no noise: the direct evaluation decides each.
        Batches{"noise=0 ch0=dc:" + kHalf + " ch1=sine:0:1000:" + kHalf +
                    " ch2=square:0:10:" + kHalf + " ch3=sine:1e-300:1:" + kHalf,
                Channels(0, 3), kHour, kSizes},
        // Recordings, amid the other signals.
        Batches{"ch2=file:{wav}:0 ch9=file:{wav}:1", Channels(0, 15), kHour, kSizes},
        Batches{"inputs=differential ch3=file:{wav}:1", {3, 11 | kRev, 3, 2}, 900777, kSizes},
        // A start outside the list walks to the table's end (entry 200 ends it early).
        Batches{"", Channels(0, 4), kHour, kSizes, 20},
        Batches{"", Channels(0, 4), kDay, {300, 1, 64, 4097, 9999, 65}, 5},
        Batches{"", Channels(0, 4), 805000, {70, 3, 64, 4097, 9999, 65}, 255},
        // A counted run stops within a batch.
        Batches{"", Channels(0, 15), kHour, kSizes, 3, 88, 30001}),
    [](const auto& info) { return qm70::test::CaseName(::testing::PrintToString(info.param)); });

// One converter serves batches of every spacing (a list of another length, a
// new divider) and length, each column as the direct evaluation.
TEST(ConvertColumn, EverySpacingAndLengthAsTheDirectEvaluation) {
    Converter converter(InputsOf("ch0=sine:3:1000 ch1=square:2:777 ch2=sine:1:9700:0.5"));
    std::vector<std::uint16_t> out(3 * 700);
    SimNs t = kHour;
    for (SimNs dt : {SimNs(1760), SimNs(28160), SimNs(1760), SimNs(5280), SimNs(2000000)})
        for (std::size_t count : {1, 2, 3, 4, 5, 7, 700})
            for (std::uint16_t entry : {0x0000, 0x0801, 0x0002}) {
                converter.ConvertColumn(entry, t, dt, count, out.data(), 3);
                for (std::size_t i = 0; i < count; ++i) {
                    SimNs at = t + SimNs(i) * dt;
                    ASSERT_EQ(out[3 * i], converter.Quantize(converter.InputVolts(entry, at)))
                        << "dt " << dt << " count " << count << " entry " << entry << " i " << i;
                }
                t += SimNs(count) * dt;
            }
}

// The fixture's half code is one: a fast reading that rounded it to the
// nearest even code would be one code off.
TEST(PacerBatches, TheHalfCodeLevelSitsOnAHalfCode) {
    const double volts_per_code = 5.0 / 32767;
    EXPECT_EQ(std::stod(kHalf) / volts_per_code, 100.5);
    Converter converter(InputsOf(("noise=0 ch0=dc:" + kHalf).c_str()));
    EXPECT_EQ(converter.Quantize(converter.InputVolts(0, 0)), 101);
}

} // namespace
} // namespace qm70::sim::test

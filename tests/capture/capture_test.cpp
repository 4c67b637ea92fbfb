// What the capture makes of a program's accesses: every FIFO read in order,
// the right channel, input mode, volts and time for each, in CSV and WAV.
#include <cmath>

#include "platform/formats/wav_reader.h"
#include "tests/capture/capture_fixture.h"

namespace qm70::capture::test {
namespace {

constexpr SimNs kMs = 1'000'000;

// Channel k carries k x 0.25 V + `base` (a DC level per channel, so a row's
// volts tell which input it came from).
std::string DcLevels(double base) {
    std::string words;
    for (int k = 0; k < 16; ++k)
        words += " ch" + std::to_string(k) + "=dc:" + std::to_string(base + 0.25 * k);
    return words;
}

struct Layout {
    const char* name;
    const char* sim;
    std::uint16_t range;
    double base;
    int channels;
};

class PacedCsv : public CaptureOnModel, public ::testing::WithParamInterface<Layout> {};

// A free run as fifomode programs it: every row's channel follows the scan
// list, its volts are that channel's level, its time steps by the pacer period.
TEST_P(PacedCsv, RowsFollowTheScanListAndThePacer) {
    const Layout& l = GetParam();
    Start(std::string(l.sim) + " range=" + std::to_string(l.range) + DcLevels(l.base), "c.csv");
    SetSingleChannel(0, Normal);
    ReadRange();
    const int words = 100 * l.channels;
    SetFifoThresholds(std::uint16_t(words), std::uint16_t(words - 1));
    SetScanList(0, std::uint16_t(l.channels - 1), Normal);
    SetConversionRate(100000); // divider 500: 10 us a conversion
    StartPaced();
    while (!FifoThresholdReached()) {
    }
    std::vector<std::uint16_t> read;
    for (int i = 0; i < words; ++i)
        read.push_back(PortIn16(FifoPort));
    (void)FifoNotEmpty(); // the burst ends
    std::vector<std::vector<std::string>> rows = CsvRows(ReadAll(dir / "c.csv"));
    ASSERT_EQ(rows.size(), std::size_t(words));
    double first = std::stod(rows[0][0]);
    for (int i = 0; i < words; ++i) {
        const auto& r = rows[std::size_t(i)];
        SCOPED_TRACE("row " + std::to_string(i));
        int channel = i % l.channels;
        EXPECT_EQ(r[1], std::to_string(channel));
        EXPECT_EQ(r[2], "Normal");
        EXPECT_EQ(std::stoi(r[3]), read[std::size_t(i)]);
        EXPECT_NEAR(std::stod(r[4]), l.base + 0.25 * channel, VoltsPerCode * 0.51);
        EXPECT_NEAR(std::stod(r[0]) - first, i * 10e-6, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Capture, PacedCsv,
    ::testing::Values(Layout{"SingleEndedRange1", "inputs=single", 1, -2.0, 16},
                      Layout{"DifferentialRange2", "inputs=differential", 2, -1.0, 8},
                      Layout{"SingleEndedRange3", "inputs=single", 3, 0.5, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// pollmode's way: one conversion at a time, channel by channel, Normal then
// Reverse; every row names its channel and mode, Reverse reads the negation.
TEST_F(CaptureOnModel, SingleConversionsCarryTheirChannelAndMode) {
    Start("inputs=differential range=1" + DcLevels(-1.0), "p.csv", false);
    SetSingleChannel(0, Normal);
    ReadRange();
    for (std::uint8_t mode : {Normal, Reverse})
        for (std::uint8_t ch = 0; ch < 8; ++ch) {
            SelectChannel(ch, mode);
            for (int i = 0; i < 3; ++i)
                (void)ReadPolledSample();
        }
    capture.Flush();
    auto rows = CsvRows(ReadAll(dir / "p.csv"));
    ASSERT_EQ(rows.size(), 48u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int ch = int(i / 3) % 8;
        bool reverse = i >= 24;
        double volts = (reverse ? -1 : 1) * (-1.0 + 0.25 * ch);
        EXPECT_EQ(rows[i][1], std::to_string(ch)) << i;
        EXPECT_EQ(rows[i][2], reverse ? "Reverse" : "Normal") << i;
        EXPECT_NEAR(std::stod(rows[i][4]), volts, 1e-4) << i;
    }
}

// Words read before the program knows the range have no volts; words of no
// conversion and reads of an empty FIFO are marked, not passed off as data.
TEST_F(CaptureOnModel, WordsOfNoConversionAreMarked) {
    Start("range=1" + DcLevels(0.0), "m.csv", false);
    SetSingleChannel(3, Normal);
    (void)ReadPolledSample(); // range not read yet
    ReadRange();
    (void)PortIn16(FifoPort); // nothing converting: the FIFO is empty
    SetScanList(0, 1, Normal);
    SetConversionRate(1000);
    StartPaced(); // a conversion every millisecond
    Wait(1500'000);
    for (int i = 0; i < 3; ++i) // the third one's conversion is not due yet
        (void)PortIn16(FifoPort);
    Wait(kMs);
    (void)PortIn16(FifoPort);
    capture.Flush();
    auto rows = CsvRows(ReadAll(dir / "m.csv"));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][1], "3");
    EXPECT_EQ(rows[0][4], "");
    EXPECT_EQ(rows[1][1], "");
    EXPECT_EQ(rows[1][2], "stale");
    EXPECT_EQ(rows[2][1], "0");
    EXPECT_EQ(rows[3][1], "1");
    EXPECT_EQ(rows[4][1], "");
    EXPECT_EQ(rows[4][2], "empty");
    EXPECT_EQ(rows[5][1], "0"); // conversion 2 of the run: the empty read took none
    EXPECT_NEAR(std::stod(rows[5][0]) - std::stod(rows[2][0]), 2e-3, 1e-9);
}

struct WavFile {
    std::string bytes;
    formats::WavData data;
};

WavFile ReadWav(const std::filesystem::path& path) {
    WavFile f;
    f.bytes = ReadAll(path);
    std::string why;
    EXPECT_TRUE(formats::ParseWav(reinterpret_cast<const unsigned char*>(f.bytes.data()),
                                  f.bytes.size(), &f.data, &why))
        << path << ": " << why;
    return f;
}

void Record(int mode_value, std::int32_t n) {
    WriteReg(0x424, std::uint16_t(mode_value));
    SetSampleCount(n);
    if (mode_value == 0x201) PortOut16(FifoPort, 0);
    while (!SampleCountDone()) {
    }
    (void)ReadReg(0x26);
    for (int i = 0; i < n; ++i)
        (void)PortIn16(FifoPort);
    (void)FifoNotEmpty();
}

// The scope's records: one channel at the interval's rate; records of the same
// shape follow each other in one file, another interval starts the next file.
TEST_F(CaptureOnModel, RecordsOfOneShapeShareAFileAndANewShapeStartsTheNext) {
    Start("range=2 ch0=dc:1.25", "s.wav");
    SetSingleChannel(0, Normal);
    ReadRange();
    SetConversionInterval(12.5e-6);
    Record(0x201, 400);
    Record(0x181, 400);
    SetConversionInterval(25e-6);
    Record(0x201, 1000);
    capture.Finish();
    WavFile first = ReadWav(dir / "s.wav");
    EXPECT_EQ(first.data.channels, 1u);
    EXPECT_EQ(first.data.rate, 80000u);
    ASSERT_EQ(first.data.frames, 800u);
    EXPECT_NEAR(first.data.Sample(799, 0), 1.25, 1e-4);
    WavFile second = ReadWav(dir / "s-2.wav");
    EXPECT_EQ(second.data.rate, 40000u);
    EXPECT_EQ(second.data.frames, 1000u);
}

// The next files are new ones: a name that is taken (a link to a file of the
// user's, a link to nowhere, a file of an earlier run) is passed over, never
// followed or written, for the next free number.
TEST_F(CaptureOnModel, ANewShapeTakesTheNextFreeName) {
    Start("range=2 ch0=dc:1.25", "s.wav");
    namespace fs = std::filesystem;
    std::ofstream(dir / "mine.txt") << "the user's own";
    fs::create_symlink(dir / "mine.txt", dir / "s-2.wav");
    std::ofstream(dir / "s-3.wav") << "an earlier run";
    fs::create_symlink(dir / "planted.wav", dir / "s-5.wav");
    SetSingleChannel(0, Normal);
    ReadRange();
    for (double interval : {12.5e-6, 25e-6, 50e-6}) {
        SetConversionInterval(interval);
        Record(0x201, 400);
    }
    capture.Finish();
    EXPECT_EQ(ReadAll(dir / "mine.txt"), "the user's own");
    EXPECT_TRUE(fs::is_symlink(dir / "s-2.wav"));
    EXPECT_EQ(ReadAll(dir / "s-3.wav"), "an earlier run");
    EXPECT_FALSE(fs::exists(dir / "planted.wav"));
    EXPECT_EQ(ReadWav(dir / "s.wav").data.rate, 80000u);
    EXPECT_EQ(ReadWav(dir / "s-4.wav").data.rate, 40000u);
    EXPECT_EQ(ReadWav(dir / "s-6.wav").data.rate, 20000u);
}

// A free run over 16 entries: 16 WAV channels, each
// its entry's level, at 50 MHz / divider / 16.
TEST_F(CaptureOnModel, AFreeRunIsOneWavChannelPerEntry) {
    Start("inputs=single range=1" + DcLevels(-2.0), "f.wav");
    SetSingleChannel(0, Normal);
    ReadRange();
    SetFifoThresholds(1600, 1599);
    SetScanList(0, 15, Normal);
    SetConversionRate(160000); // divider 312.5 -> 313: 9984.03 scans/s
    StartPaced();
    for (int block = 0; block < 3; ++block) {
        while (!FifoThresholdReached()) {
        }
        for (int i = 0; i < 1600; ++i)
            (void)PortIn16(FifoPort);
        (void)FifoThresholdReached();
        WavFile f = ReadWav(dir / "f.wav"); // valid after every block
        EXPECT_EQ(f.data.frames, 100u * (block + 1));
    }
    WavFile f = ReadWav(dir / "f.wav");
    ASSERT_EQ(f.data.channels, 16u);
    ASSERT_EQ(f.data.frames, 300u);
    EXPECT_EQ(f.data.rate, 9984u);
    for (unsigned ch = 0; ch < 16; ++ch)
        EXPECT_NEAR(f.data.Sample(299, ch), -2.0 + 0.25 * ch, 1e-4) << ch;
}

struct RateCase {
    const char* name;
    std::int32_t conversions; // per second, over 16 entries
    std::uint32_t hz;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class WavRate : public CaptureOnModel, public ::testing::WithParamInterface<RateCase> {};

// The header counts whole hertz: the scan rate rounded, not cut.
TEST_P(WavRate, IsTheScanRateRounded) {
    Start("inputs=single range=1", "r.wav");
    SetSingleChannel(0, Normal);
    ReadRange();
    SetScanList(0, 15, Normal);
    SetConversionRate(GetParam().conversions);
    StartPaced();
    Wait(20 * kMs);
    for (int i = 0; i < 16; ++i)
        (void)PortIn16(FifoPort);
    (void)FifoNotEmpty();
    capture.Finish();
    WavFile f = ReadWav(dir / "r.wav");
    ASSERT_EQ(f.data.frames, 1u);
    EXPECT_EQ(f.data.rate, GetParam().hz);
}

INSTANTIATE_TEST_SUITE_P(Capture, WavRate,
                         ::testing::Values(RateCase{"HalfUp", 1000, 63},         // 62.5 scans/s
                                           RateCase{"AboveHalf", 11000, 688},    // 687.57
                                           RateCase{"BelowHalf", 160000, 9984}), // 9984.03
                         [](const auto& info) { return std::string(info.param.name); });

// A free run longer than a WAV file may be goes on in the next file, whole
// frames in each, channels in their places.
TEST_F(CaptureOnModel, AFullWavFileGoesOnInTheNext) {
    wav_limit = 16384;
    Start("inputs=differential range=1" + DcLevels(-1.0), "big.wav");
    SetSingleChannel(0, Normal);
    ReadRange();
    SetFifoThresholds(1600, 1599);
    SetScanList(0, 7, Normal);
    SetConversionRate(200000);
    StartPaced();
    for (int block = 0; block < 6; ++block) {
        while (!FifoThresholdReached()) {
        }
        for (int i = 0; i < 1600; ++i)
            (void)PortIn16(FifoPort);
    }
    capture.Finish();
    std::uint64_t frames = 0;
    for (const char* name : {"big.wav", "big-2.wav", "big-3.wav"}) {
        SCOPED_TRACE(name);
        WavFile f = ReadWav(dir / name);
        EXPECT_LE(f.bytes.size(), 16384u);
        ASSERT_EQ(f.data.channels, 8u);
        ASSERT_GT(f.data.frames, 0u);
        EXPECT_EQ(f.data.rate, 25000u);
        for (unsigned ch = 0; ch < 8; ++ch)
            EXPECT_NEAR(f.data.Sample(0, ch), -1.0 + 0.25 * ch, 1e-4) << ch;
        frames += f.data.frames;
    }
    EXPECT_EQ(frames, 1200u);
    EXPECT_FALSE(std::filesystem::exists(dir / "big-4.wav"));
}

// An overrun the board reports: the CSV says after which conversion samples
// may be missing (the last block read since the last clean report is
// suspect), the WAV file ends with a comment that says the same in frames.
class Overrun : public CaptureOnModel, public ::testing::WithParamInterface<const char*> {
  protected:
    // Two channels at 100000 conversions a second, blocks of 200 words.
    void StartRun(const std::string& file) {
        Start("range=1 ch0=dc:1 ch1=dc:2", file);
        SetSingleChannel(0, Normal);
        ReadRange();
        SetFifoThresholds(200, 199);
        SetScanList(0, 1, Normal);
        SetConversionRate(100000);
        StartPaced();
    }
};

TEST_P(Overrun, IsMarkedWhereItHappened) {
    const std::string file = GetParam();
    StartRun(file);
    // fifomode's passes: the overrun test, the wait, the block.
    auto pass = [] {
        if (FifoThresholdReached()) return false;
        while (!FifoThresholdReached()) {
        }
        for (int i = 0; i < 200; ++i)
            (void)PortIn16(FifoPort);
        return true;
    };
    ASSERT_TRUE(pass());
    ASSERT_TRUE(pass());
    Wait(5 * kMs); // more blocks come in meanwhile
    EXPECT_FALSE(pass());
    capture.Finish();
    std::string text = ReadAll(dir / file);
    if (file == "o.csv") {
        std::size_t mark = text.find("\n# overrun reported at ");
        ASSERT_NE(mark, std::string::npos);
        EXPECT_NE(text.find("may have been lost after conversion 200 "), std::string::npos);
        EXPECT_EQ(CsvRows(text.substr(0, mark + 1)).size(), 400u);
    } else {
        EXPECT_EQ(ReadWav(dir / "o.wav").data.frames, 200u);
        EXPECT_NE(text.find("ICMT"), std::string::npos);
        EXPECT_NE(text.find("may have been lost after frame 100 "), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, Overrun, ::testing::Values("o.csv", "o.wav"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

// The program's first check already finds a block waiting: no word was kept,
// and the file says so all the same (the WAV with the run's layout). The
// register write that started the pacer waited for the busy bit with a status
// read of its own, which is no such check.
TEST_P(Overrun, IsMarkedBeforeAnyWordWasKept) {
    const std::string file = GetParam();
    StartRun(file);
    Wait(5 * kMs);
    EXPECT_TRUE(FifoThresholdReached()); // where fifomode gives up
    capture.Finish();
    std::string text = ReadAll(dir / file);
    if (file == "o.csv") {
        EXPECT_NE(text.find("\n# overrun reported at "), std::string::npos) << text;
        EXPECT_NE(text.find("may have been lost after conversion 0 "), std::string::npos);
    } else {
        // The header's fields (the reader refuses a file without samples).
        auto field = [&text](std::size_t at, int bytes) {
            std::uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i)
                v = v << 8 | std::uint8_t(text.at(at + std::size_t(i)));
            return v;
        };
        EXPECT_EQ(field(22, 2), 2u);     // channels
        EXPECT_EQ(field(24, 4), 50000u); // scans per second
        EXPECT_EQ(field(54, 4), 0u);     // data bytes
        EXPECT_NE(text.find("may have been lost after frame 0 "), std::string::npos) << text;
    }
}

// Samples the board lost to a full FIFO, where the board can count them: a
// record longer than the FIFO holds is marked after its burst of reads.
TEST_P(Overrun, ABoardThatLostSamplesIsMarked) {
    const std::string file = GetParam();
    Start("fifo=16 range=1 ch0=dc:1", file);
    capture.CountBoardLosses([this] { return machine->Lost(); });
    SetSingleChannel(0, Normal);
    ReadRange();
    SetConversionInterval(12.5e-6);
    Record(0x201, 400);
    Record(0x201, 10); // fits: nothing more lost
    capture.Finish();
    std::string text = ReadAll(dir / file);
    const std::string mark = "samples lost: the board's FIFO overflowed before ";
    std::size_t at = text.find(mark);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(" and 384 conversions were lost", at), std::string::npos);
    EXPECT_EQ(text.find(mark, at + 1), std::string::npos);
    if (file == "o.csv") {
        EXPECT_EQ(CsvRows(text.substr(0, at)).size(), 400u);
    } else {
        EXPECT_EQ(ReadWav(dir / "o.wav").data.frames, 400u);
        EXPECT_EQ(ReadWav(dir / "o-2.wav").data.frames, 10u); // after the gap
    }
}

} // namespace
} // namespace qm70::capture::test

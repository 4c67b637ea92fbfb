// Recorded signals on the simulated inputs: played against simulated time,
// looped, interpolated, the trigger finding their crossings; and every file
// that cannot be played refused as a bad word that names it.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/formats/wav_writer.h"
#include "platform/sim/file_signal.h"
#include "platform/sim/settings.h"
#include "tests/sim/board_ports.h"

namespace qm70::sim::test {

using namespace qm70::regmap;
namespace {

class FileSignal : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qm70-file-signal-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A float WAV file: frames of `channels` samples each, at `rate` Hz.
    std::string Wav(const char* name, unsigned channels, std::uint32_t rate,
                    const std::vector<float>& samples) {
        std::string path = (dir_ / name).string();
        formats::WavWriter w;
        std::string error;
        EXPECT_TRUE(w.Open(path.c_str(), &error)) << error;
        EXPECT_TRUE(w.Begin(channels, rate));
        for (float v : samples)
            w.Add(v);
        EXPECT_TRUE(w.Flush());
        return path;
    }
    std::string File(const char* name, const std::string& bytes) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::shared_ptr<const Recording> Open(const std::string& source, std::uint16_t range = 1) {
        std::string why;
        auto r = opener_.Open(source, range, &why);
        EXPECT_TRUE(r) << why;
        return r;
    }

    std::filesystem::path dir_;
    RecordingOpener opener_;
};

constexpr SimNs kUs = 1000;

// Frames 0, 1, 2, 3 V at 1 kHz: a 4 ms loop whose last sample slopes back to
// the first.
TEST_F(FileSignal, WavPlaysLoopedAndInterpolated) {
    std::string path = Wav("ramp.wav", 2, 1000, {9, 0, 9, 1, 9, 2, 9, 3});
    auto r = Open(path + ":1");
    struct {
        SimNs t;
        double volts;
    } cases[] = {{0, 0.0},          {500 * kUs, 0.5},   {3000 * kUs, 3.0},  {3500 * kUs, 1.5},
                 {4000 * kUs, 0.0}, {4250 * kUs, 0.25}, {401000 * kUs, 1.0}};
    for (auto c : cases)
        EXPECT_NEAR(r->At(c.t), c.volts, 1e-9) << c.t;
}

TEST_F(FileSignal, TriggerFindsTheInterpolatedCrossing) {
    auto r = Open(Wav("ramp.wav", 1, 1000, {0, 1, 2, 3}));
    EXPECT_EQ(r->RisingCrossing(1, 2.5, 0), 2500 * kUs);
    EXPECT_EQ(r->RisingCrossing(1, 2.5, 3000 * kUs), 6500 * kUs); // the next loop
    // Negated: the fall from 3 V to 0 V through 0.5 V, 5/6 of the way.
    EXPECT_EQ(r->RisingCrossing(-1, -0.5, 0), 3833334);
    EXPECT_EQ(r->RisingCrossing(1, 7.0, 0), kNever);
    EXPECT_EQ(r->RisingCrossing(0, 1.0, 0), kNever);
}

// Float samples play as volts, but none beyond any range or no number at
// all: the line between two neighbours is finite, so the board converts it.
TEST_F(FileSignal, ExtremeFloatSamplesPlayBounded) {
    const float huge = 3e38f, inf = std::numeric_limits<float>::infinity();
    auto r = Open(Wav("wild.wav", 1, 1000, {-huge, huge, inf, std::nanf("")}));
    struct {
        SimNs t;
        double volts;
    } cases[] = {{0, -kMaxRecordedVolts},
                 {500 * kUs, 0.0},
                 {1000 * kUs, kMaxRecordedVolts},
                 {1500 * kUs, kMaxRecordedVolts / 2},
                 {2000 * kUs, 0.0},
                 {3000 * kUs, 0.0}};
    for (auto c : cases)
        EXPECT_EQ(r->At(c.t), c.volts) << c.t;
}

// 16-bit PCM spans the range's codes, so a sample plays as the code it spells.
TEST_F(FileSignal, PcmSpansTheRange) {
    struct {
        std::uint16_t range;
        int sample;
        double volts;
    } cases[] = {{1, 32767, 5.0},
                 {1, -32768, -5.0 * 32768 / 32767},
                 {2, 32767, 2.5},
                 {3, -32768, 0.0},
                 {3, 32767, 5.0},
                 {3, 0, 5.0 * 32768 / 65535},
                 {7, 16384, 5.0 * 16384 / 32767}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(PcmVolts(c.sample, c.range), c.volts) << c.range << " " << c.sample;
}

// A capture's CSV: that channel's Normal readings against their times, from
// the first row's time on; it repeats one mean spacing after its last row.
TEST_F(FileSignal, CsvPlaysItsChannelAgainstItsTimes) {
    std::string csv = "time_s,channel,input,code,volts\n"
                      "1.000,0,Normal,0,1\n"
                      "1.000,1,Normal,0,-4\n"
                      "1.001,0,Reverse,0,-3\n"
                      "1.002,0,Normal,0,3\n"
                      "1.004,0,Normal,0,2\n";
    auto r = Open(File("c.csv", csv));
    EXPECT_NEAR(r->At(0), 1.0, 1e-9);
    EXPECT_NEAR(r->At(1000 * kUs), 2.0, 1e-9);
    EXPECT_NEAR(r->At(3000 * kUs), 2.5, 1e-9);
    EXPECT_NEAR(r->At(5000 * kUs), 1.5, 1e-9); // last row to the first again, 2 ms
    EXPECT_NEAR(r->At(6000 * kUs), 1.0, 1e-9);
    auto other = Open(File("c.csv", csv) + ":1");
    EXPECT_NEAR(other->At(12345), -4.0, 1e-9);
}

// Through the machine: the channel converts the recording.
TEST_F(FileSignal, TheBoardConvertsTheRecording) {
    std::string path = Wav("dc.wav", 3, 8000, {0.5f, -1.25f, 2.0f});
    Board b("ch4=file:" + path + ":1 ch5=file:" + path + ":2");
    b.SingleChannel(4, kNormal);
    EXPECT_EQ(b.Convert(), Range1Code(-1.25));
    b.SingleChannel(5, kReverse);
    EXPECT_EQ(b.Convert(), Range1Code(-2.0));
}

// What another process does to a file once it plays (empties it, writes
// something else in its place) changes nothing, and faults nothing: the
// machine plays what it read at start.
TEST_F(FileSignal, AFileChangedWhilePlayingPlaysOn) {
    std::vector<float> ramp;
    for (int i = 0; i < 40000; ++i) // many pages of samples
        ramp.push_back(float(i % 100) * 0.01f);
    std::string path = Wav("ramp.wav", 1, 10000, ramp);
    auto r = Open(path);
    auto play = [&r] {
        std::vector<double> volts;
        for (SimNs t = 0; t < 4'000'000'000; t += 1'000'017)
            volts.push_back(r->At(t));
        return volts;
    };
    std::vector<double> before = play();
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_EQ(play(), before) << "emptied";
    File("ramp.wav", std::string(1 << 20, 'x'));
    EXPECT_EQ(play(), before) << "written over";
}

struct BadFile {
    const char* name;
    std::string word; // {dir} stands for the test's folder
    std::string error;
};

class FileRefusal : public FileSignal, public ::testing::WithParamInterface<BadFile> {};

TEST_P(FileRefusal, IsABadWordThatNamesIt) {
    Wav("two.wav", 2, 1000, {1, 2});
    File("text.wav", "time_s,channel,input,code,volts\n");
    File("c.csv", "time_s,channel,input,code,volts\n0.1,0,Normal,5,1\n0.2,0,Normal\n");
    File("ok.csv", "time_s,channel,input,code,volts\n0.1,0,Normal,5,1\n");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.wav").c_str(), 0600), 0); // opening it must not block
    File("big.wav", "");
    std::filesystem::resize_file(dir_ / "big.wav", kMaxRecordingBytes + 1); // sparse
    auto fill = [this](std::string s) {
        for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;)
            s.replace(at, 5, dir_.string());
        return s;
    };
    std::string word = fill(GetParam().word);
    std::string error;
    EXPECT_EQ(CreateMachine(word.c_str(), &error), nullptr);
    std::string shown = word.size() > 60 ? word.substr(0, 60) + "..." : word;
    EXPECT_EQ(error, "QM70_SIM: bad word '" + shown + "': " + fill(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    FileSignal, FileRefusal,
    ::testing::Values(BadFile{"Missing", "ch0=file:{dir}/none.wav",
                              "ch0 {dir}/none.wav: No such file or directory"},
                      BadFile{"NotARegularFile", "ch1=file:{dir}/pipe.wav",
                              "ch1 {dir}/pipe.wav: not a regular file"},
                      BadFile{"UnknownExtension", "ch2=file:{dir}/notes.txt",
                              "ch2 file {dir}/notes.txt: not a .wav or .csv file"},
                      BadFile{"Malformed", "ch3=file:{dir}/text.wav",
                              "ch3 {dir}/text.wav: not a WAV file (no RIFF/WAVE header)"},
                      BadFile{"ChannelBeyond", "ch4=file:{dir}/two.wav:2",
                              "ch4 {dir}/two.wav: no channel 2 (it has 2, counted from 0)"},
                      BadFile{"MalformedLine", "ch5=file:{dir}/c.csv",
                              "ch5 {dir}/c.csv: line 3: not 5 fields"},
                      BadFile{"UnknownColumn", "ch6=file:{dir}/ok.csv:7",
                              "ch6 {dir}/ok.csv: no Normal readings of channel 7 with volts in it"},
                      BadFile{"NoPath", "ch7=file:", "ch7 file wants PATH[:COLUMN]"},
                      BadFile{"TooLarge", "ch8=file:{dir}/big.wav",
                              "ch8 {dir}/big.wav: 1073741825 bytes, more than a recording may "
                              "have (1 GiB: it is read into memory)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::sim::test

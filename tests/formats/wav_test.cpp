// The float WAV writer and the WAV reader: the header describes the frames at
// every flush, in both layouts; a failed write leaves a file that says what
// it holds; the reader takes what other programs write.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/formats/wav_reader.h"
#include "platform/formats/wav_writer.h"

namespace qm70::formats {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("qm70-wav-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

WavData Parse(const std::string& bytes) {
    WavData d;
    std::string why;
    EXPECT_TRUE(
        ParseWav(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &d, &why))
        << why;
    return d;
}

unsigned Get16(const std::string& b, std::size_t at) {
    return unsigned(static_cast<unsigned char>(b[at])) |
           unsigned(static_cast<unsigned char>(b[at + 1])) << 8;
}

struct LayoutCase {
    unsigned channels;
    unsigned format_tag;
};

class WavLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WavLayout, HeaderDescribesTheFramesAtEveryFlush) {
    const LayoutCase c = GetParam();
    std::string name = std::to_string(c.channels) + "ch";
    std::string path = TempPath(name.c_str());
    WavWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path.c_str(), &error)) << error;
    ASSERT_TRUE(w.Begin(1, 1000)); // the placeholder before the first acquisition
    ASSERT_TRUE(w.Begin(c.channels, 44100));
    for (int flush = 1; flush <= 3; ++flush) {
        for (int f = 0; f < 10; ++f)
            for (unsigned ch = 0; ch < c.channels; ++ch)
                w.Add(float(flush * 100 + f) + float(ch) / 100.0f);
        ASSERT_TRUE(w.Flush());
        std::string bytes = ReadAll(path);
        WavData d = Parse(bytes);
        EXPECT_EQ(Get16(bytes, 20), c.format_tag);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.rate, 44100u);
        ASSERT_EQ(d.frames, 10u * unsigned(flush));
        EXPECT_EQ(d.Sample(d.frames - 1, c.channels - 1),
                  float(flush * 100 + 9) + float(c.channels - 1) / 100.0f);
        // RIFF size = file size - 8, data chunk = the rest of the file.
        std::uint32_t riff;
        std::memcpy(&riff, bytes.data() + 4, 4);
        EXPECT_EQ(riff, bytes.size() - 8);
        EXPECT_EQ(d.samples + d.frames * 4 * c.channels,
                  reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size());
    }
    w.Close();
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Wav, WavLayout,
                         ::testing::Values(LayoutCase{1, kWavFloat}, LayoutCase{2, kWavFloat},
                                           LayoutCase{3, kWavFloat}, LayoutCase{16, kWavFloat}),
                         [](const auto& info) {
                             return std::to_string(info.param.channels) + "Channels";
                         });

// A file that cannot grow (the file-size limit stands in for a full disk):
// the write fails part way, and the file keeps the whole frames that made it
// under a header that counts exactly them.
TEST(WavWriter, AFailedWriteLeavesAValidFile) {
    std::string path = TempPath("full");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    WavWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path.c_str(), &error)) << error;
    ASSERT_TRUE(w.Begin(3, 8000));
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    for (int block = 0; block < 100 && !failed; ++block) {
        for (int f = 0; f < 1000; ++f)
            for (int ch = 0; ch < 3; ++ch)
                w.Add(float(ch));
        failed = !w.Flush();
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(w.sink().error(), EFBIG);
    std::string bytes = ReadAll(path);
    WavData d = Parse(bytes);
    EXPECT_EQ(d.frames, (100000u - 58u) / 12u); // every whole frame that fitted
    EXPECT_EQ(d.samples + d.frames * 12,
              reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size());
    w.Close();
    std::filesystem::remove(path);
}

// What other programs write: 16-bit PCM with a LIST chunk before the data and
// an odd-sized chunk to skip; a data chunk longer than the file (a writer cut
// off) counts the whole frames that are there.
TEST(WavReader, ReadsPcmPastOtherChunksAndACutOffDataChunk) {
    std::string b("RIFF\0\0\0\0WAVEfmt ", 16);
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    auto put16 = [&b](unsigned v) {
        b.push_back(char(v));
        b.push_back(char(v >> 8));
    };
    put32(16);
    put16(1);
    put16(2);
    put32(22050);
    put32(22050 * 4);
    put16(4);
    put16(16);
    b += "odd ";
    put32(3);
    b += "abc";
    b.push_back('\0'); // pad byte
    b += "data";
    put32(1000000);
    for (int i = 0; i < 5; ++i) {
        put16(unsigned(std::uint16_t(std::int16_t(-1000 * i))));
        put16(unsigned(1000 * i));
    }
    b.push_back('\x01'); // half a frame
    WavData d = Parse(b);
    EXPECT_EQ(d.format, WavData::kPcm16);
    EXPECT_EQ(d.channels, 2u);
    EXPECT_EQ(d.frames, 5u);
    EXPECT_EQ(d.Sample(4, 0), -4000.0f);
    EXPECT_EQ(d.Sample(4, 1), 4000.0f);
}

// The extensible form other programs write for many channels, float sub-format.
TEST(WavReader, ReadsTheExtensibleFloatForm) {
    std::string b("RIFF\0\0\0\0WAVEfmt \x28\0\0\0", 20);
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    put(kWavExtensible, 2);
    put(3, 2);
    put(8000, 4);
    put(8000 * 12, 4);
    put(12, 2);
    put(32, 2);
    put(22, 2);
    put(32, 2);
    put(0, 4);
    b += std::string("\x03\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16);
    b += std::string("data\x0C\0\0\0", 8);
    for (float v : {1.5f, -2.0f, 3.25f}) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put(bits, 4);
    }
    WavData d = Parse(b);
    EXPECT_EQ(d.format, WavData::kFloat32);
    EXPECT_EQ(d.channels, 3u);
    EXPECT_EQ(d.frames, 1u);
    EXPECT_EQ(d.Sample(0, 2), 3.25f);
}

struct BadWav {
    const char* name;
    std::string bytes;
    const char* why;
};

class WavRefusal : public ::testing::TestWithParam<BadWav> {};

TEST_P(WavRefusal, SaysWhy) {
    WavData d;
    std::string why;
    const std::string& b = GetParam().bytes;
    EXPECT_FALSE(ParseWav(reinterpret_cast<const unsigned char*>(b.data()), b.size(), &d, &why));
    EXPECT_EQ(why, GetParam().why);
}

std::string Fmt(unsigned tag, unsigned channels, unsigned bits, unsigned block) {
    std::string b("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20);
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    put(tag, 2);
    put(channels, 2);
    put(8000, 4);
    put(8000 * block, 4);
    put(block, 2);
    put(bits, 2);
    b += std::string("data\x04\0\0\0\0\0\0\0", 12);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Wav, WavRefusal,
    ::testing::Values(
        BadWav{"Text", "time_s,channel", "not a WAV file (no RIFF/WAVE header)"},
        BadWav{"NoFormat", std::string("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20),
               "WAV data before its format chunk"},
        BadWav{"EightBit", Fmt(1, 1, 8, 1), "WAV samples are neither 32-bit float nor 16-bit PCM"},
        BadWav{"NoChannels", Fmt(3, 0, 32, 0), "WAV file with no channels"},
        BadWav{"WrongBlock", Fmt(3, 2, 32, 4), "WAV block size does not fit its channels"},
        BadWav{"Empty", Fmt(3, 2, 32, 8), "WAV file without samples"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::formats

/*
 * Runs the golden comparison in throwaway folders and checks the PNG writer against the test
 * reader. Each fixture test starts with a comparison that has to fail, because that call creates
 * the reference; later calls with the same name compare against it. The pictures are views of one
 * shared pixel buffer, so changing a byte there changes what the next comparison sees.
 */
#include "tests/support/golden_image.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "platform/picture/png_file.h"
#include "tests/support/png_read.h"

namespace qm70::golden {
namespace {

namespace fs = std::filesystem;
using graph::Framebuffer;
using graph::Rgb;

const std::vector<Rgb> kPalette = {
    {0, 0, 0}, {0, 0, 0xAA}, {0, 0xAA, 0}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

class GoldenImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() /
                ("qm70-golden-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run under the same name would hold a reference, and the first
        // comparison would then not fail as the tests need.
        fs::remove_all(root_);
        dirs_ = {(root_ / "golden").string(), (root_ / "out").string()};
        // A small picture that uses every palette entry.
        pixels_.assign(16 * 8, 0);
        for (int i = 0; i < 16 * 8; ++i)
            pixels_[i] = std::uint8_t(i % kPalette.size());
    }
    void TearDown() override { fs::remove_all(root_); }

    Framebuffer Picture() { return {pixels_.data(), 16, 8, 16}; }

    fs::path root_;
    GoldenDirs dirs_;
    std::vector<std::uint8_t> pixels_;
};

TEST_F(GoldenImageTest, MissingReferenceIsWrittenAndFailsUntilItExists) {
    const auto first = MatchesGolden(Picture(), kPalette, dirs_, "pic");
    EXPECT_FALSE(first);
    EXPECT_NE(std::string(first.message()).find("commit"), std::string::npos) << first.message();
    ASSERT_TRUE(fs::exists(dirs_.references + "/pic.png"));
    EXPECT_TRUE(MatchesGolden(Picture(), kPalette, dirs_, "pic"));
}

TEST_F(GoldenImageTest, MismatchCountsPixelsAndLeavesActualAndDiff) {
    ASSERT_FALSE(MatchesGolden(Picture(), kPalette, dirs_, "pic")); // writes the reference
    // Two corners and an inner pixel, as x and y. Their indices 0, 2 and 3 become 1, 3 and 2 when
    // the low bit flips, so all stay within the five palette entries.
    const int changed[][2] = {{0, 0}, {15, 7}, {5, 3}};
    for (const auto& p : changed)
        pixels_[p[1] * 16 + p[0]] ^= 1;

    const auto result = MatchesGolden(Picture(), kPalette, dirs_, "pic");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("3 pixels differ"), std::string::npos)
        << result.message();

    IndexedImage actual;
    std::string error;
    ASSERT_TRUE(ReadIndexedPng(dirs_.output + "/pic-actual.png", &actual, &error)) << error;
    // The saved picture must hold the changed indices, not those of the reference.
    EXPECT_EQ(actual.indices, pixels_);

    RgbImage diff;
    ASSERT_TRUE(ReadRgbPng(dirs_.output + "/pic-diff.png", &diff, &error)) << error;
    ASSERT_EQ(diff.width, 16);
    int magenta = 0;
    for (const Rgb& c : diff.pixels)
        magenta += c == Rgb{0xFF, 0x00, 0xFF};
    EXPECT_EQ(magenta, 3);
    for (const auto& p : changed)
        EXPECT_EQ(diff.At(p[0], p[1]), (Rgb{0xFF, 0x00, 0xFF}));
    // The reference itself is left alone.
    pixels_[0] ^= 1, pixels_[7 * 16 + 15] ^= 1, pixels_[3 * 16 + 5] ^= 1;
    // Flipping the same bits again restored the first picture. This needs QM70_UPDATE_GOLDEN
    // unset, since the mismatch above would otherwise have rewritten the reference.
    EXPECT_TRUE(MatchesGolden(Picture(), kPalette, dirs_, "pic"));
}

TEST_F(GoldenImageTest, SizeMismatchFails) {
    ASSERT_FALSE(MatchesGolden(Picture(), kPalette, dirs_, "pic"));
    // Width 8 with the stride still 16 shows the left half of each row of the same buffer. The
    // reference prints as 16x8, so "8x8" in the message is the size of this picture.
    const Framebuffer smaller{pixels_.data(), 8, 8, 16};
    const auto result = MatchesGolden(smaller, kPalette, dirs_, "pic");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("8x8"), std::string::npos) << result.message();
}

TEST_F(GoldenImageTest, ScreenshotFileComparesByIndex) {
    ASSERT_FALSE(MatchesGolden(Picture(), kPalette, dirs_, "pic"));
    const std::string shot = (root_ / "shot.png").string();
    std::string error;
    ASSERT_TRUE(picture::WriteIndexedPng(shot.c_str(), Picture(), kPalette, &error)) << error;
    EXPECT_TRUE(MatchesGoldenFile(shot, dirs_, "pic"));
    // An unreadable screenshot fails before any reference is looked up, though "pic" exists.
    EXPECT_FALSE(MatchesGoldenFile((root_ / "missing.png").string(), dirs_, "pic"));
}

// Indices and palette survive the trip through a file at every bit depth the
// writer picks.
TEST(IndexedPngTest, RoundTripKeepsIndicesAndPalette) {
    const std::string path =
        (fs::temp_directory_path() / ("qm70-roundtrip-" + std::to_string(getpid()) + ".png"))
            .string();
    // 2, 4 and 16 colours are the most that 1, 2 and 4 bits can index; 200 needs 8 bits.
    for (std::size_t colours : {2u, 4u, 16u, 200u}) {
        std::vector<Rgb> palette;
        for (std::size_t i = 0; i < colours; ++i)
            palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
        // With 37 pixels a row ends inside a byte at every depth below 8: at 1 bit it takes 4
        // bytes and 5 bits. Wrong handling of row ends would shift the indices.
        std::vector<std::uint8_t> pixels(37 * 5);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t((i * 13 + i / 37) % colours);
        std::string error;
        ASSERT_TRUE(
            picture::WriteIndexedPng(path.c_str(), {pixels.data(), 37, 5, 37}, palette, &error))
            << error;
        IndexedImage back;
        ASSERT_TRUE(ReadIndexedPng(path, &back, &error)) << error;
        EXPECT_EQ(back.width, 37);
        EXPECT_EQ(back.height, 5);
        EXPECT_EQ(back.indices, pixels) << colours << " colours";
        // Comparing the vectors also compares their lengths, so a palette padded with unused
        // entries would fail.
        EXPECT_EQ(back.palette, palette) << colours << " colours";
    }
    fs::remove(path);
}

} // namespace
} // namespace qm70::golden

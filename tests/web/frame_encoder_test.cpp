// The frames the page gets: the whole picture first, then only what changed,
// and what the page rebuilds from them is the picture.
#include <gtest/gtest.h>
#include <random>

#include "platform/web/frame_encoder.h"

namespace qm70::web {
namespace {

// Pixels are palette indices, one byte each, row after row. The width is widened first so that the
// product is computed as size_t.
remote::Picture Blank(int w, int h) {
    remote::Picture p;
    p.width = w;
    p.height = h;
    p.shown_height = h;
    p.pixels.assign(std::size_t(w) * h, 0);
    p.palette = {{0, 0, 0}, {255, 255, 255}, {0, 0, 170}};
    return p;
}

int Read16(const std::vector<std::uint8_t>& m, std::size_t at) {
    // Low byte first: 0x40 0x01 reads as 0x140, which is 320.
    return m[at] | (m[at + 1] << 8);
}

// The page's side: applies a message to what it shows.
void Apply(const std::vector<std::uint8_t>& m, remote::Picture* shown) {
    // 16 bytes is the least a message can have: kind, flags, width at 2, height at 4, six bytes
    // not read here, the number of colours at 12 and the number of rectangles, which follows the
    // palette if there is one. The ASSERT macros return from the function, so it must be void.
    ASSERT_GE(m.size(), 16u);
    ASSERT_EQ(m[0], kFrameMessage);
    std::size_t at = 2;
    const int w = Read16(m, at), h = Read16(m, at + 2);
    at += 10;
    const int colours = Read16(m, at);
    at += 2;
    // Bit 0 marks a whole picture. Only then do palette bytes follow; otherwise the size and
    // palette already shown stay in force.
    if (m[1] & 1) {
        *shown = Blank(w, h);
        shown->palette.clear();
        for (int i = 0; i < colours; ++i, at += 3)
            shown->palette.push_back({m[at], m[at + 1], m[at + 2]});
    }
    const bool runs = m[1] & 2;
    const int rects = Read16(m, at);
    at += 2;
    for (int r = 0; r < rects; ++r) {
        const int x = Read16(m, at), y = Read16(m, at + 2), rw = Read16(m, at + 4),
                  rh = Read16(m, at + 6);
        // The length counts encoded bytes, not pixels, in 32 bits with the low half first.
        const std::size_t length = Read16(m, at + 8) | std::size_t(Read16(m, at + 10)) << 16;
        at += 12;
        std::vector<std::uint8_t> pixels;
        // With runs, the high four bits hold the count less one and the low four the index: 0xF2
        // is 16 pixels of index 2. Without runs a byte is one pixel.
        for (std::size_t b = 0; b < length; ++b, ++at)
            pixels.insert(pixels.end(), runs ? (m[at] >> 4) + 1 : 1,
                          std::uint8_t(runs ? m[at] & 15 : m[at]));
        // Must hold before the copy below, which reads rw * rh decoded pixels.
        ASSERT_EQ(pixels.size(), std::size_t(rw) * rh);
        for (int row = 0; row < rh; ++row)
            for (int col = 0; col < rw; ++col)
                shown->pixels[std::size_t(y + row) * w + x + col] = pixels[row * rw + col];
    }
    // Bytes left over would mean that the counts or lengths in the message disagree with its
    // content.
    EXPECT_EQ(at, m.size());
}

TEST(FrameEncoderTest, TheFirstFrameIsTheWholePictureAndItsPalette) {
    remote::Picture now = Blank(64, 40);
    now.pixels[5] = 2;
    const auto m = EncodeFrame(nullptr, now, 7);
    EXPECT_EQ(m[1] & 1, 1);
    remote::Picture shown;
    Apply(m, &shown);
    EXPECT_EQ(shown.pixels, now.pixels);
    EXPECT_EQ(shown.palette, now.palette);
}

TEST(FrameEncoderTest, NothingChangedIsNoMessageAndOnePixelIsOneTinyRectangle) {
    const remote::Picture before = Blank(640, 480);
    remote::Picture now = before;
    // An empty message means there is nothing to send.
    EXPECT_TRUE(EncodeFrame(&before, now, 2).empty());
    now.pixels[100 * 640 + 300] = 1;
    const auto m = EncodeFrame(&before, now, 2);
    EXPECT_EQ(m[1] & 1, 0);
    // Without a palette the number of rectangles stands right after the number of colours, at 14.
    EXPECT_EQ(Read16(m, 14), 1); // one rectangle
    // The fixed part, the rectangle's position, size and length, and one byte for its pixel.
    EXPECT_EQ(m.size(), 16u + 12u + 1u);
}

TEST(FrameEncoderTest, ThePageRebuildsEveryPictureFromTheChanges) {
    // A fixed seed gives the same pictures on each run, so a failing round can be repeated.
    std::mt19937 random(5);
    remote::Picture shown, before = Blank(320, 200);
    Apply(EncodeFrame(nullptr, before, 1), &shown);
    for (int round = 0; round < 50; ++round) {
        remote::Picture now = before;
        const int changes = int(random() % 200);
        for (int i = 0; i < changes; ++i)
            now.pixels[random() % now.pixels.size()] = std::uint8_t(random() % 3);
        const auto m = EncodeFrame(&before, now, std::uint32_t(round + 2));
        // `changes` can be 0, and new values can equal the old ones; the message is then empty and
        // Apply would reject it.
        if (!m.empty()) Apply(m, &shown);
        // `shown` is carried from round to round, so a change lost in one round also shows up
        // later.
        ASSERT_EQ(shown.pixels, now.pixels) << round;
        before = now;
    }
}

TEST(FrameEncoderTest, AFlatPictureTakesAByteFor16Pixels) {
    const auto m = EncodeFrame(nullptr, Blank(640, 480), 1);
    // The bytes are 16 of fixed part, 9 for three colours, 12 for one rectangle and 19200 runs of
    // 16 pixels: 19237 for 307200 pixels.
    EXPECT_EQ(m.size(), 16u + 3 * 3 + 12 + 640 * 480 / 16);
}

TEST(FrameEncoderTest, IndicesThePaletteLacksShowAsZeroAsInThePng) {
    remote::Picture now = Blank(8, 2);
    // Blank's palette has three entries, so 2 is the highest index it can show.
    now.pixels[3] = 9;
    remote::Picture shown;
    Apply(EncodeFrame(nullptr, now, 1), &shown);
    EXPECT_EQ(shown.pixels[3], 0);
}

TEST(FrameEncoderTest, ANewPaletteOrSizeSendsTheWholePictureAgain) {
    const remote::Picture before = Blank(64, 40);
    remote::Picture mono = before;
    mono.palette = {{0, 0, 0}, {0, 255, 0}};
    // The pixels are equal here, so a comparison of pixels alone would give no message, and the
    // page would keep the old colours.
    EXPECT_EQ(EncodeFrame(&before, mono, 2)[1] & 1, 1);
    EXPECT_EQ(EncodeFrame(&before, Blank(80, 40), 2)[1] & 1, 1);
}

} // namespace
} // namespace qm70::web

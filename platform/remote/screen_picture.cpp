// Snapshots as pictures and PNG files. The text screen is drawn as the PC's
// colour text mode showed it: 80x25 cells of 8x16 pixels, the 8x8 font's
// rows doubled, in the sixteen colours of the text attributes.
#include <algorithm>

#include "platform/picture/font8x8.h"
#include "platform/picture/png_file.h"
#include "platform/remote/remote.h"

namespace qm70::remote {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// Indexed by an attribute's colour bits: blue is 1, green 2, red 4 and bright 8. Entry 6 is brown,
// with its green halved, not a dark yellow.
constexpr picture::Rgb kTextColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

Picture TextPicture(const Snapshot& s) {
    Picture p;
    p.width = kTextColumns * kCellWidth;
    p.height = p.shown_height = kTextRows * kCellHeight;
    p.palette.assign(std::begin(kTextColours), std::end(kTextColours));
    p.pixels.resize(std::size_t(p.width) * p.height);
    const std::size_t cells = std::size_t(kTextColumns) * kTextRows;
    // The resize has zeroed the pixels, so a snapshot with too few cells gives a black picture of
    // full size instead of a read past the vectors' ends.
    if (s.characters.size() < cells || s.attributes.size() < cells) return p;
    for (int row = 0; row < kTextRows; ++row)
        for (int column = 0; column < kTextColumns; ++column) {
            const std::size_t cell = std::size_t(row) * kTextColumns + column;
            const std::uint8_t* glyph = picture::Glyph(s.characters[cell]);
            const std::uint8_t fore = s.attributes[cell] & 0x0F;
            // Three bits are kept, so the background is one of the first eight colours and the top
            // bit has no effect: 0x9E gives fore 14 and back 1.
            const std::uint8_t back = (s.attributes[cell] >> 4) & 0x07;
            for (int y = 0; y < kCellHeight; ++y) {
                // The start of this cell's pixel line: row 1, column 2, y 3 gives (16 + 3) * 640 +
                // 16 = 12176.
                std::uint8_t* out = p.pixels.data() + std::size_t(row * kCellHeight + y) * p.width +
                                    column * kCellWidth;
                const std::uint8_t bits = glyph[y / 2];
                for (int x = 0; x < kCellWidth; ++x)
                    out[x] = (bits & (0x80 >> x)) ? fore : back;
            }
        }
    return p;
}

} // namespace

std::shared_ptr<const Picture> PictureOf(const std::shared_ptr<const Snapshot>& snapshot) {
    if (!snapshot) return nullptr;
    // The returned pointer shares ownership of the snapshot and points at the picture inside it:
    // no pixels are copied, and the snapshot lives as long as the picture is held.
    if (snapshot->kind == Snapshot::Kind::kGraphics)
        return std::shared_ptr<const Picture>(snapshot, &snapshot->graphics);
    return std::make_shared<const Picture>(TextPicture(*snapshot));
}

bool RenderPng(const Snapshot& snapshot, std::vector<std::uint8_t>* png, std::string* error) {
    if (snapshot.kind == Snapshot::Kind::kGraphics) {
        const Picture& p = snapshot.graphics;
        return picture::WriteIndexedPng(png, p.View(), p.palette, error);
    }
    // Kept in a local because View only points at its pixels, which must last while the PNG is
    // written.
    const Picture p = TextPicture(snapshot);
    return picture::WriteIndexedPng(png, p.View(), p.palette, error);
}

} // namespace qm70::remote

/*
 * Turns a picture into one binary message for the web panel, either whole or as the rectangles
 * that changed since the picture before. EncodeFrame makes that choice through SameShape, lets
 * Changes find the rectangles, then writes a header and each rectangle's pixels through PutPixels.
 * Numbers go out with the low byte first. Both pictures must hold width times height pixels, as
 * rows are addressed without a check.
 */
#include "platform/web/frame_encoder.h"

#include <algorithm>
#include <cstring>

namespace qm70::web {
namespace {

struct Rect {
    int x, y, w, h;
};

void Put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = std::uint8_t(v >> (8 * i));
}

constexpr std::size_t kLongestRun = 16;

// The rectangle's pixels, row by row, as runs or as they are.
void PutPixels(std::vector<std::uint8_t>& out, const remote::Picture& p, const Rect& r, bool runs) {
    // An index the palette lacks shows as 0, as in the PNG.
    const std::size_t colours = p.palette.size();
    std::uint8_t value = 0;
    std::size_t count = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::uint8_t* row = p.pixels.data() + std::size_t(y) * p.width + r.x;
        for (int x = 0; x < r.w; ++x) {
            const std::uint8_t v = row[x] < colours ? row[x] : 0;
            if (!runs) {
                out.push_back(v);
                continue;
            }
            // A run byte holds the length less one in its high half and the index in its low half,
            // so a run ends at 16 pixels: 20 pixels of index 3 become 0xF3 and 0x33. Runs carry on
            // across row ends inside a rectangle.
            if (count > 0 && (v != value || count == kLongestRun)) {
                out.push_back(std::uint8_t((count - 1) << 4 | value));
                count = 0;
            }
            value = v;
            ++count;
        }
    }
    if (count > 0) out.push_back(std::uint8_t((count - 1) << 4 | value));
}

bool SameShape(const remote::Picture& a, const remote::Picture& b) {
    return a.width == b.width && a.height == b.height && a.shown_height == b.shown_height &&
           a.palette == b.palette;
}

// Per band, the rows and columns that differ.
std::vector<Rect> Changes(const remote::Picture& before, const remote::Picture& now) {
    std::vector<Rect> rects;
    const int w = now.width;
    for (int band = 0; band < now.height; band += kBandRows) {
        const int end = std::min(now.height, band + kBandRows);
        int first = -1, last = -1, left = w, right = -1;
        for (int y = band; y < end; ++y) {
            const std::uint8_t* a = before.pixels.data() + std::size_t(y) * w;
            const std::uint8_t* b = now.pixels.data() + std::size_t(y) * w;
            // Besides saving time, skipping equal rows guarantees a differing pixel, without which
            // the two scans below would run past the row.
            if (std::memcmp(a, b, std::size_t(w)) == 0) continue;
            if (first < 0) first = y;
            last = y;
            int l = 0;
            while (a[l] == b[l])
                ++l;
            int r = w - 1;
            while (a[r] == b[r])
                --r;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        // One box covers all changes of the band: columns 10 to 12 of row 3 and column 40 of row 5
        // give x 10, y 3, width 31, height 3.
        if (first >= 0) rects.push_back({left, first, right - left + 1, last - first + 1});
    }
    return rects;
}

} // namespace

std::vector<std::uint8_t> EncodeFrame(const remote::Picture* before, const remote::Picture& now,
                                      std::uint32_t sequence) {
    const bool whole = !before || !SameShape(*before, now);
    const std::vector<Rect> rects =
        whole ? std::vector<Rect>{{0, 0, now.width, now.height}} : Changes(*before, now);
    // An empty result means that nothing changed and there is no message to send.
    if (rects.empty()) return {};
    // Every pixel an index below 16 (the PNG writer's rule: a pixel beyond
    // the palette shows as 0).
    const bool runs = now.palette.size() <= 16;
    std::vector<std::uint8_t> out;
    // The fixed fields take 16 bytes and each rectangle's header 12. With runs the reserve is only
    // a guess; the vector grows if it falls short.
    std::size_t size = 16 + 3 * now.palette.size();
    for (const Rect& r : rects)
        size += 12 + std::size_t(r.w) * r.h;
    out.reserve(runs ? size / 4 : size);
    out.push_back(kFrameMessage);
    out.push_back(std::uint8_t((whole ? 1 : 0) | (runs ? 2 : 0)));
    Put16(out, now.width);
    Put16(out, now.height);
    Put16(out, now.shown_height);
    Put32(out, sequence);
    // A count of 0 tells the receiver to keep its palette; SameShape has made sure that it is
    // still the right one.
    Put16(out, whole ? int(now.palette.size()) : 0);
    if (whole)
        for (const picture::Rgb& c : now.palette)
            out.insert(out.end(), {c.r, c.g, c.b});
    Put16(out, int(rects.size()));
    for (const Rect& r : rects) {
        Put16(out, r.x);
        Put16(out, r.y);
        Put16(out, r.w);
        Put16(out, r.h);
        const std::size_t length_at = out.size();
        // The length of run data is known only after encoding, so four bytes are held open here
        // and patched below. The length does not count those four bytes.
        Put32(out, 0);
        PutPixels(out, now, r, runs);
        Patch32(out, length_at, std::uint32_t(out.size() - length_at - 4));
    }
    return out;
}

} // namespace qm70::web

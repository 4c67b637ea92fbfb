/*
 * Compares a picture with its stored reference by palette index and turns the outcome into a gtest
 * result. MatchesGoldenFile reads a PNG into memory, wraps it as a framebuffer and hands over to
 * MatchesGolden, which does the comparing. The checks go in order: reference present, readable, of
 * the same size, then the pixels; the first that fails ends the call. The palette serves only to
 * write pictures and colour the diff, so equal indices match even when the palettes differ.
 */
#include "tests/support/golden_image.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/picture/png_file.h"
#include "tests/support/png_read.h"

namespace qm70::golden {
namespace {

namespace fs = std::filesystem;

// Unset, empty and exactly "0" mean no; any other text, even "00" or "no", means yes.
bool UpdateRequested() {
    const char* update = std::getenv("QM70_UPDATE_GOLDEN");
    return update && *update && std::string(update) != "0";
}

// What differs shows magenta; what matches shows as a dim copy.
graph::Rgb Dimmed(graph::Rgb c) {
    // A quarter of 255 is 63, so no matching pixel can come out as bright as the magenta of a
    // differing one.
    return {std::uint8_t(c.r / 4), std::uint8_t(c.g / 4), std::uint8_t(c.b / 4)};
}

// Gives the error as a bracketed suffix for the caller's failure message, empty on success.
std::string WriteIndexed(const std::string& path, const graph::Framebuffer& fb,
                         std::span<const graph::Rgb> palette) {
    std::string error;
    if (!picture::WriteIndexedPng(path.c_str(), fb, palette, &error)) return " (" + error + ")";
    return "";
}

} // namespace

::testing::AssertionResult MatchesGolden(const graph::Framebuffer& actual,
                                         std::span<const graph::Rgb> palette,
                                         const GoldenDirs& dirs, const std::string& name) {
    const std::string reference = dirs.references + "/" + name + ".png";
    // Passing an error code keeps the calls that make folders from throwing; a folder that could
    // not be made shows when the write into it fails.
    std::error_code ignored;
    if (!fs::exists(reference)) {
        fs::create_directories(dirs.references, ignored);
        const std::string problem = WriteIndexed(reference, actual, palette);
        return ::testing::AssertionFailure()
               << "no reference image " << reference << "; wrote it from this run" << problem
               << ": look at it, and commit it if it is right";
    }

    IndexedImage expected;
    std::string error;
    if (!ReadIndexedPng(reference, &expected, &error))
        return ::testing::AssertionFailure() << "cannot read the reference: " << error;

    fs::create_directories(dirs.output, ignored);
    const std::string actual_path = dirs.output + "/" + name + "-actual.png";
    const std::string diff_path = dirs.output + "/" + name + "-diff.png";
    // The loop below reads both pictures at the same x and y, so unequal sizes must end here.
    if (expected.width != actual.width || expected.height != actual.height) {
        const std::string problem = WriteIndexed(actual_path, actual, palette);
        return ::testing::AssertionFailure()
               << name << ": the picture is " << actual.width << "x" << actual.height
               << ", the reference " << expected.width << "x" << expected.height << "; wrote "
               << actual_path << problem;
    }

    RgbImage diff{actual.width, actual.height, {}};
    diff.pixels.reserve(std::size_t(actual.width) * actual.height);
    long differing = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const std::uint8_t index = actual.At(x, y);
            if (index != expected.At(x, y)) {
                ++differing;
                diff.pixels.push_back({0xFF, 0x00, 0xFF});
            } else {
                // An index past the palette is drawn black instead of reading beyond its end: with
                // 5 entries, index 5 is black.
                diff.pixels.push_back(
                    Dimmed(index < palette.size() ? palette[index] : graph::Rgb{0, 0, 0}));
            }
        }
    if (differing == 0) return ::testing::AssertionSuccess();

    std::string problem = WriteIndexed(actual_path, actual, palette);
    if (!WriteRgbPng(diff_path, diff, &error)) problem += " (" + error + ")";
    auto failure = ::testing::AssertionFailure();
    failure << name << ": " << differing << " pixels differ from " << reference << "; see "
            << actual_path << " and " << diff_path << problem;
    if (UpdateRequested()) {
        failure << "; the reference was rewritten (QM70_UPDATE_GOLDEN)"
                << WriteIndexed(reference, actual, palette);
    }
    return failure;
}

::testing::AssertionResult MatchesGoldenFile(const std::string& png_path, const GoldenDirs& dirs,
                                             const std::string& name) {
    IndexedImage image;
    std::string error;
    if (!ReadIndexedPng(png_path, &image, &error))
        return ::testing::AssertionFailure() << "cannot read the screenshot: " << error;
    // The framebuffer points into image.indices, so image must outlive the comparison. The last
    // value is the row stride, equal to the width as the rows have no padding.
    const graph::Framebuffer fb{image.indices.data(), image.width, image.height, image.width};
    return MatchesGolden(fb, image.palette, dirs, name);
}

} // namespace qm70::golden

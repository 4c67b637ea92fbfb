// Golden images: a picture compared exactly, in palette indices, with a
// reference PNG kept in the source tree.
//
// - No reference yet: it is written from the picture and the check fails, so
//   that someone looks at it and commits it.
// - A mismatch fails with the number of differing pixels and leaves
//   NAME-actual.png and NAME-diff.png (differences in magenta on a dimmed
//   copy) in the output folder, which lies in the build tree.
// - QM70_UPDATE_GOLDEN=1 in the environment rewrites references that differ
//   (and still fails, to say so).
//
// A test target gets its folders from CMake with qm70_golden_dirs(TARGET):
// QM70_GOLDEN_DIR (tests/<dir>/golden) and QM70_GOLDEN_OUT (in the build).
#pragma once

#include <gtest/gtest.h>
#include <span>
#include <string>

#include "platform/graph/framebuffer.h"

namespace qm70::golden {

struct GoldenDirs {
    std::string references; // where NAME.png lives
    std::string output;     // where failures leave their pictures
};

#if defined(QM70_GOLDEN_DIR) && defined(QM70_GOLDEN_OUT)
inline GoldenDirs TestGoldenDirs() {
    return {QM70_GOLDEN_DIR, QM70_GOLDEN_OUT};
}
#endif

// The picture in `actual`, whose indices show `palette`.
::testing::AssertionResult MatchesGolden(const graph::Framebuffer& actual,
                                         std::span<const graph::Rgb> palette,
                                         const GoldenDirs& dirs, const std::string& name);

// A palette-indexed PNG (a screenshot a program saved) against the reference.
::testing::AssertionResult MatchesGoldenFile(const std::string& png_path, const GoldenDirs& dirs,
                                             const std::string& name);

} // namespace qm70::golden

// PrintScreen's numbered screenshots: always a new file, never through a link.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/graph/graph_fixture.h"
#include "tests/support/png_read.h"

namespace qm70::graph {
namespace {

namespace fs = std::filesystem;

// Runs the test in a folder of its own, as the working directory.
class ScreenshotTest : public GraphTest {
  protected:
    // The old working directory is saved before the change, so that TearDown can return to it. The
    // folder is emptied first because a process number can come round again and its leftovers
    // would shift the numbering.
    void SetUp() override {
        home_ = fs::current_path();
        dir_ = fs::path(::testing::TempDir()) / ("shots-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    // Leaves the folder before deleting it, and runs the base class's TearDown last to close the
    // screen.
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
        GraphTest::TearDown();
    }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    fs::path home_, dir_;
};

// Occupies the first three names in different ways: a dangling link, a link to a real file and a
// directory. A check that follows links would take the first name for free, so the first
// screenshot must be number 004.
TEST_F(ScreenshotTest, PassesOverEveryNameThatExistsAndWritesThroughNoLink) {
    Open("vga");
    SetFillStyle(SOLID_FILL, 14);
    Bar(10, 10, 20, 20);
    fs::create_symlink("nowhere.png", "scope-001.png"); // a link to nothing
    std::ofstream("victim") << "keep me";
    fs::create_symlink("victim", "scope-002.png");
    fs::create_directory("scope-003.png");

    std::string error;
    EXPECT_EQ(SaveNextScreenshot("scope", &error), "scope-004.png") << error;
    EXPECT_EQ(SaveNextScreenshot("scope", &error), "scope-005.png") << error;

    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(fs::symlink_status("nowhere.png")));
    EXPECT_TRUE(fs::is_symlink("scope-001.png"));
    EXPECT_EQ(Contents("victim"), "keep me");
    golden::IndexedImage shot;
    ASSERT_TRUE(golden::ReadIndexedPng("scope-004.png", &shot, &error)) << error;
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    // The file keeps palette indexes, so a point inside the bar reads back as 14 and one outside
    // as 0.
    EXPECT_EQ(shot.At(15, 15), 14);
    EXPECT_EQ(shot.At(25, 25), 0);
}

} // namespace
} // namespace qm70::graph

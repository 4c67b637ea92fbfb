// The graphics program in a real window on a private X server: keys typed
// into the window arrive as PC codes, the window shows the picture, and its
// close button ends the program as Alt+X does.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/png_read.h"

namespace qm70::graph {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("graph-window-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the demo program through the Xvfb harness with these steps; false
    // (and the test skipped) when the machine has no X tools.
    bool Drive(const std::string& steps) {
        const std::string command = std::string("env QM70_DISPLAY=window QM70_GRAPHICS=vga ") +
                                    QM70_XVFB_DRIVE + " --stdout " + (dir_ / "stdout").string() +
                                    " --stderr " + (dir_ / "stderr").string() +
                                    " --window '^graphdemo' " + steps + " -- " + QM70_WINDOW_DEMO;
        const int status = std::system(command.c_str());
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        output_ = ReadAll(dir_ / "stdout");
        errors_ = ReadAll(dir_ / "stderr");
        return exit_code_ != 77;
    }

    fs::path dir_;
    int exit_code_ = -1;
    std::string output_, errors_;
};

TEST_F(WindowTest, KeysArriveAsPcCodesAndTheWindowShowsThePicture) {
    const fs::path shot = dir_ / "window.png";
    if (!Drive("--wait-for ready --keys 'Up Down Left ctrl+Home a ctrl+c F1' "
               "--wait-for 'key 0 59' --shot " +
               shot.string() + " --keys alt+x"))
        GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick here";
    ASSERT_EQ(exit_code_, 0) << output_ << errors_;
    EXPECT_EQ(output_, "ready\n"
                       "key 0 72\n"
                       "key 0 80\n"
                       "key 0 75\n"
                       "key 0 119\n"
                       "key 97\n"
                       "key 3\n"
                       "key 0 59\n"
                       "key 0 45\n"
                       "closed\n");

    // The window is a whole multiple of 640x480 and shows the four quarters.
    golden::RgbImage window;
    std::string error;
    ASSERT_TRUE(golden::ReadRgbPng(shot.string(), &window, &error)) << error;
    const int w = window.width, h = window.height;
    EXPECT_EQ(w % 640, 0) << w;
    EXPECT_EQ(w * 3, h * 4) << w << "x" << h;
    EXPECT_EQ(window.At(w / 4, h / 4), (Rgb{0x00, 0x00, 0xAA}));         // blue
    EXPECT_EQ(window.At(3 * w / 4, h / 4), (Rgb{0x00, 0xAA, 0x00}));     // green
    EXPECT_EQ(window.At(w / 4, 3 * h / 4), (Rgb{0xAA, 0x00, 0x00}));     // red
    EXPECT_EQ(window.At(3 * w / 4, 3 * h / 4), (Rgb{0xFF, 0xFF, 0x55})); // yellow
}

TEST_F(WindowTest, CloseButtonEndsTheProgramAsAltXDoes) {
    if (!Drive(std::string("--wait-for ready --close ") + QM70_X_CLOSE_WINDOW))
        GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick here";
    ASSERT_EQ(exit_code_, 0) << output_ << errors_;
    EXPECT_EQ(output_, "ready\nkey 0 45\nclosed\n");
}

TEST_F(WindowTest, CtrlBreakEndsTheProgramAsTheConsoleDoes) {
    if (!Drive("--wait-for ready --keys 'a ctrl+Pause'"))
        GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick here";
    EXPECT_EQ(exit_code_, 255) << output_ << errors_;
    EXPECT_EQ(output_.substr(0, 6), "ready\n") << output_;
    EXPECT_NE(output_.find("^C"), std::string::npos) << output_;
    EXPECT_EQ(output_.find("closed"), std::string::npos) << output_;
}

// Closing a window is no work for a signal's handler: the end that SIGTERM
// brings runs on the main flow, once the program's key wait is cut short.
TEST_F(WindowTest, TerminateSignalEndsOnTheMainFlow) {
    if (!Drive("--wait-for ready --signal TERM"))
        GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick here";
    EXPECT_EQ(exit_code_, 128 + SIGTERM) << output_ << errors_;
    EXPECT_NE(errors_.find("ended on the main flow"), std::string::npos) << errors_;
}

} // namespace
} // namespace qm70::graph

// The start's check of an output file refuses what opening it for good would
// refuse, with the same reason, and changes nothing: the kernel's own
// open(2) with O_CREAT, done after the check, is the measure.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/output_file.h"

namespace qm70::core {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(entry.path().string());
    return names;
}

TEST(CheckOutput, RefusesWhatTheOpenWouldRefuseAndTouchesNothing) {
    const fs::path dir =
        fs::temp_directory_path() / ("qm70-output-check-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "kept") << "earlier\n";
    std::ofstream(dir / "plain") << "x";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "nowhere" / "x", dir / "dangling");
    const struct {
        std::string path;
        bool ok;
    } cases[] = {
        {(dir / "kept").string(), true},                 // an existing file
        {(dir / "new.csv").string(), true},              // a name not yet taken
        {"relative-name-in-the-working-folder", true},   // no folder named
        {(dir / "missing" / "x.csv").string(), false},   // ENOENT
        {(dir / "plain" / "x.csv").string(), false},     // ENOTDIR
        {(dir / "folder").string(), false},              // EISDIR
        {(dir / "new-folder/").string(), false},         // EISDIR
        {(dir / std::string(300, 'a')).string(), false}, // ENAMETOOLONG
        {(dir / "fifo").string(), false},                // ENXIO: no reader
        {(dir / "dangling").string(), false},            // ENOENT, through the link
        {"", false},                                     // ENOENT
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 100));
        const std::set<std::string> before = Names(dir);
        int fd = -2;
        std::string why;
        errno = 0;
        const bool ok = CheckOutput(c.path.c_str(), O_APPEND, &fd, &why);
        const int check_errno = errno;
        EXPECT_EQ(ok, c.ok) << why;
        EXPECT_EQ(fd, -1) << "only a FIFO with its reader is held open";
        EXPECT_EQ(Names(dir), before) << "nothing made";
        std::ifstream kept(dir / "kept");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier\n");
        // What the file's making would meet now.
        std::string open_why;
        const int made = OpenOutput(c.path.c_str(), O_CREAT | O_APPEND, &open_why);
        const int open_errno = errno;
        EXPECT_EQ(made >= 0, c.ok) << open_why;
        if (made >= 0) {
            ::close(made);
        } else {
            EXPECT_EQ(check_errno, open_errno)
                << std::strerror(check_errno) << " / " << std::strerror(open_errno);
            EXPECT_EQ(why, open_why);
        }
    }
    std::remove("relative-name-in-the-working-folder");
    fs::remove_all(dir);
}

// A FIFO with a reader is held open from the check, so that the reader found
// is the one written to; its reader gets nothing from the check itself.
TEST(CheckOutput, HoldsAFifoWithItsReader) {
    const fs::path fifo =
        fs::temp_directory_path() / ("qm70-output-fifo-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int fd = -1;
    std::string why;
    ASSERT_TRUE(CheckOutput(fifo.c_str(), O_APPEND, &fd, &why)) << why;
    ASSERT_GE(fd, 0);
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), -1) << "a writer there, nothing written";
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    EXPECT_EQ(::read(reader, &byte, 1), 1);
    ::close(fd);
    ::close(reader);
    ::unlink(fifo.c_str());
}

} // namespace
} // namespace qm70::core

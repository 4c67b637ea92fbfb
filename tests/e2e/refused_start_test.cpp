// A refused start costs no earlier recording. Every refusal a program makes
// before it touches a port (its command line, the scope's graphics start-up,
// a bad machine setting, a server's port in use) leaves an existing capture
// and trace byte for byte as they were, unopened, and creates none where
// there was none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "held_port.h"
#include "platform/settings/variables.h"
#include "run_program.h"

namespace qm70::test {
namespace {

namespace fs = std::filesystem;

struct Refused {
    std::string what; // for the failure message
    const char* program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

// Every refusal of every program: the console programs' command lines (one
// row per message), the scope's graphics start-up, and every refused value
// of every machine setting and a port in use for every server, in each
// program.
std::vector<Refused> EveryRefusal(const HeldPort& held) {
    std::vector<Refused> all = {
        {"Bad conversion rate", FIFOMODE_PATH, {"abc"}, {}},
        {"Too slow to wait for", FIFOMODE_PATH, {"999"}, {}},
        {"Too fast for a QM70-5", FIFOMODE_PATH, {"600000"}, {}},
        {"Bad conversion rate", INTMODE_PATH, {"abc", "14"}, {}},
        {"Too slow to wait for", INTMODE_PATH, {"500", "99"}, {}},
        {"Too fast for a QM70-5", INTMODE_PATH, {"570001"}, {}},
        {"Bad Interrupt", INTMODE_PATH, {"5000", "x"}, {}},
        {"Interrupt # too low", INTMODE_PATH, {"5000", "1"}, {}},
        {"Interrupt # too high", INTMODE_PATH, {"5000", "16"}, {}},
        {"Interrupt # conflicts with HD", INTMODE_PATH, {"5000", "14"}, {}},
        {"Interrupt # Conflicts with Floppy", INTMODE_PATH, {"5000", "6"}, {}},
        {"Interrupt # conflicts with NPU", INTMODE_PATH, {"5000", "13"}, {}},
        {"Interrupt # Conflicts with RTC", INTMODE_PATH, {"5000", "8"}, {}},
        {"a window with no display",
         SCOPE_PATH,
         {},
         {{"QM70_DISPLAY", "window"},
          {"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""}}},
        {"InitGraph fails", SCOPE_PATH, {}, {{"QM70_GRAPHICS", "fail"}}},
    };
    std::vector<std::pair<std::string, std::string>> settings;
    for (const settings::Variable& v : settings::kVariables)
        if (!v.refused.empty() && v.name != "QM70_TRACE" && v.name != "QM70_CAPTURE")
            settings.emplace_back(v.name, v.refused);
    for (const char* server : {"QM70_WEB", "QM70_SCPI", "QM70_STREAM"})
        settings.emplace_back(server, "127.0.0.1:" + std::to_string(held.port()));
    for (const char* program : {POLLMODE_PATH, FIFOMODE_PATH, INTMODE_PATH, SCOPE_PATH})
        for (const auto& [variable, value] : settings)
            all.push_back({variable + "=" + value, program, {}, {{variable, value}}});
    return all;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// What happened in a folder while it was watched: every open, change,
// creation, removal or renaming in it, by whoever did it.
class FolderWatch {
  public:
    explicit FolderWatch(const fs::path& dir) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(),
                                           IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                               IN_CREATE | IN_DELETE | IN_MOVE) < 0)
            ADD_FAILURE() << "no watch on " << dir;
    }
    ~FolderWatch() { ::close(fd_); }
    // "OPEN keep.csv", one per event so far.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const char* kind = e->mask & IN_OPEN          ? "OPEN"
                                   : e->mask & IN_MODIFY      ? "MODIFY"
                                   : e->mask & IN_ATTRIB      ? "ATTRIB"
                                   : e->mask & IN_CLOSE_WRITE ? "CLOSE_WRITE"
                                   : e->mask & IN_CREATE      ? "CREATE"
                                   : e->mask & IN_DELETE      ? "DELETE"
                                                              : "MOVE";
                events.push_back(std::string(kind) + " " + (e->len ? e->name : ""));
                p += sizeof(inotify_event) + e->len;
            }
        }
        return events;
    }

  private:
    int fd_ = -1;
};

class RefusedStart : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qm70-e2e-refused-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    ProgramRun Run(const Refused& r, const fs::path& capture, const fs::path& trace) {
        ProgramOptions o;
        o.with_trace = false;
        o.args = r.args;
        o.env = r.env;
        if (!o.env.count("QM70_KEYS")) o.env["QM70_KEYS"] = "alt-x";
        o.env["QM70_CAPTURE"] = capture.string();
        o.env["QM70_TRACE"] = trace.string();
        return RunProgram(r.program, o);
    }

    fs::path dir_;
};

TEST_F(RefusedStart, LeavesEveryOutputFileAsItWasAndCreatesNone) {
    const std::string kept_capture = "time_s,channel,input,code,volts\n0.1,0,Normal,100,1\n";
    const std::string kept_trace = "1.000 out16 0x0224 0x0010\n2.000 exit 1\n";
    HeldPort held;
    for (const Refused& r : EveryRefusal(held)) {
        const std::string program = fs::path(r.program).filename().string();
        for (const char* ending : {".csv", ".wav"}) {
            for (bool earlier : {true, false}) {
                SCOPED_TRACE(program + " " + r.what + ", capture " + ending +
                             (earlier ? ", earlier files" : ", no files"));
                const fs::path capture = dir_ / (std::string("keep") + ending);
                const fs::path trace = dir_ / "keep.trace";
                fs::remove_all(dir_);
                fs::create_directories(dir_);
                if (earlier) {
                    std::ofstream(capture, std::ios::binary) << kept_capture;
                    std::ofstream(trace, std::ios::binary) << kept_trace;
                }
                const std::set<std::string> before = Names(dir_);
                FolderWatch watch(dir_);
                const ProgramRun run = Run(r, capture, trace);
                EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
                EXPECT_EQ(watch.Events(), std::vector<std::string>{})
                    << "nothing opened, changed or made";
                EXPECT_EQ(Names(dir_), before) << "no file made, a sequel neither";
                if (earlier) {
                    EXPECT_EQ(ReadAll(capture), kept_capture);
                    EXPECT_EQ(ReadAll(trace), kept_trace);
                }
            }
        }
    }
}

// A capture and a trace onto FIFOs with their readers: a refused start
// writes nothing to either (the readers see their end); a run that touches
// the board writes the header and the lines as it goes.
TEST_F(RefusedStart, WritesNothingToAPipeItsReaderWaitsOn) {
    const fs::path capture = dir_ / "capture.csv";
    const fs::path trace = dir_ / "trace";
    ASSERT_EQ(::mkfifo(capture.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    for (const char* rate : {"abc", "5000"}) {
        SCOPED_TRACE(rate);
        // Opened without waiting, so that the program's start finds a reader.
        int capture_reader = ::open(capture.c_str(), O_RDONLY | O_NONBLOCK);
        int trace_reader = ::open(trace.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(capture_reader, 0);
        ASSERT_GE(trace_reader, 0);
        // Few enough words and lines for the pipes to hold them all: the
        // program never waits for this test to read.
        Refused r{rate, FIFOMODE_PATH, {rate}, {{"QM70_SIM", "clock=stepped board=absent"}}};
        const ProgramRun run = Run(r, capture, trace);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        auto drain = [](int fd) {
            std::string text;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                text.append(buffer, std::size_t(n));
            ::close(fd);
            return text;
        };
        const std::string captured = drain(capture_reader);
        const std::string traced = drain(trace_reader);
        if (std::string(rate) == "abc") {
            EXPECT_EQ(captured, "");
            EXPECT_EQ(traced, "");
        } else {
            EXPECT_EQ(captured, "time_s,channel,input,code,volts\n");
            EXPECT_NE(traced.find(" in16 0x0226 0xffff\n"), std::string::npos) << traced;
            EXPECT_NE(traced.find(" exit 2\n"), std::string::npos) << traced;
        }
    }
}

} // namespace
} // namespace qm70::test

// Ends that land in the middle of intmode's handler installation or of its
// clean-up: Ctrl-Break and SIGTERM delivered after every single instruction of
// those steps. Whatever the moment, the program must end with the line's
// vector as it found it and the line masked.
//
// Each run is a child process that starts as intmode does and ends through
// Halt; the parent never builds a machine, so it forks without other threads.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "console/cmdline.h"
#include "console/fatal.h"
#include "console/interrupts.h"
#include "platform/bus/bus.h"
#include "platform/clock/clock.h"
#include "platform/core/program.h"
#include "platform/runtime/runtime.h"

namespace {

// The trace reads the machine's clock once for every instruction it records
// (each port access, cli, sti, get and set vector). This clock raises the
// signal at the main flow's n-th reading, so the end is taken right after that
// instruction, as a signal sent at that moment would be.
class SignalAtReading final : public qm70::Clock {
  public:
    SignalAtReading(qm70::Clock& inner, int signal, int reading)
        : inner_(inner), signal_(signal), reading_(reading), main_(pthread_self()) {}
    qm70::SimNs Now() override {
        if (pthread_equal(pthread_self(), main_) && readings_ < reading_ && ++readings_ == reading_)
            std::raise(signal_);
        return inner_.Now();
    }
    void WaitUntil(qm70::SimNs t) override { inner_.WaitUntil(t); }
    void BusCycle() override { inner_.BusCycle(); }
    bool Raised() const { return readings_ == reading_; }

  private:
    qm70::Clock& inner_;
    int signal_, reading_, readings_ = 0;
    pthread_t main_;
};

enum class Window { kInstallAndKeyEnd, kFatalError };

struct Case {
    const char* name;
    Window window;
    std::uint8_t line;
    int signal;
};

// What the child reports from Halt: whether the signal came, the vector, the mask.
int g_report_fd = -1;
std::uint8_t g_vector = 0;
InterruptHandler g_found = nullptr;
SignalAtReading* g_clock = nullptr;

void Report() {
    bool vector = GetIntVec(g_vector) == g_found;
    bool masked = InterruptNumber > 7 ? PortIn8(0xA1) & (1 << (InterruptNumber - 8))
                                      : PortIn8(0x21) & (1 << InterruptNumber);
    char report[3] = {g_clock->Raised() ? 'S' : '-', vector ? 'V' : 'v', masked ? 'M' : 'm'};
    if (::write(g_report_fd, report, sizeof report) < 0) {
    }
}

[[noreturn]] void Child(const Case& c, int reading, int report_fd, const std::string& trace) {
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, STDIN_FILENO);
    ::dup2(devnull, STDOUT_FILENO);
    // Every line starts unmasked, so a masked line at the end is the program's doing.
    ::setenv("QM70_SIM", "clock=stepped mask1=0x00 mask2=0x00", 1);
    ::setenv("QM70_TRACE", trace.c_str(), 1);
    ::setenv("QM70_CONSOLE", "screen", 1);
    ::unsetenv("QM70_KEYS");
    char name[] = "intmode";
    char* argv[] = {name, nullptr};
    StartProgram("intmode", "", 1, argv);
    InterruptNumber = c.line;
    g_report_fd = report_fd;
    g_vector = LineVector(c.line);
    g_found = GetIntVec(g_vector);
    qm70::core::AtHalt(Report);
    static SignalAtReading clock(qm70::MachineClock(), c.signal, reading);
    g_clock = &clock;
    if (c.window == Window::kInstallAndKeyEnd) {
        qm70::SetMachineClock(&clock);
        InstallHandler();
        RemoveHandler(); // the key-press end
        Halt(1);
    }
    InstallHandler();
    qm70::SetMachineClock(&clock);
    FatalError("ended for the test");
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

TEST(EndsDuringInterruptSetUp, EveryMomentRestoresTheVectorAndMasksTheLine) {
    const Case cases[] = {
        {"Ctrl-Break, install and key end, line 5", Window::kInstallAndKeyEnd, 5, SIGINT},
        {"SIGTERM, install and key end, line 5", Window::kInstallAndKeyEnd, 5, SIGTERM},
        {"Ctrl-Break, install and key end, line 10", Window::kInstallAndKeyEnd, 10, SIGINT},
        {"SIGTERM, install and key end, line 10", Window::kInstallAndKeyEnd, 10, SIGTERM},
        {"Ctrl-Break during FatalError", Window::kFatalError, 5, SIGINT},
        {"SIGTERM during FatalError", Window::kFatalError, 5, SIGTERM},
    };
    const char* dir = std::getenv("TMPDIR");
    std::string trace = std::string(dir && *dir ? dir : "/tmp") + "/qm70-ends-" +
                        std::to_string(::getpid()) + ".trace";
    for (const Case& c : cases) {
        int reading = 1;
        for (;; ++reading) {
            SCOPED_TRACE(std::string(c.name) + ", signal at instruction " +
                         std::to_string(reading));
            ASSERT_LT(reading, 100) << "the signal never stopped coming";
            std::remove(trace.c_str());
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(report[0]);
                Child(c, reading, report[1], trace);
            }
            ::close(report[1]);
            std::string got = ReadAll(report[0]);
            ::close(report[0]);
            int status = 0;
            ::waitpid(pid, &status, 0);
            std::ifstream in(trace);
            std::stringstream events;
            events << in.rdbuf();
            ASSERT_TRUE(WIFEXITED(status)) << events.str();
            if (got.size() != 3u) {
                ADD_FAILURE() << "ended without Halt's restore steps\n" << events.str();
                continue;
            }
            if (got[0] != 'S') break; // past the last instruction: the windows are covered
            EXPECT_EQ(got.substr(1), "VM") << "v: vector not put back, m: line open\n"
                                           << events.str();
            if (c.window == Window::kFatalError) {
                // The end in progress completes: bell, message and its exit code.
                EXPECT_EQ(WEXITSTATUS(status), 2) << events.str();
                EXPECT_NE(events.str().find(" bell\n"), std::string::npos) << events.str();
            }
        }
        EXPECT_GT(reading, 5) << c.name << ": too few instructions to have covered anything";
    }
    std::remove(trace.c_str());
}

} // namespace

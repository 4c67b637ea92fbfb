// The threads the platform starts take no asynchronous signal: those reach
// the main flow only.
#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include "platform/core/threads.h"

namespace qm70::core {
namespace {

sigset_t BlockedHere() {
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    return blocked;
}

struct Signal {
    const char* name;
    int signo;
    bool blocked; // in a started thread
};

const Signal kSignals[] = {
    {"SIGINT", SIGINT, true},    {"SIGTERM", SIGTERM, true},   {"SIGHUP", SIGHUP, true},
    {"SIGQUIT", SIGQUIT, true},  {"SIGPIPE", SIGPIPE, true},   {"SIGTSTP", SIGTSTP, true},
    {"SIGCONT", SIGCONT, true},  {"SIGWINCH", SIGWINCH, true}, {"SIGALRM", SIGALRM, true},
    {"SIGUSR1", SIGUSR1, true},  {"SIGURG", SIGURG, true},     {"SIGRTMIN", SIGRTMIN, true},
    {"SIGSEGV", SIGSEGV, false}, {"SIGBUS", SIGBUS, false},    {"SIGFPE", SIGFPE, false},
    {"SIGILL", SIGILL, false},
};

TEST(Threads, AStartedThreadBlocksTheAsynchronousSignalsAndTakesItsFaults) {
    sigset_t before = BlockedHere();
    sigset_t inside;
    StartThread([&inside] { inside = BlockedHere(); }).join();
    for (const Signal& s : kSignals)
        EXPECT_EQ(sigismember(&inside, s.signo) == 1, s.blocked) << s.name;

    sigset_t after = BlockedHere();
    for (const Signal& s : kSignals)
        EXPECT_EQ(sigismember(&after, s.signo), sigismember(&before, s.signo))
            << s.name << ": the starting thread's mask is put back";
}

// A signal sent to the process while a started thread runs is taken by the
// main flow, never by that thread.
pthread_t g_taken_by;
volatile std::sig_atomic_t g_taken = 0;

void Note(int) {
    g_taken_by = pthread_self();
    g_taken = 1;
}

TEST(Threads, ASignalToTheProcessReachesTheMainFlow) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = Note;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR2, &sa, &old);
    // The main flow blocks it while the thread runs, so the kernel can only
    // hand it to the thread, unless the thread blocks it too.
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
    StartThread([] { kill(getpid(), SIGUSR2); }).join();
    EXPECT_EQ(g_taken, 0) << "the started thread took the signal";
    pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr);
    EXPECT_EQ(g_taken, 1);
    EXPECT_TRUE(pthread_equal(g_taken_by, pthread_self()));
    sigaction(SIGUSR2, &old, nullptr);
}

} // namespace
} // namespace qm70::core

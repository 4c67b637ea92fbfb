// Where the main flow takes an event that a signal's handler posts.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/core/events.h"

namespace qm70::core {
namespace {

volatile std::sig_atomic_t g_in_signal = 0;
Event g_posting = Event::kTerminate;
int g_taken = 0, g_taken_in_signal = 0;

void OnSignal(int) {
    g_in_signal = 1;
    Post(g_posting);
    g_in_signal = 0;
}

void Taken() {
    ++g_taken;
    if (g_in_signal) ++g_taken_in_signal;
}

// The main flow is between instructions when the signal comes (a program
// spinning on a byte in memory, a key wait): an end is taken at once, inside
// the handler, unless a piece whose restore step must not run there (the
// window) has said so; then at the next instruction, outside any handler.
// Interrupt requests are taken at once either way.
TEST(Events, WhatASignalPostsBetweenInstructions) {
    struct Case {
        const char* name;
        Event event;
        bool ends_in_handlers;
        int taken_in_signal;
    } cases[] = {
        {"end, default", Event::kTerminate, true, 1},
        {"end, window open", Event::kTerminate, false, 0},
        {"break, window open", Event::kBreak, false, 0},
        {"stop, window open", Event::kStop, false, 0},
        {"interrupt, window open", Event::kInterrupt, false, 1},
    };
    InitMainFlow();
    struct sigaction sa {
    }, old{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEventHandler(c.event, Taken);
        SetEndsInHandlers(c.ends_in_handlers);
        g_posting = c.event;
        g_taken = g_taken_in_signal = 0;
        std::raise(SIGUSR1);
        EXPECT_EQ(g_taken_in_signal, c.taken_in_signal);
        { Instruction step; }
        EXPECT_EQ(g_taken, 1) << "taken once, by the next instruction at the latest";
        SetEventHandler(c.event, nullptr);
    }
    SetEndsInHandlers(true);
    sigaction(SIGUSR1, &old, nullptr);
}

} // namespace
} // namespace qm70::core

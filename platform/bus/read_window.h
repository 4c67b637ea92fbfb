// The read window: a backend's hand-off of a run of words to the bus.
//
// The programs read a burst of FIFO words one IN at a time, as they were
// written for a board. Behind those INs the backend may hand the bus, in one
// go, the words the next reads of one port will deliver (in place, from its
// own storage); the bus then answers each of those INs itself, a load from
// memory, and the backend learns at its next call how many were taken and
// accounts for them as the reads they were. A backend opens a window only
// where each of those reads would change nothing but which word comes next,
// so the run delivers the same words, with the same effects, as the INs one
// by one.
//
// A window belongs to the backend that opened it and lasts until that
// backend's next call, or until the bus changes hands.
#pragma once

#include <cstdint>

namespace qm70 {

class BusBackend;

struct ReadWindow {
    BusBackend* owner = nullptr; // nullptr: no window open
    std::uint16_t port = 0;
    const std::uint16_t* next = nullptr; // the word the next read delivers
    const std::uint16_t* end = nullptr;  // one past the window's last word
};

namespace detail {
// Used on the main flow only: a backend opens a window while no other thread
// uses it.
extern ReadWindow g_read_window;
} // namespace detail

} // namespace qm70

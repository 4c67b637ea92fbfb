// A run of word reads that the bus answers by itself, without a call into its
// backend: the backend hands over, in place, the words that the next reads of
// one port will deliver, and learns how many were taken at its next call.
//
// It is what makes a burst of FIFO reads cost little more than a load: a
// backend opens a window only where each of those reads would change nothing
// but which word comes next. A window belongs to the backend that opened it
// and lasts until that backend's next call, or until the bus changes hands.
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

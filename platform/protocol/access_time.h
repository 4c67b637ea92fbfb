// When a port access happened, as whoever shows the access (the bus tap, a
// trace) hands it to its decoders: either known already, or looked up on
// the machine's clock the first time somebody asks, so that the many
// accesses whose time nobody needs (a FIFO word due long ago, a status poll)
// cost no look at the clock. Every later question about the same access gets
// the same answer.
//
// Besides the time itself, what was known before looking: a time no later
// than the access (the clock's last reading, which never runs back). What that
// bound settles (a conversion taken before it was due when read) needs no
// look.
#pragma once

#include <cstdint>
#include <limits>

namespace qm70::protocol {

using Ns = std::int64_t; // nanoseconds, the caller's clock

class AccessTime {
  public:
    // An access at `t`.
    explicit AccessTime(Ns t) : earliest_(t), exact_(t), look_(nullptr), clock_(nullptr) {}
    // An access no earlier than `earliest` that `look(clock)` dates when first
    // asked; the answer is never earlier than `earliest`.
    AccessTime(Ns earliest, Ns (*look)(void* clock), void* clock)
        : earliest_(earliest), exact_(0), look_(look), clock_(clock) {}

    // A time the access happened no earlier than, known without looking.
    Ns Earliest() const { return earliest_; }
    // When it happened.
    Ns Exact() {
        if (look_) {
            exact_ = earliest_ = look_(clock_);
            look_ = nullptr;
        }
        return exact_;
    }
    // Before any reading of the clock: earlier than any time.
    static constexpr Ns kLongAgo = std::numeric_limits<Ns>::min();

  private:
    Ns earliest_;
    Ns exact_;
    Ns (*look_)(void*);
    void* clock_;
};

} // namespace qm70::protocol

// The last complete acquisition, handed from the main flow to one reader
// beside it (the SCPI instrument): the main flow fills one buffer while the reader holds another, and
// a finished one is swapped in as the latest (three buffers, one atomic
// index), so neither side ever waits for the other and only the newest
// acquisition is kept.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace qm70::waveform {

using Ns = std::int64_t;

// What kind of acquisition completed.
enum class Kind : std::uint8_t {
    kRecord,  // a counted record: every sample of it
    kBlock,   // a free run's block: as many words as the FIFO threshold (register 0x27)
    kChannel, // single conversions of one scan entry, as many as a channel takes
};

struct Acquisition {
    Kind kind = Kind::kRecord;
    std::uint64_t number = 0;         // 1 for the first one completed, 2 ...
    std::vector<std::uint16_t> words; // as the program read them from the FIFO
    Ns first_ns = 0;                  // when the board took the first word (machine clock)
    double interval_ns = 0;           // from one word to the next (single conversions: the mean)
    unsigned entries = 1;             // scan entries the words cycle through
    std::array<std::uint16_t, 256> entry{}; // those entries, the first word's first
    bool range_known = false;
    std::uint16_t range = 0; // register 0x2D as the program read it
};

class Latest {
  public:
    // Main flow: the buffer to fill next. Its contents are an older
    // acquisition's; its capacity stays, so filling it allocates only when
    // an acquisition is longer than any before.
    Acquisition& Back() { return buffers_[back_]; }
    // Main flow: Back() is complete and becomes the latest.
    void Publish();
    // One reader at a time: the latest published acquisition (nullptr
    // before the first), valid until the reader's next Take. The reader may
    // move between threads when something orders its calls (the SCPI
    // instrument runs on its server's I/O thread or its executor, one at a
    // time under the server's lock).
    const Acquisition* Take();
    // Acquisitions published so far (any thread).
    std::uint64_t count() const { return count_.load(std::memory_order_acquire); }
    // Any thread: waits up to `real_ms` of real time for count() to reach
    // `n`; whether it has. The main flow never waits: a publish only wakes
    // a thread that sleeps here.
    bool AwaitCount(std::uint64_t n, int real_ms);

    // The identification word the program last read from the board (0: none yet).
    void SetBoardId(std::uint16_t id) { board_id_.store(id, std::memory_order_relaxed); }
    std::uint16_t board_id() const { return board_id_.load(std::memory_order_relaxed); }

  private:
    static constexpr unsigned kFresh = 4; // the middle buffer has not been taken yet
    std::array<Acquisition, 3> buffers_;
    unsigned back_ = 0;               // main flow's
    std::atomic<unsigned> middle_{1}; // index, with kFresh
    unsigned front_ = 2;              // the reader's
    bool taken_any_ = false;          // the reader's
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint32_t> published_{0}; // count_'s low word, for the futex
    std::atomic<std::uint32_t> waiters_{0};
    std::atomic<std::uint16_t> board_id_{0};
};

} // namespace qm70::waveform

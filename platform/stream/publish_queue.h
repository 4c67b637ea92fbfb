// The bounded queue from the main flow to the publisher's thread: one
// producer that never waits, one consumer. When every slot is taken the
// producer drops the oldest waiting message (the newest data matters most
// to a live view, and the end must always get in). Lock-free: the slots
// hold buffer indices, and the producer and the consumer meet only in
// compare-and-swaps on the tail and in a ring of free buffers; a buffer is
// always owned by exactly one side, so its words are copied in once, on the
// main flow, and read in place by the publisher.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/stream/message.h"

namespace qm70::stream {

class PublishQueue {
  public:
    explicit PublishQueue(std::size_t capacity);
    PublishQueue(const PublishQueue&) = delete;
    PublishQueue& operator=(const PublishQueue&) = delete;

    // Producer: the buffer to fill next. It holds an older message; its
    // words' capacity stays, so filling it allocates only when a message is
    // longer than any this buffer held before.
    Message& Back() { return buffers_[back_]; }
    // Producer: Back() is complete and waits for the consumer. With every
    // slot taken the oldest waiting message is dropped first.
    void Push();
    // Messages the producer dropped so far (any thread).
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // Consumer: the oldest waiting message, or nullptr; it stays the
    // consumer's until Done.
    Message* Take();
    void Done();

    std::size_t capacity() const { return capacity_; }

  private:
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    std::uint32_t PopFree();

    const std::size_t capacity_;
    const std::size_t buffers_count_;
    std::unique_ptr<Message[]> buffers_;
    // Waiting messages: positions tail_ .. head_-1, slot = position % capacity_.
    std::unique_ptr<std::atomic<std::uint32_t>[]> slots_;
    std::atomic<std::uint64_t> head_{0}; // written by the producer only
    std::atomic<std::uint64_t> tail_{0}; // the consumer takes, the producer drops
    // Free buffers: the consumer gives back, the producer takes.
    std::unique_ptr<std::atomic<std::uint32_t>[]> free_;
    std::atomic<std::uint64_t> free_head_{0}; // the consumer's
    std::atomic<std::uint64_t> free_tail_{0}; // the producer's
    std::uint32_t back_ = 0;                  // the producer's
    std::uint32_t front_ = kNone;             // the consumer's
    std::atomic<std::uint64_t> dropped_{0};
};

} // namespace qm70::stream

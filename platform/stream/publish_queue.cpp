#include "platform/stream/publish_queue.h"

namespace qm70::stream {

// Buffers: the producer's one, at most `capacity` waiting, the consumer's
// one; the rest are free. So after a push without a drop there is always a
// free buffer for the producer: it holds none then, the slots at most
// `capacity`, the consumer at most one (it gives its buffer back before it
// takes the next).
PublishQueue::PublishQueue(std::size_t capacity)
    : capacity_(capacity < 1 ? 1 : capacity), buffers_count_(capacity_ + 2),
      buffers_(new Message[buffers_count_]), slots_(new std::atomic<std::uint32_t>[capacity_]),
      free_(new std::atomic<std::uint32_t>[buffers_count_]) {
    for (std::size_t i = 0; i < capacity_; ++i)
        slots_[i].store(kNone, std::memory_order_relaxed);
    for (std::size_t i = 1; i < buffers_count_; ++i)
        free_[i - 1].store(std::uint32_t(i), std::memory_order_relaxed);
    free_head_.store(buffers_count_ - 1, std::memory_order_relaxed);
    back_ = 0;
}

void PublishQueue::Push() {
    std::uint64_t head = head_.load(std::memory_order_relaxed);
    std::uint64_t tail = tail_.load(std::memory_order_acquire);
    std::uint32_t next = kNone;
    if (head - tail == capacity_ &&
        tail_.compare_exchange_strong(tail, tail + 1, std::memory_order_acq_rel)) {
        // The oldest is ours again (the consumer's take of it failed or
        // comes later and finds it gone): its buffer is filled next.
        next = slots_[tail % capacity_].load(std::memory_order_relaxed);
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
    // A failed drop means the consumer took the oldest meanwhile: room now.
    slots_[head % capacity_].store(back_, std::memory_order_relaxed);
    // Release: the consumer that sees this head sees the buffer's contents.
    head_.store(head + 1, std::memory_order_release);
    back_ = next != kNone ? next : PopFree();
}

std::uint32_t PublishQueue::PopFree() {
    // Never empty here (see the constructor), and what the consumer gave back
    // is seen: Push's acquire of the tail follows the consumer's takes, each
    // after its Done.
    std::uint64_t tail = free_tail_.load(std::memory_order_relaxed);
    std::uint32_t index = free_[tail % buffers_count_].load(std::memory_order_relaxed);
    free_tail_.store(tail + 1, std::memory_order_release);
    return index;
}

Message* PublishQueue::Take() {
    std::uint64_t tail = tail_.load(std::memory_order_acquire);
    for (;;) {
        if (tail == head_.load(std::memory_order_acquire)) return nullptr;
        std::uint32_t index = slots_[tail % capacity_].load(std::memory_order_relaxed);
        // Fails when the producer dropped this one meanwhile (tail moved on);
        // then `tail` is the new one and the slot is read again.
        if (tail_.compare_exchange_weak(tail, tail + 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
            front_ = index;
            return &buffers_[index];
        }
    }
}

void PublishQueue::Done() {
    if (front_ == kNone) return;
    std::uint64_t head = free_head_.load(std::memory_order_relaxed);
    free_[head % buffers_count_].store(front_, std::memory_order_relaxed);
    free_head_.store(head + 1, std::memory_order_release);
    front_ = kNone;
}

} // namespace qm70::stream

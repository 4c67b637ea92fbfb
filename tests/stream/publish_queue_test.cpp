// The queue from the main flow to the publisher: in order, never waiting,
// the oldest dropped when full, every message whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/stream/publish_queue.h"

namespace qm70::stream {
namespace {

void Put(PublishQueue& q, std::uint64_t sequence, std::size_t words = 4) {
    Message& m = q.Back();
    m.sequence = sequence;
    m.words.assign(words, std::uint16_t(sequence));
    q.Push();
}

std::vector<std::uint64_t> TakeAll(PublishQueue& q) {
    std::vector<std::uint64_t> got;
    while (Message* m = q.Take()) {
        got.push_back(m->sequence);
        q.Done();
    }
    return got;
}

TEST(PublishQueue, GivesEveryMessageInOrderWhileTheConsumerKeepsUp) {
    PublishQueue q(4);
    EXPECT_EQ(q.Take(), nullptr);
    for (std::uint64_t s = 1; s <= 3; ++s)
        Put(q, s);
    EXPECT_EQ(TakeAll(q), (std::vector<std::uint64_t>{1, 2, 3}));
    for (std::uint64_t s = 4; s <= 7; ++s)
        Put(q, s);
    EXPECT_EQ(TakeAll(q), (std::vector<std::uint64_t>{4, 5, 6, 7}));
    EXPECT_EQ(q.dropped(), 0u);
}

TEST(PublishQueue, AFullQueueDropsTheOldestAndCountsIt) {
    PublishQueue q(3);
    for (std::uint64_t s = 1; s <= 5; ++s)
        Put(q, s);
    EXPECT_EQ(q.dropped(), 2u);
    EXPECT_EQ(TakeAll(q), (std::vector<std::uint64_t>{3, 4, 5}));
}

// The consumer holds a message while the producer runs on and drops around
// it: the one held is never written to, and the rest come in order.
TEST(PublishQueue, AMessageTheConsumerHoldsIsNeverOverwritten) {
    PublishQueue q(2);
    Put(q, 1);
    Message* held = q.Take();
    ASSERT_NE(held, nullptr);
    for (std::uint64_t s = 2; s <= 9; ++s)
        Put(q, s, 100);
    EXPECT_EQ(held->sequence, 1u);
    EXPECT_EQ(held->words, std::vector<std::uint16_t>(4, 1));
    q.Done();
    EXPECT_EQ(TakeAll(q), (std::vector<std::uint64_t>{8, 9}));
    EXPECT_EQ(q.dropped(), 6u);
}

// Both sides at full speed on two threads: every message taken is whole and
// later than the one before, and taken plus dropped is every message.
TEST(PublishQueue, TwoThreadsAtFullSpeedLoseNothingUncounted) {
    constexpr std::uint64_t kMessages = 200000;
    PublishQueue q(8);
    std::atomic<bool> done{false};
    std::uint64_t taken = 0, last = 0, broken = 0, disordered = 0;
    std::thread consumer([&] {
        for (;;) {
            Message* m = q.Take();
            if (!m) {
                if (done.load(std::memory_order_acquire) && !(m = q.Take())) return;
                if (!m) continue;
            }
            ++taken;
            disordered += m->sequence <= last;
            last = m->sequence;
            for (std::uint16_t w : m->words)
                broken += w != std::uint16_t(m->sequence);
            broken += m->words.size() != 1 + m->sequence % 7;
            q.Done();
        }
    });
    for (std::uint64_t s = 1; s <= kMessages; ++s)
        Put(q, s, 1 + s % 7);
    done.store(true, std::memory_order_release);
    consumer.join();
    EXPECT_EQ(broken, 0u);
    EXPECT_EQ(disordered, 0u);
    EXPECT_EQ(taken + q.dropped(), kMessages);
    EXPECT_EQ(last, kMessages);
}

} // namespace
} // namespace qm70::stream

// A futex on a 32-bit atomic word, within this process: a sleep that lasts
// only while the word still holds a value, and the wake that ends it. The
// test of the word and the sleep are one step in the kernel, so a store and
// wake between them still ends the sleep.
#pragma once

#include <atomic>
#include <cstdint>

namespace qm70::core {

namespace detail {
void FutexWait(const void* word, std::uint32_t expected, long long real_ns);
void FutexWake(const void* word);
} // namespace detail

template <class T>
concept FutexWord = sizeof(std::atomic<T>) == 4 && std::atomic<T>::is_always_lock_free;

// Sleeps while `word` holds `expected`, at most `real_ns` of real time:
// returns on a wake, on a signal, at the timeout, or at once if the word
// holds another value.
template <FutexWord T> void FutexWait(const std::atomic<T>& word, T expected, long long real_ns) {
    detail::FutexWait(&word, static_cast<std::uint32_t>(expected), real_ns);
}

// Wakes every thread asleep on `word`.
template <FutexWord T> void FutexWake(const std::atomic<T>& word) {
    detail::FutexWake(&word);
}

} // namespace qm70::core

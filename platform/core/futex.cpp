/*
 * Passes both calls straight to the Linux futex system call and drops its result, so a waiter
 * learns why it woke only by reading its word again.
 */
#include "platform/core/futex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm70::core::detail {

void FutexWait(const void* word, std::uint32_t expected, long long real_ns) {
    if (real_ns <= 0) return;
    // 1'500'000'000 ns becomes 1 s and 500'000'000 ns.
    timespec timeout{static_cast<time_t>(real_ns / 1'000'000'000),
                     static_cast<long>(real_ns % 1'000'000'000)};
    syscall(SYS_futex, const_cast<void*>(word), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void FutexWake(const void* word) {
    syscall(SYS_futex, const_cast<void*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace qm70::core::detail

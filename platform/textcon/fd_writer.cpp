/*
 * Builds cursor sequences in the buffer and empties it with as many writes as that takes.
 */
#include "platform/textcon/fd_writer.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace qm70::textcon {
namespace {

// Decimal digits without stdio (not safe in a signal's handler).
void PutNumber(FdWriter& out, int n) {
    char digits[12];
    int count = 0;
    unsigned u = n < 0 ? 0u : unsigned(n);
    do {
        digits[count++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    // The digits were stored lowest first: 25 is held as 5, 2 and goes out backwards.
    while (count)
        out.Put(digits[--count]);
}

} // namespace

void FdWriter::Csi(int a, char final, int b) {
    Put("\x1b[");
    PutNumber(*this, a);
    if (b > 0) {
        Put(';');
        PutNumber(*this, b);
    }
    Put(final);
}

void FdWriter::Flush() {
    std::size_t done = 0;
    while (done < size_ && fd_ >= 0 && !error_) {
        ssize_t n = ::write(fd_, buffer_ + done, size_ - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A full non-blocking descriptor is waited on for up to 100 ms before the next try.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            error_ = n < 0 ? errno : EIO;
        }
    }
    // Emptied after a failure too, since Put counts on room once Flush returns.
    size_ = 0;
}

} // namespace qm70::textcon

#include "platform/keys/terminal_keys.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/keys/pc_keys.h"
#include "platform/keys/term_decode.h"

namespace qm70::keys {
namespace {

// A terminal sends the bytes of one key's sequence together; an ESC with
// nothing after it for this long was the Esc key.
constexpr std::chrono::milliseconds kEscTimeout{50};

// tcsetattr, which in the background would stop the program (SIGTTOU) where
// it only gives the shell's modes back. Safe in a signal's handler.
void SetModesFromAnywhere(int fd, int when, const termios& modes) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    ::tcsetattr(fd, when, &modes);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace

std::unique_ptr<TerminalKeys> TerminalKeys::Open(int fd) {
    termios saved{};
    // A program started in the background leaves the terminal to the shell
    // (changing its modes would stop the program).
    if (!::isatty(fd) || ::tcgetpgrp(fd) != ::getpgrp() || ::tcgetattr(fd, &saved) != 0)
        return nullptr;
    termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    // Enter is 13 and Ctrl+S / Ctrl+Q are keys, as on the PC; flow control
    // would also stop the program dead inside a write.
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) return nullptr;
    return std::unique_ptr<TerminalKeys>(new TerminalKeys(fd, saved, raw));
}

TerminalKeys::~TerminalKeys() {
    Restore();
}

bool TerminalKeys::Available() {
    if (!FollowForeground()) return count_ > 0;
    if (count_ == 0) {
        ReadBytes(0);
        DecodeBytes();
    }
    return count_ > 0;
}

int TerminalKeys::Read() {
    while (!Available()) {
        if (Gone()) return kBreak;
        WaitForInput(100);
    }
    int byte = queue_[head_];
    head_ = (head_ + 1) % kQueueSize;
    --count_;
    return byte;
}

void TerminalKeys::WaitForInput(int ms) {
    if (count_ || raw_size_ || gone_) return;
    // In the background the input is the foreground's: nothing to wait on
    // but time (the next key test looks at the foreground again).
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, FollowForeground() ? 1 : 0, ms);
}

bool TerminalKeys::InForeground() const {
    return ::tcgetpgrp(fd_) == ::getpgrp();
}

bool TerminalKeys::FollowForeground() {
    if (restored_) return false;
    const bool foreground = InForeground();
    if (foreground && !modes_taken_) {
        modes_taken_ = ::tcsetattr(fd_, TCSADRAIN, &raw_modes_) == 0;
    } else if (!foreground && modes_taken_) {
        // Put back only modes that are still ours.
        termios now{};
        if (::tcgetattr(fd_, &now) == 0 && now.c_lflag == raw_modes_.c_lflag &&
            now.c_iflag == raw_modes_.c_iflag &&
            std::memcmp(now.c_cc, raw_modes_.c_cc, sizeof now.c_cc) == 0) {
            SetModesFromAnywhere(fd_, TCSADRAIN, saved_);
        }
        modes_taken_ = false;
    }
    return foreground;
}

bool TerminalKeys::ReadBytes(int wait_ms) {
    if (gone_ || raw_size_ == sizeof raw_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return false;
    if (!(p.revents & POLLIN)) {
        gone_ = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return false;
    }
    ssize_t n = ::read(fd_, raw_ + raw_size_, sizeof raw_ - raw_size_);
    if (n > 0) {
        raw_size_ += std::size_t(n);
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) gone_ = true;
    return false;
}

void TerminalKeys::DecodeBytes() {
    using std::chrono::steady_clock;
    steady_clock::time_point deadline{};
    bool waiting = false;
    while (raw_size_ > 0 && count_ + 2 <= kQueueSize) {
        bool final = gone_ || raw_size_ == sizeof raw_;
        TermKey key = DecodeTermKey(raw_, raw_size_, final);
        if (key.length == 0) {
            if (!waiting) deadline = steady_clock::now() + kEscTimeout;
            waiting = true;
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
            if (left.count() > 0) {
                ReadBytes(int(left.count()));
                continue;
            }
            key = DecodeTermKey(raw_, raw_size_, true);
        }
        waiting = false;
        raw_size_ -= std::size_t(key.length);
        for (std::size_t i = 0; i < raw_size_; ++i)
            raw_[i] = raw_[i + std::size_t(key.length)];
        if (key.key >= kExtended) {
            Push(0);
            Push(key.key - kExtended);
        } else if (key.key != kNoKey) {
            Push(key.key);
        }
    }
}

void TerminalKeys::Push(int byte) {
    queue_[(head_ + count_) % kQueueSize] = byte;
    ++count_;
}

void TerminalKeys::Discard() {
    raw_size_ = 0;
    count_ = 0;
    if (!restored_) ::tcflush(fd_, TCIFLUSH);
}

void TerminalKeys::Restore() {
    if (restored_) return;
    restored_ = true;
    // Given back already and in the background: the terminal is not ours.
    if (modes_taken_ || InForeground()) SetModesFromAnywhere(fd_, TCSAFLUSH, saved_);
}

void TerminalKeys::Suspend() {
    if (restored_) return;
    // Under a wrapper (sh -c 'fifomode ...') the shell may have taken the
    // terminal back already, when the wrapper stopped: then only modes that
    // are still ours go back, and never with a SIGTTOU that would stop the
    // program for good on its way to its own stop.
    if (InForeground())
        SetModesFromAnywhere(fd_, TCSADRAIN, saved_);
    else
        FollowForeground();
    modes_taken_ = false;
}

void TerminalKeys::Resume() {
    // Continued in the background, the terminal is the shell's (a change of
    // its modes would stop the program again); a later continue in the
    // foreground, or the first key test there, takes it.
    if (!restored_ && InForeground()) modes_taken_ = ::tcsetattr(fd_, TCSADRAIN, &raw_modes_) == 0;
}

} // namespace qm70::keys

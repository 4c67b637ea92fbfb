/*
 * Vets an output file, empties it, then moves a memory buffer into it in whole units. Open runs
 * Check and Make; Make hands its descriptor to Adopt, which resets the counters, and Reserve,
 * Commit and Flush then repeat until Close. size_ is both the number of bytes kept in the file and
 * the offset of the next write, so each step that changes the file must keep it exact. The first
 * write error stays in error_ and stops flushes and appends until the next Adopt.
 */
#include "platform/formats/file_sink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/output_file.h"

namespace qm70::formats {
namespace {

// All of `n` bytes at `offset` (a file that cannot seek: after what it
// holds), through short writes and interruptions; `written` counts what
// reached the file.
bool WriteAll(int fd, bool seekable, const char* data, std::size_t n, std::uint64_t offset,
              int* error, std::size_t* written = nullptr) {
    std::size_t total = 0;
    while (n > 0) {
        ssize_t done = seekable ? ::pwrite(fd, data, n, off_t(offset)) : ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so it is reported as a full disk; going round
        // again could loop forever.
        if (done <= 0) {
            *error = done < 0 ? errno : ENOSPC;
            if (written) *written = total;
            return false;
        }
        data += done;
        n -= std::size_t(done);
        offset += std::uint64_t(done);
        total += std::size_t(done);
    }
    if (written) *written = total;
    return true;
}

// Why the file `st` describes is not to be written under `rules`; "" when
// it may be. `seekable`: whether it can seek.
std::string Refusal(const struct stat& st, bool seekable, const SinkRules& rules) {
    for (const auto& [id, what] : rules.keep_off)
        if (IdOf(st) == id) return what;
    if (!rules.unseekable.empty() && !seekable) return rules.unseekable;
    return "";
}

// The same for the open `fd`.
std::string Refusal(int fd, const SinkRules& rules) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    return Refusal(st, ::lseek(fd, 0, SEEK_CUR) >= 0, rules);
}

} // namespace

FileSink::~FileSink() {
    Close();
    if (checked_fd_ >= 0) ::close(checked_fd_);
}

bool FileSink::Open(const char* path, const SinkRules& rules, std::string* why) {
    return Check(path, rules, why) && Make(why);
}

bool FileSink::Check(const char* path, const SinkRules& rules, std::string* why) {
    if (checked_fd_ >= 0) ::close(checked_fd_);
    checked_fd_ = -1;
    checked_path_ = path;
    checked_rules_ = rules;
    int fd = -1;
    if (!core::CheckOutput(path, 0, &fd, why)) {
        // Opening a FIFO that has no reader gives ENXIO; when the rules refuse unseekable files
        // anyway, their reason is the one to show.
        if (errno == ENXIO && !rules.unseekable.empty()) *why = rules.unseekable;
        return false;
    }
    struct stat st {};
    // A descriptor handed back is tested itself, an existing path through stat and taken as
    // seekable; a path that stat cannot find has nothing to refuse yet.
    std::string refusal = fd >= 0                  ? Refusal(fd, rules)
                          : ::stat(path, &st) == 0 ? Refusal(st, true, rules)
                                                   : "";
    if (!refusal.empty()) {
        *why = refusal;
        if (fd >= 0) ::close(fd);
        return false;
    }
    checked_fd_ = fd;
    return true;
}

bool FileSink::Make(std::string* why) {
    int fd = checked_fd_;
    // The local fd owns the file from here, so the destructor cannot close it a second time.
    checked_fd_ = -1;
    if (fd < 0) {
        // Not O_TRUNC: the file is emptied once it is known to be none to keep.
        fd = core::OpenOutput(checked_path_.c_str(), O_CREAT, why);
        if (fd < 0) {
            if (errno == ENXIO && !checked_rules_.unseekable.empty())
                *why = checked_rules_.unseekable;
            return false;
        }
        std::string refusal = Refusal(fd, checked_rules_);
        if (!refusal.empty()) {
            *why = refusal;
            ::close(fd);
            return false;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        *why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Asked before Adopt but stored after it, since Adopt sets seekable_ to true.
    bool seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    Adopt(fd);
    seekable_ = seekable;
    return true;
}

// Drops bytes still buffered for an earlier file and clears its error; the buffer itself and the
// unit from SetUnit carry over.
void FileSink::Adopt(int fd) {
    Close();
    fd_ = fd;
    seekable_ = true;
    used_ = 0;
    size_ = 0;
    error_ = 0;
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferBytes);
}

bool FileSink::Flush() {
    if (failed() || fd_ < 0) return false;
    if (used_ == 0) return true;
    std::size_t written = 0;
    if (!WriteAll(fd_, seekable_, buffer_.get(), used_, size_, &error_, &written)) {
        // Keep the whole units that made it, no half line or frame.
        std::size_t keep = 0;
        // With 8-byte units and 20 bytes written, 20 - 20 % 8 keeps 16. For lines, the scan runs
        // back to the last line end and keeps everything up to it, or nothing if there is none.
        if (unit_ > 0) {
            keep = written - written % unit_;
        } else {
            for (std::size_t i = written; i > 0; --i)
                if (buffer_[i - 1] == '\n') {
                    keep = i;
                    break;
                }
        }
        size_ += keep;
        if (::ftruncate(fd_, off_t(size_)) != 0) {
        }
        used_ = 0;
        return false;
    }
    size_ += used_;
    used_ = 0;
    return true;
}

// Still tried after a failed write, so a header can be made to match the units that were kept; an
// earlier error is not replaced.
bool FileSink::Patch(std::uint64_t offset, const void* data, std::size_t n) {
    if (fd_ < 0) return false;
    if (!seekable_) {
        if (!failed()) error_ = ESPIPE;
        return false;
    }
    int error = 0;
    if (WriteAll(fd_, seekable_, static_cast<const char*>(data), n, offset, &error)) return true;
    if (!failed()) error_ = error;
    return false;
}

bool FileSink::Append(const void* data, std::size_t n) {
    // Buffered bytes are not in size_ yet, so an append ahead of them would take their place in
    // the file.
    if (failed() || fd_ < 0 || used_ != 0) return false;
    if (!WriteAll(fd_, seekable_, static_cast<const char*>(data), n, size_, &error_)) {
        if (::ftruncate(fd_, off_t(size_)) != 0) {
        }
        return false;
    }
    size_ += n;
    return true;
}

bool FileSink::Restart() {
    if (failed() || fd_ < 0) return false;
    used_ = 0;
    size_ = 0;
    if (::ftruncate(fd_, 0) == 0) return true;
    error_ = errno;
    return false;
}

// Does not flush: whatever is still buffered stays out of the file unless Flush ran first. size()
// and error() keep their values.
void FileSink::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace qm70::formats

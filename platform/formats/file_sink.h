// A file written as it goes: whole units (CSV lines, WAV frames) collect in a
// buffer allocated once, and go to the file on Flush. A write that fails part
// way keeps the whole units that reached the file and cuts off the rest, so
// the file never ends in half a unit. A file that cannot seek (a pipe, a
// terminal) is written in order, as a stream, and cannot be patched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/formats/file_id.h"

namespace qm70::formats {

// What the file a sink opens must be.
struct SinkRules {
    // Not empty: the file is rewritten in place (a WAV header), and one that
    // cannot seek (a pipe, a terminal) is refused with this reason.
    std::string unseekable;
    // Files it must not be, through any name, and what each is (for the
    // refusal): the recordings the machine plays.
    std::vector<std::pair<FileId, std::string>> keep_off;
};

class FileSink {
  public:
    static constexpr std::size_t kBufferBytes = 1 << 20;

    FileSink() = default;
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Creates (or empties) `path` for writing; a FIFO must have a reader. A
    // regular file is emptied only once it is known to be none of the rules'
    // files. False, with the reason (not the name) in `why`, when it cannot.
    // The same as Check then Make.
    bool Open(const char* path, const SinkRules& rules, std::string* why);
    bool Open(const char* path, std::string* why) { return Open(path, SinkRules{}, why); }
    // Everything Open would refuse, refused now with nothing created, opened
    // or changed (core::CheckOutput), but a FIFO, held open with its reader.
    bool Check(const char* path, const SinkRules& rules, std::string* why);
    // What Check accepted, made ready to write: the FIFO held, or the file
    // opened (created if need be) and checked against the rules again, should
    // another process have put another file there since, then emptied. False,
    // with the reason in `why`.
    bool Make(std::string* why);
    // Writes to `fd`, a new, empty regular file of the caller's.
    void Adopt(int fd);
    // What a unit is: a line (ends in '\n', the default) or `bytes` bytes.
    void SetUnit(std::size_t bytes) { unit_ = bytes; }
    bool is_open() const { return fd_ >= 0; }

    // Room for `n` bytes (n <= kBufferBytes) at the end of the buffer, flushing
    // first when it is full; nullptr once a write has failed.
    char* Reserve(std::size_t n) {
        if (used_ + n > kBufferBytes && !Flush()) return nullptr;
        return failed() ? nullptr : buffer_.get() + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    std::size_t buffered() const { return used_; }

    // Writes the buffer out. False when the write fails (errno in error()).
    bool Flush();
    // Writes `n` bytes at `offset` of the file, within what was flushed.
    bool Patch(std::uint64_t offset, const void* data, std::size_t n);
    // Writes at the end, past the buffer (which must be flushed).
    bool Append(const void* data, std::size_t n);
    // Empties the file and the buffer (for a header that changes size).
    bool Restart();
    void Close();

    std::uint64_t size() const { return size_; } // bytes in the file
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int checked_fd_ = -1; // Check's file, for Make
    std::string checked_path_;
    SinkRules checked_rules_;
    bool seekable_ = true;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t size_ = 0;
    int error_ = 0;
    std::size_t unit_ = 0;
};

} // namespace qm70::formats

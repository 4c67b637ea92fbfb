// Buffered output to a file descriptor through write(2) only, so that it can be
// flushed from a signal's handler. After a write that failed, everything is
// dropped; error() tells why (its errno), so that the owner can say so.
#pragma once

#include <cstddef>
#include <string_view>

namespace qm70::textcon {

class FdWriter {
  public:
    explicit FdWriter(int fd) : fd_(fd) {}
    ~FdWriter() { Flush(); }
    FdWriter(const FdWriter&) = delete;
    FdWriter& operator=(const FdWriter&) = delete;

    void Put(char c) {
        if (size_ == sizeof buffer_) Flush();
        buffer_[size_++] = c;
    }
    void Put(std::string_view text) {
        for (char c : text)
            Put(c);
    }
    // CSI (ESC [) followed by `a` and `final`, or by a;b and `final` when b > 0.
    void Csi(int a, char final, int b = 0);
    void Flush();
    int error() const { return error_; } // 0 while every write went through

  private:
    int fd_;
    int error_ = 0;
    std::size_t size_ = 0;
    char buffer_[4096];
};

} // namespace qm70::textcon

/*
 * Collects an output's bytes by lending it the write end of a pipe and draining the other end on
 * request.
 */
#include "output_capture.h"

#include <fcntl.h>
#include <unistd.h>

namespace qm70::test {

void Write(textcon::Output& out, const std::string& text) {
    for (char c : text)
        out.Put(c);
}

PipeCapture::PipeCapture() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK) != 0) return;
    read_end_ = ends[0];
    write_end_ = ends[1];
}

PipeCapture::~PipeCapture() {
    if (read_end_ >= 0) ::close(read_end_);
    if (write_end_ >= 0) ::close(write_end_);
}

std::string PipeCapture::Take() {
    std::string text;
    char buffer[4096];
    // The pipe is non-blocking, so an empty one ends the loop instead of waiting.
    for (ssize_t n; (n = ::read(read_end_, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

} // namespace qm70::test

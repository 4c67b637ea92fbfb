// What a console output writes to its file descriptor, read back through a pipe.
#pragma once

#include <string>

#include "platform/textcon/output.h"

namespace qm70::test {

// Writes `text` as the console writes a text: one character at a time.
void Write(textcon::Output& out, const std::string& text);

class PipeCapture {
  public:
    PipeCapture();
    ~PipeCapture();
    PipeCapture(const PipeCapture&) = delete;
    PipeCapture& operator=(const PipeCapture&) = delete;

    int fd() const { return write_end_; }
    // Everything written so far (the writer must have flushed).
    std::string Take();

  private:
    int read_end_ = -1;
    int write_end_ = -1;
};

} // namespace qm70::test

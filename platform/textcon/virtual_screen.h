// The `screen` console: a PC text screen of 80x25 cells in memory. At the end
// of the program its 25 rows go to a file descriptor, each without its trailing
// blanks and followed by a line end; the bell is heard only in the trace.
#pragma once

#include <string>

#include "platform/textcon/cursor.h"
#include "platform/textcon/output.h"

namespace qm70::textcon {

class VirtualScreen final : public Output {
  public:
    // The rows are written to `dump_fd` by Finish (-1: nowhere).
    explicit VirtualScreen(int dump_fd = -1);

    void Clear() override;
    void MoveTo(int column, int row) override;
    void Put(char c) override;
    void LineEnd() override;
    void ClearToLineEnd() override;
    void Finish() override;
    int Error() const override { return error_; }

    const Cursor& cursor() const { return cursor_; }
    // Row 1..25 without its trailing blanks.
    std::string Row(int row) const;
    // Every cell, row by row.
    const char* Cells() const { return &cells_[0][0]; }

  private:
    void Scroll();
    int RowLength(int row) const;

    int dump_fd_;
    int error_ = 0;
    Cursor cursor_;
    char cells_[kRows][kColumns];
};

} // namespace qm70::textcon

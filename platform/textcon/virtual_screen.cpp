/*
 * Applies each output call straight to an array of character cells. Positions count from 1 and the
 * array from 0, so the row and column each lose one on access. When LineFeed or Advance returns
 * true, the rows shift up by one; Finish writes them out at the end.
 */
#include "platform/textcon/virtual_screen.h"

#include <cstring>

#include "platform/textcon/fd_writer.h"

namespace qm70::textcon {

VirtualScreen::VirtualScreen(int dump_fd) : dump_fd_(dump_fd) {
    Clear();
}

void VirtualScreen::Clear() {
    std::memset(cells_, ' ', sizeof cells_);
    cursor_ = Cursor{};
}

void VirtualScreen::MoveTo(int column, int row) {
    cursor_ = Cursor{column, row};
}

void VirtualScreen::Put(char c) {
    switch (c) {
    case '\b':
        cursor_.Back();
        return;
    case '\r':
        cursor_.Return();
        return;
    case '\n':
        if (cursor_.LineFeed()) Scroll();
        return;
    default:
        cells_[cursor_.row - 1][cursor_.column - 1] = c;
        if (cursor_.Advance()) Scroll();
    }
}

void VirtualScreen::LineEnd() {
    cursor_.Return();
    if (cursor_.LineFeed()) Scroll();
}

void VirtualScreen::ClearToLineEnd() {
    char* row = cells_[cursor_.row - 1];
    // The cursor's own cell is included: at column 78 this blanks 80 - 78 + 1 = 3 cells.
    std::memset(row + cursor_.column - 1, ' ', std::size_t(kColumns - cursor_.column + 1));
}

void VirtualScreen::Scroll() {
    // The ranges overlap, hence memmove: rows 2 to 25 become 1 to 24, and the old top row is lost.
    std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
    std::memset(cells_[kRows - 1], ' ', sizeof cells_[0]);
}

int VirtualScreen::RowLength(int row) const {
    const char* cells = cells_[row - 1];
    int length = kColumns;
    while (length > 0 && cells[length - 1] == ' ')
        --length;
    return length;
}

std::string VirtualScreen::Row(int row) const {
    if (row < 1 || row > kRows) return {};
    return std::string(cells_[row - 1], std::size_t(RowLength(row)));
}

void VirtualScreen::Finish() {
    if (dump_fd_ < 0) return;
    FdWriter out(dump_fd_);
    for (int row = 1; row <= kRows; ++row) {
        out.Put(std::string_view(cells_[row - 1], std::size_t(RowLength(row))));
        out.Put('\n');
    }
    out.Flush();
    // Error() reports 0 until this point, as nothing is written earlier.
    error_ = out.error();
    dump_fd_ = -1; // once
}

} // namespace qm70::textcon

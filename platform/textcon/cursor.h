// Where the next character goes on the PC's 80x25 text screen, and how writing
// moves it: past column 80 the cursor goes to column 1 of the next row, and a
// row past 25 scrolls the screen up one row, the cursor staying on row 25.
#pragma once

namespace qm70::textcon {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Cursor {
    int column = 1;
    int row = 1;

    static bool Valid(int column, int row) {
        return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
    }
    // After a character has been written. True when the screen must scroll.
    bool Advance() {
        if (++column <= kColumns) return false;
        column = 1;
        return LineFeed();
    }
    // Down one row in the same column. True when the screen must scroll.
    bool LineFeed() {
        if (row < kRows) {
            ++row;
            return false;
        }
        return true;
    }
    void Return() { column = 1; }
    void Back() {
        if (column > 1) --column;
    }
};

} // namespace qm70::textcon

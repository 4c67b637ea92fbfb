// What the text console writes to: a real terminal, a plain stream or a virtual
// screen. The console interprets the bell itself; everything else reaches the
// output as it was written.
#pragma once

#include <memory>

namespace qm70::textcon {

class Output {
  public:
    virtual ~Output() = default;
    virtual void Clear() = 0;                     // cursor to column 1, row 1
    virtual void MoveTo(int column, int row) = 0; // a valid cell (1..80, 1..25)
    // One character at the cursor; 8 (backspace), 10 (line feed) and 13
    // (carriage return) move the cursor as on the PC.
    virtual void Put(char c) = 0;
    virtual void LineEnd() = 0; // column 1 of the next row
    // Blanks from the cursor to column 80 of its row; the cursor stays.
    virtual void ClearToLineEnd() = 0;
    virtual void Bell() {}
    // Makes what was written visible (the console calls it before it looks for keys).
    virtual void Flush() {}
    // The program ends: leaves the screen as the user should find it. Runs from
    // Halt, possibly from a signal's handler, so it only uses write(2).
    virtual void Finish() = 0;
    // The program stops (job control): the terminal as the shell expects it,
    // until Resume takes it again.
    virtual void Suspend() {}
    virtual void Resume() {}
    // The errno of the first write that failed, 0 while all went through.
    virtual int Error() const { return 0; }
};

// VT100 sequences for a terminal on `fd`.
std::unique_ptr<Output> MakeTerminalOutput(int fd);
// Plain text on `fd`, without cursor codes.
std::unique_ptr<Output> MakeStreamOutput(int fd);

} // namespace qm70::textcon

// The `terminal` console: the program's 80x25 screen drawn on a real terminal
// with VT100 sequences. No alternate screen: what the program wrote stays on
// the terminal when it ends, and the shell's prompt comes below it.
#include <algorithm>

#include "platform/textcon/cursor.h"
#include "platform/textcon/fd_writer.h"
#include "platform/textcon/output.h"

namespace qm70::textcon {
namespace {

class TerminalOutput final : public Output {
  public:
    explicit TerminalOutput(int fd) : out_(fd) {}

    void Clear() override {
        // The cursor would dance over every rewritten line; it comes back at the end.
        if (!cursor_hidden_) out_.Put("\x1b[?25l");
        cursor_hidden_ = true;
        out_.Put("\x1b[H\x1b[2J");
        cursor_ = Cursor{};
        placed_ = true;
        lowest_ = 0;
    }

    void MoveTo(int column, int row) override {
        out_.Csi(row, 'H', column);
        cursor_ = Cursor{column, row};
        placed_ = true;
    }

    void Put(char c) override {
        switch (c) {
        case '\b':
            if (cursor_.column > 1) out_.Put('\b');
            cursor_.Back();
            return;
        case '\r':
            out_.Put('\r');
            cursor_.Return();
            return;
        case '\n':
            // The terminal may turn a line feed into a line end; put the column back.
            out_.Put('\n');
            if (cursor_.column > 1) out_.Csi(cursor_.column, 'G');
            cursor_.LineFeed();
            return;
        default:
            break;
        }
        // A control character or a byte of the PC's code page would be taken
        // for a sequence or broken UTF-8 by the terminal.
        unsigned char u = static_cast<unsigned char>(c);
        out_.Put(u >= 0x20 && u < 0x7f ? c : '?');
        if (placed_) lowest_ = std::max(lowest_, cursor_.row);
        cursor_.Advance();
        // Wrap at column 80 as the PC does, whatever the terminal's width.
        if (cursor_.column == 1) out_.Put("\r\n");
    }

    void LineEnd() override {
        out_.Put("\r\n");
        out_.Flush(); // a line at a time, so a slow sweep shows as it goes
        cursor_.Return();
        cursor_.LineFeed();
    }

    // Erase in line, from the cursor on: the terminal's cursor is where ours is.
    void ClearToLineEnd() override {
        out_.Put("\x1b[K");
        if (placed_) lowest_ = std::max(lowest_, cursor_.row);
    }

    void Bell() override { out_.Put('\a'); }
    void Flush() override { out_.Flush(); }
    int Error() const override { return out_.error(); }

    void Finish() override {
        if (placed_) {
            // Column 1 of the first row below everything written, and never above the cursor's row.
            int below = cursor_.column == 1 ? std::max(lowest_ + 1, cursor_.row)
                                            : std::max(lowest_, cursor_.row) + 1;
            if (below <= 1) {
                out_.Put("\x1b[H");
            } else {
                // From the row above with a line end, so that row 26 scrolls like any other.
                out_.Csi(below - 1, 'H', 1);
                out_.Put("\r\n");
            }
        } else if (cursor_.column > 1) {
            out_.Put("\r\n");
        }
        if (cursor_hidden_) out_.Put("\x1b[?25h");
        cursor_hidden_ = false;
        placed_ = false;
        cursor_ = Cursor{};
        out_.Flush();
    }

    void Suspend() override {
        if (cursor_hidden_) out_.Put("\x1b[?25h");
        out_.Flush();
    }
    void Resume() override {
        if (cursor_hidden_) out_.Put("\x1b[?25l");
        out_.Flush();
    }

  private:
    FdWriter out_;
    Cursor cursor_; // the row means something only once `placed_`
    // Cleared or addressed: rows are those of the terminal's screen. Before, the
    // output runs on from wherever the shell left the cursor (column 1).
    bool placed_ = false;
    int lowest_ = 0; // the lowest row written to since placed_
    bool cursor_hidden_ = false;
};

} // namespace

std::unique_ptr<Output> MakeTerminalOutput(int fd) {
    return std::make_unique<TerminalOutput>(fd);
}

} // namespace qm70::textcon

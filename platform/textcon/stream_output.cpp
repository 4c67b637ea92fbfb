// The `stream` console: plain text for a file or a pipe, no cursor codes. The
// screen's geometry degrades to a log that reads from top to bottom:
// - ClrScr ends the current line if it holds text; nothing else is written.
// - GotoXY to the right on the same row pads with blanks; anywhere else it ends
//   the current line if it holds text, then pads to the column. So a program
//   that rewrites the same rows leaves one block of lines per rewrite.
// - A line feed is a line end; backspace and carriage return are dropped (they
//   would overwrite text only on a screen). No wrap at column 80.
// - Clearing to the line's end writes nothing: what a log wrote stays.
// - The bell is heard only in the trace.
// At the end an unfinished last line gets its line end.
#include "platform/textcon/cursor.h"
#include "platform/textcon/fd_writer.h"
#include "platform/textcon/output.h"

namespace qm70::textcon {
namespace {

class StreamOutput final : public Output {
  public:
    explicit StreamOutput(int fd) : out_(fd) {}

    void Clear() override {
        EndOpenLine();
        column_ = 1;
        row_ = 1;
    }

    void MoveTo(int column, int row) override {
        if (row != row_ || column < column_) {
            EndOpenLine();
            column_ = 1;
        }
        for (; column_ < column; ++column_)
            out_.Put(' ');
        row_ = row;
    }

    void Put(char c) override {
        if (c == '\n') return LineEnd();
        if (c == '\b' || c == '\r') return;
        out_.Put(c);
        ++column_;
    }

    void LineEnd() override {
        out_.Put('\n');
        out_.Flush();
        column_ = 1;
        if (row_ < kRows) ++row_;
    }

    void ClearToLineEnd() override {}

    void Flush() override { out_.Flush(); }
    int Error() const override { return out_.error(); }

    void Finish() override {
        EndOpenLine();
        out_.Flush();
    }

  private:
    void EndOpenLine() {
        if (column_ > 1) LineEnd();
    }

    FdWriter out_;
    int column_ = 1; // 1 + the characters on the current output line
    int row_ = 1;    // the screen row the program believes it is on
};

} // namespace

std::unique_ptr<Output> MakeStreamOutput(int fd) {
    return std::make_unique<StreamOutput>(fd);
}

} // namespace qm70::textcon

// The console's output with a copy of the PC's text screen beside it, for the
// remote panels: whatever backend the terminal gets (a stream has no screen
// of its own), the panels see the 80x25 screen the program wrote.
#pragma once

#include <memory>
#include <string>

#include "platform/textcon/output.h"
#include "platform/textcon/virtual_screen.h"

namespace qm70::textcon {

class MirroredOutput final : public Output {
  public:
    explicit MirroredOutput(std::unique_ptr<Output> output) : output_(std::move(output)) {}

    void Clear() override;
    void MoveTo(int column, int row) override;
    void Put(char c) override;
    void LineEnd() override;
    void ClearToLineEnd() override;
    void Bell() override { output_->Bell(); }
    void Flush() override { output_->Flush(); }
    void Finish() override { output_->Finish(); }
    void Suspend() override { output_->Suspend(); }
    void Resume() override { output_->Resume(); }
    int Error() const override { return output_->Error(); }

    // Hands the screen to the remote panels when it changed since the last time.
    void HandOver();
    // The screen as drawn, as the panels' picture of it, saved as the next
    // free STEM-NNN.png (picture::WriteNumberedPng). The name, or "" with a
    // message in `error`.
    std::string SaveNumberedPicture(const char* stem, std::string* error) const;

  private:
    std::unique_ptr<Output> output_;
    VirtualScreen screen_;
    bool changed_ = true;
};

} // namespace qm70::textcon

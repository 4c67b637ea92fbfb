// The running program until the remote hub reaches the SCPI server: its name
// only; keys and the screen are refused.
#include "platform/core/program.h"
#include "platform/scpi/program_link.h"

namespace qm70::scpi {
namespace {

class Running final : public ProgramLink {
  public:
    std::string Name() override { return core::ProgramName(); }
    bool PostKey(std::string_view, std::uint64_t*, std::string* why) override {
        *why = "keys do not reach the program yet";
        return false;
    }
    bool KeyDone(std::uint64_t) override { return true; }
    bool WaitKeyDone(std::uint64_t) override { return true; }
    bool ScreenPng(std::string*, std::string* why) override {
        *why = "the screen does not reach the server yet";
        return false;
    }
    bool ScreenText(std::vector<std::string>*, std::string* why) override {
        *why = "the screen does not reach the server yet";
        return false;
    }
};

} // namespace

ProgramLink& RunningProgram() {
    static auto* program = new Running;
    return *program;
}

} // namespace qm70::scpi

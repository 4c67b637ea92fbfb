// The running program through the remote hub.
#include <chrono>
#include <ctime>

#include "platform/core/program.h"
#include "platform/remote/remote.h"
#include "platform/scpi/program_link.h"

namespace qm70::scpi {
namespace {

// The latest screen; before the first one, waits for it (nullptr: the
// program ended without showing one).
std::shared_ptr<const remote::Snapshot> FirstScreen() {
    std::shared_ptr<const remote::Snapshot> shot = remote::LatestScreen();
    while (!shot && !remote::ExitCode())
        shot = remote::AwaitScreen(0, std::chrono::seconds(1));
    return shot;
}

class Running final : public ProgramLink {
  public:
    std::string Name() override { return core::ProgramName(); }
    bool PostKey(std::string_view token, std::uint64_t* ticket, std::string* why) override {
        *ticket = remote::PostKey(token, why);
        return *ticket != 0;
    }
    bool KeyDone(std::uint64_t ticket) override {
        return remote::AwaitKeyDone(ticket, std::chrono::milliseconds(0)) !=
               remote::Outcome::kTimedOut;
    }
    bool WaitKeyDone(std::uint64_t ticket) override {
        for (;;) {
            remote::Outcome o = remote::AwaitKeyDone(ticket, std::chrono::seconds(1));
            if (o == remote::Outcome::kDone) return true;
            if (o == remote::Outcome::kEnded) return false;
        }
    }
    bool ScreenPng(std::string* png, std::string* why) override {
        std::shared_ptr<const remote::Snapshot> shot = FirstScreen();
        if (!shot) {
            *why = "the program ended before it showed a screen";
            return false;
        }
        std::vector<std::uint8_t> bytes;
        if (!remote::RenderPng(*shot, &bytes, why)) return false;
        png->assign(bytes.begin(), bytes.end());
        return true;
    }
    bool ScreenText(std::vector<std::string>* rows, std::string* why) override {
        std::shared_ptr<const remote::Snapshot> shot = FirstScreen();
        if (!shot || shot->kind != remote::Snapshot::Kind::kText) {
            *why = shot ? "the program shows graphics, not text"
                        : "the program ended before it showed a screen";
            return false;
        }
        rows->clear();
        for (int r = 0; r < remote::kTextRows; ++r) {
            const auto* row = shot->characters.data() + r * remote::kTextColumns;
            std::string text(reinterpret_cast<const char*>(row), remote::kTextColumns);
            text.erase(text.find_last_not_of(' ') + 1);
            rows->push_back(std::move(text));
        }
        return true;
    }
    std::shared_ptr<const remote::Model> Model() override { return remote::DeclaredModel(); }
    std::shared_ptr<const remote::ModelState> ModelState() override {
        return remote::LatestModelState();
    }
    // Only between the declaration and the first key test after it: a
    // moment, so a short nap serves.
    std::shared_ptr<const remote::ModelState> AwaitModelState() override {
        for (;;) {
            if (auto state = remote::LatestModelState()) return state;
            if (remote::ExitCode()) return nullptr;
            timespec nap{0, 2'000'000};
            ::nanosleep(&nap, nullptr);
        }
    }
    bool Ended() override { return remote::ExitCode().has_value(); }
    std::uint64_t PostSetting(std::shared_ptr<remote::SettingRequest> request,
                              std::string* why) override {
        return remote::PostSetting(std::move(request), why);
    }
};

} // namespace

ProgramLink& RunningProgram() {
    static auto* program = new Running;
    return *program;
}

} // namespace qm70::scpi

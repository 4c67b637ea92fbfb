// A test double for the running program as the servers reach it
// (remote/program_link.h): a program that has shown no screen, declared
// nothing (and has come to a key test, so its empty state is there), takes
// no key, has done every key asked about and has not ended.
// A test's own double derives from it and overrides what its test needs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/remote/program_link.h"

namespace qm70 {

class QuietProgram : public remote::ProgramLink {
  public:
    std::string Name() override { return "scope"; }
    remote::Ticket PostKey(std::string_view, std::string* why) override {
        *why = "the stand-in takes no keys";
        return 0;
    }
    remote::Ticket PostSetting(std::shared_ptr<remote::SettingRequest>, std::string* why) override {
        *why = "the program has declared no settings";
        return 0;
    }
    remote::Outcome AwaitKeyDone(remote::Ticket, std::chrono::milliseconds) override {
        return remote::Outcome::kDone;
    }
    std::shared_ptr<const remote::Snapshot> LatestScreen() override { return nullptr; }
    std::shared_ptr<const remote::Snapshot> AwaitScreen(std::uint64_t,
                                                        std::chrono::milliseconds) override {
        return nullptr;
    }
    std::shared_ptr<const remote::Controls> DeclaredControls() override {
        return std::make_shared<const remote::Controls>();
    }
    std::shared_ptr<const remote::Model> DeclaredModel() override { return nullptr; }
    std::shared_ptr<const remote::ModelState> LatestModelState() override {
        return std::make_shared<const remote::ModelState>();
    }
    std::optional<int> ExitCode() override { return std::nullopt; }
    std::optional<int> AwaitEnd(std::chrono::milliseconds) override { return ExitCode(); }
    void ServerStarted() override {}
    void ServerStopped() override {}
};

// A text snapshot of `rows` (each cut at 80 columns, the rest blank) in the
// console's light grey on black.
inline std::shared_ptr<const remote::Snapshot>
TextSnapshot(std::initializer_list<std::string_view> rows, std::uint64_t sequence = 1) {
    auto shot = std::make_shared<remote::Snapshot>();
    shot->sequence = sequence;
    shot->kind = remote::Snapshot::Kind::kText;
    const std::size_t cells = std::size_t(remote::kTextColumns) * remote::kTextRows;
    shot->characters.assign(cells, ' ');
    shot->attributes.assign(cells, 0x07);
    std::size_t r = 0;
    for (std::string_view row : rows) {
        if (r == std::size_t(remote::kTextRows)) break;
        const std::size_t n = std::min(row.size(), std::size_t(remote::kTextColumns));
        std::copy_n(row.data(), n, shot->characters.begin() + r * remote::kTextColumns);
        ++r;
    }
    return shot;
}

} // namespace qm70

// The running program as the servers beside it reach it (the web panel,
// SCPI), from their own threads: one interface, so that a server is tested
// against a stand-in program as well as run against the real one. HubLink()
// is the real one: every call goes to the hub (remote.h, model.h say what
// each does); nothing here touches the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/remote/model.h"
#include "platform/remote/remote.h"

namespace qm70::remote {

class ProgramLink {
  public:
    virtual ~ProgramLink() = default;

    // The program's name ("scope", "fifomode"...).
    virtual std::string Name() = 0;

    // A key, as a key-script token (remote.h's PostKey), or a setting by
    // name, into the program's key queue: the ticket, or 0 with `why`.
    virtual Ticket PostKey(std::string_view token, std::string* why) = 0;
    virtual Ticket PostSetting(std::shared_ptr<SettingRequest> request, std::string* why) = 0;
    // Waits up to `timeout` (0: only looks) for the program to have done the
    // work of `ticket` and come back to a key test (ticket 0: its first).
    virtual Outcome AwaitKeyDone(Ticket ticket, std::chrono::milliseconds timeout) = 0;

    // The screen as last handed over (nullptr before the first), and the
    // wait for one with a sequence above `after`.
    virtual std::shared_ptr<const Snapshot> LatestScreen() = 0;
    virtual std::shared_ptr<const Snapshot> AwaitScreen(std::uint64_t after,
                                                        std::chrono::milliseconds timeout) = 0;
    // The controls of the screen that a pointer selects.
    virtual std::shared_ptr<const Controls> DeclaredControls() = 0;

    // What the program declared can be set and measured (nullptr: nothing),
    // and its state as last handed over (nullptr: none yet).
    virtual std::shared_ptr<const Model> DeclaredModel() = 0;
    virtual std::shared_ptr<const ModelState> LatestModelState() = 0;

    // The program's exit code once it is ending; the wait for it.
    virtual std::optional<int> ExitCode() = 0;
    virtual std::optional<int> AwaitEnd(std::chrono::milliseconds timeout) = 0;

    // A server beside the program says it has started, and once that its
    // threads are done with their clients: the program's end waits for that.
    virtual void ServerStarted() = 0;
    virtual void ServerStopped() = 0;
};

// The program this process runs, through the hub.
ProgramLink& HubLink();

} // namespace qm70::remote

// The running program through the hub: each call the hub's own.
#include "platform/core/program.h"
#include "platform/remote/program_link.h"

namespace qm70::remote {
namespace {

// Holds no fields, so one object can serve several server threads at once; any locking is left to
// the functions it forwards to. The remote:: prefix in the bodies is needed: inside the class a
// bare PostKey would name the member itself and recurse without end.
class ThroughTheHub final : public ProgramLink {
  public:
    std::string Name() override { return core::ProgramName(); }
    Ticket PostKey(std::string_view token, std::string* why) override {
        return remote::PostKey(token, why);
    }
    Ticket PostSetting(std::shared_ptr<SettingRequest> request, std::string* why) override {
        // The pointer is moved on, so a caller that wants to read `bounded` afterwards keeps a
        // shared_ptr of its own.
        return remote::PostSetting(std::move(request), why);
    }
    Outcome AwaitKeyDone(Ticket ticket, std::chrono::milliseconds timeout) override {
        return remote::AwaitKeyDone(ticket, timeout);
    }
    std::shared_ptr<const Snapshot> LatestScreen() override { return remote::LatestScreen(); }
    std::shared_ptr<const Snapshot> AwaitScreen(std::uint64_t after,
                                                std::chrono::milliseconds timeout) override {
        return remote::AwaitScreen(after, timeout);
    }
    std::shared_ptr<const Controls> DeclaredControls() override {
        return remote::DeclaredControls();
    }
    std::shared_ptr<const Model> DeclaredModel() override { return remote::DeclaredModel(); }
    std::shared_ptr<const ModelState> LatestModelState() override {
        return remote::LatestModelState();
    }
    std::optional<int> ExitCode() override { return remote::ExitCode(); }
    std::optional<int> AwaitEnd(std::chrono::milliseconds timeout) override {
        return remote::AwaitEnd(timeout);
    }
    void ServerStarted() override { remote::ServerStarted(); }
    void ServerStopped() override { remote::ServerStopped(); }
};

} // namespace

// The first call creates the object, once even if several threads arrive together, and later calls
// return the same one. Callers must not delete it.
ProgramLink& HubLink() {
    // Never destroyed: a server thread may still call it while the process
    // exits.
    static auto* hub = new ThroughTheHub;
    return *hub;
}

} // namespace qm70::remote

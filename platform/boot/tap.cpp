#include "platform/boot/tap.h"

#include <memory>
#include <vector>

#include "platform/capture/tap.h"
#include "platform/clock/clock.h"

namespace qm70::boot {
namespace {

std::vector<capture::TapSink>& Watchers() {
    static auto* watchers = new std::vector<capture::TapSink>;
    return *watchers;
}

// Taps stay, like the machines they wrap: a test may install a machine again.
std::vector<std::unique_ptr<capture::CaptureTap>>& Taps() {
    static auto* taps = new std::vector<std::unique_ptr<capture::CaptureTap>>;
    return *taps;
}

BusBackend* g_installed = nullptr; // the backend behind the tap

} // namespace

void InstallBackend(BusBackend& backend) {
    g_installed = &backend;
    if (Watchers().empty()) return SetBusBackend(&backend);
    auto tap = std::make_unique<capture::CaptureTap>(backend, MachineClock());
    for (const capture::TapSink& sink : Watchers())
        tap->Show(sink);
    SetBusBackend(tap.get());
    Taps().push_back(std::move(tap));
}

void Watch(capture::TapSink sink) {
    Watchers().push_back(sink);
    if (g_installed) InstallBackend(*g_installed);
}

} // namespace qm70::boot

#include "platform/tap/watch.h"

#include <memory>
#include <vector>

#include "platform/bus/backend.h"

namespace qm70::tap {
namespace {

struct Watcher {
    Listener who;
    Sink sink;
};

std::vector<Watcher>& Watchers() {
    static auto* watchers = new std::vector<Watcher>;
    return *watchers;
}

// Taps stay, like the machines they wrap: a test may install a machine again.
std::vector<std::unique_ptr<BusTap>>& Taps() {
    static auto* taps = new std::vector<std::unique_ptr<BusTap>>;
    return *taps;
}

BusBackend* g_installed = nullptr; // the backend behind the tap

} // namespace

void Install(BusBackend& backend) {
    g_installed = &backend;
    if (Watchers().empty()) return SetBusBackend(&backend);
    auto tap = std::make_unique<BusTap>(backend, MachineClock());
    for (const Watcher& w : Watchers())
        tap->Show(w.who, w.sink);
    SetBusBackend(tap.get());
    Taps().push_back(std::move(tap));
}

void Watch(Listener who, Sink sink) {
    Watchers().push_back({who, sink});
    if (g_installed) Install(*g_installed);
}

} // namespace qm70::tap

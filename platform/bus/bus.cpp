/*
 * Sends port accesses to one current backend, or to an empty bus while none is set. Word reads
 * that the inline window does not answer arrive through BackendIn16; the other accesses come
 * straight from the Port functions. The single global window carries its owner, and both a change
 * of bus and a close go by that owner.
 */
#include "platform/bus/bus.h"

#include "platform/bus/backend.h"
#include "platform/core/events.h" // holds bus.h's g_pending to core's declaration

namespace qm70 {
namespace {

class FloatingBus final : public BusBackend {
  public:
    std::uint16_t In16(std::uint16_t) override { return 0xFFFF; }
    void Out16(std::uint16_t, std::uint16_t) override {}
    std::uint8_t In8(std::uint16_t) override { return 0xFF; }
    void Out8(std::uint16_t, std::uint8_t) override {}
};

BusBackend* g_bus = nullptr;

} // namespace

namespace detail {
ReadWindow g_read_window;

std::uint16_t BackendIn16(std::uint16_t port) {
    return CurrentBus().In16(port);
}
} // namespace detail

BusBackend& EmptyBus() {
    static FloatingBus bus;
    return bus;
}

void SetBusBackend(BusBackend* backend) {
    // Before g_bus changes, so the owner settles its window while its reads can still be counted.
    if (BusBackend* owner = detail::g_read_window.owner) owner->EndReadWindow();
    g_bus = backend;
}

BusBackend& CurrentBus() {
    return g_bus ? *g_bus : EmptyBus();
}

void OpenReadWindow(BusBackend& owner, std::uint16_t port, const std::uint16_t* first,
                    std::size_t count) {
    detail::g_read_window = {&owner, port, first, first + count};
}

std::size_t CloseReadWindow(BusBackend& owner, const std::uint16_t* first) {
    ReadWindow& window = detail::g_read_window;
    if (window.owner != &owner) return 0;
    // A window opened at first and read three times has next at first + 3, so 3 is returned.
    std::size_t taken = static_cast<std::size_t>(window.next - first);
    window = {};
    return taken;
}

} // namespace qm70

void PortOut16(std::uint16_t port, std::uint16_t value) {
    qm70::CurrentBus().Out16(port, value);
}
std::uint8_t PortIn8(std::uint16_t port) {
    return qm70::CurrentBus().In8(port);
}
void PortOut8(std::uint16_t port, std::uint8_t value) {
    qm70::CurrentBus().Out8(port, value);
}

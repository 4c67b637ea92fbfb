#include "platform/bus/bus.h"

#include "platform/bus/backend.h"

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

BusBackend& EmptyBus() {
    static FloatingBus bus;
    return bus;
}

void SetBusBackend(BusBackend* backend) {
    g_bus = backend;
}

BusBackend& CurrentBus() {
    return g_bus ? *g_bus : EmptyBus();
}

} // namespace qm70

std::uint16_t PortIn16(std::uint16_t port) {
    return qm70::CurrentBus().In16(port);
}
void PortOut16(std::uint16_t port, std::uint16_t value) {
    qm70::CurrentBus().Out16(port, value);
}
std::uint8_t PortIn8(std::uint16_t port) {
    return qm70::CurrentBus().In8(port);
}
void PortOut8(std::uint16_t port, std::uint8_t value) {
    qm70::CurrentBus().Out8(port, value);
}

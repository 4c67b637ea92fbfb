#include "platform/boot/scpi.h"

#include "platform/boot/tap.h"
#include "platform/capture/tap.h"
#include "platform/remote/hand_off.h"
#include "platform/scpi/scpi.h"
#include "platform/waveform/collector.h"

namespace qm70::boot {

bool BootScpi(const char* setting, std::string* error) {
    if (!setting || !*setting) return true;
    scpi::Address address;
    if (!scpi::ParseAddress(setting, &address, error)) return false;
    // Never destroyed, as the machine is not. A refusal ends the program
    // before it starts, so what is set up first does no harm.
    auto* acquisitions = new waveform::Latest;
    Watch(capture::TapSink::Of(*new waveform::Collector(*acquisitions)));
    // Keys and screens through the hub: before the console starts.
    remote::Enable();
    return scpi::StartScpi(address, *acquisitions, error);
}

} // namespace qm70::boot

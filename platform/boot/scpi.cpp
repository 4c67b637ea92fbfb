#include "platform/boot/scpi.h"

#include "platform/boot/acquisitions.h"
#include "platform/remote/hand_off.h"
#include "platform/scpi/scpi.h"

namespace qm70::boot {

bool BootScpi(const std::optional<settings::ListenAddress>& address, std::string* error) {
    if (!address) return true;
    // A refusal ends the program before it starts, so what is set up first
    // does no harm.
    waveform::Latest& acquisitions = LatestAcquisition();
    // Keys and screens through the hub: before the console starts.
    remote::Enable();
    return scpi::StartScpi(*address, acquisitions, error);
}

} // namespace qm70::boot

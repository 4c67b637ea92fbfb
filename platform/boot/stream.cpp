#include "platform/boot/stream.h"

#include "platform/boot/acquisitions.h"
#include "platform/clock/clock.h"
#include "platform/core/program.h"
#include "platform/remote/remote.h"
#include "platform/stream/stream.h"
#include "platform/waveform/collector.h"

namespace qm70::boot {
namespace {

// Registered before the capture's and the console's restore steps, so it
// runs after them (newest first): a failure only their last write finds is
// in the exit code the message says, the one the process ends with.
void EndStream() {
    int code = remote::ExitCode().value_or(2);
    if (core::Failure() && (code == 0 || code == 1)) code = 2;
    stream::End(code, MachineClock().Now());
}

} // namespace

bool BootStream(const std::optional<settings::ListenAddress>& address, std::string* error) {
    if (!address) return true;
    waveform::Listener* listener = stream::Start(*address, core::ProgramName(), error);
    if (!listener) return false;
    Collector().Tell(listener);
    core::AtHalt(EndStream);
    return true;
}

} // namespace qm70::boot

#include "platform/boot/start_servers.h"

#include "platform/boot/acquisitions.h"
#include "platform/boot/simulated_trigger.h"
#include "platform/clock/clock.h"
#include "platform/core/program.h"
#include "platform/remote/hand_off.h"
#include "platform/remote/program_link.h"
#include "platform/remote/remote.h"
#include "platform/scpi/scpi.h"
#include "platform/stream/stream.h"
#include "platform/waveform/collector.h"
#include "platform/web/panel.h"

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

// The live stream: the collector tells it every acquisition, and every way
// out ends with the end message.
bool StartStream(const settings::ListenAddress& address, std::string* error) {
    waveform::Listener* listener = stream::Start(address, core::ProgramName(), error);
    if (!listener) return false;
    Collector().Tell(listener);
    core::AtHalt(EndStream);
    return true;
}

} // namespace

bool StartServers(const settings::Environment& env, std::string* error) {
    // A refusal ends the program before it starts, so what is set up first
    // does no harm.
    if (env.stream && !StartStream(*env.stream, error)) return false;
    // Keys and screens through the hub, for the servers that reach the
    // program (each through the one link over it): before the console starts.
    if (env.scpi || env.web) remote::Enable();
    remote::ProgramLink& program = remote::HubLink();
    if (env.scpi &&
        !scpi::StartScpi(*env.scpi, program, LatestAcquisition(), SimulatedTriggerLink(), error))
        return false;
    if (env.web && !web::Start(*env.web, env.web_token, program, error)) return false;
    return true;
}

} // namespace qm70::boot

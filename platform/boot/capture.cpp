// QM70_CAPTURE in the composition root: the capture is opened once the
// machine is assembled (and any privilege given up), the installed backend is
// shown through its tap from then on, and so is every backend installed later.
#include "platform/boot/capture.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/bus/backend.h"
#include "platform/capture/capture.h"
#include "platform/capture/tap.h"
#include "platform/clock/clock.h"
#include "platform/core/program.h"

namespace qm70::boot {
namespace {

capture::Capture* g_capture = nullptr;

// Taps stay, like the machines they wrap: a test may install a machine again.
std::vector<std::unique_ptr<capture::CaptureTap>>& Taps() {
    static auto* taps = new std::vector<std::unique_ptr<capture::CaptureTap>>;
    return *taps;
}

// A write that fails mid-run ends the program through its error step (the
// block programs' FatalError stops the board), taken on the main flow at the
// next instruction boundary; Halt says the failure on stderr once the
// terminal is back.
void CaptureFailed(const char* message) {
    core::Fail(message);
}

// On every way out: the last data out and the WAV headers right.
void FinishCapture() {
    if (!g_capture) return;
    g_capture->OnFailure(nullptr);
    g_capture->Finish();
    // A failure found only now (the last flush) is said too.
    if (g_capture->failed()) core::Fail(g_capture->failure().c_str());
}

} // namespace

bool BootCapture(const char* path, std::string* error) {
    if (!path || !*path) return true;
    auto c = std::make_unique<capture::Capture>();
    // pollmode converts one sample at a time: nothing paced to make a WAV of.
    bool paced = std::strcmp(core::ProgramName(), "pollmode") != 0;
    const char* program = *core::ProgramName() ? core::ProgramName() : "this program";
    if (!c->Open(path, program, paced, error)) return false;
    c->OnFailure(CaptureFailed);
    g_capture = c.release();
    core::AtHalt(FinishCapture);
    SetBusBackend(&Tapped(CurrentBus()));
    return true;
}

BusBackend& Tapped(BusBackend& backend) {
    if (!g_capture) return backend;
    Taps().push_back(std::make_unique<capture::CaptureTap>(backend, *g_capture, MachineClock()));
    return *Taps().back();
}

} // namespace qm70::boot

// QM70_CAPTURE in the composition root: the capture is opened once the
// machine is assembled (and any privilege given up), the installed backend is
// shown through its tap from then on, and so is every backend installed later.
#include "platform/boot/start_capture.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "platform/boot/boot.h"
#include "platform/capture/capture.h"
#include "platform/core/program.h"
#include "platform/core/shown_text.h"
#include "platform/sim/file_signal.h"
#include "platform/sim/machine.h"
#include "platform/tap/watch.h"

namespace qm70::boot {
namespace {

capture::Capture* g_capture = nullptr;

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

// A file's identity, when it exists.
std::optional<formats::FileId> IdOfPath(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return std::nullopt;
    return formats::IdOf(st);
}

// Two names of one file yet to be made: the same path once resolved.
bool SamePath(const char* a, const char* b) {
    std::error_code ea, eb;
    auto pa = std::filesystem::weakly_canonical(a, ea);
    auto pb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && pa == pb;
}

} // namespace

bool CheckTraceTarget(const char* trace, const char* capture, std::string* error) {
    if (!trace || !*trace) return true;
    const std::optional<formats::FileId> id = IdOfPath(trace);
    const std::string shown = "QM70_TRACE: " + core::ShownText(trace, core::kShownPathBytes);
    if (capture && *capture) {
        const std::optional<formats::FileId> other = IdOfPath(capture);
        if ((id && other && *id == *other) || SamePath(trace, capture)) {
            *error = shown + ": the same file as the capture (QM70_CAPTURE=" +
                     core::ShownText(capture, core::kShownPathBytes) + "); trace to another file";
            return false;
        }
    }
    for (const auto& [file, name] : sim::PlayedFiles())
        if (id && *id == file) {
            *error = shown + ": the same file as the recording the simulated board plays (file:" +
                     core::ShownText(name, core::kShownPathBytes) + "); trace to another file";
            return false;
        }
    return true;
}

bool BootCapture(const char* path, std::string* error) {
    if (!path || !*path) return true;
    auto c = std::make_unique<capture::Capture>();
    // pollmode converts one sample at a time: nothing paced to make a WAV of.
    bool paced = std::strcmp(core::ProgramName(), "pollmode") != 0;
    const char* program = *core::ProgramName() ? core::ProgramName() : "this program";
    // A capture onto a recording the machine plays would destroy it (and
    // then play what it writes): refused, whatever name reaches the file.
    for (const auto& [file, name] : sim::PlayedFiles())
        c->KeepOff(file, "the same file as the recording the simulated board plays (file:" +
                             core::ShownText(name, core::kShownPathBytes) +
                             "); capture to another file");
    if (!c->Open(path, program, paced, error)) return false;
    c->OnFailure(CaptureFailed);
    // The simulated board knows what it lost; real ports cannot say.
    if (sim::Machine* machine = InstalledMachine())
        c->CountBoardLosses([machine] { return machine->Lost(); });
    g_capture = c.release();
    core::AtHalt(FinishCapture);
    tap::Watch(tap::Listener::kCapture, tap::Sink::Of(*g_capture));
    return true;
}

} // namespace qm70::boot

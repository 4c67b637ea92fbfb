#include "platform/textcon/setup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/keys/key_script.h"
#include "platform/keys/terminal_keys.h"
#include "platform/remote/hand_off.h"
#include "platform/settings/variables.h"
#include "platform/textcon/console.h"
#include "platform/textcon/mirrored_output.h"
#include "platform/textcon/virtual_screen.h"

namespace qm70::textcon {
namespace {

// Ctrl+C on the terminal (or a SIGINT from anywhere) is the Ctrl-Break key. It
// reaches a program in a tight loop that never looks at the keyboard.
void OnInterrupt(int) {
    core::Post(core::Event::kBreak);
}

void OnStop(int) {
    NoteStopSignal();
    core::Post(core::Event::kStop);
}

void OnContinue(int) {
    NoteContinueSignal();
    core::Post(core::Event::kContinue);
}

// The text screen the remote panels see, beside whatever the terminal gets.
MirroredOutput* g_mirror = nullptr;

void HandOverText() {
    if (g_mirror) g_mirror->HandOver();
}

// PrintScreen from a panel: the text screen saved as the scope saves its
// graphics screen, PROGRAM-NNN.png in the working directory, told on stderr.
void SaveTextScreenshot() {
    if (!g_mirror) return;
    const char* program = core::ProgramName();
    if (!program || !*program) program = "qm70";
    std::string error;
    const std::string name = g_mirror->SaveNumberedPicture(program, &error);
    if (!name.empty())
        std::fprintf(stderr, "%s: screenshot saved as %s\n", program, name.c_str());
    else
        std::fprintf(stderr, "%s: no screenshot saved: %s\n", program, error.c_str());
}

// A Ctrl-Break while the program is already ending leaves that end to finish.
void TakeBreakEvent() {
    if (!core::Ending()) TakeBreak();
}

void HookOnce() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    core::AtHalt(Restore);
    std::atexit(Restore); // a program that returns from main
    core::SetEventHandler(core::Event::kBreak, TakeBreakEvent);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    core::SetEventHandler(core::Event::kStop, TakeStop);
    core::SetEventHandler(core::Event::kContinue, TakeContinue);
    action.sa_handler = OnStop;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = OnContinue;
    sigaction(SIGCONT, &action, nullptr);
}

} // namespace

bool CheckKeyScript(std::string_view key_script, std::string* error) {
    return keys::KeyScript::Parse(key_script, error) != nullptr;
}

bool Start(settings::ConsoleChoice console, std::string_view key_script, std::string* error) {
    using settings::ConsoleChoice;
    if (console == ConsoleChoice::kAuto)
        console = ::isatty(STDOUT_FILENO) ? ConsoleChoice::kTerminal : ConsoleChoice::kStream;
    std::unique_ptr<keys::KeyScript> script = keys::KeyScript::Parse(key_script, error);
    if (!script) return false;
    if (script->Empty()) script.reset(); // set to nothing: the keyboard as usual
    std::unique_ptr<Output> output;
    if (console == ConsoleChoice::kTerminal) {
        output = MakeTerminalOutput(STDOUT_FILENO);
    } else if (console == ConsoleChoice::kStream) {
        output = MakeStreamOutput(STDOUT_FILENO);
    } else {
        output = std::make_unique<VirtualScreen>(STDOUT_FILENO);
    }
    // The virtual screen is for tests, which must not touch a terminal they
    // happen to be started from.
    std::unique_ptr<keys::TerminalKeys> terminal;
    if (console != ConsoleChoice::kScreen) terminal = keys::TerminalKeys::Open(STDIN_FILENO);

    g_mirror = nullptr;
    if (remote::Enabled()) {
        auto mirror = std::make_unique<MirroredOutput>(std::move(output));
        g_mirror = mirror.get();
        output = std::move(mirror);
        remote::SetTextProvider(HandOverText);
        // The graphics library sets its own while its screen is open.
        remote::SetPrintScreen(SaveTextScreenshot);
    }
    Install(std::move(output), std::move(script), std::move(terminal));
    HookOnce();
    return true;
}

} // namespace qm70::textcon

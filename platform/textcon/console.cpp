// The console operations of textcon.h over the installed output and key
// sources. Each operation is one instruction of the machine, so a Ctrl-Break or
// a signal lands between operations; a key read that waits does so between
// instructions, where a Ctrl-Break ends it at once.
#include "platform/textcon/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/keys/key_script.h"
#include "platform/keys/pc_keys.h"
#include "platform/keys/terminal_keys.h"
#include "platform/keys/window_keys.h"
#include "platform/remote/hand_off.h"
#include "platform/textcon/cursor.h"
#include "platform/textcon/number_format.h"
#include "platform/textcon/textcon.h"
#include "platform/trace/trace.h"

namespace qm70::textcon {
namespace {

// How often a waiting key read looks at a source that cannot wake it.
constexpr int kPollMs = 10;

// The keys that remote clients post, as a key source among the others; the
// hub gives them a byte at a time.
class RemoteKeys final : public keys::KeySource {
  public:
    bool Available() override { return remote::KeyWaiting(); }
    int Read() override { return remote::TakeKeyByte(&finished_); }
    // The ticket of the key whose last byte the latest Read gave, else 0.
    remote::Ticket Finished() const { return finished_; }

  private:
    remote::Ticket finished_ = 0;
};

struct Console {
    std::unique_ptr<Output> output;
    std::unique_ptr<keys::KeyScript> script;
    std::unique_ptr<keys::TerminalKeys> terminal;
    RemoteKeys remote; // keys from the remote panels, while one is on
    // The source whose extended key has given its 0: its code comes next.
    keys::KeySource* mid_key = nullptr;
    // A key that a key test took from its source; the next key read gets it.
    int waiting = keys::kNoKey;
    remote::Ticket waiting_ticket = 0; // the remote key whose last byte `waiting` is
    std::atomic<bool> restored{false};
    bool failed = false; // a write failed and was told
};

Console g;

// Before Start (a test, a tool) the console is a plain stream without keys.
Output& Out() {
    if (!g.output) g.output = MakeStreamOutput(STDOUT_FILENO);
    return *g.output;
}

// A write that failed ends the program (through the platform's failure), with
// one exception: standard output into a pipe whose reader has gone ends it as
// SIGPIPE would, quietly and in order (`intmode | head`), unless the program
// was started with SIGPIPE ignored, which asks for the failed write instead.
void CheckOutput() {
    if (g.failed || !g.output || !g.output->Error()) return;
    g.failed = true;
    int error = g.output->Error();
    struct sigaction pipe_action {};
    if (error == EPIPE && ::sigaction(SIGPIPE, nullptr, &pipe_action) == 0 &&
        pipe_action.sa_handler != SIG_IGN && pipe_action.sa_handler != SIG_DFL) {
        core::EndBySignal(SIGPIPE);
        return;
    }
    char message[128] = "standard output: ";
    std::strncat(message, std::strerror(error), sizeof message - std::strlen(message) - 1);
    core::Fail(message);
}

// One console operation: an instruction of the machine, whose failed write is
// told before the instruction ends (so the failure is taken right after it).
struct Operation {
    core::Instruction step;
    ~Operation() { CheckOutput(); }
};

void Put(char c) {
    if (c == '\a') {
        trace::Event("bell");
        Out().Bell();
    } else {
        Out().Put(c);
    }
}

void PutText(const std::string& text) {
    for (char c : text)
        Put(c);
}

// The script replaces the keyboard; the window has it while it is open. A
// key from a remote panel comes first, between two keys of any of them; with
// a panel on and no other source, its keys are the only ones.
keys::KeySource* Source() {
    if (g.mid_key) return g.mid_key;
    if (g.remote.Available()) return &g.remote;
    if (g.script) return g.script.get();
    if (keys::KeySource* window = keys::WindowKeys()) return window;
    if (g.terminal && !g.terminal->Gone()) return g.terminal.get();
    if (remote::Enabled()) return &g.remote;
    return nullptr;
}

// One byte from `source`, and what it leaves: the source keeps the next byte
// of an extended key, and a remote key's ticket comes with its last byte.
int TakeByte(keys::KeySource* source, remote::Ticket* finished) {
    const int byte = source->Read();
    g.mid_key = byte == 0 ? source : nullptr;
    *finished = source == &g.remote ? g.remote.Finished() : 0;
    return byte;
}

// A key read with nothing that could ever answer it would hang unseen.
[[noreturn]] void NoKeyboard() {
    std::string name = core::ProgramName();
    std::string line = (name.empty() ? "" : name + ": ") +
                       "a key read found no keyboard (no QM70_KEYS, no window, standard input "
                       "is not a terminal); ending as on Ctrl-Break\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    }
    TakeBreak();
}

// Outside any instruction: a Ctrl-Break or a signal is taken here at once.
void WaitForKey() {
    if (!g.script && !keys::WindowKeys() && g.terminal) {
        g.terminal->WaitForInput(kPollMs);
    } else if (!g.script && !keys::WindowKeys() && remote::Enabled()) {
        remote::AwaitKey(kPollMs); // posting the key wakes it
    } else {
        timespec pause{0, kPollMs * 1'000'000L};
        ::nanosleep(&pause, nullptr);
    }
    core::Idle();
}

} // namespace

void Install(std::unique_ptr<Output> output, std::unique_ptr<keys::KeyScript> script,
             std::unique_ptr<keys::TerminalKeys> terminal) {
    g.output = std::move(output);
    g.script = std::move(script);
    g.terminal = std::move(terminal);
    g.waiting = keys::kNoKey;
    g.waiting_ticket = 0;
    g.mid_key = nullptr;
    g.restored = false;
}

void TakeBreak() {
    g.waiting = keys::kNoKey;
    g.mid_key = nullptr;
    if (g.terminal) g.terminal->Discard();
    core::RunExitProc();
    Output& out = Out();
    out.Put('^');
    out.Put('C');
    out.LineEnd();
    out.Flush();
    core::Halt(255);
}

void Restore() {
    if (g.restored.exchange(true)) return;
    if (g.output) g.output->Finish();
    if (g.terminal) g.terminal->Restore();
    CheckOutput();
}

// The stops asked for (SIGTSTP) so far, and how many of them had been asked
// for when the last continue (SIGCONT) came. Under a wrapper shell the shell
// shows "Stopped" as soon as the wrapper stops, so fg can come before the
// main flow has taken the program's own stop; stopping after that continue
// would be for good.
namespace {
std::atomic<unsigned> g_stops_asked{0};
std::atomic<unsigned> g_stops_continued{0};
} // namespace

void NoteStopSignal() {
    g_stops_asked.fetch_add(1);
}

void NoteContinueSignal() {
    g_stops_continued.store(g_stops_asked.load());
}

void TakeStop() {
    if (core::Ending()) return;
    const unsigned stop = g_stops_asked.load();
    auto continued = [stop] { return g_stops_continued.load() >= stop; };
    if (continued()) return; // the continue's own event takes the terminal
    // The hand-back may come when the shell has the terminal already (a
    // wrapper shell stopped first): nothing in it may stop the program (a
    // write with tostop set, a change of modes), or its own stop below would
    // come after a continue and keep it stopped for good.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    if (g.output) g.output->Suspend();
    if (g.terminal) g.terminal->Suspend();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // SIGSTOP, not the default action of SIGTSTP: that one is dropped in a
    // process group without a job-control shell above it, and the program
    // would carry on with the terminal given away.
    if (!continued()) ::raise(SIGSTOP);
    TakeContinue();
}

void TakeContinue() {
    if (core::Ending()) return;
    if (g.terminal) g.terminal->Resume();
    if (g.output) g.output->Resume();
}

} // namespace qm70::textcon

using namespace qm70;
using textcon::g;
using textcon::Out;

void ClrScr() {
    textcon::Operation step;
    Out().Clear();
}

void ClrEol() {
    textcon::Operation step;
    Out().ClearToLineEnd();
}

// An invalid position is ignored, as the PC's console did.
void GotoXY(int column, int row) {
    textcon::Operation step;
    if (textcon::Cursor::Valid(column, row)) Out().MoveTo(column, row);
}

void WriteStr(const char* text) {
    textcon::Operation step;
    for (; text && *text; ++text)
        textcon::Put(*text);
}

void WriteChar(char c) {
    textcon::Operation step;
    textcon::Put(c);
}

void WriteInt(std::int32_t value, int width) {
    textcon::Operation step;
    textcon::PutText(textcon::FormatInt(value, width));
}

void WriteReal(double value, int width, int decimals) {
    textcon::Operation step;
    textcon::PutText(textcon::FormatReal(value, width, decimals));
}

void WriteLn() {
    textcon::Operation step;
    Out().LineEnd();
}

// Settings posted by name are set between two keys, before the key test
// looks for the next key.
static void RunSettingsBetweenKeys() {
    if (g.waiting == keys::kNoKey && !g.mid_key) remote::RunSettings();
}

bool KeyPressed() {
    RunSettingsBetweenKeys();
    textcon::Operation step;
    Out().Flush();
    remote::AtKeyTest();
    if (g.waiting != keys::kNoKey) return true;
    keys::KeySource* source = textcon::Source();
    if (!source || !source->Available()) return false;
    g.waiting = textcon::TakeByte(source, &g.waiting_ticket);
    if (g.waiting == keys::kBreak) textcon::TakeBreak();
    return g.waiting != keys::kNoKey;
}

char ReadKey() {
    for (;;) {
        RunSettingsBetweenKeys();
        {
            textcon::Operation step;
            Out().Flush();
            remote::AtKeyTest();
            if (g.waiting != keys::kNoKey) {
                int key = g.waiting;
                g.waiting = keys::kNoKey;
                if (g.waiting_ticket) remote::KeyDelivered(g.waiting_ticket);
                g.waiting_ticket = 0;
                return char(key);
            }
            keys::KeySource* source = textcon::Source();
            if (!source) textcon::NoKeyboard();
            if (source == g.script.get()) g.script->SkipWaits();
            if (source->Available()) {
                remote::Ticket finished = 0;
                int key = textcon::TakeByte(source, &finished);
                if (key == keys::kBreak) textcon::TakeBreak();
                if (finished) remote::KeyDelivered(finished);
                if (key != keys::kNoKey) return char(key);
            }
        }
        textcon::WaitForKey();
    }
}

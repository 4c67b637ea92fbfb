/*
 * Turns the link's timed waits and snapshots into the answers the SCPI commands need. The waits
 * loop over short timeouts and look for the program's end on each round, so they have no time
 * limit of their own yet do not outlast the program. Both screen functions start from
 * FirstScreen() and differ in how they convert the snapshot.
 */
#include "platform/scpi/running_program.h"

#include <chrono>
#include <ctime>

namespace qm70::scpi {
namespace {

// The latest screen; before the first one, waits for it (nullptr: the
// program ended without showing one).
std::shared_ptr<const remote::Snapshot> FirstScreen(remote::ProgramLink& program) {
    std::shared_ptr<const remote::Snapshot> shot = program.LatestScreen();
    while (!shot && !program.ExitCode())
        shot = program.AwaitScreen(0, std::chrono::seconds(1));
    return shot;
}

} // namespace

bool KeyDone(remote::ProgramLink& program, remote::Ticket ticket) {
    // A program that has ended counts as done here, whereas WaitKeyDone() returns false for it.
    return program.AwaitKeyDone(ticket, std::chrono::milliseconds(0)) != remote::Outcome::kTimedOut;
}

bool WaitKeyDone(remote::ProgramLink& program, remote::Ticket ticket) {
    for (;;) {
        const remote::Outcome o = program.AwaitKeyDone(ticket, std::chrono::seconds(1));
        if (o == remote::Outcome::kDone) return true;
        if (o == remote::Outcome::kEnded) return false;
    }
}

bool ScreenPng(remote::ProgramLink& program, std::string* png, std::string* why) {
    std::shared_ptr<const remote::Snapshot> shot = FirstScreen(program);
    if (!shot) {
        *why = "the program ended before it showed a screen";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // `png` is written only after rendering succeeds, so a failure leaves the caller's string as
    // it was.
    if (!remote::RenderPng(*shot, &bytes, why)) return false;
    png->assign(bytes.begin(), bytes.end());
    return true;
}

bool ScreenText(remote::ProgramLink& program, std::vector<std::string>* rows, std::string* why) {
    std::shared_ptr<const remote::Snapshot> shot = FirstScreen(program);
    if (!shot || shot->kind != remote::Snapshot::Kind::kText) {
        *why = shot ? "the program shows graphics, not text"
                    : "the program ended before it showed a screen";
        return false;
    }
    rows->clear();
    for (int r = 0; r < remote::kTextRows; ++r) {
        // The characters lie row after row in one array, so with 80 columns row 3 starts at 240.
        const auto* row = shot->characters.data() + r * remote::kTextColumns;
        std::string text(reinterpret_cast<const char*>(row), remote::kTextColumns);
        // On an all-blank row the search returns npos, and npos + 1 wraps to 0, which empties the
        // string; the row is still pushed, keeping row numbers right.
        text.erase(text.find_last_not_of(' ') + 1);
        rows->push_back(std::move(text));
    }
    return true;
}

// Only between the declaration and the first key test after it: a moment,
// so a short nap serves.
std::shared_ptr<const remote::ModelState> AwaitModelState(remote::ProgramLink& program) {
    for (;;) {
        // The state is looked for before the exit code, so one already available is returned even
        // if the program has ended.
        if (auto state = program.LatestModelState()) return state;
        if (program.ExitCode()) return nullptr;
        timespec nap{0, 2'000'000};
        ::nanosleep(&nap, nullptr);
    }
}

} // namespace qm70::scpi

// The running program as the SCPI instrument reaches it from its own thread:
// keys into the program's key queue, the wait until one has been taken, the
// latest screen, the program's end. The instrument never touches the machine
// itself; RunningProgram() is the one that goes through the remote hub.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/remote/model.h"

namespace qm70::scpi {

class ProgramLink {
  public:
    virtual ~ProgramLink() = default;
    // The program's name ("scope", "fifomode"...).
    virtual std::string Name() = 0;
    // Posts one key, as a key-script token ("ins", "alt-x", "char:x"); false,
    // with `why`, when the token is no key.
    virtual bool PostKey(std::string_view token, std::uint64_t* ticket, std::string* why) = 0;
    // Whether the program has taken the key of `ticket` and come back to its
    // next key test; ticket 0: whether it has come to its first key test.
    // Does not wait.
    virtual bool KeyDone(std::uint64_t ticket) = 0;
    // Waits for that; false when the program ends first.
    virtual bool WaitKeyDone(std::uint64_t ticket) = 0;
    // The screen as a PNG: the graphics screen, or the console's 80x25 text
    // screen drawn. Before the program's first screen it waits for that one;
    // false, with `why`, when the program ended without one.
    virtual bool ScreenPng(std::string* png, std::string* why) = 0;
    // The console's 25 rows, trailing blanks removed, waiting for the first
    // screen as ScreenPng does. False, with `why`, for a program without a
    // text screen.
    virtual bool ScreenText(std::vector<std::string>* rows, std::string* why) = 0;

    // What the program declared can be set and measured (nullptr: nothing),
    // and its state as last handed over (nullptr: none yet).
    virtual std::shared_ptr<const remote::Model> Model() { return nullptr; }
    virtual std::shared_ptr<const remote::ModelState> ModelState() { return nullptr; }
    // Waits for the first state; nullptr when the program ends first.
    virtual std::shared_ptr<const remote::ModelState> AwaitModelState() { return ModelState(); }
    // The program has ended.
    virtual bool Ended() { return false; }
    // Posts a setting into the key queue: its ticket (done as a key's is),
    // or 0 with `why`.
    virtual std::uint64_t PostSetting(std::shared_ptr<remote::SettingRequest> request,
                                      std::string* why) {
        (void)request;
        *why = "the program has declared no settings";
        return 0;
    }
};

// What starts a record on the simulated board, as QM70_SIM's trigger= word
// sets it at start.
struct TriggerInput {
    enum class Kind { kRising, kFalling, kNow, kNone };
    Kind kind = Kind::kRising;
    double level = 0.0;    // volts
    bool automatic = true; // fires anyway after auto_s without a crossing
    double auto_s = 0.05;
};

// The simulated board beside the program (a real board has none of this).
class BoardLink {
  public:
    virtual ~BoardLink() = default;
    // The trigger input in force.
    virtual TriggerInput Trigger() = 0;
    // Changes it at the program's next key test, in the key queue's order:
    // the ticket (done as a key's), or 0 with `why`.
    virtual std::uint64_t SetTrigger(const TriggerInput& trigger, std::string* why) = 0;
};

// The program this process runs.
ProgramLink& RunningProgram();

} // namespace qm70::scpi

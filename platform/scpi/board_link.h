// The simulated board beside the program as the SCPI instrument reaches it
// (boot/simulated_trigger.h is the real one): its trigger input.
#pragma once

#include <cstdint>
#include <string>

namespace qm70::scpi {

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

} // namespace qm70::scpi

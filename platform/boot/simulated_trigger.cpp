#include "platform/boot/simulated_trigger.h"

#include <cmath>
#include <mutex>

#include "platform/boot/boot.h"
#include "platform/remote/model.h"
#include "platform/scpi/board_link.h"
#include "platform/sim/machine.h"

namespace qm70::boot {
namespace {

// The simulated board's trigger input for the SCPI instrument: a change goes
// through the key queue and is made on the main flow, like a setting; what is
// in force is kept here, since only this changes it after the start.
class SimulatedTrigger final : public scpi::BoardLink {
  public:
    explicit SimulatedTrigger(sim::Machine& machine)
        : machine_(machine), in_force_(From(machine.Trigger())) {}

    scpi::TriggerInput Trigger() override {
        std::lock_guard lock(mutex_);
        return in_force_;
    }
    std::uint64_t SetTrigger(const scpi::TriggerInput& trigger, std::string* why) override {
        auto request = std::make_shared<remote::SettingRequest>();
        request->change = [this, trigger] {
            machine_.SetTrigger(To(trigger));
            std::lock_guard lock(mutex_);
            in_force_ = trigger;
        };
        return remote::PostSetting(std::move(request), why);
    }

  private:
    using Kind = scpi::TriggerInput::Kind;
    static constexpr double kDefaultAutoS = 0.05;

    static scpi::TriggerInput From(const sim::TriggerSource& source) {
        scpi::TriggerInput t;
        t.kind = source.kind == sim::TriggerKind::kRising    ? Kind::kRising
                 : source.kind == sim::TriggerKind::kFalling ? Kind::kFalling
                 : source.kind == sim::TriggerKind::kNow     ? Kind::kNow
                                                             : Kind::kNone;
        t.level = source.level;
        t.automatic = source.auto_ns > 0;
        t.auto_s = source.auto_ns > 0 ? double(source.auto_ns) / 1e9 : kDefaultAutoS;
        return t;
    }
    static sim::TriggerSource To(const scpi::TriggerInput& t) {
        sim::TriggerSource source;
        source.kind = t.kind == Kind::kRising    ? sim::TriggerKind::kRising
                      : t.kind == Kind::kFalling ? sim::TriggerKind::kFalling
                      : t.kind == Kind::kNow     ? sim::TriggerKind::kNow
                                                 : sim::TriggerKind::kNone;
        source.level = t.level;
        source.auto_ns = t.automatic ? SimNs(std::llround(t.auto_s * 1e9)) : 0;
        return source;
    }

    sim::Machine& machine_;
    std::mutex mutex_;
    scpi::TriggerInput in_force_;
};

} // namespace

scpi::BoardLink* SimulatedTriggerLink() {
    // Never destroyed, as the machine is not. A real board (ioport-check's
    // included) has none.
    if (sim::Machine* machine = SimulatedBoard()) return new SimulatedTrigger(*machine);
    return nullptr;
}

} // namespace qm70::boot

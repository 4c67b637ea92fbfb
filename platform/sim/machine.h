// The simulated machine behind the bus: the QM70 at 0x220, the 8259 pair, and
// the clock they share.
//
// Port map:
//   0x220..0x22F  the QM70 (qm70.h), 16-bit only: any 8-bit access there is a
//                 fault (traced as "fault in8 0x0222", counted, reads 0xFF,
//                 writes dropped). With board=absent nothing is mapped there.
//   0x20, 0x21, 0xA0, 0xA1  the 8259 pair (pic.h), 8-bit devices: a 16-bit
//                 access is split into two byte accesses, as the ISA bus does.
//   anything else unmapped: reads all ones, writes dropped, traced once per
//                 port as "unmapped port 0x0300".
// Every access is traced (trace.h; the events an access causes, such as a
// fault, come just before its line), spends one bus cycle of the clock, and
// runs inside one core::Instruction under the machine's lock.
//
// Holds: a status read right after a status read with the same answer, or a
// register read of the sample counter or FIFO count repeated with nothing
// changed in between, whose answer cannot change before a known time is held
// until that time, like a very slow bus cycle, so a program's tight polling
// loop neither burns a core nor stops seeing time pass. A hold lasts at most
// 2 ms of real time on the real clock (under 0.1 ms it spins, longer it
// sleeps), and at most 10 ms of simulated time on the stepped clock. It
// releases the lock meanwhile and lets the program's idle step run
// (core::Idle) at most every 2 ms of real time. An answer that never
// changes (busy=stuck) is held for the full bound every time, so time keeps
// passing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus/backend.h"
#include "platform/clock/clock.h"
#include "platform/sim/pic.h"
#include "platform/sim/qm70.h"
#include "platform/sim/settings.h"

namespace qm70::sim {

constexpr std::uint16_t kBoardBase = 0x220;
constexpr SimNs kRealHoldNs = 2'000'000;     // real time, per held access
constexpr SimNs kSteppedHoldNs = 10'000'000; // simulated time, per held access
constexpr SimNs kSteppedBusCycleNs = 1000;

class Machine final : public BusBackend {
  public:
    explicit Machine(const Settings& settings);

    std::uint16_t In16(std::uint16_t port) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t In8(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;

    Clock& clock() { return *clock_; }
    RealClock* real_clock() { return real_clock_; } // nullptr on the stepped clock
    std::string Dump();                             // one line: board registers, FIFO, both PICs
    std::uint64_t Faults() const;

    // For the CPU's interrupt timer; thread-safe.
    // When the board's line will next rise if the bus stays idle (kNever: it won't).
    SimNs NextInterruptTime();
    // Brings the model up to t, raising the edges due by then. A t beyond the
    // clock's now counts as now: wait on the clock first.
    void AdvanceTo(SimNs t);
    PicPair& pics() { return pics_; }
    // The controllers' output reaches a CPU: `raise` is called on each rising
    // request, and from the program's first access to the controllers on the
    // interrupt timer (timer.h) keeps the board's time moving.
    void ConnectInterruptOutput(void (*raise)());

  private:
    bool IsBoardPort(std::uint16_t port) const;
    SimNs Now() const;
    // When a board access happens: now, or after a hold if it repeats a poll.
    SimNs AccessTime(std::uint16_t offset, bool write, std::uint16_t value,
                     std::unique_lock<std::mutex>& lock);
    // Holds the caller until `until` (bounded), with `lock` released meanwhile.
    void Hold(SimNs until, std::unique_lock<std::mutex>& lock);
    std::uint8_t ByteRead(std::uint16_t port);
    void ByteWrite(std::uint16_t port, std::uint8_t value);
    void Unmapped(std::uint16_t port);
    void BoardByteFault(bool out, std::uint16_t port);

    void StartTimerOnce();

    std::unique_ptr<Clock> clock_;
    RealClock* real_clock_ = nullptr;
    double real_speed_ = 0.0; // > 0 with the real clock
    PicPair pics_;
    mutable std::mutex mutex_;
    std::optional<Qm70> board_;
    std::uint64_t byte_faults_ = 0;
    std::vector<bool> logged_;               // unmapped ports already traced
    std::atomic<std::int64_t> last_idle_{0}; // real ns of the last idle step
    bool interrupts_connected_ = false;
    bool timer_started_ = false;
};

// Parses QM70_SIM (nullptr or "": the defaults) and builds the machine. On a
// bad word: nullptr, and `error` gets one line naming the word and the fault.
std::unique_ptr<Machine> CreateMachine(const char* settings, std::string* error);

} // namespace qm70::sim

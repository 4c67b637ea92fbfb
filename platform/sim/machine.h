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
// runs inside one core::Instruction. While only the main flow uses the machine
// it takes no lock (a locked instruction costs as much as the rest of an
// access); once Share has been called, every access and every call of the
// interrupt timer's functions runs under the machine's lock.
//
// Access times on the real clock: every access reads the clock, except FIFO
// reads that follow a FIFO read, which read it at every kFifoRunClockRead-th
// read and otherwise take the time of the one before (a tight burst of that
// many reads, a few ns each, spends less than a bus cycle). Such a read that
// finds the FIFO empty reads the clock after all, so a burst never runs dry
// early. Between two clock reads, while the machine is the bus's backend, no
// trace is open and no other thread uses it, the bus answers those reads
// itself from the FIFO in place (read_window.h) where each would change
// nothing but the FIFO; every way into the machine first accounts for them.
//
// Holds: a status read right after a status read with the same answer, or a
// register read of the sample counter or FIFO count repeated with nothing
// changed in between, whose answer cannot change before a known time is held
// until that time, like a very slow bus cycle, so a program's tight polling
// loop neither burns a core nor stops seeing time pass. A hold lasts at most
// 10 ms of real time on the real clock (under 0.1 ms it spins, longer it
// sleeps: a program that polls a flag due in seconds wakes 100 times a
// second, a small fraction of a percent of a core), and at most 10 ms of
// simulated time on the stepped clock. It releases the lock meanwhile and
// lets the program's idle step run (core::Idle) at most every 2 ms of real
// time. An answer that never changes (busy=stuck) is held for the full bound
// every time, so time keeps passing.
#pragma once

#include <algorithm>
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
#include "platform/sim/spin_lock.h"

namespace qm70::sim {

constexpr std::uint16_t kBoardBase = regmap::kDefaultBase;
constexpr SimNs kRealHoldNs = 10'000'000;     // real time, per held access
constexpr SimNs kIdleEveryRealNs = 2'000'000; // real time between idle steps
constexpr SimNs kSteppedHoldNs = 10'000'000;  // simulated time, per held access
constexpr SimNs kSteppedBusCycleNs = 1000;
constexpr unsigned kFifoRunClockRead = 128;
constexpr unsigned kSteppedHoldsPerIdleCheck = 32;

class Machine final : public BusBackend {
  public:
    explicit Machine(const Settings& settings);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    std::uint16_t In16(std::uint16_t port) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t In8(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;
    void EndReadWindow() override;

    Clock& clock() { return *clock_; }
    RealClock* real_clock() { return real_clock_; } // nullptr on the stepped clock
    // The board's trigger input (qm70.h), under the machine's lock; with no
    // board (board=absent) the default, and a change does nothing.
    TriggerSource Trigger() const;
    void SetTrigger(const TriggerSource& trigger);
    std::string Dump();                             // one line: board registers, FIFO, both PICs
    std::uint64_t Faults() const;
    // Samples the board has lost to a full FIFO so far.
    std::uint64_t Lost() const;

    // Called on the main flow, before another thread first uses the machine
    // (the interrupt timer): from then on the machine and its clock lock.
    void Share();

    // For the CPU's interrupt timer; thread-safe after Share.
    // When the board's line will next rise if the bus stays idle (kNever: it won't).
    SimNs NextInterruptTime();
    // Brings the model up to t, raising the edges due by then. A t beyond the
    // clock's now counts as now: wait on the clock first.
    void AdvanceTo(SimNs t);
    PicPair& pics() { return pics_; }
    // The controllers' output reaches a CPU: `raise` is called on each rising
    // request, and from the program's first access to the controllers on the
    // interrupt timer (timer.h) keeps the board's time moving (real clock).
    void ConnectInterruptOutput(void (*raise)());

    // The processor halted (HLT), on the main flow inside an instruction:
    // lets the machine's time run until an event is posted (core::Post: an
    // interrupt the board raises meanwhile, a signal) or the clock reaches
    // `until`, and brings the board along. On the real clock it sleeps and
    // wakes just before the board's next interrupt is due (and for good at
    // it); on the stepped clock it moves the clock itself, straight to the
    // board's next interrupt or to `until`, whichever comes first, in jumps of
    // at most a held status read's length (with the idle step between them),
    // so that a halted program's time moves the same way every run and a
    // halt means on both clocks what it says. The interrupt timer leaves the
    // machine alone meanwhile.
    void Halt(SimNs until);
    // For the interrupt timer: whether the main flow is halted, and a wait
    // (of at most `real_ns`) until it no longer is.
    bool Halted() const { return halted_.load() != 0; }
    void AwaitRunning(long long real_ns) const;

  private:
    // The machine's lock, taken once the machine is shared.
    class Lock {
      public:
        explicit Lock(const Machine& m) : m_(m), held_(m.shared_) {
            if (held_) m_.mutex_.lock();
        }
        ~Lock() { unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        void unlock() {
            if (held_) m_.mutex_.unlock();
            held_ = false;
        }
        void lock() {
            held_ = m_.shared_;
            if (held_) m_.mutex_.lock();
        }

      private:
        const Machine& m_;
        bool held_;
    };

    // Every way into the machine first accounts for the FIFO reads that the
    // bus answered from the read window, if one is open: the board then is as
    // those reads, one by one, would have left it. The interrupt timer's
    // calls (NextInterruptTime, AdvanceTo) pass here too, on the timer's
    // thread, and may: no window opens once the machine is shared, Share
    // commits the last one on the main flow, and the timer starts after it,
    // so on that thread there is never a window to account for.
    void CommitWindowReads() {
        if (window_first_) [[unlikely]]
            EndReadWindow();
    }
    void OpenFifoWindow();

    // The clock's kind, asked here only. The pointer of that kind is set and
    // the other is nullptr; the calls go through it without a dispatch.
    bool stepped() const { return stepped_clock_ != nullptr; }
    [[gnu::always_inline]] SimNs ClockNow() const {
        return stepped() ? stepped_clock_->Now() : real_clock_->Now();
    }
    [[gnu::always_inline]] SimNs Now() const {
        return std::max(ClockNow(), board_ ? board_->now() : SimNs(0));
    }

    // The one way in for the I/O instructions (machine.cpp).
    template <bool kOut, unsigned kBits>
    [[gnu::always_inline]] std::uint16_t Access(std::uint16_t port, std::uint16_t value);
    template <bool kOut>
    [[gnu::always_inline]] std::uint16_t BoardAccess(std::uint16_t offset, std::uint16_t value,
                                                     Lock& lock);
    [[gnu::noinline]] std::uint16_t OtherAccess(bool out, unsigned bits, std::uint16_t port,
                                                std::uint16_t value, Lock& lock);
    bool IsBoardPort(std::uint16_t port) const;
    // When a board access happens: now, or after a hold if it repeats a poll.
    [[gnu::always_inline]] SimNs AccessTime(std::uint16_t offset, bool write, std::uint16_t value,
                                            Lock& lock);
    [[gnu::noinline]] SimNs HeldAccessTime(SimNs until, Lock& lock);
    // When a FIFO read happens (see the header comment).
    [[gnu::always_inline]] SimNs FifoReadTime(Lock& lock);
    // Holds the caller until `until` (bounded), with `lock` released meanwhile.
    void Hold(SimNs until, Lock& lock);
    // The program's idle step, at most every 2 ms of real time (a hold's and a halt's).
    void IdleNowAndThen();
    std::uint8_t ByteRead(std::uint16_t port);
    void ByteWrite(std::uint16_t port, std::uint8_t value);
    void Unmapped(std::uint16_t port);
    void BoardByteFault(bool out, std::uint16_t port);

    // On the program's first access to the controllers, `port`.
    void StartTimerOnce(std::uint16_t port, Lock& lock);

    std::unique_ptr<Clock> clock_;
    // The same clock, as the one of the two it is (see stepped()).
    RealClock* real_clock_ = nullptr;
    SteppedClock* stepped_clock_ = nullptr;
    unsigned fifo_run_ = 0; // real clock: FIFO reads in a row, up to the last clock read
    const std::uint16_t* window_first_ = nullptr; // the open read window's first word
    PicPair pics_;
    mutable SpinLock mutex_;
    std::atomic<int> halted_{0}; // a futex word: the timer sleeps on it
    bool shared_ = false;        // written on the main flow before a second thread starts
    std::optional<Qm70> board_;
    std::uint64_t byte_faults_ = 0;
    std::vector<bool> logged_;               // unmapped ports already traced
    std::atomic<std::int64_t> last_idle_{0}; // real ns of the last idle step
    unsigned holds_ = 0;                     // on the stepped clock, for the idle step
    bool interrupts_connected_ = false;
    bool timer_started_ = false;
};

// Parses QM70_SIM (nullptr or "": the defaults) and builds the machine. On a
// bad word: nullptr, and `error` gets one line naming the word and the fault.
std::unique_ptr<Machine> CreateMachine(const char* settings, std::string* error);

} // namespace qm70::sim

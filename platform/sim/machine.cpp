#include "platform/sim/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/prctl.h>
#include <thread>

#include "platform/core/events.h"
#include "platform/core/futex.h"
#include "platform/core/program.h"
#include "platform/sim/timer.h"
#include "platform/trace/trace.h"

namespace qm70::sim {

// The board's numbers are the register map's.
using namespace qm70::regmap;
namespace {

// A hold shorter than this (real time) spins: a sleep would overshoot it.
constexpr std::int64_t kSpinBelowNs = 100'000;

std::int64_t RealNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint16_t Next(std::uint16_t port) {
    return static_cast<std::uint16_t>(port + 1);
}

} // namespace

Machine::Machine(const Settings& settings) : logged_(65536, false) {
    if (settings.stepped_clock) {
        auto clock = std::make_unique<SteppedClock>(kSteppedBusCycleNs);
        stepped_clock_ = clock.get();
        clock_ = std::move(clock);
    } else {
        auto clock = std::make_unique<RealClock>(settings.speed);
        real_clock_ = clock.get();
        clock_ = std::move(clock);
    }
    pics_.Reset(settings.mask1, settings.mask2);
    if (settings.board_present)
        board_.emplace(settings.board,
                       [this](int line, bool level) { pics_.SetLine(line, level); });
}

Machine::~Machine() {
    CommitWindowReads();
}

// ---- the bus ----------------------------------------------------------------

std::uint16_t Machine::In16(std::uint16_t port) {
    return Access<false, 16>(port, 0);
}

void Machine::Out16(std::uint16_t port, std::uint16_t value) {
    Access<true, 16>(port, value);
}

std::uint8_t Machine::In8(std::uint16_t port) {
    return static_cast<std::uint8_t>(Access<false, 8>(port, 0));
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
    Access<true, 8>(port, value);
}

// Every I/O instruction, in this order: one instruction of the CPU, the read
// window's reads accounted for, the machine's state under its lock (taken
// once it is shared), the trace line (after the events the access caused)
// and the bus cycle. Returns what a read answers, or the value written.
//
// The port decode: the board's 16-bit ports take the inline way, the common
// case; the board's bytes (faults), the controllers and unmapped ports go out
// of line.
template <bool kOut, unsigned kBits>
inline std::uint16_t Machine::Access(std::uint16_t port, std::uint16_t value) {
    core::Instruction instruction;
    CommitWindowReads();
    {
        Lock lock(*this);
        std::uint16_t offset = port - kBoardBase;
        if (kBits == 16 && offset < kPortSpan && board_) [[likely]]
            value = BoardAccess<kOut>(offset, value, lock);
        else
            value = OtherAccess(kOut, kBits, port, value, lock);
    }
    trace::Port(kOut, kBits, port, value);
    if (stepped()) stepped_clock_->BusCycle();
    return value;
}

template <bool kOut>
inline std::uint16_t Machine::BoardAccess(std::uint16_t offset, std::uint16_t value, Lock& lock) {
    if constexpr (kOut) {
        fifo_run_ = 0;
        board_->Write(offset, value, AccessTime(offset, true, value, lock));
        return value;
    } else {
        if (offset != kFifoPort) return board_->Read(offset, AccessTime(offset, false, 0, lock));
        value = board_->Read(offset, FifoReadTime(lock));
        if (fifo_run_ > 0) OpenFifoWindow();
        return value;
    }
}

std::uint16_t Machine::OtherAccess(bool out, unsigned bits, std::uint16_t port, std::uint16_t value,
                                   Lock& lock) {
    fifo_run_ = 0;
    bool word = bits == 16;
    if (IsBoardPort(port)) { // a byte: the board answers words only
        BoardByteFault(out, port);
        return out ? value : 0xFF;
    }
    // The controllers are byte devices: a word is two byte accesses, low
    // byte first, as the ISA bus splits it.
    std::uint16_t high = Next(port);
    bool decoded = PicPair::Decodes(port) || (word && PicPair::Decodes(high));
    if (!decoded) {
        Unmapped(port);
        return out ? value : word ? 0xFFFF : 0xFF;
    }
    StartTimerOnce(PicPair::Decodes(port) ? port : high, lock);
    if (out) {
        ByteWrite(port, static_cast<std::uint8_t>(value));
        if (word) ByteWrite(high, static_cast<std::uint8_t>(value >> 8));
        return value;
    }
    std::uint16_t read = ByteRead(port);
    if (word) read |= static_cast<std::uint16_t>(ByteRead(high) << 8);
    return read;
}

bool Machine::IsBoardPort(std::uint16_t port) const {
    return board_ && port >= kBoardBase && port < kBoardBase + kPortSpan;
}

inline SimNs Machine::FifoReadTime(Lock& lock) {
    if (fifo_run_ > 0 && fifo_run_ < kFifoRunClockRead && board_->words() > 0) {
        ++fifo_run_;
        return board_->now();
    }
    fifo_run_ = stepped() ? 0 : 1;
    return AccessTime(kFifoPort, false, 0, lock);
}

inline SimNs Machine::AccessTime(std::uint16_t offset, bool write, std::uint16_t value,
                                 Lock& lock) {
    if (offset != kFifoPort) fifo_run_ = 0;
    SimNs t = Now();
    SimNs until = board_->PollHold(offset, write, value, t);
    if (until <= t) [[likely]]
        return t;
    return HeldAccessTime(until, lock);
}

// The rest of a burst of FIFO reads on the real clock, as far as the next
// clock read (see FifoReadTime), answered by the bus from the FIFO in place,
// where each of those reads would change nothing but the FIFO. Not with a
// trace open (every read is traced), nor behind another backend (a capture
// tap sees every read), nor once another thread uses the machine.
void Machine::OpenFifoWindow() {
    if (fifo_run_ >= kFifoRunClockRead || shared_ || trace::Enabled() || &CurrentBus() != this)
        return;
    const std::uint16_t* first;
    std::size_t words = board_->QuietFifoWords(&first, kFifoRunClockRead - fifo_run_);
    if (words == 0) return;
    OpenReadWindow(*this, kBoardBase + kFifoPort, first, words);
    window_first_ = first;
}

void Machine::EndReadWindow() {
    std::size_t taken = CloseReadWindow(*this, window_first_);
    window_first_ = nullptr;
    if (taken == 0) return;
    board_->TakeQuietFifoWords(taken);
    fifo_run_ += static_cast<unsigned>(taken);
}

SimNs Machine::HeldAccessTime(SimNs until, Lock& lock) {
    Hold(until, lock);
    return Now();
}

std::uint8_t Machine::ByteRead(std::uint16_t port) {
    if (PicPair::Decodes(port)) return pics_.Read(port);
    Unmapped(port);
    return 0xFF;
}

void Machine::ByteWrite(std::uint16_t port, std::uint8_t value) {
    if (PicPair::Decodes(port))
        pics_.Write(port, value);
    else
        Unmapped(port);
}

void Machine::StartTimerOnce(std::uint16_t port, Lock& lock) {
    // The stepped clock moves only with the bus and with a halt: no thread
    // guesses from real time that the main flow is idle.
    if (stepped() || !interrupts_connected_ || timer_started_ || !PicPair::Decodes(port)) return;
    timer_started_ = true;
    // Shared from here on: this access finishes under the lock, so the timer
    // waits for it.
    Share();
    lock.lock();
    RunInterruptTimer(*this);
}

void Machine::Unmapped(std::uint16_t port) {
    if (logged_[port]) return;
    logged_[port] = true;
    char text[32];
    std::snprintf(text, sizeof text, "unmapped port 0x%04x", port);
    trace::Event(text);
}

void Machine::BoardByteFault(bool out, std::uint16_t port) {
    ++byte_faults_;
    char text[32];
    std::snprintf(text, sizeof text, "fault %s8 0x%04x", out ? "out" : "in", port);
    trace::Event(text);
}

// ---- holds ------------------------------------------------------------------

void Machine::Hold(SimNs until, Lock& lock) {
    lock.unlock();
    SimNs now = clock_->Now();
    if (!stepped()) {
        double speed = real_clock_->speed();
        until = std::min(until, now + SimNs(double(kRealHoldNs) * speed));
        double real_left = double(until - now) / speed;
        if (real_left > double(kSpinBelowNs))
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::int64_t(real_left)));
        else
            clock_->WaitUntil(until);
    } else {
        clock_->WaitUntil(std::min(until, now + kSteppedHoldNs));
    }
    IdleNowAndThen();
    lock.lock();
}

void Machine::IdleNowAndThen() {
    // On the stepped clock a hold costs no real time, so the real clock is
    // looked at only every few holds.
    if (!stepped() || ++holds_ % kSteppedHoldsPerIdleCheck == 0) {
        std::int64_t real = RealNs();
        if (real - last_idle_.load() >= kIdleEveryRealNs) {
            last_idle_.store(real);
            core::Idle();
        }
    }
}

// ---- the processor's halt ------------------------------------------------------

namespace {

// How long before the board's next interrupt a halt on the real clock wakes
// to bring the board up (real time): the edge itself then finds only the
// last words to compute. And the longest a halt sleeps at a time.
constexpr long long kLeadRealNs = 500'000;
constexpr long long kLongestSleepRealNs = 50'000'000;
// A board that says an edge is due but raises none yet is looked at again
// after this long, never in a spin.
constexpr long long kRetryRealNs = 20'000;

} // namespace

void Machine::Halt(SimNs until) {
    CommitWindowReads();
    halted_.store(1);
    if (stepped()) {
        // Straight to the board's next edge or the asked time, whichever is
        // first, at most a held read's length at a time with the idle step
        // between, as a hold has it: the same jumps every run.
        for (;;) {
            SimNs now = stepped_clock_->Now();
            if (now >= until || core::EventPending()) break;
            SimNs due = NextInterruptTime();
            SimNs target = std::min(until, now + kSteppedHoldNs);
            if (due != kNever && due > now && due < target) target = due;
            stepped_clock_->WaitUntil(target);
            AdvanceTo(target);
            IdleNowAndThen();
        }
    } else {
        // The sleeps end when asked (the kernel may otherwise let a sleep run
        // 50 us long, a quarter of what an interrupt may take to arrive).
        static const bool precise = prctl(PR_SET_TIMERSLACK, 1000UL) == 0;
        (void)precise;
        for (;;) {
            if (core::EventPending()) break;
            SimNs now = real_clock_->Now();
            if (now >= until) break;
            SimNs due = NextInterruptTime();
            double real_left = double(std::min(due, until) - now) / real_clock_->speed();
            long long sleep_ns;
            if (due <= now)
                sleep_ns = kRetryRealNs;
            else if (real_left > 2.0 * kLeadRealNs)
                sleep_ns =
                    std::min<long long>(kLongestSleepRealNs, (long long)real_left - kLeadRealNs);
            else
                sleep_ns = (long long)real_left + 1;
            core::AwaitEvent(sleep_ns);
            AdvanceTo(real_clock_->Now());
            core::Idle();
        }
    }
    halted_.store(0);
    core::FutexWake(halted_);
}

void Machine::AwaitRunning(long long real_ns) const {
    core::FutexWait(halted_, 1, real_ns);
}

// ---- for the rest of the platform ------------------------------------------

void Machine::Share() {
    CommitWindowReads();
    shared_ = true;
    if (stepped()) stepped_clock_->Share();
}

TriggerSource Machine::Trigger() const {
    Lock lock(*this);
    return board_ ? board_->trigger() : TriggerSource{};
}

void Machine::SetTrigger(const TriggerSource& trigger) {
    Lock lock(*this);
    if (board_) board_->SetTrigger(trigger);
}

std::string Machine::Dump() {
    CommitWindowReads();
    Lock lock(*this);
    if (board_) board_->Sync(clock_->Now());
    return (board_ ? board_->Dump() : std::string("qm70 absent")) + " " + pics_.Dump();
}

std::uint64_t Machine::Faults() const {
    // (Reads a read window answered are never faults.)
    Lock lock(*this);
    return byte_faults_ + (board_ ? board_->faults() : 0);
}

std::uint64_t Machine::Lost() const {
    Lock lock(*this);
    return board_ ? board_->lost() : 0;
}

void Machine::ConnectInterruptOutput(void (*raise)()) {
    pics_.SetRequestListener(raise);
    std::lock_guard lock(mutex_);
    interrupts_connected_ = true;
}

SimNs Machine::NextInterruptTime() {
    CommitWindowReads();
    Lock lock(*this);
    if (!board_) return kNever;
    board_->Sync(clock_->Now());
    return board_->NextLineRise();
}

void Machine::AdvanceTo(SimNs t) {
    CommitWindowReads();
    Lock lock(*this);
    // The board never runs ahead of the clock: the next access would find it
    // in its future and time would stand still until the clock caught up.
    if (board_) board_->Sync(std::min(t, clock_->Now()));
}

std::unique_ptr<Machine> CreateMachine(const char* settings, std::string* error) {
    Settings parsed;
    if (!ParseSettings(settings, &parsed, error)) return nullptr;
    return std::make_unique<Machine>(parsed);
}

} // namespace qm70::sim

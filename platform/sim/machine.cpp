#include "platform/sim/machine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/sim/timer.h"
#include "platform/trace/trace.h"

namespace qm70::sim {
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
        real_speed_ = settings.speed;
    }
    pics_.Reset(settings.mask1, settings.mask2);
    if (settings.board_present)
        board_.emplace(settings.board,
                       [this](int line, bool level) { pics_.SetLine(line, level); });
}

Machine::~Machine() {
    CommitWindowReads();
}

bool Machine::IsBoardPort(std::uint16_t port) const {
    return board_ && port >= kBoardBase && port < kBoardBase + kPortSpan;
}

void Machine::BusCycle() {
    if (stepped_clock_) stepped_clock_->BusCycle();
}

// ---- the bus ----------------------------------------------------------------

inline SimNs Machine::FifoReadTime(Lock& lock) {
    if (fifo_run_ > 0 && fifo_run_ < kFifoRunClockRead && board_->words() > 0) {
        ++fifo_run_;
        return board_->now();
    }
    fifo_run_ = real_clock_ ? 1 : 0;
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

inline std::uint16_t Machine::BoardIn(std::uint16_t offset, Lock& lock) {
    SimNs t = offset == kFifoPort ? FifoReadTime(lock) : AccessTime(offset, false, 0, lock);
    return board_->Read(offset, t);
}

// The board's ports while only the main flow uses the machine take the short
// way, without the lock; everything else (the controllers, unmapped ports, a
// shared machine) is out of the way.
std::uint16_t Machine::In16(std::uint16_t port) {
    core::Instruction instruction;
    CommitWindowReads();
    std::uint16_t offset = port - kBoardBase;
    std::uint16_t value;
    if (offset < kPortSpan && board_ && !shared_) [[likely]] {
        Lock lock(*this);
        value = BoardIn(offset, lock);
        if (offset == kFifoPort && fifo_run_ > 0) OpenFifoWindow();
    } else {
        value = OtherIn16(port);
    }
    trace::Port(false, 16, port, value);
    BusCycle();
    return value;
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

void Machine::Out16(std::uint16_t port, std::uint16_t value) {
    core::Instruction instruction;
    CommitWindowReads();
    std::uint16_t offset = port - kBoardBase;
    fifo_run_ = 0;
    if (offset < kPortSpan && board_ && !shared_) [[likely]] {
        Lock lock(*this);
        board_->Write(offset, value, AccessTime(offset, true, value, lock));
    } else {
        OtherOut16(port, value);
    }
    trace::Port(true, 16, port, value);
    BusCycle();
}

std::uint16_t Machine::OtherIn16(std::uint16_t port) {
    Lock lock(*this);
    if (IsBoardPort(port)) return BoardIn(port - kBoardBase, lock);
    fifo_run_ = 0;
    if (PicPair::Decodes(port) || PicPair::Decodes(Next(port))) {
        StartTimerOnce(PicPair::Decodes(port) ? port : Next(port), lock);
        return static_cast<std::uint16_t>(ByteRead(port) | ByteRead(Next(port)) << 8);
    }
    Unmapped(port);
    return 0xFFFF;
}

void Machine::OtherOut16(std::uint16_t port, std::uint16_t value) {
    Lock lock(*this);
    if (IsBoardPort(port)) {
        std::uint16_t offset = port - kBoardBase;
        board_->Write(offset, value, AccessTime(offset, true, value, lock));
    } else if (PicPair::Decodes(port) || PicPair::Decodes(Next(port))) {
        StartTimerOnce(PicPair::Decodes(port) ? port : Next(port), lock);
        ByteWrite(port, static_cast<std::uint8_t>(value));
        ByteWrite(Next(port), static_cast<std::uint8_t>(value >> 8));
    } else {
        Unmapped(port);
    }
}

std::uint8_t Machine::In8(std::uint16_t port) {
    core::Instruction instruction;
    CommitWindowReads();
    Lock lock(*this);
    fifo_run_ = 0;
    bool fault = IsBoardPort(port);
    std::uint8_t value = 0xFF;
    if (fault) {
        BoardByteFault(false, port);
    } else {
        StartTimerOnce(port, lock);
        value = ByteRead(port);
    }
    trace::Port(false, 8, port, value);
    BusCycle();
    return value;
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
    core::Instruction instruction;
    CommitWindowReads();
    Lock lock(*this);
    fifo_run_ = 0;
    if (IsBoardPort(port)) {
        BoardByteFault(true, port);
    } else {
        StartTimerOnce(port, lock);
        ByteWrite(port, value);
    }
    trace::Port(true, 8, port, value);
    BusCycle();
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
    if (!real_clock_ || !interrupts_connected_ || timer_started_ || !PicPair::Decodes(port)) return;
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
    if (real_speed_ > 0) {
        until = std::min(until, now + SimNs(double(kRealHoldNs) * real_speed_));
        double real_left = double(until - now) / real_speed_;
        if (real_left > double(kSpinBelowNs))
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::int64_t(real_left)));
        else
            clock_->WaitUntil(until);
    } else {
        clock_->WaitUntil(std::min(until, now + kSteppedHoldNs));
    }
    // On the stepped clock a hold costs no real time, so the real clock is
    // looked at only every few holds.
    if (real_speed_ > 0 || ++holds_ % kSteppedHoldsPerIdleCheck == 0) {
        std::int64_t real = RealNs();
        if (real - last_idle_.load() >= kIdleEveryRealNs) {
            last_idle_.store(real);
            core::Idle();
        }
    }
    lock.lock();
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

void FutexWake(std::atomic<int>& word) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
}

} // namespace

void Machine::Halt(SimNs until) {
    CommitWindowReads();
    halted_.store(1);
    if (stepped_clock_) {
        SimNs now = stepped_clock_->Now();
        SimNs due = NextInterruptTime();
        SimNs target = due != kNever && due <= now + kSteppedHoldNs ? due : now + kSteppedHoldNs;
        stepped_clock_->WaitUntil(target);
        AdvanceTo(target);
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
            double real_left = double(std::min(due, until) - now) / real_speed_;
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
    FutexWake(halted_);
}

void Machine::AwaitRunning(long long real_ns) const {
    timespec timeout{static_cast<time_t>(real_ns / 1'000'000'000),
                     static_cast<long>(real_ns % 1'000'000'000)};
    syscall(SYS_futex, const_cast<int*>(reinterpret_cast<const int*>(&halted_)), FUTEX_WAIT_PRIVATE,
            1, &timeout, nullptr, 0);
}

// ---- for the rest of the platform ------------------------------------------

void Machine::Share() {
    CommitWindowReads();
    shared_ = true;
    if (stepped_clock_) stepped_clock_->Share();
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

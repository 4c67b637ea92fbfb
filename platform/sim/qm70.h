// The simulated QM70: its ports, registers, converter, FIFO, pacer, sample
// counter, trigger and interrupt output, as one lazy model.
//
// Lazy: nothing runs between accesses. Every access first brings the model up
// to the access's time (Sync), computing what the pacer, conversions, the
// trigger and the register protocol did meanwhile, in time order; a long wait
// costs nothing, and conversions are computed in batches when next looked at.
// The caller passes the time of every access; times never go back.
//
// The numbers, names and access of the ports, bits and registers below are the
// register map's (platform/regmap/qm70_registers.h); this is what they do.
//
// Ports (offsets from the base; 16-bit words; the machine faults 8-bit ones):
//   +0  FIFO     read: the oldest word. An empty FIFO answers the word it
//                delivered last (0 after reset) and counts a fault.
//                write: in the software-conversion state (control 0x10) starts
//                one conversion; with control bit 0x200 it is the software
//                trigger of a record (see below). Otherwise a fault.
//   +2  command  read: the status word. write: a register number (bits 0-14),
//                with bit 15 set a register write of the word last written to
//                the data port, without it a register read.
//   +4  data     write: the value for the next register write. read: the answer
//                of the last completed register read.
//   +6  id       read: the identification word (0xCAFE unless configured).
//   +14 reset    write 0xFFFF: the board goes to its reset state and stays
//                there, ignoring FIFO, command and data writes (each a fault),
//                until 0x0000 is written. Any other value is a fault.
//   Any other offset, and reads of +14 and writes of +6, are faults: reads
//   answer 0xFFFF, writes do nothing.
//
// Status word: 0x8000 busy (a register access is in progress), 0x4000 FIFO
// not empty, 0x2000 FIFO threshold flag. Other bits read 0.
//
// Register protocol: a command sets busy for kAccessNs; the access takes
// effect when busy clears (a write changes the register then; a read latches
// the register's value then, for the data port). A command, or a data-port
// write, while busy is refused: nothing changes and a fault is counted. A
// data-port read while busy answers the previous latch and counts a fault.
// An unknown register number keeps the board busy as usual, is counted as a
// fault and does nothing (reads answer 0). Registers:
//   0x26  FIFO word count, read-only; it reads 0xFFFF from 65535 words up.
//   0x27  threshold "set" level  (reset: 0x8000)
//   0x28  threshold "clear" level (reset: 0x7FFF). The flag is a latch,
//         evaluated whenever the count or either level changes: count >= 0x27
//         sets it, else count <= 0x28 clears it, else it keeps its state.
//         Overflow: a word lost to a full FIFO while the flag is set (the FIFO
//         holds at least the set level) holds the flag set, whatever the count
//         does afterwards, until the FIFO is empty with the pacer stopped (a
//         flush after stopping) or the board is reset. The words behind a loss
//         are not the scans they seem to be; a program that tests the flag
//         before it waits for the next block finds it set and knows. A FIFO
//         smaller than the set level never sets the flag, overflowing or not.
//   0x2D  range jumpers W4/W5, read-only (any configured value).
//   0x31  input configuration jumper, read-only: 1 single-ended, 0 differential.
//   0x412 abort: any write ends a record that is waiting or running and drops
//         a software conversion in flight; the control register, the counter
//         and a free-running pacer are left as they are.
//   0x414 interrupt line: bits 0-3 the line (0..15), 0x10 enables the
//         threshold interrupt, 0x40 connects the board's driver to that line.
//         The board drives the line high while both bits are set and the
//         threshold flag is set; the line's rising edge is the interrupt. So
//         writing the line alone first, then line | 0x50, switches lines
//         without a stray edge. Other bits are stored and read back.
//   0x420 scan-list index: where the next write of 0x421 stores (no increment).
//   0x421 scan-list entry at the index (256 entries; an index above 255 is a
//         fault). Entry: channel bits 0-7, input mode bits 8-14, of which bits
//         11-12 select Normal/Reverse/Reference/Ground (see converter.h), and
//         bit 15 the last entry. Conversions take entries from the scan
//         position on; after an entry flagged last (or entry 255) comes entry 0.
//   0x422 scan position: the entry the next conversion uses (0..255).
//   0x424 control (see below).
//   0x425 sample counter bits 0-15, 0x426 bits 16-31. Every conversion that
//         completes counts it down by one while it is above 0, whether its word
//         lands in the FIFO or is lost to a full one.
//   0x42A pacer divider bits 0-15, 0x42B bits 16-31. The pacer converts one
//         scan entry every divider x 20 ns; the converter cannot go faster than
//         one conversion per 88 periods (1.76 us), so smaller dividers run as 88.
//         A new divider applies from the pacer's next conversion on.
//   All writable registers read back what was written.
//
// Control register bits (others are stored and read back, no effect):
//   0x001 pacer   the pacer runs while a paced mode wants it
//   0x010 soft    a FIFO-port write starts one conversion (about 1.75 us)
//   0x020 free    free-running paced scan, for ever (with 0x001)
//   0x080 count   a free run stops when the sample counter reaches 0
//   0x100 load    a counted record starts when the counter is loaded: the
//                 write of its high half (0x426) with the counter nonzero
//   0x200 trigger the same, but after the load the record waits for a trigger:
//                 a FIFO-port write (software trigger) or the trigger input
// Writing the control register ends whatever record was waiting or running; a
// value with 0x100 or 0x200 arms a new one (waiting for the load). A record
// converts with the pacer from its start (first sample at the start time) until
// the counter reaches 0; then the pacer stops and the words wait in the FIFO.
// The values the programs write:
//   0      everything off: a free-running pacer stops (a paced conversion in
//          flight is abandoned; a software one still lands)
//   0x10   single conversions started by FIFO-port writes
//   0x21   free-running paced scan, started at the write (first sample then)
//   0x181  record of `counter` samples, starting when the counter is loaded
//   0x201  record of `counter` samples, starting at the software trigger or
//          the trigger input, whichever comes first after the load
//   StopPaced's 0x180/0x200 leave a record that never converts.
//
// Trigger input (TriggerSource): watched from the counter load on. kRising /
// kFalling: the input of scan entry 0 (its channel, with Reverse negating it;
// Reference and Ground never cross) crossing `level` upwards / downwards, on the
// noiseless signal and computed exactly, so the record's first sample sits on
// the same phase of a periodic signal every time; if no crossing comes within
// `auto_ns` (0: no limit) it fires then anyway. kNow fires at the load;
// kNone never fires (only the software trigger starts such a record).
//
// Reset state (power-up and reset port): every register 0 except the
// thresholds, FIFO empty, pacer stopped, no record, interrupt line low, not busy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock/clock.h"
#include "platform/regmap/qm70_registers.h"
#include "platform/sim/converter.h"
#include "platform/sim/fifo.h"
#include "platform/sim/signal.h"

namespace qm70::sim {

constexpr SimNs kAccessNs = 1200;         // a register access, command to busy clear
constexpr SimNs kConversionNs = 1750;     // one conversion, start to word in the FIFO
constexpr std::uint32_t kMinDivider = 88; // the converter's pace: one conversion per 1.76 us

constexpr std::uint16_t kResetThresholdSet = 0x8000;
constexpr std::uint16_t kResetThresholdClear = 0x7FFF;
// What a read of an offset the board does not decode answers.
constexpr std::uint16_t kOpenBus = 0xFFFF;

enum class TriggerKind { kRising, kFalling, kNow, kNone };

struct TriggerSource {
    TriggerKind kind = TriggerKind::kRising;
    double level = 0.0;         // volts
    SimNs auto_ns = 50'000'000; // fire anyway after this long; 0: never
};

struct BoardConfig {
    std::uint16_t id = regmap::kBoardId;
    InputSetup inputs;
    std::size_t fifo_words = 65536;
    TriggerSource trigger;
    bool busy_stuck = false;      // fault: the first register access never completes
    bool threshold_never = false; // fault: the threshold flag never sets
    bool irq_never = false;       // fault: the board never drives its interrupt line
};

class Qm70 {
  public:
    // Called whenever the level the board drives on an interrupt line changes.
    using LineOutput = std::function<void(int line, bool level)>;

    Qm70(const BoardConfig& config, LineOutput line_output);

    // Every access passes here: the common cases are inline, the rest (faults,
    // the register protocol's events, the pacer's batches) out of line.
    [[gnu::always_inline]] std::uint16_t Read(std::uint16_t offset, SimNs t) {
        Sync(t);
        std::uint16_t value;
        switch (offset) {
        case regmap::kFifoPort:
            value = ReadFifo();
            break;
        case regmap::kCommandPort:
            value = Status();
            break;
        case regmap::kDataPort:
            if (s_.busy) [[unlikely]]
                DataReadWhileBusy();
            value = s_.data_out;
            break;
        case regmap::kIdPort:
            value = config_.id;
            break;
        default:
            value = BadRead(offset);
        }
        last_was_status_ = offset == regmap::kCommandPort;
        last_status_ = value;
        return value;
    }
    // The trigger input: what starts the next record (one waiting for its
    // trigger already keeps the time it was given at its load).
    const TriggerSource& trigger() const { return config_.trigger; }
    void SetTrigger(const TriggerSource& trigger) { config_.trigger = trigger; }
    void Write(std::uint16_t offset, std::uint16_t value, SimNs t);

    // The words that FIFO reads at now() would deliver next, in place, as far
    // as each of those reads changes nothing but the FIFO: at most `most`,
    // contiguous in the FIFO's storage. No overflow may end with them, and
    // they leave at least QuietFloor() words, so the outputs stay as they are.
    std::size_t QuietFifoWords(const std::uint16_t** first, std::size_t most) const {
        if (overflowing_) return 0;
        std::size_t count = fifo_.size();
        std::size_t floor = QuietFloor();
        return fifo_.Contiguous(first, std::min(most, count > floor ? count - floor : 0));
    }
    // `n` (>= 1) of those words read, as n reads at now() would have.
    void TakeQuietFifoWords(std::size_t n) {
        BreakPoll();
        s_.fifo_out = fifo_.Drop(n);
        last_was_status_ = false;
        last_status_ = s_.fifo_out;
    }

    // For an access about to happen at `t`: when it repeats a poll (a status
    // read right after a status read, or a register read of the sample counter
    // or FIFO count repeated with nothing changed in between) whose answer
    // cannot change before some later time, that time (kNever: not without
    // another access); otherwise `t`. The caller may hold the access till then.
    [[gnu::always_inline]] SimNs PollHold(std::uint16_t offset, bool write, std::uint16_t value,
                                          SimNs t) {
        Sync(t);
        if (offset != regmap::kCommandPort) return t;
        if (!write) return last_was_status_ && last_status_ == Status() ? StatusChangeTime() : t;
        return CommandHold(value, t);
    }

    // Brings the model up to `t` (no-op for a past time).
    [[gnu::always_inline]] void Sync(SimNs t) {
        if (t <= now_) return;
        // Nothing running, or only a register access that is not done by `t`:
        // nothing to compute, and the outputs are as the last change left them.
        if (!s_.converting && !s_.pacer_on && s_.record != Record::kWaitTrigger &&
            (!s_.busy || s_.busy_until > t)) {
            now_ = t;
            return;
        }
        SyncRunning(t);
    }
    SimNs now() const { return now_; }
    std::size_t words() const { return fifo_.size(); } // in the FIFO, as of now()

    // When the board will next drive its interrupt line from low to high if
    // nothing touches it (may be early, never late); kNever if it will not.
    SimNs NextLineRise() const;

    std::uint64_t faults() const { return faults_; }
    std::uint64_t lost() const { return lost_; }
    std::string Dump() const;

  private:
    enum class Record { kIdle, kWaitLoad, kWaitTrigger, kRunning };

    // Everything the board holds; the reset state is a default-built State.
    struct State {
        // registers
        std::uint16_t control = 0;                              // 0x424
        std::uint16_t scan_index = 0;                           // 0x420
        std::array<std::uint16_t, regmap::kScanEntries> scan{}; // 0x421
        std::uint16_t scan_position = 0;                        // 0x422
        std::uint16_t threshold_set = kResetThresholdSet;       // 0x27
        std::uint16_t threshold_clear = kResetThresholdClear;   // 0x28
        std::uint32_t divider = 0;                              // 0x42A, 0x42B
        std::uint32_t counter = 0;                              // 0x425, 0x426
        std::uint16_t irq = 0;                                  // 0x414
        std::uint16_t abort = 0;                                // 0x412
        // register protocol
        bool in_reset = false;
        bool busy = false;
        SimNs busy_until = 0;
        std::uint16_t command = 0;      // of the access in progress
        std::uint16_t access_value = 0; // data word a register write takes
        std::uint16_t data_in = 0;      // last word written to the data port
        std::uint16_t data_out = 0;     // latched answer of the last register read
        std::uint16_t fifo_out = 0;     // last word the FIFO port delivered
        // acquisition
        Record record = Record::kIdle;
        bool pacer_on = false;
        SimNs next_tick = 0;       // start of the pacer's next conversion
        SimNs trigger_at = kNever; // when the trigger input fires (kWaitTrigger)
        bool converting = false;   // a software-started conversion in flight
        SimNs conversion_lands = 0;
        std::uint16_t conversion_word = 0;
        // outputs
        bool threshold = false;
        bool threshold_held = false; // by an overflow, see 0x28
        int line = 0;
        bool line_high = false;
    };

    std::uint16_t Status() const {
        return (s_.busy ? regmap::kStatusBusy : 0) | (fifo_.empty() ? 0 : regmap::kStatusNotEmpty) |
               (s_.threshold ? regmap::kStatusThreshold : 0);
    }
    void SyncRunning(SimNs t);
    [[gnu::cold]] void DataReadWhileBusy();
    [[gnu::cold]] std::uint16_t BadRead(std::uint16_t offset);
    void UpdateOutputs(); // after every change: threshold latch and interrupt line
    // When the threshold latch moves as words are read: the fewest words that
    // reads may leave in the FIFO with the outputs as they are. Reads only
    // lower the count, and a lower count never sets the flag; a set flag
    // clears at the read that leaves the clear level, and a held one is let
    // go at the read that empties the FIFO, which is below that level too.
    // UpdateOutputs clears by it; a FIFO read and the read window stop at it.
    std::size_t QuietFloor() const {
        return s_.threshold || s_.threshold_held ? std::size_t(s_.threshold_clear) + 1 : 0;
    }

    void Command(std::uint16_t command, SimNs t);
    void CompleteAccess(SimNs t);
    std::uint16_t RegisterValue(std::uint16_t reg) const;
    void WriteRegister(std::uint16_t reg, std::uint16_t value, SimNs t);
    void WriteControl(std::uint16_t value, SimNs t);
    void CounterLoaded(SimNs t);
    void StartRecord(SimNs t);
    void Abort();
    void Reset();

    [[gnu::always_inline]] std::uint16_t ReadFifo() {
        BreakPoll();
        if (fifo_.empty()) [[unlikely]]
            return EmptyFifoRead();
        s_.fifo_out = fifo_.Pop();
        if (overflowing_) [[unlikely]]
            OverflowEnded();
        // A read that leaves at least the floor leaves the outputs as they are.
        if (fifo_.size() < QuietFloor()) [[unlikely]]
            UpdateOutputs();
        return s_.fifo_out;
    }
    [[gnu::cold]] std::uint16_t EmptyFifoRead();
    [[gnu::cold, gnu::noinline]] void OverflowEnded(); // the first read after words were lost
    void WriteFifo(SimNs t);
    void LandConversion();
    void Generate(SimNs to);
    void ConvertInColumns(std::uint16_t* words, std::size_t count, SimNs* tick,
                          unsigned* position) const;
    void StopCountedRun();
    void Lose(std::uint64_t words);
    void AdvanceScan();
    void AdvanceScanBy(std::uint64_t entries);
    bool Counted() const;
    SimNs TriggerTime(SimNs from) const;
    void SetPeriod();

    // When things will change (qm70_predictions.cpp).
    SimNs CommandHold(std::uint16_t command, SimNs t) const;
    SimNs ConversionLanding(std::uint64_t k) const; // k-th conversion from now, k >= 1
    SimNs StatusChangeTime() const;
    SimNs RegisterChangeTime(std::uint16_t reg) const;

    // A state change ends a poll: what was read before no longer predicts anything.
    void BreakPoll() {
        for (Answer& a : answers_)
            a.valid = false;
    }
    void Fault(const char* format, unsigned value = 0);

    BoardConfig config_;
    Converter converter_;
    LineOutput line_output_;
    Fifo fifo_;
    State s_;
    SimNs now_ = 0;
    SimNs period_ = kMinDivider * regmap::kTimeBaseNs;

    // statistics, kept across resets
    std::uint64_t faults_ = 0;
    std::uint64_t lost_ = 0;
    bool overflowing_ = false;
    std::uint64_t episode_lost_ = 0;

    // what the program's last accesses were, for PollHold
    bool last_was_status_ = false;
    std::uint16_t last_status_ = 0;
    struct Answer {
        bool valid = false;
        std::uint16_t value = 0;
    };
    std::array<Answer, regmap::kLiveRegisters> answers_{}; // per live register (LiveIndex)
};

} // namespace qm70::sim

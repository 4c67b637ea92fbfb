/*
 * Models the board as state that moves only when it is given a time: Write first brings the board
 * up to the time of the access and then acts. A command leaves a register access pending, and
 * SyncRunning finishes it in time order with landing conversions and triggers, while Generate
 * fills the FIFO with the pacer's words in between. The parts share s_ and fifo_, from which
 * UpdateOutputs derives the threshold flag and the interrupt line. To start a record, a program
 * writes the control register, then the counter's low half, then its high half.
 */
#include "platform/sim/qm70.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "platform/trace/trace.h"

namespace qm70::sim {

// The board's numbers are the register map's.
using namespace qm70::regmap;
namespace {

// A batch this long or longer is converted an entry at a time.
constexpr std::uint64_t kColumnsFrom = 64;

// The names stand in the numeric order of Record, which Dump casts to int. The index is not
// checked, so a new state needs its name at the same position.
const char* RecordName(int record) {
    static const char* const names[] = {"idle", "wait-load", "wait-trigger", "running"};
    return names[record];
}

} // namespace

Qm70::Qm70(const BoardConfig& config, LineOutput line_output)
    : config_(config), converter_(config.inputs), line_output_(std::move(line_output)),
      fifo_(config.fifo_words) {}

// ---- outputs ------------------------------------------------------------------

// The one place that derives the threshold flag and the interrupt line from the
// rest of the state. It runs after every change, so the latch sees every count.
void Qm70::UpdateOutputs() {
    std::size_t count = fifo_.size();
    // Lose sets this hold. Short of a reset, it ends only when the FIFO is empty and the pacer is
    // off, so after an overflow draining below the clear level is not enough.
    if (s_.threshold_held && count == 0 && !s_.pacer_on) s_.threshold_held = false;
    // Between the set level and the floor the flag keeps its value. A set level of 0 is met even
    // by an empty FIFO, so the flag then stays up unless threshold_never is configured.
    if (s_.threshold_held || (!config_.threshold_never && count >= s_.threshold_set))
        s_.threshold = true;
    else if (count < QuietFloor()) // a set flag at its clear level or below
        s_.threshold = false;

    int line = s_.irq & kIrqLineMask;
    bool high = s_.threshold && (s_.irq & kIrqEnable) && (s_.irq & kIrqDrive) && !config_.irq_never;
    // When the program picks another line, the old one is lowered first, or it would stay high for
    // good. The new line starts as low, so it gets a rising edge below if the condition holds.
    if (line != s_.line) {
        if (s_.line_high) line_output_(s_.line, false);
        s_.line = line;
        s_.line_high = false;
    }
    if (high != s_.line_high) {
        s_.line_high = high;
        line_output_(line, high);
    }
}

// ---- ports --------------------------------------------------------------------

void Qm70::DataReadWhileBusy() {
    Fault("fault qm70 data read while busy");
}

std::uint16_t Qm70::BadRead(std::uint16_t offset) {
    Fault("fault qm70 in16 at offset %u", offset);
    return kOpenBus;
}

void Qm70::Write(std::uint16_t offset, std::uint16_t value, SimNs t) {
    // Whatever is due by t must happen first, or the busy checks below would judge the write by
    // stale state.
    Sync(t);
    last_was_status_ = false;
    switch (offset) {
    case kFifoPort:
        WriteFifo(t);
        UpdateOutputs();
        break;
    case kCommandPort:
        Command(value, t);
        break;
    case kDataPort:
        BreakPoll();
        if (s_.in_reset || s_.busy)
            Fault("fault qm70 data write 0x%04x while busy or in reset", value);
        else
            s_.data_in = value;
        break;
    case kResetPort:
        BreakPoll();
        if (value == kResetHold) {
            // Reset replaces all of s_, so in_reset can only be set after it.
            Reset();
            s_.in_reset = true;
        } else if (value == kResetRelease) {
            s_.in_reset = false;
        } else {
            Fault("fault qm70 reset port written with 0x%04x", value);
        }
        UpdateOutputs();
        break;
    default:
        Fault("fault qm70 out16 at offset %u", offset);
    }
    // A command or a data word changes no output until the access completes.
}

// ---- register protocol ------------------------------------------------------

void Qm70::Command(std::uint16_t command, SimNs t) {
    // A register read leaves a poll unbroken, because a loop that repeats the same read is what
    // the machine may hold.
    if (command & kWriteFlag) BreakPoll();
    if (s_.in_reset || s_.busy) {
        Fault("fault qm70 command 0x%04x while busy or in reset", command);
        return;
    }
    // An unknown register still takes a full access: a read then answers 0 and a write does
    // nothing. The fault is counted here only.
    if (!FindRegister(command & kRegisterMask))
        Fault("fault qm70 unknown register 0x%04x", command & kRegisterMask);
    s_.busy = true;
    s_.busy_until = config_.busy_stuck ? kNever : t + kAccessNs;
    s_.command = command;
    // The data word stays in data_in, so a second write command without new data writes the same
    // word again.
    s_.access_value = s_.data_in;
}

// The register is read or written at the end of the access, not at the command: a count read
// commanded with 10 words in the FIFO answers 12 if two more land meanwhile.
void Qm70::CompleteAccess(SimNs t) {
    s_.busy = false;
    std::uint16_t reg = s_.command & kRegisterMask;
    if (s_.command & kWriteFlag) {
        WriteRegister(reg, s_.access_value, t);
        return;
    }
    s_.data_out = RegisterValue(reg);
    if (int slot = LiveIndex(reg); slot >= 0) answers_[slot] = {true, s_.data_out};
}

std::uint16_t Qm70::RegisterValue(std::uint16_t reg) const {
    switch (reg) {
    case kRegFifoCount:
        // Saturates, so that 65536 words read as 0xFFFF and not as 0.
        return static_cast<std::uint16_t>(std::min<std::size_t>(fifo_.size(), 0xFFFF));
    case kRegThresholdSet:
        return s_.threshold_set;
    case kRegThresholdClear:
        return s_.threshold_clear;
    case kRegRange:
        return config_.inputs.range;
    case kRegConfig:
        return config_.inputs.single_ended ? 1 : 0;
    case kRegAbort:
        return s_.abort;
    case kRegIrqLine:
        return s_.irq;
    case kRegScanIndex:
        return s_.scan_index;
    case kRegScanEntry:
        return s_.scan_index < kScanEntries ? s_.scan[s_.scan_index] : 0;
    case kRegScanPosition:
        return s_.scan_position;
    case kRegControl:
        return s_.control;
    case kRegCounterLow:
        return static_cast<std::uint16_t>(s_.counter & 0xFFFF);
    case kRegCounterHigh:
        return static_cast<std::uint16_t>(s_.counter >> 16);
    case kRegDividerLow:
        return static_cast<std::uint16_t>(s_.divider & 0xFFFF);
    case kRegDividerHigh:
        return static_cast<std::uint16_t>(s_.divider >> 16);
    default:
        return 0;
    }
}

void Qm70::WriteRegister(std::uint16_t reg, std::uint16_t value, SimNs t) {
    const Register* known = FindRegister(reg);
    if (!known) return; // counted when commanded
    if (known->access == Access::kReadOnly) {
        Fault("fault qm70 write to read-only register 0x%04x", reg);
        return;
    }
    switch (reg) {
    case kRegThresholdSet:
        s_.threshold_set = value;
        break;
    case kRegThresholdClear:
        s_.threshold_clear = value;
        break;
    case kRegAbort:
        s_.abort = value;
        Abort();
        break;
    case kRegIrqLine:
        s_.irq = value;
        break;
    case kRegScanIndex:
        // Stored unchecked; each use of the index for a scan entry checks it instead.
        s_.scan_index = value;
        break;
    case kRegScanEntry:
        if (s_.scan_index < kScanEntries)
            s_.scan[s_.scan_index] = value;
        else
            Fault("fault qm70 scan entry written at index 0x%04x", s_.scan_index);
        break;
    case kRegScanPosition:
        // The position must stay below kScanEntries, because the conversion and scan code and Dump
        // index the scan list with it unchecked.
        if (value < kScanEntries)
            s_.scan_position = value;
        else
            Fault("fault qm70 scan position 0x%04x", value);
        break;
    case kRegControl:
        WriteControl(value, t);
        break;
    case kRegCounterLow:
        s_.counter = (s_.counter & 0xFFFF0000u) | value;
        break;
    // Only the high half acts as the load, so the low half has to be there already: 0x86A0 and
    // then 0x0001 load 100000.
    case kRegCounterHigh:
        s_.counter = (std::uint32_t(value) << 16) | (s_.counter & 0xFFFF);
        CounterLoaded(t);
        break;
    case kRegDividerLow:
        s_.divider = (s_.divider & 0xFFFF0000u) | value;
        SetPeriod();
        break;
    case kRegDividerHigh:
        s_.divider = (std::uint32_t(value) << 16) | (s_.divider & 0xFFFF);
        SetPeriod();
        break;
    }
}

void Qm70::SetPeriod() {
    // Only the period is clamped; the register reads back the divider as written. A running pacer
    // keeps its next tick, and the new spacing counts from there.
    period_ = SimNs(std::max(s_.divider, kMinDivider)) * kTimeBaseNs;
}

// Any control write drops a running record or an armed trigger. With a start bit set, the board
// then waits for a counter load.
void Qm70::WriteControl(std::uint16_t value, SimNs t) {
    s_.control = value;
    s_.record = value & (kCtlLoadStart | kCtlTriggerStart) ? Record::kWaitLoad : Record::kIdle;
    s_.trigger_at = kNever;
    bool free_run = (value & kCtlPacer) && (value & kCtlFree);
    if (!free_run) {
        s_.pacer_on = false;
    } else if (!s_.pacer_on) {
        // A pacer that is already running keeps its phase; only a fresh start puts the first tick
        // at t.
        s_.pacer_on = true;
        s_.next_tick = t;
    }
}

void Qm70::CounterLoaded(SimNs t) {
    // A load of zero leaves the record waiting. With both start bits set, starting on the load
    // wins over waiting for the trigger.
    if (s_.record != Record::kWaitLoad || s_.counter == 0) return;
    if (s_.control & kCtlLoadStart) {
        StartRecord(t);
        return;
    }
    s_.record = Record::kWaitTrigger;
    s_.trigger_at = TriggerTime(t);
}

void Qm70::StartRecord(SimNs t) {
    s_.record = Record::kRunning;
    s_.trigger_at = kNever;
    if (s_.control & kCtlPacer) {
        s_.pacer_on = true;
        // The first conversion starts at the very moment of the start, even if the pacer was
        // already running free.
        s_.next_tick = t;
    }
}

// Words already in the FIFO and the counter stay as they are. A conversion in progress is dropped
// and its word never lands.
void Qm70::Abort() {
    if (s_.record != Record::kIdle) {
        s_.record = Record::kIdle;
        s_.trigger_at = kNever;
        if (!(s_.control & kCtlFree)) s_.pacer_on = false;
    }
    s_.converting = false;
}

void Qm70::Reset() {
    // The line must fall before s_ is replaced, since the new state no longer knows that it was
    // high. The totals of lost samples and faults outlive a reset.
    if (s_.line_high) line_output_(s_.line, false);
    s_ = State{};
    fifo_.Clear();
    SetPeriod();
    BreakPoll();
    if (overflowing_) {
        overflowing_ = false;
        episode_lost_ = 0;
    }
}

SimNs Qm70::TriggerTime(SimNs from) const {
    const TriggerSource& trigger = config_.trigger;
    if (trigger.kind == TriggerKind::kNone) return kNever;
    if (trigger.kind == TriggerKind::kNow) return from;
    std::uint16_t entry = s_.scan[0];
    double sign = converter_.SignOf(entry);
    double level = trigger.level;
    // A fall is found as a rise of the mirrored signal: falling through 2.0 is the negated signal
    // rising through -2.0.
    if (trigger.kind == TriggerKind::kFalling) {
        sign = -sign;
        level = -level;
    }
    SimNs at = RisingCrossing(converter_.SignalOf(entry), sign, level, from);
    // The automatic trigger caps the wait: armed at 1000 with auto_ns 500, the record starts by
    // 1500 whatever the signal does.
    if (trigger.auto_ns > 0) at = std::min(at, from + trigger.auto_ns);
    return at;
}

// ---- FIFO and conversions ---------------------------------------------------

void Qm70::OverflowEnded() {
    char text[80];
    std::snprintf(text, sizeof text, "qm70 fifo overflow ended: %" PRIu64 " samples lost",
                  episode_lost_);
    trace::Event(text);
    overflowing_ = false;
    episode_lost_ = 0;
}

std::uint16_t Qm70::EmptyFifoRead() {
    Fault("fault qm70 read of empty fifo");
    return s_.fifo_out;
}

// The written value does not matter; the write itself is the start signal. With trigger start set
// it acts as a software trigger and is ignored without a fault unless the board is waiting for
// one.
void Qm70::WriteFifo(SimNs t) {
    BreakPoll();
    if (s_.in_reset) {
        Fault("fault qm70 fifo write in reset");
    } else if (s_.control & kCtlTriggerStart) {
        if (s_.record == Record::kWaitTrigger) StartRecord(t);
    } else if (s_.control & kCtlSoft) {
        if (s_.converting) {
            Fault("fault qm70 conversion started while converting");
            return;
        }
        s_.converting = true;
        s_.conversion_lands = t + kConversionNs;
        // The signal is sampled at the start, but the word reaches the FIFO only in
        // LandConversion, kConversionNs later.
        s_.conversion_word = converter_.Convert(s_.scan[s_.scan_position], t);
        AdvanceScan();
    } else {
        Fault("fault qm70 fifo write with control 0x%04x", s_.control);
    }
}

void Qm70::LandConversion() {
    s_.converting = false;
    if (fifo_.full())
        Lose(1);
    else
        fifo_.Push(s_.conversion_word);
    // A lost sample counts as well, and the counter stops at zero instead of wrapping.
    if (s_.counter > 0) --s_.counter;
}

bool Qm70::Counted() const {
    return (s_.control & kCtlCount) || s_.record == Record::kRunning;
}

void Qm70::StopCountedRun() {
    s_.pacer_on = false;
    if (s_.record == Record::kRunning) s_.record = Record::kIdle;
}

void Qm70::Lose(std::uint64_t words) {
    // Within a batch of conversions the latch has not seen the count yet.
    if (s_.threshold || (!config_.threshold_never && fifo_.size() >= s_.threshold_set))
        s_.threshold_held = true;
    lost_ += words;
    episode_lost_ += words;
    // One trace line for each overflow episode, however many calls add to its losses.
    if (!overflowing_) {
        overflowing_ = true;
        trace::Event("qm70 fifo overflow: full, samples lost");
    }
}

void Qm70::AdvanceScan() {
    std::uint16_t p = s_.scan_position;
    s_.scan_position = (s_.scan[p] & kEntryLast) || p == kScanEntries - 1 ? 0 : p + 1;
}

void Qm70::AdvanceScanBy(std::uint64_t entries) {
    // Run to the end of the list once; from entry 0 the list repeats with a fixed length.
    while (entries > 0 && s_.scan_position != 0) {
        // Example: with a list of 3 entries at position 1, skipping 1000 takes two steps to entry
        // 0. Of the 998 left, 998 % 3 = 2 are walked, which ends at position 2.
        AdvanceScan();
        --entries;
    }
    if (entries == 0) return;
    unsigned length = 1;
    while (length < kScanEntries && !(s_.scan[length - 1] & kEntryLast))
        ++length;
    for (entries %= length; entries > 0; --entries)
        AdvanceScan();
}

// The pacer's next `count` conversions, from `*tick` at scan `*position`,
// into `words`; both move past them. Within one pass of the scan list the
// conversions of one entry are a fixed stride apart in time and in the FIFO,
// so each entry's run is converted in one go, a stretch of the batch at a
// time so that the words written stay in the nearest cache.
void Qm70::ConvertInColumns(std::uint16_t* words, std::size_t count, SimNs* tick,
                            unsigned* position) const {
    unsigned length = 1;
    while (length < kScanEntries && !(s_.scan[length - 1] & kEntryLast))
        ++length;
    SimNs t = *tick;
    unsigned p = *position;
    // A position past the list's last entry walks on to the end of the table.
    for (; p >= length && count > 0; --count, t += period_) {
        *words++ = converter_.Convert(s_.scan[p], t);
        p = (s_.scan[p] & kEntryLast) || p == kScanEntries - 1 ? 0 : p + 1;
    }
    const SimNs pass = SimNs(length) * period_;
    constexpr std::size_t kStretch = 4096;
    while (count > 0) {
        std::size_t n = std::min(count, kStretch);
        // Column k holds every length-th word from k on, rounded up: 10 words of a 3-entry list
        // make columns of 4, 3 and 3. The second bound covers a stretch shorter than the list.
        for (unsigned k = 0; k < length && k < n; ++k) {
            unsigned entry = p + k < length ? p + k : p + k - length;
            converter_.ConvertColumn(s_.scan[entry], t + SimNs(k) * period_, pass,
                                     (n - k + length - 1) / length, words + k, length);
        }
        words += n;
        count -= n;
        t += SimNs(n) * period_;
        // A stretch need not end on a whole pass: 4096 words of a 3-entry list move the position
        // on by 1.
        p = unsigned((p + n) % length);
    }
    *tick = t;
    *position = p;
}

// Conversions of the pacer whose words land by `to`, in batches.
void Qm70::Generate(SimNs to) {
    while (s_.pacer_on && s_.next_tick + kConversionNs <= to) {
        bool counted = Counted();
        // A counted run with nothing left to count stops before it converts anything.
        if (counted && s_.counter == 0) {
            StopCountedRun();
            break;
        }
        // Counts the words landing by `to`, both ends included: if the next lands at 10000, the
        // period is 2000 and `to` is 15000, then 5000 / 2000 + 1 = 3 words land, at 10000, 12000
        // and 14000.
        std::uint64_t n = std::uint64_t(to - s_.next_tick - kConversionNs) / period_ + 1;
        if (counted) n = std::min<std::uint64_t>(n, s_.counter);
        // Nothing empties the FIFO during this call, so once it is full the whole rest is lost in
        // one step. With 100 words due and room for 30, the first round stores 30 and the second
        // loses 70.
        if (fifo_.full()) {
            Lose(n);
            AdvanceScanBy(n);
        } else {
            n = std::min<std::uint64_t>(n, fifo_.space());
            SimNs tick = s_.next_tick;
            unsigned position = s_.scan_position;
            if (n >= kColumnsFrom) {
                // The tick and position are captured by reference, so they carry on from one piece
                // to the next if the words are asked for in several pieces.
                fifo_.Append(n, [&](std::uint16_t* words, std::size_t count) {
                    ConvertInColumns(words, count, &tick, &position);
                });
            } else {
                // In locals, so that the words' stores need not be followed by
                // reloading the scan position and the time.
                const SimNs period = period_;
                fifo_.PushMany(n, [&] {
                    std::uint16_t entry = s_.scan[position];
                    std::uint16_t word = converter_.Convert(entry, tick);
                    tick += period;
                    position =
                        (entry & kEntryLast) || position == kScanEntries - 1 ? 0 : position + 1;
                    return word;
                });
            }
            s_.scan_position = static_cast<std::uint16_t>(position);
        }
        s_.next_tick += SimNs(n) * period_;
        // The counter runs down in uncounted mode too, but there reaching zero stops nothing.
        s_.counter = s_.counter > n ? s_.counter - std::uint32_t(n) : 0;
        if (counted && s_.counter == 0) StopCountedRun();
    }
}

void Qm70::SyncRunning(SimNs t) {
    // The discrete events in time order; the pacer's words in between.
    for (;;) {
        SimNs event = s_.busy ? s_.busy_until : kNever;
        if (s_.converting) event = std::min(event, s_.conversion_lands);
        if (s_.record == Record::kWaitTrigger) event = std::min(event, s_.trigger_at);
        if (event > t) break;
        // Words that land by the event go in first, so a count read finishing now includes them
        // and a control write cannot affect them.
        if (s_.pacer_on) Generate(event);
        now_ = std::max(now_, event);
        // One event is handled per round. At equal times the register access goes first, then the
        // conversion, then the trigger; the others follow in the next rounds.
        if (s_.busy && s_.busy_until == event) {
            // A register read only latches its answer: the outputs stay.
            bool write = s_.command & kWriteFlag;
            CompleteAccess(event);
            if (!write) continue;
        } else if (s_.converting && s_.conversion_lands == event) {
            LandConversion();
        } else {
            StartRecord(event);
        }
        UpdateOutputs();
    }
    // Each event above updated the outputs; only the pacer changes more.
    if (s_.pacer_on) {
        Generate(t);
        UpdateOutputs();
    }
    now_ = t;
}

// ---- faults and dump --------------------------------------------------------

void Qm70::Fault(const char* format, unsigned value) {
    // Faults are counted even with no trace open; only the formatting is skipped. A format without
    // a conversion simply ignores the value.
    ++faults_;
    if (!trace::Enabled()) return;
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    trace::Event(text);
}

// Every register by its name, as a read would answer now, then what the
// registers do not show.
std::string Qm70::Dump() const {
    // Reads the registers directly, without a bus access, so a dump disturbs neither busy nor the
    // latched answer.
    std::string out = "qm70";
    char text[160];
    for (const Register& r : kRegisters) {
        std::snprintf(text, sizeof text, " %s=0x%04x", r.name, RegisterValue(r.number));
        out += text;
    }
    std::snprintf(text, sizeof text,
                  " rec=%s pacer=%s scan=%u/0x%04x flag=%d%s line=%d:%s busy=%d%s fifo=%zu/%zu"
                  " lost=%" PRIu64 " faults=%" PRIu64,
                  RecordName(int(s_.record)), s_.pacer_on ? "on" : "off", s_.scan_position,
                  s_.scan[s_.scan_position], s_.threshold ? 1 : 0, s_.threshold_held ? " held" : "",
                  s_.line, s_.line_high ? "high" : "low", s_.busy ? 1 : 0,
                  s_.in_reset ? " reset" : "", fifo_.size(), fifo_.capacity(), lost_, faults_);
    return out + text;
}

} // namespace qm70::sim

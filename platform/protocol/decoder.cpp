/*
 * Follows an acquisition board from its port traffic alone and works out which conversion each
 * FIFO word came from and when it was taken. Feed takes the accesses one by one: control writes
 * begin an acquisition through Start, FIFO writes trigger a waiting record or queue single
 * conversions, and ReadFifo matches each word read to one of these and leaves the result in
 * sample_. Accesses must arrive in bus order, because a register access is spread over several of
 * them and its halves wait in members.
 */
#include "platform/protocol/decoder.h"

namespace qm70::protocol {

// The board's numbers are the register map's.
using namespace qm70::regmap;
namespace {

constexpr std::uint16_t kCtlPacerFree = kCtlPacer | kCtlFree;

} // namespace

const char* ModeName(std::uint8_t mode) {
    switch (mode) {
    case kModeNormal:
        return "Normal";
    case kModeReverse:
        return "Reverse";
    case kModeReference:
        return "Reference";
    case kModeGround:
        return "Ground";
    }
    return nullptr;
}

// An unknown range gives 0, so CodeVolts then returns 0 V for every code.
double VoltsPerCode(std::uint16_t range) {
    switch (range) {
    case 1:
        return 5.0 / 32767;
    case 2:
        return 2.5 / 32767;
    case 3:
        return 5.0 / 65535;
    }
    return 0.0;
}

bool SignedCodes(std::uint16_t range) {
    return range != 3;
}

// Code 0xFFFF is -1 in range 1, about -0.00015 V, but 65535 in range 3, which is the full 5 V.
double CodeVolts(std::uint16_t code, std::uint16_t range) {
    int value = SignedCodes(range) ? int(std::int16_t(code)) : int(code);
    return value * VoltsPerCode(range);
}

// Only the entries in use count; Start fills no others.
bool Shape::operator==(const Shape& other) const {
    if (entries != other.entries || divider != other.divider) return false;
    for (unsigned i = 0; i < entries; ++i)
        if (entry[i] != other.entry[i]) return false;
    return true;
}

// Scans per second, not conversions: a scan takes one divider period for each entry.
double Shape::ScanRate() const {
    if (divider == 0 || entries == 0) return 0.0;
    return 1e9 / double(kTimeBaseNs) / double(divider) / double(entries);
}

// The first entry marked last ends the scan; with none marked the whole table is the scan. The
// result is used as a divisor in Start and WriteFifo, so it must not be 0.
unsigned Decoder::ScanLength() const {
    for (unsigned i = 0; i < kScanEntries; ++i)
        if (scan_[i] & kEntryLast) return i + 1;
    return kScanEntries;
}

Event Decoder::Feed(bool out, std::uint16_t port, std::uint16_t value, AccessTime& t) {
    Event event;
    // The unsigned cast makes a port below the base wrap to a large offset, so one comparison
    // rejects both sides. With a base of 0x300, port 0x2FE becomes 0xFFFE.
    std::uint16_t offset = std::uint16_t(port - base_);
    if (offset >= kPortSpan) return event;
    // A status read right after a command, or after one that found the board
    // still busy, is the register access waiting for its end.
    bool access_wait = access_pending_ && !out && offset == kCommandPort;
    // Each busy status keeps the wait going, and the first one without the busy bit ends it. That
    // last read still counts as part of the wait, so it is not taken for an overrun check below.
    access_pending_ =
        (out && offset == kCommandPort) || (access_wait && (value & kStatusBusy) != 0);
    if (out) {
        switch (offset) {
        case kDataPort:
            data_ = value;
            break;
        case kCommandPort:
            // A write command uses the word last put in the data port. A read command only notes
            // the register; its value comes with the next read of the data port.
            if (value & kWriteFlag) {
                read_pending_ = false;
                RegisterWrite(value & kRegisterMask, data_, t.Exact(), &event);
            } else {
                read_pending_ = true;
                read_reg_ = value;
            }
            break;
        case kFifoPort:
            WriteFifo(t.Exact(), &event);
            break;
        case kResetPort:
            if (value == kResetHold) {
                Reset();
                event.kind = Kind::kReset;
            }
            break;
        }
        return event;
    }
    switch (offset) {
    case kFifoPort:
        ReadFifo(value, t);
        // After a paced word, the next status read outside a register wait tells whether the board
        // has overrun.
        overrun_check_ = acq_.kind == Origin::kPaced;
        // Made where it is returned, in a register: the event above, whose
        // address the writes take, lives on the stack, and a word read from
        // it after its byte stores waits for them, at every FIFO word.
        return Event{Kind::kFifoRead};
    case kDataPort:
        if (read_pending_) {
            read_pending_ = false;
            RegisterRead(read_reg_, value, t);
            event = {Kind::kRegisterRead, read_reg_, value, false};
        }
        break;
    case kCommandPort:
        if (overrun_check_ && !access_wait) {
            overrun_check_ = false;
            if (value & kStatusThreshold) {
                event.kind = Kind::kOverrun;
            } else {
                acq_.clean = acq_.delivered;
                acq_.clean_at = t.Exact();
            }
        }
        break;
    }
    return event;
}

void Decoder::RegisterWrite(std::uint16_t reg, std::uint16_t value, Ns t, Event* event) {
    *event = {Kind::kRegisterWrite, reg, value, false};
    switch (reg) {
    case kRegScanIndex:
        scan_index_ = value;
        break;
    case kRegThresholdSet:
        threshold_ = value;
        break;
    // An index past the table is ignored, so the write changes nothing.
    case kRegScanEntry:
        if (scan_index_ < kScanEntries) scan_[scan_index_] = value;
        break;
    case kRegScanPosition:
        position_ = value % kScanEntries;
        break;
    case kRegControl:
        Control(value, t, event);
        break;
    case kRegCounterLow:
        counter_ = (counter_ & 0xFFFF0000u) | value;
        break;
    // The high half completes the count, so the low half has to be written first: 0x86A0, then 1,
    // gives 100000. For a record still waiting this either starts it at once or leaves it open to
    // both a software trigger and the trigger input, until a FIFO write or the first word read
    // settles which it was.
    case kRegCounterHigh:
        counter_ = (counter_ & 0xFFFFu) | std::uint32_t(value) << 16;
        counter_seen_zero_ = -1;
        if (acq_.kind == Origin::kRecord && acq_.waiting && acq_.start < 0 && counter_ != 0) {
            acq_.length = counter_;
            if (control_ & kCtlLoadStart) {
                acq_.waiting = false;
                acq_.start = t;
            } else {
                acq_.software = true;
                acq_.trigger_input = true;
            }
        }
        break;
    case kRegDividerLow:
        divider_ = (divider_ & 0xFFFF0000u) | value;
        break;
    case kRegDividerHigh:
        divider_ = (divider_ & 0xFFFFu) | std::uint32_t(value) << 16;
        break;
    }
}

void Decoder::RegisterRead(std::uint16_t reg, std::uint16_t value, AccessTime& t) {
    switch (reg) {
    case kRegRange:
        range_ = value;
        range_known_ = true;
        break;
    case kRegConfig:
        config_ = value;
        config_known_ = true;
        break;
    // Kept for the high half's read, since only both halves together show a count of zero.
    case kRegCounterLow:
        counter_low_read_ = value;
        break;
    case kRegCounterHigh:
        // The counter done: a record that the trigger input started ended
        // no later than now.
        if (value == 0 && counter_low_read_ == 0 && counter_seen_zero_ < 0)
            counter_seen_zero_ = t.Exact();
        break;
    }
}

void Decoder::Control(std::uint16_t value, Ns t, Event* event) {
    control_ = value;
    // Any control write ends a record, and one without the pacer bits a free
    // run; a record needs the pacer bit (StopPaced's 0x180/0x200 never convert).
    if ((value & (kCtlLoadStart | kCtlTriggerStart)) && (value & kCtlPacer)) {
        // Start dates the record from this write, but it has not begun yet: -1 marks that until a
        // counter write, a FIFO write or the first word read supplies the time.
        Start(Origin::kRecord, t, event);
        acq_.waiting = true;
        acq_.start = -1;
        return;
    }
    if (acq_.kind == Origin::kRecord) {
        // One that had not begun converted nothing; words of one that had stay readable.
        if (acq_.start < 0 && !acq_.trigger_input) acq_.kind = Origin::kNone;
        acq_.waiting = false;
    }
    if ((value & kCtlPacerFree) == kCtlPacerFree) {
        Start(Origin::kPaced, t, event);
        acq_.running = true;
        overrun_check_ = true;
    } else {
        // The kind stays as it is, so words still in the FIFO after a stop are matched to their
        // run.
        acq_.running = false;
    }
}

void Decoder::Start(Origin kind, Ns t, Event* event) {
    Acquisition next;
    next.number = acq_.number + 1;
    next.kind = kind;
    next.start = t;
    // A divider of 0 counts as 1, so that conversions never share one time.
    next.period = Ns(divider_ < 1 ? 1 : divider_) * kTimeBaseNs;
    unsigned length = ScanLength();
    next.shape.entries = length;
    next.shape.divider = divider_;
    // The scan is stored from the current position on: at position 2 of 4 entries the order is 2,
    // 3, 0, 1.
    for (unsigned i = 0; i < length; ++i)
        next.shape.entry[i] = scan_[(position_ + i) % length];
    acq_ = next;
    counter_seen_zero_ = -1;
    // Single conversions not yet read are forgotten when an acquisition starts.
    pending_count_ = 0;
    event->started = true;
}

void Decoder::WriteFifo(Ns t, Event* event) {
    event->kind = Kind::kFifoWrite;
    // The software trigger. Clearing trigger_input makes ReadFifo time the words forward from here
    // and not back from the counter's end.
    if (acq_.kind == Origin::kRecord && acq_.software && acq_.start < 0) {
        acq_.start = t;
        acq_.waiting = false;
        acq_.trigger_input = false;
        return;
    }
    if (!(control_ & kCtlSoft)) return;
    unsigned length = ScanLength();
    if (pending_count_ < kPending) {
        Single& s = pending_[(pending_head_ + pending_count_) % kPending];
        s = {scan_[position_ % length], std::uint8_t(position_ % length), t};
        ++pending_count_;
    }
    position_ = (position_ + 1) % length;
}

void Decoder::ReadFifo(std::uint16_t code, AccessTime& t) {
    Sample s;
    s.code = code;
    // Queued singles are served before the acquisition, oldest first.
    if (pending_count_ > 0) {
        const Single& single = pending_[pending_head_];
        pending_head_ = (pending_head_ + 1) % kPending;
        --pending_count_;
        s.origin = Origin::kSingle;
        s.channel = int(EntryChannel(single.entry));
        s.mode = EntryMode(single.entry);
        s.position = single.position;
        s.taken = single.t;
        s.index = singles_++;
        sample_ = s;
        return;
    }
    Acquisition& a = acq_;
    bool record = a.kind == Origin::kRecord;
    if (a.kind == Origin::kNone || (record && a.length == 0) ||
        (record && a.delivered >= a.length)) {
        sample_ = s;
        return;
    }
    // A record begun by the trigger input has no seen start, so it is counted back from its end:
    // 1000 conversions of 10000 ns ending at 50000000 began at 40000000. Without a zero seen on
    // the counter, the time of this read stands for the end.
    if (record && a.start < 0 && a.trigger_input) {
        Ns end = counter_seen_zero_ >= 0 ? counter_seen_zero_ : t.Exact();
        a.start = end - Ns(a.length) * a.period;
        a.waiting = false;
    }
    if (a.start < 0) { // a record that has not started: nothing converted yet
        s.origin = Origin::kEmpty;
        sample_ = s;
        return;
    }
    Ns taken = a.start + Ns(a.delivered) * a.period;
    // A conversion taken before the earliest the read can have been was due:
    // the clock is looked at only for one the bound does not settle.
    if (!(record && a.trigger_input) && taken > t.Earliest() && taken > t.Exact()) {
        // The delivered count does not move, so the next read tries the same conversion again.
        s.origin = Origin::kEmpty;
        sample_ = s;
        return;
    }
    // In a scan of 4 entries the word with index 9 belongs to place 1.
    unsigned place = unsigned(a.delivered % a.shape.entries);
    std::uint16_t entry = a.shape.entry[place];
    s.origin = a.kind;
    s.channel = int(EntryChannel(entry));
    s.mode = EntryMode(entry);
    s.position = std::uint8_t(place);
    s.taken = taken;
    s.index = a.delivered++;
    s.acquisition = a.number;
    sample_ = s;
}

// The acquisition's number survives, so the next one still gets a new number. The range,
// configuration and threshold last seen are kept too.
void Decoder::Reset() {
    control_ = 0;
    scan_index_ = 0;
    scan_.fill(0);
    position_ = 0;
    divider_ = 0;
    counter_ = 0;
    read_pending_ = false;
    pending_count_ = 0;
    counter_seen_zero_ = -1;
    overrun_check_ = false;
    access_pending_ = false;
    acq_.kind = Origin::kNone;
    acq_.running = false;
}

} // namespace qm70::protocol

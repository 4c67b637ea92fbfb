// The QM70's register protocol as it looks from the bus: fed every port
// access a program makes (as a bus tap or a trace shows them), it knows what
// the program has programmed (scan list, control register, pacer divider,
// sample counter, the range read back from register 0x2D) and, for every word
// read from the FIFO port, which conversion it carried: its scan entry, its
// channel and input mode, and when the board took it.
//
// Only the bus is seen, never the board itself, so what happens on the board
// between accesses is inferred from what the program told it:
// - a FIFO-port write in the single-conversion state (control 0x10) starts one
//   conversion of the entry at the scan position, taken at that write;
// - a control write with the pacer bits 0x21 and no record bits starts a free
//   run at that write: conversion k is taken k x divider x 20 ns later;
// - a control write with 0x100 arms a record that starts when the counter's
//   high half is written with the counter nonzero; with 0x200 it starts at a
//   software trigger (a FIFO-port write) or at the trigger input, which the
//   bus does not show: such a record is dated back from the moment the
//   program saw its counter at 0 (the record ends no later than that);
// - words are read in the order they were converted, oldest first; the first
//   word after an acquisition starts is its conversion 0.
// A FIFO read that cannot be a conversion yet (its conversion is not due when
// it is read: the program read an empty FIFO) is marked as such and does not
// count; neither does a word read when nothing was converting.
//
// Overrun: in a free run, a status read that is the first since the start or
// since the last FIFO read and shows the threshold flag tells the program that
// a further whole block was complete before it came back for it, or that the
// FIFO overflowed (the board then holds the flag): the block programs end on
// it. A register access's wait for the busy bit (the status reads right after
// its command) is no such check, though it shows the flag too. Samples may be
// lost anywhere after the last check that found the flag clear
// (Acquisition::clean), so the words read since are suspect.
#pragma once

#include <array>
#include <cstdint>

#include "platform/protocol/access_time.h"
#include "platform/regmap/qm70_registers.h"

namespace qm70::protocol {

// "Normal", "Reverse", ... of an input mode (kModeNormal ...); nullptr for others.
const char* ModeName(std::uint8_t mode);

// Volts per code of a range code, as the programs scale (0 for codes other
// than 1..3), and whether its codes are two's complement.
double VoltsPerCode(std::uint16_t range);
bool SignedCodes(std::uint16_t range);
double CodeVolts(std::uint16_t code, std::uint16_t range);

enum class Origin : std::uint8_t {
    kNone,   // nothing was converting: a stale word, or one read before any start
    kEmpty,  // read before its conversion could have happened: an empty FIFO
    kSingle, // a conversion the program started with a FIFO-port write
    kPaced,  // a conversion of a free run
    kRecord, // a conversion of a counted record
};

// What one FIFO-port read carried.
struct Sample {
    std::uint16_t code = 0;
    Origin origin = Origin::kNone;
    std::uint8_t mode = 0;         // input mode of its entry
    std::uint8_t position = 0;     // the entry's place in the scan list
    int channel = -1;              // channel number of its entry; -1: not known
    Ns taken = -1;                 // when the board took it; -1: not known
    std::uint64_t index = 0;       // conversion number within its acquisition
    std::uint64_t acquisition = 0; // which acquisition (1, 2, ...); 0: none
};

// A paced acquisition's layout: the entries it cycles through (from its
// first), and the pacer divider.
struct Shape {
    unsigned entries = 0;
    std::array<std::uint16_t, regmap::kScanEntries> entry{};
    std::uint32_t divider = 0;
    bool operator==(const Shape& other) const;
    // Scans per second: 50 MHz / divider / entries (0 when not known).
    double ScanRate() const;
};

enum class Kind : std::uint8_t {
    kOther,         // an access that tells nothing new (a status poll, the id...)
    kRegisterWrite, // reg, value
    kRegisterRead,  // reg, value (the data-port read that answers it)
    kFifoRead,      // the sample is in sample()
    kFifoWrite,
    kReset,
    kOverrun, // a status read that reports an overrun (see above)
};

struct Event {
    Kind kind = Kind::kOther;
    std::uint16_t reg = 0;
    std::uint16_t value = 0;
    bool started = false; // this access started an acquisition (see acquisition())
};

class Decoder {
  public:
    explicit Decoder(std::uint16_t base = regmap::kDefaultBase) : base_(base) {}

    // One port access at time `t`. For a write, pass a time no later than the
    // access; for a read, no earlier: then a word dated after its read is
    // certainly not a conversion. Accesses to other ports are kOther. The
    // decoder asks for the exact time only where it keeps a time or where the
    // bound does not settle whether a word was due.
    Event Feed(bool out, std::uint16_t port, std::uint16_t value, AccessTime& t);
    Event Feed(bool out, std::uint16_t port, std::uint16_t value, Ns t) {
        AccessTime at(t);
        return Feed(out, port, value, at);
    }

    const Sample& sample() const { return sample_; } // of the last kFifoRead

    bool range_known() const { return range_known_; }
    std::uint16_t range() const { return range_; }
    bool config_known() const { return config_known_; }
    std::uint16_t config() const { return config_; }
    std::uint16_t control() const { return control_; }
    std::uint32_t divider() const { return divider_; }
    std::uint32_t counter() const { return counter_; }
    std::uint16_t threshold() const { return threshold_; } // register 0x27: words of a block
    std::uint16_t scan_entry(unsigned i) const { return scan_[i % regmap::kScanEntries]; }
    unsigned ScanLength() const; // entries up to the one flagged last (or all 256)

    // The acquisition the next FIFO words belong to.
    struct Acquisition {
        std::uint64_t number = 0; // 0: none yet
        Origin kind = Origin::kNone;
        Shape shape;
        Ns start = -1;               // conversion 0 taken; -1 not known yet
        Ns period = 0;               // divider x 20 ns
        std::uint64_t length = 0;    // a record's samples; 0 for a free run
        bool waiting = false;        // armed, not started
        bool software = false;       // a record waiting for the software trigger
        bool trigger_input = false;  // a record that the trigger input starts
        std::uint64_t delivered = 0; // words read from it
        std::uint64_t clean = 0;     // delivered at the last overrun check that passed
        Ns clean_at = -1;            // and when that check was
        bool running = false;        // a free run still converting
    };
    const Acquisition& acquisition() const { return acq_; }

  private:
    void RegisterWrite(std::uint16_t reg, std::uint16_t value, Ns t, Event* event);
    void RegisterRead(std::uint16_t reg, std::uint16_t value, AccessTime& t);
    void Control(std::uint16_t value, Ns t, Event* event);
    void Start(Origin kind, Ns t, Event* event);
    void ReadFifo(std::uint16_t code, AccessTime& t);
    void WriteFifo(Ns t, Event* event);
    void Reset();

    std::uint16_t base_;
    // what the program wrote
    std::uint16_t data_ = 0;
    bool read_pending_ = false;
    std::uint16_t read_reg_ = 0;
    std::uint16_t control_ = 0;
    std::uint16_t scan_index_ = 0;
    std::array<std::uint16_t, regmap::kScanEntries> scan_{};
    unsigned position_ = 0;
    std::uint32_t divider_ = 0;
    std::uint32_t counter_ = 0;
    std::uint16_t threshold_ = 0;
    std::uint16_t counter_low_read_ = 0xFFFF;
    Ns counter_seen_zero_ = -1;
    // what it read back
    bool range_known_ = false;
    std::uint16_t range_ = 0;
    bool config_known_ = false;
    std::uint16_t config_ = 0;
    // conversions started by FIFO-port writes, not yet read
    static constexpr unsigned kPending = 64;
    struct Single {
        std::uint16_t entry;
        std::uint8_t position;
        Ns t;
    };
    std::array<Single, kPending> pending_{};
    unsigned pending_head_ = 0, pending_count_ = 0;
    std::uint64_t singles_ = 0;

    Acquisition acq_;
    bool overrun_check_ = false;
    bool access_pending_ = false; // a command written, its busy wait not over
    Sample sample_;
};

} // namespace qm70::protocol

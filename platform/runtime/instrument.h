// The instrument by name: what a program can have set and measured from the
// servers beside it (SCPI, the web panel), declared once at start. A setting
// changed remotely runs the handler the program's keys run, with the keys'
// step codes, at the program's next key test, so the screen and the board
// are exactly those of the same keys. The program's functions in the table
// are called on its main flow only, at its key tests.
#pragma once

#include <cstdint>

// What a setting sets, as bench instruments name it.
enum InstrumentQuantity : std::uint8_t {
    AcquireMode,      // a word per index
    VerticalScale,    // volts per division
    TimebaseScale,    // seconds per division
    RecordPoints,     // samples per record
    VerticalPosition, // divisions
    TimebasePosition, // divisions
    ChannelNumber,    // a channel
};

// One setting, owned by one control.
struct InstrumentSetting {
    InstrumentQuantity Quantity;
    const char* Label; // the control's label ("T/DIV")
    // The setting in force and its bounds now: an index into the entries,
    // or the value itself.
    std::int16_t (*Value)();
    std::int16_t (*Least)();
    std::int16_t (*Most)();
    // The value at an index in SI units, or the word there; both nullptr:
    // the setting is the value itself.
    double (*Entry)(std::int16_t index);
    const char* (*Word)(std::int16_t index);
    std::int16_t LargeStep; // what a large step moves (1: as a small one)
    void (*Handler)(std::uint8_t code); // the control's handler, step codes 0..3
};

// One channel's figures as the screen shows them.
struct InstrumentFigures {
    std::int32_t MeanCode;
    double Mean, PeakToPeak, Maximum, Minimum; // volts
};

struct InstrumentTable {
    const InstrumentSetting* Settings;
    std::uint8_t SettingCount;
    // The key whose action restores the program's defaults ("ctrl-home");
    // nullptr: none.
    const char* ResetKey;
    // Figures per channel and input mode as the screen shows them, with
    // Decimals decimals; ChannelCount 0: none. False: none yet.
    std::uint8_t ChannelCount;
    std::uint8_t ModeCount;
    std::uint8_t Decimals;
    bool (*Figures)(std::uint8_t channel, std::uint8_t mode, InstrumentFigures* figures);
    // Conversions per second in force; nullptr: the program sets none.
    double (*Rate)();
};

// Hands the table over (copied: it may be a local). Call once, before the
// first key test; does nothing when no server is on.
void DeclareInstrument(const InstrumentTable& table);

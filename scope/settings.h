// Everything the user of the scope can set, the tables of selectable values,
// and one handler per control: step the setting, show its value, then redraw
// or reprogram what depends on it.
#pragma once

#include <cstdint>

#include "board/text.h"

struct ScopeSettingsRecord {
    std::uint8_t Mode;              // 0..3, index into ModeNames
    std::int16_t VoltsPerDivIndex;  // 1..12
    std::int16_t TimePerDivIndex;   // 1..11
    std::int16_t VertOffset;        // -L..L divisions, positive moves the trace up
    std::int16_t HorzOffset;        // 0..M divisions into the record
    std::int16_t HorzFineOffset;    // further samples into the record; stays 0
    std::int16_t RecordLengthIndex; // 1..6
    std::int16_t Channel;           // 0..7, shown only
};

extern ScopeSettingsRecord ScopeSettings;

constexpr std::int16_t SamplesPerDivision = 40;

// Indexed from 1; entry 0 is unused.
extern const char* const ModeNames[4];
extern const std::int32_t VoltsPerDivTable[13]; // microvolts per division
extern const std::int32_t TimePerDivTable[12];  // microseconds per division
extern const std::int16_t RecordLengthTable[7]; // samples per record

using StepCode = std::uint8_t;
constexpr StepCode LargeDecrease = 0;
constexpr StepCode SmallDecrease = 1;
constexpr StepCode LargeIncrease = 2;
constexpr StepCode SmallIncrease = 3;
constexpr StepCode ShowOnly = 4;

void AdjustControl(StepCode code);
void ModeControl(StepCode code);
void VoltsPerDivControl(StepCode code);
void TimePerDivControl(StepCode code);
void VertOffsetControl(StepCode code);
void HorzOffsetControl(StepCode code);
void RecordLengthControl(StepCode code);
void ChannelControl(StepCode code);

// Hands the seven controls, their tables and handlers to the platform, so
// that a setting changed by name steps through the same handler as a key.
void DeclareSettings();

void SetDefaultSettings();
void ShowAllSettings();
void RestoreDefaults();
void ZeroOffsets();
void SetRateFromTimeBase();
std::int16_t VertOffsetLimit();
std::int16_t HorzOffsetLimit();
Text FormatVolts(std::int32_t microvolts);
Text FormatTime(std::int32_t microseconds);

void StepIndex(std::int16_t& index, std::int16_t max, StepCode code);
void StepMode(StepCode code);
void StepVertOffset(StepCode code);
void StepHorzOffset(StepCode code);
void StepChannel(StepCode code);

// Record acquisition: the board set up once, then one record of the selected
// length in the selected mode read into SampleBuffer for every Ins key.
#pragma once

#include <cstdint>

constexpr std::int32_t SampleBufferSize = 20000;
// Numbered 1..20000; entry 0 is never filled.
extern std::uint16_t SampleBuffer[SampleBufferSize + 1];

void SetUpBoard();
// True once the record is in SampleBuffer; false when the board never
// completed it (the messages panel says so and the display is left alone).
bool AcquireRecord();
void AcquireAndPlot();
// How long a record of `samples` may take before it counts as never coming.
std::uint64_t RecordWaitLimitUs(std::int32_t samples);

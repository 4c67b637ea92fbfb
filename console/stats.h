// The channel statistics line that all three console programs print, and
// the statistics it reports.
#pragma once

#include <cstdint>

struct ChannelStatistics {
    std::int32_t Minimum;
    std::int32_t Maximum;
    std::int32_t Sum; // replaced by the mean once the last sample is in
};

// Start values outside every possible sample (-32768..65535), so that the
// first sample replaces both extremes.
constexpr std::int32_t StartMinimum = 100000;
constexpr std::int32_t StartMaximum = -100000;

void ClearStatistics(ChannelStatistics& stats);
void AddSample(ChannelStatistics& stats, std::int32_t sample);

// Turns the sum over `samples` into the mean and prints the channel's line.
void ReportChannel(ChannelStatistics& stats, std::int32_t samples, std::uint8_t mode,
                   std::uint8_t channel);

// What each channel's line showed last, per pass (Normal, then Reverse):
// the figures the instrument's measurements give by name.
struct ShownFigures {
    bool Shown;
    std::int32_t Mean;
    double MeanVolts, PeakToPeakVolts, MaximumVolts, MinimumVolts;
};
extern ShownFigures ShownStatistics[2][16];

// Declares the channel lines (channels 0..channelCount - 1, passCount passes)
// and the conversion rate in force (nullptr: none) as what the instrument
// measures.
void DeclareStatistics(std::uint8_t channelCount, std::uint8_t passCount, double (*rate)());

void WriteChannelStatistics(std::uint8_t mode, std::uint8_t channel, std::int32_t mean,
                            double meanVolts, double peakToPeakVolts);

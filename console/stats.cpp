#include "console/stats.h"

#include <algorithm>

#include "board/board.h"
#include "platform/runtime/instrument.h"
#include "platform/textcon/textcon.h"

ShownFigures ShownStatistics[2][16];

void ClearStatistics(ChannelStatistics& stats) {
    stats.Minimum = StartMinimum;
    stats.Maximum = StartMaximum;
    stats.Sum = 0;
}

// Without branches: how often a sample is a new extreme depends on the
// signal, and a mispredicted branch costs more than the whole update.
void AddSample(ChannelStatistics& stats, std::int32_t sample) {
    stats.Maximum = std::max(stats.Maximum, sample);
    stats.Minimum = std::min(stats.Minimum, sample);
    stats.Sum += sample;
}

void ReportChannel(ChannelStatistics& stats, std::int32_t samples, std::uint8_t mode,
                   std::uint8_t channel) {
    stats.Sum = stats.Sum / samples; // truncates toward zero: -1999 / 1000 is -1
    double meanVolts = stats.Sum * VoltsPerCode;
    double peakToPeakVolts = (stats.Maximum - stats.Minimum) * VoltsPerCode;
    WriteChannelStatistics(mode, channel, stats.Sum, meanVolts, peakToPeakVolts);
    ShownStatistics[mode == Reverse ? 1 : 0][channel & 15] = {
        true, stats.Sum, meanVolts, peakToPeakVolts, stats.Maximum * VoltsPerCode,
        stats.Minimum * VoltsPerCode};
}

static bool ShownFiguresOf(std::uint8_t channel, std::uint8_t pass, InstrumentFigures* figures) {
    const ShownFigures& shown = ShownStatistics[pass & 1][channel & 15];
    if (!shown.Shown) return false;
    figures->MeanCode = shown.Mean;
    figures->Mean = shown.MeanVolts;
    figures->PeakToPeak = shown.PeakToPeakVolts;
    figures->Maximum = shown.MaximumVolts;
    figures->Minimum = shown.MinimumVolts;
    return true;
}

void DeclareStatistics(std::uint8_t channelCount, std::uint8_t passCount, double (*rate)()) {
    InstrumentTable table{};
    table.ChannelCount = channelCount;
    table.ModeCount = passCount;
    table.Decimals = 5; // as WriteChannelStatistics writes the volts
    table.Figures = ShownFiguresOf;
    table.Rate = rate;
    DeclareInstrument(table);
}

void WriteChannelStatistics(std::uint8_t mode, std::uint8_t channel, std::int32_t mean,
                            double meanVolts, double peakToPeakVolts) {
    WriteStr(InputModeText(mode));
    WriteStr(" Channel ");
    WriteInt(channel, 0);
    WriteStr(" Data ");
    WriteInt(mean, 5);
    WriteStr("  ");
    WriteReal(meanVolts, 0, 5);
    WriteStr("  PP AC ");
    WriteReal(peakToPeakVolts, 0, 5);
    // Erases what a longer line of an earlier pass left on the screen.
    WriteStr("    ");
    WriteLn();
}

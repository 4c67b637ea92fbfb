#include "console/stats.h"

#include <algorithm>

#include "board/board.h"
#include "platform/textcon/textcon.h"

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

#include "console/stats.h"

#include "board/board.h"
#include "platform/textcon/textcon.h"

void ClearStatistics(ChannelStatistics& stats) {
    stats.Minimum = StartMinimum;
    stats.Maximum = StartMaximum;
    stats.Sum = 0;
}

void AddSample(ChannelStatistics& stats, std::int32_t sample) {
    if (sample > stats.Maximum) stats.Maximum = sample;
    if (sample < stats.Minimum) stats.Minimum = sample;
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

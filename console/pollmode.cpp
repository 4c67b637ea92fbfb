// pollmode: every channel measured with single conversions the program starts
// itself, 1000 per channel, sweep after sweep until a key is pressed.
#include "board/board.h"
#include "console/stats.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

// Bounds the sum as well as the work: 1000 samples of at most 65535 add up to 65,535,000, which
// fits the signed 32-bit Sum.
static constexpr std::int32_t SamplesPerChannel = 1000;

static bool SingleEnded;
static const char* SignText;
static std::uint8_t LastChannel;
static std::uint8_t PassCount;
static ChannelStatistics Statistics;

// Every channel reuses the one Statistics record, and ReportChannel leaves the mean in Sum, so the
// record must be cleared before the first sample.
static void MeasureChannel(std::uint8_t channel, std::uint8_t mode) {
    ClearStatistics(Statistics);
    SelectChannel(channel, mode);
    for (std::int32_t count = 1; count <= SamplesPerChannel; ++count) {
        std::int32_t sample = ReadPolledSample();
        // Converted before AddSample, since the extremes and the sum are formed from the value as
        // passed.
        if (SignedData) sample = ToSigned(sample);
        AddSample(Statistics, sample);
    }
    ReportChannel(Statistics, SamplesPerChannel, mode, channel);
}

static void Sweep() {
    WriteLn();
    // Each sweep starts again at row 3, so its lines overwrite those of the sweep before.
    GotoXY(1, 3);
    for (std::uint8_t pass = 1; pass <= PassCount; ++pass) {
        std::uint8_t mode = pass == 1 ? Normal : Reverse;
        for (std::uint8_t channel = 0; channel <= LastChannel; ++channel)
            MeasureChannel(channel, mode);
        WriteLn();
    }
}

static const char Usage[] =
    "Usage: pollmode\n"
    "       pollmode --help | --version\n"
    "Measures every input of the QM70 at 0x220 with single conversions it starts\n"
    "itself, 1000 per channel, and shows per channel the mean code, the mean voltage\n"
    "and the peak-to-peak voltage, sweep after sweep, until a key is pressed.\n"
    "Differential inputs are measured twice, Normal and Reverse. Arguments are\n"
    "ignored.\n"
    "\n"
    "Exit codes: 1 a key ended the program; 2 a fatal error (no board, a bad\n"
    "machine setting, a board that stopped answering, a failed write);\n"
    "255 Ctrl-Break (Ctrl-C); 128+N ended by signal N.\n";

int main(int argc, char** argv) {
    StartProgram("pollmode", Usage, argc, argv);
    SetBaseAddress(QM70Base);
    RequireBoard();
    ResetBoard();
    DelayMs(500);
    SetSingleChannel(0, Normal);
    ReadRange();
    SignText = SignedData ? "signed data" : "unsigned data";
    SingleEnded = ReadReg(0x31) != 0;
    ClrScr();
    WriteStr("QM70 polled mode: ");
    WriteStr(RangeText(RangeCode, ReadReg(0x31)).c_str());
    WriteStr(" ");
    WriteStr(SignText);
    WriteLn();
    // Both wirings give 16 lines a sweep: 16 channels once, or 8 channels twice.
    LastChannel = SingleEnded ? 15 : 7;
    PassCount = SingleEnded ? 1 : 2;
    // LastChannel is an index, hence the + 1; no pacer runs here, so there is no rate to declare.
    DeclareStatistics(LastChannel + 1, PassCount, nullptr);
    // The key is tested only between sweeps, so a sweep under way first finishes its 16,000
    // samples.
    while (!KeyPressed())
        Sweep();
    Halt(1);
}

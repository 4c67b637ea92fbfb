#include "scope/record.h"

#include "board/board.h"
#include "board/text.h"
#include "platform/bus/bus.h"
#include "platform/runtime/runtime.h"
#include "scope/display.h"
#include "scope/layout.h"
#include "scope/panels.h"
#include "scope/settings.h"

std::uint16_t SampleBuffer[SampleBufferSize + 1];

void SetUpBoard() {
    SetBaseAddress(QM70Base);
    RequireBoard();
    ShowMessage(MessagesPanel, "QM70 ok... proceeding with set-up");
    ResetBoard();
    DelayMs(500);
    SetSingleChannel(0, Normal);
    ReadRange();
}

std::uint64_t RecordWaitLimitUs(std::int32_t samples) {
    // Far above the record's own duration: three times it, and two seconds
    // for a trigger to come.
    std::uint64_t intervalUs =
        std::uint64_t(TimePerDivTable[ScopeSettings.TimePerDivIndex]) / SamplesPerDivision;
    return 3 * std::uint64_t(samples) * intervalUs + 2000000u;
}

// The record never completed: the partial record is stopped and discarded so
// that the next one starts on an empty FIFO.
static void AbandonRecord(std::uint64_t limitUs) {
    WriteReg(0x424, 0);
    FlushFifo();
    Text message = MakeText("no record after ");
    AppendInt(message, static_cast<std::int32_t>(limitUs / 1000000));
    Append(message, " s: no trigger?");
    ShowMessage(MessagesPanel, message.c_str());
}

bool AcquireRecord() {
    std::int32_t n = RecordLengthTable[ScopeSettings.RecordLengthIndex];
    Text message = MakeText("acquiring ");
    AppendInt(message, n);
    Append(message, " words");
    ShowMessage(MessagesPanel, message.c_str());
    // Written whole, not read and changed.
    WriteReg(0x424, ScopeSettings.Mode == 1 ? 0x181 : 0x201);
    SetSampleCount(n);
    if (ScopeSettings.Mode == 0) PortOut16(FifoPort, 0); // the software trigger
    std::uint64_t start = MachineMicros();
    std::uint64_t limit = RecordWaitLimitUs(n);
    unsigned polls = 0;
    while (!SampleCountDone()) {
        if (++polls % 16 == 0 && MachineMicros() - start > limit) {
            AbandonRecord(limit);
            return false;
        }
    }
    std::uint16_t count = ReadReg(0x26);
    message = MakeText("FIFO data count = ");
    AppendInt(message, count);
    ShowMessage(MessagesPanel, message.c_str());
    // Back to back, no status test and no drawing in between.
    for (std::int32_t i = 1; i <= n; ++i)
        SampleBuffer[i] = PortIn16(FifoPort);
    return true;
}

void AcquireAndPlot() {
    if (!AcquireRecord()) return;
    PlotTrace();
    ShowMessage(MessagesPanel, "ready");
}

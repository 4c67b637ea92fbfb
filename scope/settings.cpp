/*
 * Holds the scope's settings and changes them one key step at a time. AdjustControl passes a step
 * code to the selected control's handler, which changes ScopeSettings through a Step function that
 * keeps the value in range and then shows it in the control's box. Called with ShowOnly, a handler
 * takes no step but does the rest, which is how ShowAllSettings fills the column. Some handlers
 * have side effects: a new scale or record length zeroes the offset it limits, and the time base
 * programs the conversion rate. DeclareSettings offers the same handlers to the instrument layer.
 */
#include "scope/settings.h"

#include "board/board.h"
#include "platform/runtime/instrument.h"
#include "scope/display.h"
#include "scope/layout.h"
#include "scope/panels.h"

// Starts as all zeros, which is not a usable state: the table indexes must be at least 1, so
// SetDefaultSettings has to run before any handler.
ScopeSettingsRecord ScopeSettings;

const char* const ModeNames[4] = {"Manual", "Single", "Auto", "Normal"};
// Microvolts per division. Entry 0 is a placeholder that StepIndex cannot step to; entry 12, the
// coarsest scale, is also the reference in VertOffsetLimit.
const std::int32_t VoltsPerDivTable[13] = {0,     200,   500,    1000,   2000,   5000,   10000,
                                           20000, 50000, 100000, 200000, 500000, 1000000};
// Microseconds per division, used from index 1 like the volts table.
const std::int32_t TimePerDivTable[12] = {0,     500,   1000,   2000,   5000,   10000,
                                          20000, 50000, 100000, 200000, 500000, 1000000};
// Samples per record. AcquireRecord fills SampleBuffer from 1 up to this length, so no entry may
// exceed SampleBufferSize; 20000 just fits.
const std::int16_t RecordLengthTable[7] = {0, 400, 1000, 2000, 4000, 10000, 20000};

// Positions in ControlButtons, which must agree with ControlLabels and with the cases in
// AdjustControl. Position 3, TRIG, has no handler and so no constant.
static constexpr int ModeButton = 0;
static constexpr int VoltsPerDivButton = 1;
static constexpr int TimePerDivButton = 2;
static constexpr int VertOffsetButton = 4;
static constexpr int HorzOffsetButton = 5;
static constexpr int RecordLengthButton = 6;
static constexpr int ChannelButton = 7;

static bool Decreases(StepCode code) {
    return code == LargeDecrease || code == SmallDecrease;
}
static bool Increases(StepCode code) {
    return code == LargeIncrease || code == SmallIncrease;
}

// The step of a setting whose small step is 1 and large step is `large`.
static std::int16_t StepOf(StepCode code, std::int16_t large) {
    switch (code) {
    case LargeDecrease:
        return static_cast<std::int16_t>(-large);
    case SmallDecrease:
        return -1;
    case LargeIncrease:
        return large;
    case SmallIncrease:
        return 1;
    // ShowOnly comes here: an offset or channel handler then adds 0 but still applies its limits.
    default:
        return 0;
    }
}

// Large and small steps both move one entry. The index stops at 1 and at max, inclusive, without
// wrapping.
void StepIndex(std::int16_t& index, std::int16_t max, StepCode code) {
    if (Decreases(code) && index > 1) --index;
    if (Increases(code) && index < max) ++index;
}

void StepMode(StepCode code) {
    if (Decreases(code) && ScopeSettings.Mode > 0) --ScopeSettings.Mode;
    if (Increases(code) && ScopeSettings.Mode < 3) ++ScopeSettings.Mode;
}

void StepVertOffset(StepCode code) {
    std::int16_t limit = VertOffsetLimit();
    std::int16_t& offset = ScopeSettings.VertOffset;
    offset = static_cast<std::int16_t>(offset + StepOf(code, 8));
    // A step that overshoots lands on the limit: from 3 with a limit of 4, a large step gives 11
    // and then 4.
    if (offset > limit) offset = limit;
    if (offset < -limit) offset = static_cast<std::int16_t>(-limit);
}

// The large step of 10 is one full screen width. The lower end is 0, since the trace cannot start
// before the record.
void StepHorzOffset(StepCode code) {
    std::int16_t limit = HorzOffsetLimit();
    std::int16_t& offset = ScopeSettings.HorzOffset;
    offset = static_cast<std::int16_t>(offset + StepOf(code, 10));
    if (offset > limit) offset = limit;
    if (offset < 0) offset = 0;
}

void StepChannel(StepCode code) {
    std::int16_t& channel = ScopeSettings.Channel;
    channel = static_cast<std::int16_t>(channel + StepOf(code, 1));
    if (channel > 7) channel = 7;
    if (channel < 0) channel = 0;
}

// How many divisions the 8-division screen at the current scale can move and
// still lie inside the screen of the coarsest scale.
std::int16_t VertOffsetLimit() {
    // The spare range is halved because the offset goes both ways. At 500 mV it is (8000000 -
    // 4000000) / 500000 = 8, so 4 divisions each way; at 1 V it is 0. The finest scale, 200 uV,
    // gives 19996, which still fits 16 bits.
    std::int32_t v = VoltsPerDivTable[ScopeSettings.VoltsPerDivIndex];
    return static_cast<std::int16_t>(((VoltsPerDivTable[12] * 8 - v * 8) / v) / 2);
}

// At this offset the 401 plotted samples end at the last sample of the record.
std::int16_t HorzOffsetLimit() {
    // A record of 400 samples fills the screen and gives 0. With 1000 samples, no fine offset and
    // 40 samples per division, the limit is 600 / 40 = 15.
    return static_cast<std::int16_t>(
        (RecordLengthTable[ScopeSettings.RecordLengthIndex] - 400 - ScopeSettings.HorzFineOffset) /
        SamplesPerDivision);
}

static Text NumberWithUnit(std::int32_t value, const char* unit) {
    Text text = MakeText("");
    AppendInt(text, value);
    Append(text, unit);
    return text;
}

Text FormatVolts(std::int32_t microvolts) {
    // Hundreds of microvolts, at most 10000 for the table, so the cast loses nothing. 500 gives 5
    // and prints "500 uV"; 1000 gives 10 and prints "1 mV"; 1000000 gives 10000 and prints "1 V".
    std::int16_t q = static_cast<std::int16_t>(microvolts / 100);
    if (q >= 2 && q <= 5) return NumberWithUnit(microvolts, " uV");
    if (q >= 10 && q <= 5000) return NumberWithUnit(microvolts / 1000, " mV");
    if (q == 10000) return NumberWithUnit(microvolts / 1000000, " V");
    return NumberWithUnit(microvolts, " uV"); // no table value comes here
}

Text FormatTime(std::int32_t microseconds) {
    // The same scheme as FormatVolts; 500 is the one table value left in microseconds.
    std::int16_t q = static_cast<std::int16_t>(microseconds / 100);
    if (q == 5) return NumberWithUnit(microseconds, " uS");
    if (q >= 10 && q <= 5000) return NumberWithUnit(microseconds / 1000, " mS");
    if (q == 10000) return NumberWithUnit(microseconds / 1000000, " S");
    return NumberWithUnit(microseconds, " uS"); // no table value comes here
}

void ModeControl(StepCode code) {
    StepMode(code);
    ShowMessage(ControlButtons[ModeButton], ModeNames[ScopeSettings.Mode]);
}

void VoltsPerDivControl(StepCode code) {
    StepIndex(ScopeSettings.VoltsPerDivIndex, 12, code);
    ShowMessage(ControlButtons[VoltsPerDivButton],
                FormatVolts(VoltsPerDivTable[ScopeSettings.VoltsPerDivIndex]).c_str());
    // The old offset may lie beyond the new scale's limit. This happens on every call, even with
    // ShowOnly or at the end of the table, and the ShowOnly call below updates the box without
    // redrawing the trace.
    ScopeSettings.VertOffset = 0;
    VertOffsetControl(ShowOnly);
}

void TimePerDivControl(StepCode code) {
    StepIndex(ScopeSettings.TimePerDivIndex, 11, code);
    ShowMessage(ControlButtons[TimePerDivButton],
                FormatTime(TimePerDivTable[ScopeSettings.TimePerDivIndex]).c_str());
    // Runs for ShowOnly too, so showing all settings at start-up also programs the board's rate.
    SetRateFromTimeBase();
}

// Shows an offset and, when a real step moved it, redraws the display.
static void ShowOffset(int button, std::int16_t before, std::int16_t after, StepCode code) {
    ShowMessage(ControlButtons[button], NumberWithUnit(after, " Divs").c_str());
    // Step codes that move a value must compare below ShowOnly. A step stopped by the limit
    // changes nothing and skips the redraw; otherwise the record already in SampleBuffer is
    // plotted again, without a new acquisition.
    if (code < ShowOnly && after != before) {
        DrawGraticule();
        PlotTrace();
    }
}

void VertOffsetControl(StepCode code) {
    std::int16_t before = ScopeSettings.VertOffset;
    StepVertOffset(code);
    ShowOffset(VertOffsetButton, before, ScopeSettings.VertOffset, code);
}

void HorzOffsetControl(StepCode code) {
    std::int16_t before = ScopeSettings.HorzOffset;
    StepHorzOffset(code);
    ShowOffset(HorzOffsetButton, before, ScopeSettings.HorzOffset, code);
}

void RecordLengthControl(StepCode code) {
    StepIndex(ScopeSettings.RecordLengthIndex, 6, code);
    // One screen is 400 samples, in whole numbers: 4000 shows 10, while 1000 shows 2.
    ShowMessage(ControlButtons[RecordLengthButton],
                NumberWithUnit(RecordLengthTable[ScopeSettings.RecordLengthIndex] / 400, " Scrn(s)")
                    .c_str());
    // The horizontal limit follows the record length, so an offset valid for a longer record could
    // run past a shorter one.
    ScopeSettings.HorzOffset = 0;
    HorzOffsetControl(ShowOnly);
}

void ChannelControl(StepCode code) {
    StepChannel(code);
    ShowNumber(ControlButtons[ChannelButton], ScopeSettings.Channel);
}

// The cases are positions in the control column, as moved by SelectPrevious and SelectNext.
void AdjustControl(StepCode code) {
    switch (SelectedControl) {
    case 0:
        ModeControl(code);
        break;
    case 1:
        VoltsPerDivControl(code);
        break;
    case 2:
        TimePerDivControl(code);
        break;
    case 4:
        VertOffsetControl(code);
        break;
    case 5:
        HorzOffsetControl(code);
        break;
    case 6:
        RecordLengthControl(code);
        break;
    case 7:
        ChannelControl(code);
        break;
    default:
        break; // TRIG owns no setting
    }
}

// Only stores values: 1 V and 500 uS per division, 400 samples. ShowAllSettings must follow to
// update the boxes and the board. Both offset limits are 0 here, so the offsets cannot move until
// a finer scale or a longer record is chosen.
void SetDefaultSettings() {
    ScopeSettings.Mode = 0;
    ScopeSettings.VoltsPerDivIndex = 12;
    ScopeSettings.TimePerDivIndex = 1;
    ScopeSettings.VertOffset = 0;
    ScopeSettings.HorzOffset = 0;
    ScopeSettings.RecordLengthIndex = 1;
    ScopeSettings.Channel = 0;
    ScopeSettings.HorzFineOffset = 0;
}

// Also zeroes both offsets, through the V/DIV and REC LEN handlers, so it cannot be used to
// refresh the boxes while keeping an offset.
void ShowAllSettings() {
    ModeControl(ShowOnly);
    VoltsPerDivControl(ShowOnly);
    TimePerDivControl(ShowOnly);
    RecordLengthControl(ShowOnly);
    VertOffsetControl(ShowOnly);
    HorzOffsetControl(ShowOnly);
    ChannelControl(ShowOnly);
}

void RestoreDefaults() {
    SetDefaultSettings();
    ShowAllSettings();
}

void ZeroOffsets() {
    ScopeSettings.HorzOffset = 0;
    ScopeSettings.VertOffset = 0;
    ShowAllSettings();
    // The handlers above ran with ShowOnly and drew no trace, so the display is redrawn here.
    DrawGraticule();
    PlotTrace();
}

void SetRateFromTimeBase() {
    // One division holds 40 sample intervals.
    double interval = TimePerDivTable[ScopeSettings.TimePerDivIndex];
    // Kept in floating point because the result need not be whole: 500 microseconds give 12.5,
    // then 0.0000125 seconds.
    interval = interval / 40.0;
    interval = interval / 1000000.0;
    SetConversionInterval(interval);
}

// The controls as the instrument's settings: each setting's value, bounds and
// table, in SI units, and the handler its keys call.
static std::int16_t ModeValue() {
    return ScopeSettings.Mode;
}
static std::int16_t ModeLeast() {
    return 0;
}
static std::int16_t ModeMost() {
    return 3;
}
static const char* ModeWord(std::int16_t index) {
    return ModeNames[index];
}
// Shared by the three table settings, whose entry 0 is not a choice.
static std::int16_t IndexLeast() {
    return 1;
}
static std::int16_t VoltsPerDivValue() {
    return ScopeSettings.VoltsPerDivIndex;
}
static std::int16_t VoltsPerDivMost() {
    return 12;
}
// Microvolts to volts: index 1 gives 0.0002.
static double VoltsPerDivEntry(std::int16_t index) {
    return VoltsPerDivTable[index] / 1000000.0;
}
static std::int16_t TimePerDivValue() {
    return ScopeSettings.TimePerDivIndex;
}
static std::int16_t TimePerDivMost() {
    return 11;
}
static double TimePerDivEntry(std::int16_t index) {
    return TimePerDivTable[index] / 1000000.0;
}
static std::int16_t RecordLengthValue() {
    return ScopeSettings.RecordLengthIndex;
}
static std::int16_t RecordLengthMost() {
    return 6;
}
static double RecordLengthEntry(std::int16_t index) {
    return RecordLengthTable[index];
}
static std::int16_t VertOffsetValue() {
    return ScopeSettings.VertOffset;
}
// Worked out on each call, because the bound changes with the selected scale.
static std::int16_t VertOffsetLeast() {
    return static_cast<std::int16_t>(-VertOffsetLimit());
}
static std::int16_t HorzOffsetValue() {
    return ScopeSettings.HorzOffset;
}
static std::int16_t HorzOffsetLeast() {
    return 0;
}
static std::int16_t ChannelValue() {
    return ScopeSettings.Channel;
}
static std::int16_t ChannelLeast() {
    return 0;
}
static std::int16_t ChannelMost() {
    return 7;
}

// The conversions per second that SetRateFromTimeBase programs: 40 to a division.
static double RateFromTimeBase() {
    // 40 samples times 1000000 microseconds in a second: 500 per division gives 80000, and 1000000
    // gives 40.
    return 40000000.0 / TimePerDivTable[ScopeSettings.TimePerDivIndex];
}

// In the order ShowAllSettings shows them: a scale before the offset it zeroes.
static const InstrumentSetting ScopeInstrumentSettings[] = {
    {AcquireMode, "MODE", ModeValue, ModeLeast, ModeMost, nullptr, ModeWord, 1, ModeControl},
    {VerticalScale, "V/DIV", VoltsPerDivValue, IndexLeast, VoltsPerDivMost, VoltsPerDivEntry,
     nullptr, 1, VoltsPerDivControl},
    {TimebaseScale, "T/DIV", TimePerDivValue, IndexLeast, TimePerDivMost, TimePerDivEntry, nullptr,
     1, TimePerDivControl},
    {RecordPoints, "REC LEN", RecordLengthValue, IndexLeast, RecordLengthMost, RecordLengthEntry,
     nullptr, 1, RecordLengthControl},
    {VerticalPosition, "V/OFF", VertOffsetValue, VertOffsetLeast, VertOffsetLimit, nullptr,
     nullptr, 8, VertOffsetControl},
    {TimebasePosition, "T/OFF", HorzOffsetValue, HorzOffsetLeast, HorzOffsetLimit, nullptr,
     nullptr, 10, HorzOffsetControl},
    {ChannelNumber, "CHAN", ChannelValue, ChannelLeast, ChannelMost, nullptr, nullptr, 1,
     ChannelControl},
};

void DeclareSettings() {
    InstrumentTable table{};
    // The array is static, so this pointer stays valid after the function returns. Its large
    // steps, 8 for V/OFF and 10 for T/OFF, must match those passed to StepOf.
    table.Settings = ScopeInstrumentSettings;
    table.SettingCount = sizeof ScopeInstrumentSettings / sizeof ScopeInstrumentSettings[0];
    table.ResetKey = "ctrl-home"; // RestoreDefaults
    table.Rate = RateFromTimeBase;
    DeclareInstrument(table);
}

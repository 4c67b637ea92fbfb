/*
 * Turns the optional arguments into a range-checked rate and interrupt line; a missing argument
 * leaves the default, and a rejected one ends the program through FatalError.
 */
#include "console/cmdline.h"

#include "console/fatal.h"
#include "console/number.h"
#include "platform/runtime/runtime.h"

std::int32_t ConversionRate = 5000;
std::uint8_t InterruptNumber = 5;

void ReadConversionRate() {
    ConversionRate = 5000;
    if (ParamCount() >= 1) {
        std::int32_t value;
        if (!ConvertNumber(ParamStr(1), value)) FatalError("Bad conversion rate");
        ConversionRate = value;
    }
    // Both limits are themselves accepted: 1000 and 570000 pass, 999 and 570001 do not.
    if (ConversionRate < SlowestRate) FatalError("Too slow to wait for");
    if (ConversionRate > FastestRate) FatalError("Too fast for a QM70-5");
}

void ReadInterruptLine() {
    InterruptNumber = 5;
    std::int32_t value = 5;
    if (ParamCount() >= 2 && !ConvertNumber(ParamStr(2), value)) FatalError("Bad Interrupt");
    if (value < 2) FatalError("Interrupt # too low");
    if (value > 15) FatalError("Interrupt # too high");
    if (value == 14) FatalError("Interrupt # conflicts with HD");
    if (value == 6) FatalError("Interrupt # Conflicts with Floppy");
    if (value == 13) FatalError("Interrupt # conflicts with NPU");
    if (value == 8) FatalError("Interrupt # Conflicts with RTC");
    // Only values within 2..15 get here, so the narrowing loses nothing; until then the default 5
    // stands.
    InterruptNumber = static_cast<std::uint8_t>(value);
}

/*
 * Reads the keyboard and runs one command to its end before taking the next key. Only extended
 * keys count: they arrive as a 0 and then a code, and the code picks the call. The loop runs until
 * Alt-X.
 */
#include "scope/keyboard.h"

#include "platform/textcon/textcon.h"
#include "scope/display.h"
#include "scope/layout.h"
#include "scope/record.h"
#include "scope/settings.h"

// Extended key codes, the second character of the pair.
static constexpr char KeyUp = 72;
static constexpr char KeyDown = 80;
static constexpr char KeyLeft = 75;
static constexpr char KeyRight = 77;
static constexpr char KeyEnd = 79;
static constexpr char KeyPgDn = 81;
static constexpr char KeyHome = 71;
static constexpr char KeyCtrlHome = 119;
static constexpr char KeyIns = 82;
static constexpr char KeyDel = 83;
static constexpr char KeyAltX = 45;

void KeyboardLoop() {
    bool done = false;
    char c;
    do {
        c = ReadKey();
        // The leading 0 tells the two kinds apart: a plain H is also 72, like KeyUp, but comes
        // without it. Here continue jumps to the loop test, where done is still false.
        if (c != 0) continue; // ordinary keys are dropped
        c = ReadKey();
        switch (c) {
        case KeyUp:
            SelectPrevious();
            break;
        case KeyDown:
            SelectNext();
            break;
        case KeyLeft:
            AdjustControl(SmallDecrease);
            break;
        case KeyRight:
            AdjustControl(SmallIncrease);
            break;
        case KeyEnd:
            AdjustControl(LargeDecrease);
            break;
        case KeyPgDn:
            AdjustControl(LargeIncrease);
            break;
        case KeyHome:
            ZeroOffsets();
            break;
        case KeyCtrlHome:
            RestoreDefaults();
            break;
        case KeyIns:
            AcquireAndPlot();
            break;
        case KeyDel:
            DrawGraticule();
            break;
        case KeyAltX:
            // A break leaves only the switch, so the flag carries the end to the loop test.
            done = true;
            break;
        default:
            break;
        }
    } while (!done);
}

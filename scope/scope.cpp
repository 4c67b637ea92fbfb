// scope: a keyboard-driven oscilloscope on the QM70.
#include "platform/graph/graph.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"
#include "scope/colours.h"
#include "scope/display.h"
#include "scope/keyboard.h"
#include "scope/layout.h"
#include "scope/record.h"
#include "scope/settings.h"

// Starts the oscilloscope, runs its key loop and ends it. main opens the graphics, draws the
// screen, sets up the board, then shows and declares the settings before handing over to
// KeyboardLoop. When the loop returns, EndScope leaves graphics and exits with code 0; it is also
// the window's close handler, so both endings share one path.
static const char Usage[] =
    "Usage: scope\n"
    "       scope --help | --version\n"
    "A keyboard-driven oscilloscope on the QM70 at 0x220: records of 400 to 20000\n"
    "samples drawn over a 10 x 8 division graticule, in a window. Arguments are\n"
    "ignored.\n"
    "\n"
    "Keys: Up/Down select a control; Left/Right small step; End/PgDn large step;\n"
    "Home both offsets to 0; Ctrl+Home every setting to its default; Ins acquire\n"
    "and plot a record; Del clear the display; PrintScreen save scope-NNN.png;\n"
    "Alt+X (or closing the window) end; Ctrl+Break abort.\n"
    "\n"
    "Exit codes: 0 Alt+X or the window closed; 2 a fatal error (no board, a failed\n"
    "graphics start, a bad machine setting, a board that stopped answering, the\n"
    "window's display lost or failing); 255 Ctrl-Break; 128+N ended by signal N.\n";

// The normal end: text mode again, the farewell line. Closing the window
// ends the program here too, whatever it is doing then.
static void EndScope() {
    StopGraphics();
    WriteStr("that's all folks...");
    WriteLn();
    Halt(0);
}

int main(int argc, char** argv) {
    StartProgram("scope", Usage, argc, argv);
    SetWindowCloseProc(EndScope);
    StartGraphics();
    ChooseColours();
    BuildScreen();
    // The screen must exist by now, because the set-up reports in the messages panel.
    SetUpBoard();
    // Must precede ShowAllSettings: its handlers divide by a table entry that is 0 while the index
    // is still 0.
    SetDefaultSettings();
    ShowAllSettings();
    DrawGraticule();
    DeclareSettings();
    KeyboardLoop();
    EndScope();
}

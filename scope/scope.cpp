// scope: a keyboard-driven oscilloscope on the QM70.
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"
#include "scope/colours.h"
#include "scope/display.h"
#include "scope/keyboard.h"
#include "scope/layout.h"
#include "scope/record.h"
#include "scope/settings.h"

int main(int argc, char** argv) {
    StartProgram("scope", argc, argv);
    StartGraphics();
    ChooseColours();
    BuildScreen();
    SetUpBoard();
    SetDefaultSettings();
    ShowAllSettings();
    DrawGraticule();
    KeyboardLoop();
    StopGraphics();
    WriteStr("that's all folks...");
    WriteLn();
    Halt(0);
}

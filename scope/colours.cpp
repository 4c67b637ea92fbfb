/*
 * Opens the graphics screen and fills the colour globals that the drawing code reads. GraphDriver
 * links the two steps: StartGraphics passes it to InitGraph, and ChooseColours picks the scheme
 * from it, so the screen must be opened first. Until ChooseColours runs, the colours are all 0.
 */
#include "scope/colours.h"

#include "platform/graph/graph.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

std::int16_t GraphDriver = 0;

std::uint16_t FrameColour;
std::uint16_t TitleBarColour;
std::uint16_t TitleTextColour;
std::uint16_t MessageTextColour;
std::uint16_t MessageBackColour;
std::uint16_t TraceColour;
std::uint16_t GridColour;
std::uint16_t BackgroundColour;
std::uint16_t ArrowColour;

static constexpr std::int16_t HerculesMonochrome = 7;

bool StartGraphics() {
    std::int16_t mode = 0;
    GraphDriver = 0; // autodetect
    InitGraph(GraphDriver, mode, "");
    // A failure ends the program here with exit code 2, so callers never get false.
    if (GraphResult() != 0) {
        WriteStr("Undetermined problem with graphics... aborting progran");
        WriteLn();
        Halt(2);
    }
    return true;
}

void ChooseColours() {
    if (GraphDriver == HerculesMonochrome) {
        // Everything lit on dark, but the title bars: dark text on a lit bar.
        FrameColour = 15;
        TitleBarColour = 15;
        TitleTextColour = 0;
        MessageTextColour = 15;
        MessageBackColour = 0;
        TraceColour = 15;
        GridColour = 15;
        BackgroundColour = 0;
        ArrowColour = 15;
    } else {
        // EGA palette codes: white, black, yellow on blue, light green,
        // green, dark grey.
        FrameColour = 63;
        TitleBarColour = 63;
        TitleTextColour = 0;
        MessageTextColour = 62;
        MessageBackColour = 1;
        // The codes are sums of bits: 58 is the background's 56 plus the grid's 2.
        TraceColour = 58;
        GridColour = 2;
        BackgroundColour = 56;
        ArrowColour = 63;
    }
}

void StopGraphics() {
    CloseGraph();
}

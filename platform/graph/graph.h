// The BGI graphics library as the scope knew it: autodetection and start-up,
// the result code, lines with styles and thickness, bars, rectangles, the 8x8
// default font with justification, and viewports with clipping.
//
// Coordinates are 16-bit BGI integers relative to the current viewport; end
// points are inclusive everywhere. While no graphics screen is open (before
// InitGraph, after CloseGraph) drawing and settings calls change nothing and
// set grNoInitGraph.
//
// The machine's graphics card is set by QM70_GRAPHICS (vga, ega, cga, herc,
// WxH, fail) and where the picture goes by QM70_DISPLAY (window, headless).
#pragma once

#include <cstdint>

// ---- Drivers and modes -----------------------------------------------------

constexpr std::int16_t DETECT = 0;
constexpr std::int16_t CGA = 1;
constexpr std::int16_t MCGA = 2;
constexpr std::int16_t EGA = 3;
constexpr std::int16_t EGA64 = 4;
constexpr std::int16_t EGAMONO = 5;
constexpr std::int16_t IBM8514 = 6;
constexpr std::int16_t HERCMONO = 7;
constexpr std::int16_t ATT400 = 8;
constexpr std::int16_t VGA = 9;
constexpr std::int16_t PC3270 = 10;
// A 16-colour card of any size up to 1280x1024 (QM70_GRAPHICS=WxH): one mode.
constexpr std::int16_t CUSTOMSIZE = 11;

constexpr std::int16_t CGAC0 = 0;      // 320x200, 16 colours here (see drivers.h)
constexpr std::int16_t EGAHI = 1;      // 640x350, 16 colours
constexpr std::int16_t VGAHI = 2;      // 640x480, 16 colours
constexpr std::int16_t HERCMONOHI = 0; // 720x348, 2 colours
constexpr std::int16_t CUSTOMSIZEMODE = 0;

// ---- Result codes ------------------------------------------------------------

constexpr std::int16_t grOk = 0;
constexpr std::int16_t grNoInitGraph = -1;
constexpr std::int16_t grNotDetected = -2;
constexpr std::int16_t grFileNotFound = -3;
constexpr std::int16_t grInvalidDriver = -4;
constexpr std::int16_t grNoLoadMem = -5;
constexpr std::int16_t grNoScanMem = -6;
constexpr std::int16_t grNoFloodMem = -7;
constexpr std::int16_t grFontNotFound = -8;
constexpr std::int16_t grNoFontMem = -9;
constexpr std::int16_t grInvalidMode = -10;
constexpr std::int16_t grError = -11;
constexpr std::int16_t grIOerror = -12;
constexpr std::int16_t grInvalidFont = -13;
constexpr std::int16_t grInvalidFontNum = -14;

// ---- Colours -----------------------------------------------------------------

constexpr std::uint16_t BLACK = 0;
constexpr std::uint16_t BLUE = 1;
constexpr std::uint16_t GREEN = 2;
constexpr std::uint16_t CYAN = 3;
constexpr std::uint16_t RED = 4;
constexpr std::uint16_t MAGENTA = 5;
constexpr std::uint16_t BROWN = 6;
constexpr std::uint16_t LIGHTGRAY = 7;
constexpr std::uint16_t DARKGRAY = 8;
constexpr std::uint16_t LIGHTBLUE = 9;
constexpr std::uint16_t LIGHTGREEN = 10;
constexpr std::uint16_t LIGHTCYAN = 11;
constexpr std::uint16_t LIGHTRED = 12;
constexpr std::uint16_t LIGHTMAGENTA = 13;
constexpr std::uint16_t YELLOW = 14;
constexpr std::uint16_t WHITE = 15;

// ---- Line styles ---------------------------------------------------------------

constexpr std::uint16_t SOLID_LINE = 0;   // 0xFFFF
constexpr std::uint16_t DOTTED_LINE = 1;  // 0xCCCC
constexpr std::uint16_t CENTER_LINE = 2;  // 0xFC78
constexpr std::uint16_t DASHED_LINE = 3;  // 0xF8F8
constexpr std::uint16_t USERBIT_LINE = 4; // the pattern argument of SetLineStyle
constexpr std::uint16_t NORM_WIDTH = 1;
constexpr std::uint16_t THICK_WIDTH = 3;

// ---- Fill styles ---------------------------------------------------------------

constexpr std::uint16_t EMPTY_FILL = 0; // the background colour
constexpr std::uint16_t SOLID_FILL = 1;
constexpr std::uint16_t LINE_FILL = 2;
constexpr std::uint16_t LTSLASH_FILL = 3;
constexpr std::uint16_t SLASH_FILL = 4;
constexpr std::uint16_t BKSLASH_FILL = 5;
constexpr std::uint16_t LTBKSLASH_FILL = 6;
constexpr std::uint16_t HATCH_FILL = 7;
constexpr std::uint16_t XHATCH_FILL = 8;
constexpr std::uint16_t INTERLEAVE_FILL = 9;
constexpr std::uint16_t WIDE_DOT_FILL = 10;
constexpr std::uint16_t CLOSE_DOT_FILL = 11;
constexpr std::uint16_t USER_FILL = 12; // needs SetFillPattern, which this library lacks

// ---- Text ------------------------------------------------------------------------

constexpr std::int16_t DEFAULT_FONT = 0;
constexpr std::int16_t HORIZ_DIR = 0;
constexpr std::int16_t LEFT_TEXT = 0;
constexpr std::int16_t CENTER_TEXT = 1;
constexpr std::int16_t RIGHT_TEXT = 2;
constexpr std::int16_t BOTTOM_TEXT = 0;
constexpr std::int16_t TOP_TEXT = 2;

struct TextSettingsType {
    std::int16_t font, direction, charsize, horiz, vert;
};

// ---- Operations ------------------------------------------------------------------

// `driver` DETECT asks for autodetection; afterwards it holds the driver
// found and `mode` its mode. On failure `driver` holds the error code, which
// GraphResult also reports. `path` (where driver files live) is not used: the
// drivers are built in.
void InitGraph(std::int16_t& driver, std::int16_t& mode, const char* path);
// The code of the last failed operation, then grOk again. While no graphics
// screen is open (and no failure is waiting) it reads grNoInitGraph.
std::int16_t GraphResult();
void CloseGraph(); // back to the text screen
// What InitGraph with DETECT would find, without opening anything: the card's
// driver and its highest mode, or grNotDetected in `driver` (and for
// GraphResult) when QM70_GRAPHICS=fail.
void DetectGraph(std::int16_t& driver, std::int16_t& mode);
// A short English text for a result code ("No error", "Graphics hardware not
// detected", ...); "Unknown graphics error" for any other number. The text
// lives as long as the program.
const char* GraphErrorMsg(std::int16_t code);

// What closing the window (its close button) does. Without a step it types
// Alt+X, to be read in its turn. With one, `end` runs on the main flow at its
// next instruction boundary, whatever the program is doing (a record that
// would last minutes included), and ends the program; should it return, the
// program ends with exit code 0.
void SetWindowCloseProc(void (*end)());

// ---- The screen's controls, for a panel in a browser -------------------------

// Not the BGI's: control number `index` (0..63) of the program's screen lies
// within the absolute corners (x1, y1) and (x2, y2), inclusive, and reads
// `label`. A panel in a browser (QM70_WEB) draws its buttons beside it and
// selects it when it is clicked. A new declaration of an index replaces the
// one before; CloseGraph forgets them all. While no screen is open it
// changes nothing and sets grNoInitGraph.
void DeclareControl(std::int16_t index, const char* label, std::int16_t x1, std::int16_t y1,
                    std::int16_t x2, std::int16_t y2);
// Not the BGI's: `selected` is the program's index of its selected control,
// which its Up key moves one control towards 0 and its Down key one towards
// the last; a click on a control becomes the Up or Down keys that take the
// index there, read by the program as every other key (nullptr: none).
void FollowSelection(const std::int8_t* selected);

// The screen's width - 1 and height - 1, whatever the viewport (-1 while no
// screen is open).
std::int16_t GetMaxX();
std::int16_t GetMaxY();

void GetTextSettings(TextSettingsType& settings);
void SetTextJustify(std::int16_t horiz, std::int16_t vert);
void OutTextXY(std::int16_t x, std::int16_t y, const char* text); // the CP stays
std::int16_t TextWidth(const char* text);
std::int16_t TextHeight(const char* text);

// Colour numbers keep their low bits: four on 16-colour cards, one on the
// monochrome card.
void SetColor(std::uint16_t color);
std::uint16_t GetColor();    // the drawing colour, as SetColor kept it
std::uint16_t GetMaxColor(); // the highest colour number: 15, or 1 on the monochrome card
void SetFillStyle(std::uint16_t pattern, std::uint16_t color);

void Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2); // no border
void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// The whole screen in black, whatever the viewport, which stays; the CP to
// the viewport's (0, 0).
void ClearDevice();

// Absolute corners; afterwards coordinates count from (x1, y1) and the CP is
// there. With `clip` nothing lands outside x1..x2, y1..y2 (both inclusive).
void SetViewPort(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, bool clip);
void SetLineStyle(std::uint16_t style, std::uint16_t pattern, std::uint16_t thickness);

// The current position takes 32-bit coordinates (a superset of BGI's): a
// point far off the screen, such as a trace sample at a fine scale, keeps its
// true place, and the clipped line shows exactly its visible part.
void MoveTo(int x, int y);
void LineTo(int x, int y);
int GetX(); // the CP, relative to the viewport (0 while no screen is open)
int GetY();

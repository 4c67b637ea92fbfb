// QM70_GRAPHICS and QM70_DISPLAY as words: what each chooses, or why not.
// Every program reads both at start (variables.h), so a bad one is refused
// even by a program that never opens a graphics screen; the graphics library
// opens what they choose.
//
//   QM70_GRAPHICS  vga (default), ega, cga, herc, fail, or WxH in decimal
//                  digits from 1x1 up to 1280x1024
//   QM70_DISPLAY   window, headless, or unset: a window when a display is
//                  reachable
#pragma once

#include <string>
#include <string_view>

namespace qm70::settings {

enum class CardKind { kVga, kEga, kCga, kHerc, kSize, kFail };

struct CardChoice {
    CardKind kind = CardKind::kVga;
    int width = 0, height = 0; // of kSize
};

constexpr int kMaxCardWidth = 1280;
constexpr int kMaxCardHeight = 1024;

// `setting` as QM70_GRAPHICS gives it; "" is vga. False, with the reason in
// `error` (the variable's name not in front), for anything else.
bool ParseGraphics(std::string_view setting, CardChoice* choice, std::string* error);

enum class DisplayChoice { kAuto, kWindow, kHeadless };

// `setting` as QM70_DISPLAY gives it; "" is kAuto.
bool ParseDisplay(std::string_view setting, DisplayChoice* choice, std::string* error);

} // namespace qm70::settings

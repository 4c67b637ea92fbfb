// Turbo C's <conio.h> names for the text screen and the keyboard, each a thin
// call to the platform's text console (80x25, columns and rows from 1), so
// that a Turbo C program compiles (as C++) with its `#include <conio.h>`
// replaced by `#include "turboc/conio.h"`.
//
//   kbhit, getch            the key test and the key read (an extended key
//                           reads as 0, then its PC code); a key that
//                           bioskey(1) looked at comes first
//   clrscr, gotoxy          clear the screen, place the cursor
//   clreol                  blanks from the cursor to column 80; the cursor stays
//   putch, cputs, cprintf   write at the cursor: "\r" goes to column 1, "\n"
//                           down one row, "\a" sounds the bell, as on the PC
//
// None of them is a bus access; the port calls are in "turboc/dos.h".
//
// Left out, having no honest counterpart here (the console writes characters
// only, on one full screen); qm70-sdk(7) has the same list:
//   textcolor textbackground textattr highvideo lowvideo normvideo window
//   wherex wherey getche cgets cscanf gettext puttext movetext insline delline
//   gettextinfo textmode _setcursortype
#pragma once

#include <cstdarg>
#include <cstdio>

#include "platform/textcon/textcon.h"
#include "turboc/keys.h"
#include "turboc/start.h"

inline int kbhit() {
    qm70_turboc::Start();
    return qm70_turboc::KeyWaiting() ? 1 : 0;
}
inline int getch() {
    qm70_turboc::Start();
    return qm70_turboc::NextKeyByte();
}
inline void clrscr() {
    qm70_turboc::Start();
    ClrScr();
}
inline void clreol() {
    qm70_turboc::Start();
    ClrEol();
}
inline void gotoxy(int x, int y) {
    qm70_turboc::Start();
    GotoXY(x, y);
}
inline int putch(int c) {
    qm70_turboc::Start();
    WriteChar(static_cast<char>(c));
    return static_cast<unsigned char>(c);
}
// The last character written, as Turbo C's; 0 for an empty text.
inline int cputs(const char* text) {
    qm70_turboc::Start();
    WriteStr(text);
    int last = 0;
    for (const char* p = text; *p; ++p)
        last = static_cast<unsigned char>(*p);
    return last;
}
// At most 255 characters, as every text of the programs; the count written.
inline int cprintf(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    int n = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (n < 0) return n;
    cputs(text);
    return n < int(sizeof text) ? n : int(sizeof text) - 1;
}

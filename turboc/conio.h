// Turbo C's <conio.h> names for the text screen and the keyboard, each a thin
// call to the platform's text console (80x25, columns and rows from 1), so
// that a Turbo C program compiles (as C++) with its `#include <conio.h>`
// replaced by `#include "turboc/conio.h"`.
//
//   kbhit, getch            the key test and the key read (an extended key
//                           reads as 0, then its PC code)
//   clrscr, gotoxy          clear the screen, place the cursor
//   putch, cputs, cprintf   write at the cursor: "\r" goes to column 1, "\n"
//                           down one row, "\a" sounds the bell, as on the PC
//
// Left out, having no honest counterpart here: textcolor, textbackground,
// textattr, highvideo, lowvideo and normvideo (the console writes characters
// only), window (one full screen), wherex and wherey, getche, cgets, cscanf,
// gettext and puttext, and the direct video and port calls (use
// "turboc/dos.h").
#pragma once

#include <cstdarg>
#include <cstdio>

#include "platform/textcon/textcon.h"
#include "turboc/start.h"

inline int kbhit() {
    qm70_turboc::Start();
    return KeyPressed() ? 1 : 0;
}
inline int getch() {
    qm70_turboc::Start();
    return static_cast<unsigned char>(ReadKey());
}
inline void clrscr() {
    qm70_turboc::Start();
    ClrScr();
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

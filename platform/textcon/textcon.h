// The text console as a DOS program saw it: an 80x25 screen whose columns and
// rows count from 1, a cursor, text and number output, a key test that does
// not wait and a key read that does. Ctrl-Break ends the program (exit code
// 255, after the program's clean-up step and "^C" with a line end).
#pragma once

#include <cstdint>

void ClrScr();                    // clear the screen; cursor to column 1, row 1
void ClrEol();                    // blanks from the cursor to column 80; the cursor stays
void GotoXY(int column, int row); // 1..80, 1..25
void WriteStr(const char* text);  // at the cursor; character 7 sounds the bell
void WriteChar(char c);
void WriteInt(std::int32_t value, int width);          // right-aligned, in full when longer
void WriteReal(double value, int width, int decimals); // fixed point; never "-0.00000"
void WriteLn();    // line end: column 1 of the next row (scrolls at row 25)
bool KeyPressed(); // a key is waiting; it is not taken
char ReadKey();    // waits; an extended key reads as 0, then its PC code

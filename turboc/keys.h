// The keyboard as conio.h and bios.h share it: a key that bioskey(1) took
// from the console to look at waits here for the next key read of either.
#pragma once

namespace qm70_turboc {

// A key is waiting: one bioskey(1) looked at, or one of the console's.
bool KeyWaiting();
// The next byte as getch gives it: a character, or 0 and then the scan code
// of an extended key.
int NextKeyByte();

} // namespace qm70_turboc

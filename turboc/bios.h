// Turbo C's <bios.h> as far as a program for the QM70 needs it: bioskey, the
// keyboard read through the BIOS, a thin call to the platform's console keys,
// so that a Turbo C program compiles (as C++) with its `#include <bios.h>`
// replaced by `#include "turboc/bios.h"`.
//
//   bioskey(0)   waits for a key; its scan code in the high byte and its
//                character in the low byte (0 for an extended key: Up reads
//                0x4800, F1 0x3B00, Alt+X 0x2D00; 'a' 0x1E61, Enter 0x1C0D),
//                the scan codes of the PC's US keyboard
//   bioskey(1)   0 when no key waits; otherwise that key as bioskey(0) would
//                give it, left waiting (for bioskey(0), getch and kbhit)
//   bioskey(2)   the shift keys' state: always 0 here (the console's keys
//                come as characters, without their shift keys)
//
// No bus access.
//
// Left out, having no honest counterpart here (no disks, ports, printer or
// BIOS data); qm70-sdk(7) has the same list:
//   biosdisk biosequip bioscom biosprint biosmemory biostime
#pragma once

#include "turboc/start.h"

namespace qm70_turboc {
int BiosKey(int command);
} // namespace qm70_turboc

inline int bioskey(int cmd) {
    qm70_turboc::Start();
    return qm70_turboc::BiosKey(cmd);
}

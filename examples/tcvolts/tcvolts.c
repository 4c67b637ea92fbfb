/* tcvolts: a Turbo C program for the QM70, as an owner wrote them for DOS. It
   converts channels 0 to 3 once each and prints every code as Turbo C's int
   held it, with its voltage in the jumpered range: in range 1 and 2 the
   codes are signed and a negative voltage reads as a negative int, in range
   3 they are unsigned and the int of a code above 32767 is negative too,
   as it was under Turbo C.

   A .c file, built as C++ (CMakeLists.txt says how). Ported as qm70-sdk(7)
   says: the #include lines, and the one place where range 3 makes an
   unsigned of the word keeps its low 16 bits (Turbo C's unsigned had no
   more). */
#include <stdio.h>
#include "turboc/dos.h"
#include "turboc/conio.h"

#define BASE      0x220
#define FIFO      (BASE + 0)
#define COMMAND   (BASE + 2)
#define DATA      (BASE + 4)
#define ID        (BASE + 6)
#define BUSY      0x8000
#define NOTEMPTY  0x4000
#define WRITE     0x8000

QM70_PROGRAM("Usage: tcvolts\n"
             "Converts channels 0 to 3 of the QM70 at 0x220 once each and prints each\n"
             "code and its voltage. Exit codes: 0 done; 2 no board.\n",
             "tcvolts 1.0");

void writereg(int reg, int value)
{
    outport(DATA, value);
    outport(COMMAND, reg | WRITE);
    while (inport(COMMAND) & BUSY)
        ;
}

int readreg(int reg)
{
    outport(COMMAND, reg);
    while (inport(COMMAND) & BUSY)
        ;
    return inport(DATA);
}

int convert(int channel)
{
    writereg(0x420, 0);
    writereg(0x421, 0x8000 | channel);   /* Normal, the last entry */
    outport(FIFO, 0);
    while (!(inport(COMMAND) & NOTEMPTY))
        ;
    return inport(FIFO);
}

int main(void)
{
    int range, channel, code;
    double volts;

    if ((inport(ID) & 0xFFFF) != 0xCAFE) {
        cputs("No QM70 at 0x220\r\n");
        return 2;
    }
    writereg(0x424, 0);
    writereg(0x420, 0);
    writereg(0x422, 0);
    writereg(0x421, 0x8000);
    writereg(0x424, 0x10);
    range = readreg(0x2D);
    cprintf("range %d\r\n", range);
    for (channel = 0; channel < 4; channel++) {
        code = convert(channel);
        if (range == 3)
            volts = (code & 0xFFFF) * 5.0 / 65535.0;
        else if (range == 2)
            volts = code * 2.5 / 32767.0;
        else
            volts = code * 5.0 / 32767.0;
        cprintf("channel %d: code %6d %9.5f V\r\n", channel, code, volts);
    }
    return 0;
}

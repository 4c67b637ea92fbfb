/* qmpoll: a Turbo C program for the QM70, as an owner wrote them for DOS.
   It finds the board, points a single conversion at channel 0 and shows the
   code of each conversion it starts until a key is pressed. Ported as
   qm70-sdk(7) says: <dos.h> and <conio.h> became the "turboc/..." headers of
   the installed QM70 suite, the two places where a 16-bit word meets an
   `unsigned` or a constant above 0x7FFF keep its low 16 bits (Turbo C's
   unsigned had no more), and QM70_PROGRAM gives --help and --version. */
#include <stdio.h>
#include "turboc/dos.h"
#include "turboc/conio.h"

QM70_PROGRAM("Usage: qmpoll\n"
             "Shows the code of each conversion of channel 0 of the QM70 at 0x220 until a\n"
             "key is pressed. Exit codes: 0 a key; 2 no board.\n",
             "qmpoll 1.0");

#define BASE      0x220
#define FIFO      (BASE + 0)
#define COMMAND   (BASE + 2)
#define DATA      (BASE + 4)
#define ID        (BASE + 6)
#define RESET     (BASE + 14)
#define BUSY      0x8000
#define NOTEMPTY  0x4000
#define WRITE     0x8000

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

unsigned convert(void)
{
    outport(FIFO, 0);
    while (!(inport(COMMAND) & NOTEMPTY))
        ;
    return inport(FIFO) & 0xFFFF;
}

int main(void)
{
    unsigned code;
    int count = 0;

    if ((inport(ID) & 0xFFFF) != 0xCAFE) {
        cputs("No QM70 at 0x220\r\n");
        return 2;
    }
    outport(RESET, 0xFFFF);
    outport(RESET, 0x0000);
    writereg(0x424, 0);
    writereg(0x420, 0);
    writereg(0x422, 0);
    writereg(0x421, 0x8000);     /* channel 0, Normal, last entry */
    writereg(0x424, 0x10);
    clrscr();
    cprintf("QM70 channel 0, range register %d\r\n", readreg(0x2D));
    while (!kbhit()) {
        code = convert();
        gotoxy(1, 3);
        cprintf("conversion %5d: code %5u", ++count, code);
        delay(100);
    }
    getch();
    cputs("\r\n");
    return 0;
}

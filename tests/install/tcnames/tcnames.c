/* The start-up names of a Turbo C program of the era, each once, with what
   it gave printed on the text screen: the keyboard through conio and the
   BIOS, clreol, the BGI's detection, error texts, colours and current
   position, cleardevice, and the timer tick's vector. */
#include <stdio.h>
#include "turboc/bios.h"
#include "turboc/conio.h"
#include "turboc/dos.h"
#include "turboc/graphics.h"

volatile int ticks = 0;

void interrupt tick(__CPPARGS)
{
    ticks++;
}

int main(void)
{
    int driver, mode, key, first;
    void interrupt (*oldtick)(__CPPARGS);

    clrscr();
    cputs("0123456789");
    gotoxy(4, 1);
    clreol();
    cputs("|\r\n");
    key = bioskey(1);
    first = bioskey(1);
    cprintf("bioskey(1) %04x, again %04x, kbhit %d\r\n", key, first, kbhit());
    cprintf("getch %d\r\n", getch());
    key = bioskey(0);
    cprintf("bioskey(0) %04x\r\n", key);
    first = getch();
    cprintf("getch %d then %d\r\n", first, getch());
    key = bioskey(0);
    cprintf("bioskey(0) %04x, bioskey(2) %d\r\n", key, bioskey(2));

    detectgraph(&driver, &mode);
    cprintf("detectgraph %d %d\r\n", driver, mode);
    cprintf("grapherrormsg %s\r\n", grapherrormsg(grNotDetected));
    driver = DETECT;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk)
        return 2;
    setcolor(getmaxcolor() - 1);
    moveto(10, 20);
    lineto(30, 40);
    cprintf("getmaxcolor %d getcolor %d getx %d gety %d\r\n", getmaxcolor(), getcolor(), getx(),
            gety());
    cleardevice();
    cprintf("cleardevice: getx %d gety %d\r\n", getx(), gety());
    closegraph();

    oldtick = getvect(0x1C);
    setvect(0x1C, tick);
    delay(500);
    setvect(0x1C, oldtick);
    cprintf("ticks %d\r\n", ticks);
    return 0;
}

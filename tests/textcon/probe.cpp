// A tiny console program for the console's own tests, run as a user would.
//   lines  clears the screen, writes a header and three lines, then tests for a
//          key every 10 ms and ends with exit code 1 when one comes
//   spin   reads the board's identification port (its trace is made then),
//          writes one line, then spins without ever touching the console
//   read   writes the code of every key it reads; ends with 1 after 'q'
//   window like read, with a window open that never gets a key
#include <cstring>
#include <unistd.h>

#include "platform/bus/bus.h"
#include "platform/keys/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

namespace {

void Lines() {
    ClrScr();
    WriteStr("textcon probe");
    WriteLn();
    WriteLn();
    for (int i = 1; i <= 3; ++i) {
        WriteStr("line ");
        WriteInt(i, 0);
        WriteLn();
    }
    while (!KeyPressed())
        DelayMs(10);
    Halt(1);
}

[[noreturn]] void Spin() {
    PortIn16(0x226);
    WriteStr("spinning");
    WriteLn();
    volatile unsigned long turns = 0;
    for (;;)
        turns = turns + 1;
}

void Read() {
    for (;;) {
        char c = ReadKey();
        WriteInt(static_cast<unsigned char>(c), 0);
        WriteChar(' ');
        if (c == 'q') Halt(1);
    }
}

// A graphics window whose keyboard stays silent: a read of it would wait for ever.
class SilentWindow final : public qm70::keys::KeySource {
  public:
    bool Available() override { return false; }
    int Read() override {
        for (;;)
            ::pause();
    }
};

void Window() {
    static SilentWindow window;
    qm70::keys::SetWindowKeys(&window);
    WriteStr("waiting");
    WriteLn();
    Read();
}

} // namespace

int main(int argc, char** argv) {
    StartProgram("probe", "Usage: probe\n", argc, argv);
    const char* mode = ParamStr(1);
    if (std::strcmp(mode, "spin") == 0) Spin();
    if (std::strcmp(mode, "read") == 0) Read();
    if (std::strcmp(mode, "window") == 0) Window();
    Lines();
}

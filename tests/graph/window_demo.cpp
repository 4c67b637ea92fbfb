// A small graphics program for the window test: it fills the four quarters
// of the screen with blue, green, red and yellow, says "ready", and then
// reports every key it reads ("key 65", or "key 0 72" for an extended key)
// until Alt+X, when it closes graphics, says "closed" and ends with 0.
// Whatever ends it, its last line on stderr says whether the end ran inside a
// signal's handler (the signal that the handler serves is blocked there).
#include <csignal>
#include <cstdint>
#include <unistd.h>

#include "platform/core/program.h"

#include "platform/graph/graph.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/textcon.h"

namespace {

void SayWhereTheEndRan() {
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    bool in_handler = sigismember(&blocked, SIGTERM) || sigismember(&blocked, SIGURG);
    const char* line =
        in_handler ? "ended inside a signal's handler\n" : "ended on the main flow\n";
    std::size_t length = 0;
    while (line[length])
        ++length;
    if (::write(STDERR_FILENO, line, length) < 0) {
    }
}

} // namespace

int main(int argc, char** argv) {
    StartProgram("graphdemo", "Usage: graphdemo\n", argc, argv);
    qm70::core::AtHalt(SayWhereTheEndRan);
    std::int16_t driver = DETECT, mode = 0;
    InitGraph(driver, mode, "");
    if (GraphResult() != grOk) {
        WriteStr("no graphics");
        WriteLn();
        Halt(2);
    }
    const std::int16_t mx = GetMaxX(), my = GetMaxY();
    const std::int16_t cx = mx / 2, cy = my / 2;
    const struct {
        std::int16_t x1, y1, x2, y2;
        std::uint16_t colour;
    } quarters[] = {{0, 0, cx, cy, BLUE},
                    {std::int16_t(cx + 1), 0, mx, cy, GREEN},
                    {0, std::int16_t(cy + 1), cx, my, RED},
                    {std::int16_t(cx + 1), std::int16_t(cy + 1), mx, my, YELLOW}};
    for (const auto& q : quarters) {
        SetFillStyle(SOLID_FILL, q.colour);
        Bar(q.x1, q.y1, q.x2, q.y2);
    }
    WriteStr("ready");
    WriteLn();
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(ReadKey());
        WriteStr("key ");
        WriteInt(c, 0);
        if (c == 0) {
            const unsigned char code = static_cast<unsigned char>(ReadKey());
            WriteStr(" ");
            WriteInt(code, 0);
            WriteLn();
            if (code == 45) break;
        } else {
            WriteLn();
        }
    }
    CloseGraph();
    WriteStr("closed");
    WriteLn();
    Halt(0);
}

// What the servers beside a program (the web panel, SCPI) may do with it:
// post keys, wait for the program to have acted on one, read its latest
// screen, learn its end. Every function here is for any thread, and none
// touches the machine or the framebuffer: the program's main flow hands
// screens over and takes keys at its own points (hand_off.h).
//
// Every queue is bounded. A server that reads nothing holds only the
// snapshot it last took; the main flow never waits for a server.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture/picture.h"

namespace qm70::remote {

// A posted key's number, counting from 1; 0 is no ticket.
using Ticket = std::uint64_t;

// Keys posted and not yet taken by the program, at most.
constexpr std::size_t kKeyQueueSize = 64;

// One key, as the key script writes it: a key name ("ins", "alt-x", "f1",
// "ctrl-home"), "char:C", "break" (Ctrl-Break: the program ends with 255 at
// once, keys still queued are dropped), "printscreen" (the screen as drawn,
// graphics or text, saved as PROGRAM-NNN.png in the program's working
// directory, as the window's PrintScreen key does) or "select:N" (the Up or
// Down arrows that move the selection to the program's control N, as many as
// it takes when the program reads them: none when it is there already;
// refused unless the program has declared control N). "wait:" and "shot:" are refused: a remote
// client neither paces the program's key tests nor names files. Returns the
// key's ticket, or 0 with the reason in `error` (a bad token, a full queue,
// the program has ended, no server is on).
Ticket PostKey(std::string_view token, std::string* error);

enum class Outcome { kDone, kTimedOut, kEnded };

// Waits until the program has taken the whole key of `ticket` and come back
// to its next key test (the key's work is done: the scope has plotted and
// shows "ready"), the screen it then shows handed over first. Ticket 0 (and
// every ticket) waits at least for the program's first key test: the screen
// it has set up is shown. kEnded when the program ended before that.
Outcome AwaitKeyDone(Ticket ticket, std::chrono::milliseconds timeout);

// A control on the program's screen: its index (0 the first, which Up
// reaches last), its label and the rectangle a pointer selects it in, in
// screen pixels, from (x, y) to (x + width, y + height) inclusive.
struct Control {
    int index = 0;
    std::string label;
    int x = 0, y = 0, width = 0, height = 0;
};

// The controls the program has declared, by index, and a number that grows
// with every change of them (0: never declared).
struct Controls {
    std::uint64_t version = 0;
    std::vector<Control> list;
};
std::shared_ptr<const Controls> DeclaredControls();

// A picture of the screen, in palette indices.
struct Picture {
    int width = 0, height = 0;
    // Rows as a monitor shows them: the classic cards' pictures fill a 4:3
    // monitor whatever their pixel count (EGA's 350 rows show as 480).
    int shown_height = 0;
    std::vector<std::uint8_t> pixels; // row by row, width * height
    std::vector<picture::Rgb> palette;

    picture::Framebuffer View() const {
        return {const_cast<std::uint8_t*>(pixels.data()), width, height, width};
    }
};

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// The screen as the program last showed it.
struct Snapshot {
    enum class Kind { kGraphics, kText };
    std::uint64_t sequence = 0; // counts from 1, one more per hand-over
    Kind kind = Kind::kText;
    Picture graphics; // kGraphics: the framebuffer and the card's palette
    // kText: the 80x25 screen, row by row: characters and PC attributes
    // (low nibble the foreground colour, high the background).
    std::vector<std::uint8_t> characters, attributes;
};

// The latest snapshot, nullptr before the first.
std::shared_ptr<const Snapshot> LatestScreen();
// Waits for a snapshot with a sequence above `after` (0: any); returns the
// latest one then, or on a timeout or the program's end (maybe nullptr).
std::shared_ptr<const Snapshot> AwaitScreen(std::uint64_t after, std::chrono::milliseconds timeout);

// The snapshot as a picture: the graphics screen itself, or the text
// screen drawn in the PC's sixteen colours, 8x16 pixels a cell (640x400).
std::shared_ptr<const Picture> PictureOf(const std::shared_ptr<const Snapshot>& snapshot);

// The snapshot as a PNG file's bytes: for the graphics screen exactly the
// file a key script's shot: writes. False with a message in `error`.
bool RenderPng(const Snapshot& snapshot, std::vector<std::uint8_t>* png, std::string* error);

// The program's exit code once it is ending; nothing while it runs.
std::optional<int> ExitCode();
// Waits for the end; its exit code, or nothing on a timeout.
std::optional<int> AwaitEnd(std::chrono::milliseconds timeout);

// A server that runs beside the program: while one is registered, the
// program's end waits (at most kGoodbyeMs) for it to tell its clients and
// stop. Call ServerStopped once, when its threads are done with their
// clients.
void ServerStarted();
void ServerStopped();
constexpr int kGoodbyeMs = 500;

} // namespace qm70::remote

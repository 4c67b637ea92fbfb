// The main flow's side of the hand-off to the servers (remote.h): called by
// the console, the graphics library and the runtime, on the main flow only
// (NoteEnd excepted), each call short and never waiting for a server. The
// console reaches the hub through these calls alone.
#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/picture.h"
#include "platform/remote/remote.h"

namespace qm70::remote {

// A server is on (the composition root starts one before the console):
// from now on the console keeps a virtual screen and key tests hand over.
void Enable();
bool Enabled();

// Keys. A posted key waits in the hub's queue until the console takes it at
// a key test, a byte at a time as every key source gives it (an extended
// key as 0, then its PC code); KeyDelivered says the program has read a
// key's last byte.
bool KeyWaiting(); // a byte waits (an extended key's code after its 0 included)
// The next byte, keys::kNoKey when none waits. `finished`: the ticket of the
// key whose last byte this is, else 0.
int TakeKeyByte(Ticket* finished);
void KeyDelivered(Ticket ticket);
// Between two keys: sets the settings waiting at the front of the key queue
// (model.h), in their turn.
void RunSettings();
// Waits up to `ms` for a key to be posted (a key read with nothing else to
// wait on).
void AwaitKey(int ms);

// A key test of the program (a key read, a key test): hands the screen over
// when it changed (at once after a remote key's work, else at most every
// kFrameMs), runs a posted PrintScreen, and completes the tickets of keys
// delivered before it.
void AtKeyTest();
// The idle step of a long wait: the screen, at most every kFrameMs.
void AtIdle();
constexpr int kFrameMs = 16;

// The controls of the program's screen that a panel selects with a pointer
// (the graphics library declares them for the program, remote.h's Control
// says what they are). A declaration replaces the control of that index;
// Withdraw forgets them all (the screen closed).
void DeclareControl(const Control& control);
void WithdrawControls();
// The program's own index of its selected control (nullptr: none), read on
// the main flow when a posted select:N is taken: Up moves it one control
// towards 0, Down one towards the last, and the select gives those arrows
// one at a time until the index is N.
void FollowSelection(const std::int8_t* selected);

// Where the screen comes from: the graphics library while its screen is
// open, else the console. A provider hands a changed screen over through
// OfferGraphics or OfferText when asked.
using Provider = void (*)();
void SetGraphicsProvider(Provider provider); // nullptr: the graphics screen closed
void SetTextProvider(Provider provider);
// What PrintScreen from a client does (the console sets it, the graphics
// library while its screen is open).
void SetPrintScreen(void (*print)());

void OfferGraphics(const picture::Framebuffer& fb, std::span<const picture::Rgb> palette,
                   int shown_height);
// 80x25 characters and attributes, row by row.
void OfferText(const std::uint8_t* characters, const std::uint8_t* attributes);

// The program ends with `code` (Halt's notice): servers learn it now.
// Async-signal-safe.
void NoteEnd(int code);

} // namespace qm70::remote

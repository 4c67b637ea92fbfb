// Where keys come from. The console's key test and key read take keys from the
// key script when QM70_KEYS is set, else from the graphics window while one is
// open, else from the terminal.
#pragma once

namespace qm70::keys {

// Read() returns this for Ctrl-Break.
constexpr int kBreak = -1;

class KeySource {
  public:
    virtual ~KeySource() = default;
    // A key (or a Ctrl-Break) is waiting. Does not wait.
    virtual bool Available() = 0;
    // Takes the next byte, waiting for one: 0..255, an extended key as 0 and
    // then its code in two calls, or kBreak.
    virtual int Read() = 0;
};

// The graphics window registers itself while it is open (nullptr: closed).
void SetWindowKeys(KeySource* source);

// What a "shot:FILE" token of the key script calls (the graphics layer sets it).
void SetShotHandler(void (*save)(const char* path));

} // namespace qm70::keys

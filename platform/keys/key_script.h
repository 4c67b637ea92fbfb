// The key script (QM70_KEYS) that replaces the keyboard: blank-separated tokens,
//   wait:N        the next N key tests find no key (a key read waits past them)
//   KEY           a key, see below
//   char:C        the one character C (a blank is the key `space`)
//   break         Ctrl-Break
//   shot:FILE     saves the graphics screen to FILE when the script gets there
// Key names, in any letter case:
//   esc enter space tab backspace shift-tab
//   up down left right home end pgup pgdn ins del, f1..f12, each also with
//   ctrl-, alt- or shift- in front (ctrl-home, alt-f4, shift-f1)
//   alt-a..alt-z alt-0..alt-9 (alt-x)
//   ctrl-a..ctrl-z: characters 1..26 (ctrl-c is the ordinary character 3)
// A key waiting in the script is what a key test finds; a key read takes it,
// an extended key as 0 and then its code. When the script has run out, a
// Ctrl-Break is waiting, so a test that forgets its last key ends visibly.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/keys.h"

namespace qm70::keys {

class KeyScript final : public KeySource {
  public:
    // nullptr, with a message naming the bad token in `error`, when a token is bad.
    static std::unique_ptr<KeyScript> Parse(std::string_view text, std::string* error);

    bool Empty() const { return steps_.empty(); }

    // One key test: it uses up one unit of a wait ahead.
    bool Available() override;
    // Waits ahead are passed (a read waits until a key comes).
    int Read() override;
    // Passes the waits ahead, as a key read that waits does; shots on the way are taken.
    void SkipWaits();

  private:
    enum class Kind { kWait, kKey, kBreak, kShot };
    struct Step {
        Kind kind = Kind::kKey;
        long count = 0; // kWait: key tests still to find nothing
        int key = 0;    // kKey: as in pc_keys.h
        std::string path;
    };

    KeyScript() = default;
    void TakeShots();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int second_ = -1; // the code of an extended key whose 0 has been read
};

// The key a script's key name stands for (as in pc_keys.h), or kNoKey.
int KeyByName(std::string_view name);

} // namespace qm70::keys

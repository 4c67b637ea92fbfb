// A remote client's key, written as the key script writes one (remote.h's
// PostKey says which tokens are taken).
#pragma once

#include <string>
#include <string_view>

namespace qm70::remote {

struct ParsedKey {
    enum Kind { kBad, kKey, kBreak, kPrintScreen, kSelect };
    Kind kind = kBad;
    int key = 0; // kKey: as in pc_keys.h; kBreak: keys::kBreak; kSelect: the control
};

// Tokens longer than this are refused unread.
constexpr std::size_t kLongestToken = 32;

// kBad with the reason in `error` for anything else.
ParsedKey ParseKeyToken(std::string_view token, std::string* error);

// How a PrintScreen and a selection wait in the key queue: no keys of pc_keys.h.
constexpr int kPrintScreenKey = -100;
// And a setting posted by name (model.h).
constexpr int kSettingKey = -101;
constexpr int kSelectKey = -102;
// select:N takes N below this.
constexpr int kMostControls = 64;

} // namespace qm70::remote

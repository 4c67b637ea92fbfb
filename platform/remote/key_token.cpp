/*
 * Turns one client token into a ParsedKey, or into kBad with a reason. Length and characters are
 * checked first, then the refused prefixes, then the two forms handled here, printscreen and
 * select:. What is left goes to the key script's parser, so ordinary key names need no second
 * table.
 */
#include "platform/remote/key_token.h"

#include <cctype>

#include "platform/keys/key_script.h"
#include "platform/keys/pc_keys.h"
#include "platform/settings/words.h"

namespace qm70::remote {
namespace {

bool IsPrintScreen(std::string_view token) {
    return settings::IsWord(token, "printscreen");
}

} // namespace

ParsedKey ParseKeyToken(std::string_view token, std::string* error) {
    auto refuse = [&](const char* why) {
        if (error) *error = why;
        return ParsedKey{};
    };
    if (token.empty() || token.size() > kLongestToken) return refuse("not one key");
    // The casts keep a negative char out of the ctype calls, where it would be undefined. isprint
    // accepts a space, so isspace is what refuses it.
    for (char c : token)
        if (std::isspace(static_cast<unsigned char>(c)) ||
            !std::isprint(static_cast<unsigned char>(c)))
            return refuse("not one key");
    // A client neither paces the program's key tests nor names files.
    if (settings::StartsWithWord(token, "wait:") || settings::StartsWithWord(token, "shot:"))
        return refuse("wait: and shot: are the key script's own");
    if (IsPrintScreen(token)) return {ParsedKey::kPrintScreen, 0};
    if (settings::StartsWithWord(token, "select:")) {
        const std::string_view digits = token.substr(7);
        // kMostControls doubles as the mark of failure, which the loop then leaves alone:
        // "select:63" goes 0, 6, 63 and passes, "select:64" reaches 64 and "select:6x" jumps to
        // it, both refused.
        int control = digits.empty() || digits.size() > 2 ? kMostControls : 0;
        for (char c : digits)
            if (control < kMostControls)
                control = std::isdigit(static_cast<unsigned char>(c)) ? control * 10 + (c - '0')
                                                                      : kMostControls;
        if (control >= kMostControls) return refuse("a selection takes the number of a control");
        return {ParsedKey::kSelect, control};
    }

    // The key script's own parser, on a script of this one key.
    std::string why;
    const auto script = keys::KeyScript::Parse(token, &why);
    if (!script || script->Empty()) return refuse("not a key name, char:C or break");
    int key = script->Read();
    if (key == keys::kBreak) return {ParsedKey::kBreak, keys::kBreak};
    // A first byte of 0 announces an extended key, whose code is the next Read.
    if (key == 0) key = keys::Extended(script->Read());
    return {ParsedKey::kKey, key};
}

} // namespace qm70::remote

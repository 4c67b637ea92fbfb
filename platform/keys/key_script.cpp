/*
 * Parses the whole script text into a list of steps up front, so a bad token refuses the script
 * before any key is played, then plays the steps back as a key source. Playback moves one index,
 * next_, forward through the list and never back. Available and Read share it, and both save
 * pending shots before looking at the step after them. A test spends one unit of a wait, while a
 * read drops the whole wait. Between the two bytes of an extended key, second_ holds the code and
 * the index stays put.
 */
#include "platform/keys/key_script.h"

#include <cctype>
#include <charconv>

#include "platform/core/shown_text.h"
#include "platform/keys/pc_keys.h"
#include "platform/keys/window_keys.h"
#include "platform/settings/words.h"

namespace qm70::keys {
namespace {

constexpr long kLongestWait = 1'000'000'000;

struct Simple {
    const char* name;
    int key;
};
constexpr Simple kSimple[] = {
    {"esc", kEsc}, {"enter", kEnter},         {"space", ' '},
    {"tab", kTab}, {"backspace", kBackspace}, {"shift-tab", kShiftTab},
};

struct Prefix {
    const char* text;
    Modifier modifier;
};
// KeyByName tries these in order. A name carries at most one modifier, and the empty text comes
// last for plain names such as f5 or home.
constexpr Prefix kPrefixes[] = {{"shift-", Modifier::kShift},
                                {"ctrl-", Modifier::kCtrl},
                                {"alt-", Modifier::kAlt},
                                {"", Modifier::kNone}};

// f1..f12 and the grey keys, `name` without its modifier.
int ModifiedKey(std::string_view name, Modifier m) {
    for (int i = 0; i < static_cast<int>(Nav::kCount); ++i) {
        const NamedKey& nav = NavKey(static_cast<Nav>(i));
        if (name == nav.name) return Extended(nav.codes.With(m));
    }
    int n = 0;
    // The number must run to the end of the name, so f1x is refused, and f01 fails on its leading
    // zero. On overflow from_chars leaves n at 0, which the range check refuses.
    if (name.size() >= 2 && name[0] == 'f' &&
        std::from_chars(name.data() + 1, name.data() + name.size(), n).ptr ==
            name.data() + name.size() &&
        n >= 1 && n <= 12 && name[1] != '0')
        return Extended(FunctionKey(n).With(m));
    return kNoKey;
}

bool IsLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool TakePrefix(std::string_view token, std::string_view prefix, std::string_view* rest) {
    if (!settings::StartsWithWord(token, prefix)) return false;
    *rest = token.substr(prefix.size());
    return true;
}

bool ParseWait(std::string_view text, long* count) {
    if (text.empty()) return false;
    // from_chars alone would accept a minus sign, so wait:-3 is stopped here.
    for (char c : text)
        if (!IsDigit(c)) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *count);
    return ec == std::errc() && end == text.data() + text.size() && *count <= kLongestWait;
}

} // namespace

int KeyByName(std::string_view name) {
    for (const Simple& s : kSimple)
        if (name == s.name) return s.key;
    for (const Prefix& p : kPrefixes) {
        std::string_view rest = name;
        if (!TakePrefix(name, p.text, &rest)) continue;
        if (int key = ModifiedKey(rest, p.modifier); key != kNoKey) return key;
        if (rest.size() == 1 && p.modifier == Modifier::kAlt &&
            (IsLetter(rest[0]) || IsDigit(rest[0])))
            return Extended(AltCode(rest[0]));
        // ctrl-c gives 'c' - 'a' + 1 = 3, a plain character and not an extended key.
        if (rest.size() == 1 && p.modifier == Modifier::kCtrl && IsLetter(rest[0]))
            return rest[0] - 'a' + 1;
    }
    return kNoKey;
}

std::unique_ptr<KeyScript> KeyScript::Parse(std::string_view text, std::string* error) {
    std::unique_ptr<KeyScript> script(new KeyScript);
    auto refuse = [&](std::string_view token, const char* why) {
        if (error) *error = "QM70_KEYS: bad token '" + core::ShownText(token) + "': " + why;
        return nullptr;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        std::string_view token = text.substr(at, end - at);
        at = end;

        std::string_view value;
        Step step;
        if (TakePrefix(token, "wait:", &value)) {
            if (!ParseWait(value, &step.count))
                return refuse(token, "wait takes a whole number of key tests, as in wait:3");
            // A wait of 0 must not become a step: Available decrements before it compares with 0,
            // so the count would go to -1 and the wait would not end there.
            if (step.count == 0) continue;
            step.kind = Kind::kWait;
        } else if (TakePrefix(token, "char:", &value)) {
            if (value.size() != 1)
                return refuse(token, "char takes exactly one character (a blank is the key space)");
            // Without the cast a byte above 127 could turn negative where char is signed, and 255
            // would equal kBreak.
            step.key = static_cast<unsigned char>(value[0]);
        } else if (TakePrefix(token, "shot:", &value)) {
            if (value.empty())
                return refuse(token, "shot takes a file name, as in shot:screen.png");
            step.kind = Kind::kShot;
            step.path = std::string(value);
        } else if (settings::IsWord(token, "break")) {
            step.kind = Kind::kBreak;
        } else {
            step.key = KeyByName(settings::Lowered(token));
            if (step.key == kNoKey)
                return refuse(token, "not a key name, wait:N, char:C, break or shot:FILE");
        }
        script->steps_.push_back(std::move(step));
    }
    return script;
}

void KeyScript::TakeShots() {
    for (; next_ < steps_.size() && steps_[next_].kind == Kind::kShot; ++next_)
        SaveShot(steps_[next_].path.c_str());
}

bool KeyScript::Available() {
    if (second_ >= 0) return true;
    TakeShots();
    // Checked after TakeShots, which may have moved next_ to the end.
    if (next_ == steps_.size()) return true; // ran out: a Ctrl-Break is waiting
    Step& step = steps_[next_];
    if (step.kind != Kind::kWait) return true;
    // With wait:3 the count goes 2, 1, 0 over three tests that find no key; the third moves on, so
    // the fourth sees the next step.
    if (--step.count == 0) ++next_;
    return false;
}

void KeyScript::SkipWaits() {
    // The second byte of an extended key is already waiting: the shots and
    // waits after that key come once its action has run.
    if (second_ >= 0) return;
    TakeShots();
    while (next_ < steps_.size() && steps_[next_].kind == Kind::kWait) {
        ++next_;
        TakeShots();
    }
}

int KeyScript::Read() {
    if (second_ >= 0) {
        int code = second_;
        second_ = -1;
        return code;
    }
    SkipWaits();
    // next_ stays at the end, so each further read returns kBreak again.
    if (next_ == steps_.size()) return kBreak;
    const Step& step = steps_[next_++];
    if (step.kind == Kind::kBreak) return kBreak;
    if (step.key >= kExtended) {
        // next_ is already past this key, so second_ alone tells the next call that a byte is
        // still owed.
        second_ = step.key - kExtended;
        return 0;
    }
    return step.key;
}

} // namespace qm70::keys

/*
 * Turns the text of blank-separated key=value words into a Settings. ParseSettings feeds the words
 * one by one to a single Parser, which writes the values straight into a local copy of the
 * defaults, through a table of keys and the small value readers above it. Recorded signals are
 * only queued while words are read and are opened afterwards. Success is an empty string all the
 * way up, and any other string is the complaint shown to the user. The first complaint ends the
 * parse, and the copy reaches the caller only when nothing was wrong, so the readers may leave
 * half-written or out-of-range values behind on failure.
 */
#include "platform/sim/settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include "platform/core/shown_text.h"
#include "platform/settings/words.h"
#include "platform/sim/column.h"
#include "platform/sim/file_signal.h"

namespace qm70::sim {
namespace {

using std::string_view;

constexpr double kMaxVolts = 1000.0;
constexpr double kMaxHz = 1e8;
// Bounds the conversion to nanoseconds in ParseTrigger: 1e6 ms becomes 1e12 ns, far inside 64
// bits.
constexpr double kMaxAutoMs = 1e6;
constexpr std::uint64_t kMinFifo = 16;
constexpr std::uint64_t kMaxFifo = 1u << 24;

// What is wired to the inputs out of the box: every channel different, so a
// glance at any program shows which input it is looking at.
constexpr Signal kDefaultSignals[kChannels] = {
    {Wave::kSine, 3.0, 1000.0, 0.0},    {Wave::kSquare, 2.0, 500.0, 0.0},
    {Wave::kDc, 0.0, 0.0, 1.5},         {Wave::kSine, 1.0, 250.0, -2.0},
    {Wave::kSquare, 1.0, 2000.0, -1.0}, {Wave::kSine, 4.0, 50.0, 0.0},
    {Wave::kDc, 0.0, 0.0, 2.5},         {Wave::kSine, 0.5, 4900.0, -2.0},
    {Wave::kSquare, 3.0, 100.0, 0.0},   {Wave::kDc, 0.0, 0.0, 0.75},
    {Wave::kSine, 2.0, 125.0, 2.0},     {Wave::kSquare, 0.25, 1000.0, 3.0},
    {Wave::kDc, 0.0, 0.0, -3.3},        {Wave::kSine, 1.0, 9700.0, 0.0},
    {Wave::kSquare, 4.0, 20.0, 0.0},    {Wave::kDc, 0.0, 0.0, 4.0},
};

// kTooBig is a well-formed number that the type cannot hold. It is kept apart from kBad so that
// the user is told the permitted range instead of being told to give a number.
enum class Num { kOk, kBad, kTooBig };

// Reads the whole of `s` as unsigned, so a sign, a blank or trailing text is kBad. `out` may be
// left unwritten unless the answer is kOk.
Num ParseInteger(string_view s, std::uint64_t* out) {
    int base = 10;
    // A bare "0x" is too short to count as a prefix. It is read as decimal, stops at the x and
    // comes out kBad.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return Num::kBad;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, base);
    // Must come before the overflow test: from_chars runs past all the digits even when they
    // overflow. Thirty nines are kTooBig, but thirty nines and a "z" are kBad.
    if (end != s.data() + s.size()) return Num::kBad;
    if (ec == std::errc::result_out_of_range) return Num::kTooBig;
    return ec == std::errc() ? Num::kOk : Num::kBad;
}

Num ParseReal(string_view s, double* out) {
    // from_chars takes a leading minus but no plus, so one plus is dropped here. Without the inner
    // test "+-1" would then pass as -1.
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s[0] == '-') return Num::kBad;
    }
    if (s.empty()) return Num::kBad;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    if (end != s.data() + s.size()) return Num::kBad;
    if (ec == std::errc::result_out_of_range) return Num::kTooBig;
    if (ec != std::errc()) return Num::kBad;
    // from_chars also accepts "inf" and "nan". A NaN would slip through the range test in Real,
    // where both comparisons with it are false.
    return std::isfinite(*out) ? Num::kOk : Num::kBad;
}

std::string Text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string Hex(std::uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// Each check answers "" when the value is good, else what is wrong with it.
std::string Integer(string_view value, const std::string& name, std::uint64_t lo, std::uint64_t hi,
                    bool hex, std::uint64_t* out) {
    Num n = ParseInteger(value, out);
    if (n == Num::kBad) return name + " wants a number";
    // `out` is read only when n is kOk, as the tests before it stop the evaluation otherwise. An
    // out-of-range value has already been stored by then, so callers must heed the message and not
    // the value.
    if (n == Num::kTooBig || *out < lo || *out > hi)
        return name + " wants a number from " + (hex ? Hex(lo) : std::to_string(lo)) + " to " +
               (hex ? Hex(hi) : std::to_string(hi));
    return "";
}

// Stores directly into the target even when the value is then refused for its range. That does no
// harm because ParseSettings drops its copy on a complaint.
std::string Real(string_view value, const std::string& name, double lo, double hi, double* out) {
    Num n = ParseReal(value, out);
    if (n == Num::kBad) return name + " wants a number";
    if (n == Num::kTooBig || *out < lo || *out > hi)
        return name + " wants a number from " + Text(lo) + " to " + Text(hi);
    return "";
}

// Gives at least one part, even for an empty string, so callers may use parts[0] unchecked. Empty
// parts are kept: "sine:3:" gives three, the last of them empty, which Real then refuses. The
// parts are views into `s` and live no longer than its text.
std::vector<string_view> SplitColons(string_view s) {
    std::vector<string_view> parts;
    for (;;) {
        std::size_t colon = s.find(':');
        parts.push_back(s.substr(0, colon));
        if (colon == string_view::npos) return parts;
        s.remove_prefix(colon + 1);
    }
}

// Expects lowered text. Word takes "file:" values away first, yet the message offers that form
// too, since a mistyped one such as "file" without its colon ends up here. For example
// "sine:3:1000" sets amplitude 3 and 1000 Hz and leaves the offset at 0.
std::string ParseSignal(string_view value, const std::string& key, Signal* signal) {
    std::vector<string_view> parts = SplitColons(value);
    const string_view wave = parts[0];
    std::string wrong =
        key + " wants dc:VOLTS, sine:AMPLITUDE:HZ[:OFFSET], square:AMPLITUDE:HZ[:OFFSET] or "
              "file:PATH[:COLUMN]";
    if (wave == "dc") {
        if (parts.size() != 2) return wrong;
        *signal = {Wave::kDc, 0.0, 0.0, 0.0};
        return Real(parts[1], key + " VOLTS", -kMaxVolts, kMaxVolts, &signal->offset);
    }
    if (wave != "sine" && wave != "square") return wrong;
    if (parts.size() != 3 && parts.size() != 4) return wrong;
    *signal = {wave == "sine" ? Wave::kSine : Wave::kSquare, 0.0, 0.0, 0.0};
    // The fields are read left to right and the first complaint stops the rest, so the message
    // names the leftmost bad field.
    std::string why = Real(parts[1], key + " AMPLITUDE", 0.0, kMaxVolts, &signal->amplitude);
    if (why.empty()) why = Real(parts[2], key + " HZ", 0.0, kMaxHz, &signal->hz);
    if (why.empty() && parts.size() == 4)
        why = Real(parts[3], key + " OFFSET", -kMaxVolts, kMaxVolts, &signal->offset);
    return why;
}

// Fields that the word does not give keep what they held before: "rising:2" sets the kind and the
// level and leaves auto_ns at its default.
std::string ParseTrigger(string_view value, TriggerSource* trigger) {
    std::vector<string_view> parts = SplitColons(value);
    const std::string wrong =
        "trigger wants rising:LEVEL[:AUTO_MS], falling:LEVEL[:AUTO_MS], now or none";
    if (parts.size() == 1 && parts[0] == "now") {
        trigger->kind = TriggerKind::kNow;
        return "";
    }
    if (parts.size() == 1 && parts[0] == "none") {
        trigger->kind = TriggerKind::kNone;
        return "";
    }
    if ((parts[0] != "rising" && parts[0] != "falling") || parts.size() < 2 || parts.size() > 3)
        return wrong;
    trigger->kind = parts[0] == "rising" ? TriggerKind::kRising : TriggerKind::kFalling;
    std::string why = Real(parts[1], "trigger LEVEL", -kMaxVolts, kMaxVolts, &trigger->level);
    if (!why.empty() || parts.size() == 2) return why;
    double ms = 0;
    why = Real(parts[2], "trigger AUTO_MS", 0.0, kMaxAutoMs, &ms);
    // Milliseconds to whole nanoseconds, rounded rather than cut so that a product a hair under a
    // whole number does not lose one: 50 becomes 50000000.
    trigger->auto_ns = static_cast<SimNs>(std::llround(ms * 1e6));
    return why;
}

// A two-way choice: `yes` sets the flag, `no` clears it.
std::string Choice(string_view value, const std::string& key, const char* no, const char* yes,
                   bool* flag) {
    // A value that is neither word leaves the flag alone.
    if (value == yes || value == no) {
        *flag = value == yes;
        return "";
    }
    return key + " wants " + no + " or " + yes;
}

// Whether `key` names a channel ("ch3"); then `channel` is its number, or
// `why` says that there is no such channel.
bool ChannelKey(string_view key, unsigned* channel, std::string* why) {
    // A key such as "ch" or "chx" is not a channel at all and goes on to be reported as an unknown
    // key, whereas "ch16" is a channel key with a bad number and fills `why`.
    if (key.size() < 3 || key.substr(0, 2) != "ch") return false;
    string_view digits = key.substr(2);
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    // Leading zeros are accepted, so "ch03" is channel 3. A number too long for 64 bits fails the
    // kOk test and is reported like any other missing channel.
    std::uint64_t n = 0;
    if (ParseInteger(digits, &n) != Num::kOk || n >= kChannels)
        *why = "no channel " + std::string(digits) + " (ch0..ch15)";
    else
        *channel = unsigned(n);
    return true;
}

// Call Word for each word, then OpenFiles once. Views of the words are kept between the two, so
// the text being parsed must outlive the parser.
class Parser {
  public:
    explicit Parser(Settings* settings) : s_(*settings) {}

    // "" when the word is good.
    std::string Word(string_view word) {
        // The first equals sign divides the word, so a file path may contain more of them.
        std::size_t eq = word.find('=');
        if (eq == string_view::npos) return "expected key=value";
        // Keys and keywords in any case; a file signal's path as given.
        const std::string key = settings::Lowered(word.substr(0, eq));
        string_view value = word.substr(eq + 1);
        std::string why;
        unsigned channel = 0;
        bool is_channel = ChannelKey(key, &channel, &why);
        if (!why.empty()) return why;
        // Rebuilt from the number so that different spellings share one name: "CH03" and "ch3"
        // both become "ch3" and count as the same key.
        std::string name = is_channel ? "ch" + std::to_string(channel) : key;
        if (!seen_.insert(name).second) return name + " given twice";
        if (is_channel && settings::IsWord(value.substr(0, 5), "file:")) {
            // Opened once every word is read: the scale of PCM files needs the range.
            files_.push_back({channel, word, value.substr(5)});
            return "";
        }
        // Lowered only after the file branch has returned, since a path must keep its case. The
        // string must stay alive through the calls below, which take views of it.
        const std::string lowered = settings::Lowered(value);
        if (is_channel) return ParseSignal(lowered, name, &s_.board.inputs.signals[channel]);
        return Key(name, lowered);
    }

    // Opens the file signals; "" when all open, else what is wrong, and the word.
    std::string OpenFiles(string_view* bad_word) {
        RecordingOpener opener;
        InputSetup& inputs = s_.board.inputs;
        // Goes in the order the words were given, so with several bad files the first one is
        // reported.
        for (const FileWord& f : files_) {
            std::string why;
            std::shared_ptr<const Recording> recording = opener.Open(f.source, inputs.range, &why);
            if (!recording) {
                *bad_word = f.word;
                return "ch" + std::to_string(f.channel) + " " + why;
            }
            // The signal holds a plain pointer, and this shared one keeps the recording alive.
            // Drop or move one without the other and the signal is left dangling.
            inputs.recordings.push_back(recording);
            inputs.signals[f.channel] = {Wave::kFile, 0.0, 0.0, 0.0, recording.get()};
        }
        return "";
    }

    // Tells whether the key was written at all, whatever its value: "speed=1" counts although it
    // equals the default.
    bool speed_given() const { return seen_.count("speed") > 0; }

  private:
    // One entry per key, in the order the documentation gives them: its name
    // and how its value is taken. The message for an unknown key lists these
    // names, so it names every key there is. The channel keys are recognised
    // by Word before any of these is looked at.
    struct KeyRule {
        // Compared with the lowered key, so it must be in lower case. An entry whose `take` is
        // null is there for the list of keys only and never matches.
        const char* name;
        std::string (*take)(Settings& s, const std::string& key, string_view value);
    };

    // Serves both masks and picks the target by the key: whatever is not "mask1" goes to mask2, so
    // another byte-wide key needs its own function.
    static std::string Byte(Settings& s, const std::string& key, string_view value) {
        std::uint64_t n = 0;
        std::string why = Integer(value, key, 0, 0xFF, true, &n);
        (key == "mask1" ? s.mask1 : s.mask2) = std::uint8_t(n);
        return why;
    }

    static std::string Lanes(Settings& s, const std::string& key, string_view value) {
        // An empty choice stands for automatic.
        if (value == "auto") {
            s.board.inputs.lanes.reset();
            return "";
        }
        for (LaneCode code : kLaneCodes) {
            if (value != LaneName(code)) continue;
            // Refused while parsing, so that lanes the processor cannot run never get into the
            // settings.
            if (!MachineRuns(code))
                return "this processor does not run " + std::string(value) + " (it needs " +
                       LaneNeeds(code) + ")";
            s.board.inputs.lanes = code;
            return "";
        }
        // Best first, as the fall-back goes.
        std::string wants = key + " wants auto";
        // Tests before it decrements, so the unsigned index ends cleanly after entry 0, the one
        // that gets the "or".
        for (std::size_t i = std::size(kLaneCodes); i-- > 0;)
            wants += (i == 0 ? " or " : ", ") + std::string(LaneName(kLaneCodes[i]));
        return wants;
    }

    // Integers are read into 64 bits and narrowed only after the check, whose upper bound has to
    // fit the target field. In the Choice entries the second word is the one that sets the flag.
    static constexpr KeyRule kKeys[] = {
        {"board",
         [](Settings& s, const std::string& key, string_view value) {
             // The fault word sets the flag, so the sense is turned round when it is stored. A
             // refused value leaves it false, which stores the default.
             bool absent = false;
             std::string why = Choice(value, key, "present", "absent", &absent);
             s.board_present = !absent;
             return why;
         }},
        {"id",
         [](Settings& s, const std::string& key, string_view value) {
             std::uint64_t n = 0;
             std::string why = Integer(value, key, 0, 0xFFFF, true, &n);
             s.board.id = std::uint16_t(n);
             return why;
         }},
        {"range",
         [](Settings& s, const std::string& key, string_view value) {
             std::uint64_t n = 0;
             std::string why = Integer(value, key, 0, 65535, false, &n);
             s.board.inputs.range = std::uint16_t(n);
             return why;
         }},
        {"inputs",
         [](Settings& s, const std::string& key, string_view value) {
             bool differential = false;
             std::string why = Choice(value, key, "single", "differential", &differential);
             s.board.inputs.single_ended = !differential;
             return why;
         }},
        {"ch0..ch15", nullptr},
        {"noise",
         [](Settings& s, const std::string& key, string_view value) {
             return Real(value, key, 0.0, kMaxVolts, &s.board.inputs.noise);
         }},
        {"seed",
         [](Settings& s, const std::string& key, string_view value) {
             // The bound is the full 64-bit range, so only a number that does not fit in 64 bits
             // is refused for its size.
             return Integer(value, key, 0, UINT64_MAX, false, &s.board.inputs.seed);
         }},
        {"fifo",
         [](Settings& s, const std::string& key, string_view value) {
             std::uint64_t n = 0;
             std::string why = Integer(value, key, kMinFifo, kMaxFifo, false, &n);
             s.board.fifo_words = std::size_t(n);
             return why;
         }},
        {"clock",
         [](Settings& s, const std::string& key, string_view value) {
             return Choice(value, key, "real", "stepped", &s.stepped_clock);
         }},
        {"speed", [](Settings& s, const std::string& key,
                     string_view value) { return Real(value, key, 0.001, 1e6, &s.speed); }},
        {"trigger", [](Settings& s, const std::string&,
                       string_view value) { return ParseTrigger(value, &s.board.trigger); }},
        {"busy",
         [](Settings& s, const std::string& key, string_view value) {
             return Choice(value, key, "ok", "stuck", &s.board.busy_stuck);
         }},
        {"threshold",
         [](Settings& s, const std::string& key, string_view value) {
             return Choice(value, key, "ok", "never", &s.board.threshold_never);
         }},
        {"irq",
         [](Settings& s, const std::string& key, string_view value) {
             return Choice(value, key, "ok", "never", &s.board.irq_never);
         }},
        {"mask1", Byte},
        {"mask2", Byte},
        {"lanes", Lanes},
    };

    // Expects the key and the value already lowered, and a duplicate already refused by Word.
    std::string Key(const std::string& key, string_view value) {
        for (const KeyRule& rule : kKeys)
            if (rule.take && key == rule.name) return rule.take(s_, key, value);
        std::string known = "unknown key (keys:";
        for (const KeyRule& rule : kKeys)
            known += std::string(" ") + rule.name;
        return known + ")";
    }

    // The full word is kept beside its path so that a failure to open, found long after the word
    // was read, can still quote it.
    struct FileWord {
        unsigned channel;
        string_view word;
        string_view source;
    };

    Settings& s_;
    // Names as Word normalises them, not as typed.
    std::set<std::string> seen_;
    std::vector<FileWord> files_;
};

} // namespace

// Sets just what differs from the member initialisers: the waveforms and the noise. The other
// defaults live in the structs themselves.
Settings DefaultSettings() {
    Settings s;
    for (unsigned ch = 0; ch < kChannels; ++ch)
        s.board.inputs.signals[ch] = kDefaultSignals[ch];
    s.board.inputs.noise = 0.002;
    return s;
}

// `settings` is written only on success, and `error` only on failure. `error` may be null.
bool ParseSettings(const char* text, Settings* settings, std::string* error) {
    Settings s = DefaultSettings();
    Parser parser(&s);
    string_view rest = text ? text : "";
    // Blanks always end a word and there is no quoting, so a file path cannot contain one.
    constexpr const char* kBlanks = " \t\n\r\f\v";
    string_view speed_word;
    while (!rest.empty()) {
        std::size_t start = rest.find_first_not_of(kBlanks);
        // Only trailing blanks are left.
        if (start == string_view::npos) break;
        rest.remove_prefix(start);
        string_view word = rest.substr(0, rest.find_first_of(kBlanks));
        rest.remove_prefix(word.size());
        std::string why = parser.Word(word);
        // Remembered because the clash with a stepped clock can be judged only after the last
        // word: "speed=2 clock=stepped" and the reverse order must both be refused, quoting the
        // speed word.
        if (settings::IsWord(word.substr(0, 6), "speed=")) speed_word = word;
        if (why.empty()) continue;
        if (error)
            *error =
                "QM70_SIM: bad word '" + core::ShownText(word) + "': " + core::ShownText(why, 200);
        return false;
    }
    string_view bad_word;
    // Waits for the loop to end because `range` may come after a file word, and its final value is
    // needed to open the file.
    if (std::string why = parser.OpenFiles(&bad_word); !why.empty()) {
        if (error)
            *error = "QM70_SIM: bad word '" + core::ShownText(bad_word) +
                     "': " + core::ShownText(why, 300);
        return false;
    }
    if (s.stepped_clock && parser.speed_given()) {
        if (error)
            *error =
                "QM70_SIM: bad word '" + core::ShownText(speed_word) + "': speed needs clock=real";
        return false;
    }
    *settings = s;
    return true;
}

} // namespace qm70::sim

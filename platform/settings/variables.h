// Every QM70_* variable, in one table: its name, the parser that makes its
// value typed, and a value every program refuses (the tests try it). The
// environment is read once, from this table, when a program starts, before
// anything is opened; the rest of the platform takes the typed values from
// there and never reads a QM70_* variable itself. qm70(7) has a row for every
// variable of the table in its VARIABLES section, which the README copies: a
// test walks the table and fails for a missing row.
//
// To add a setting:
//   1. a field in Environment below, with its default;
//   2. a row in kVariables: the name, a read that parses the text into the
//      field (or refuses it with the reason, the name not in front), and a
//      value it refuses ("" for a setting that takes any text);
//   3. its row in docs/man/qm70.7.md's VARIABLES (then scripts/readme-tables.sh
//      --write for the README's copy) and, if it needs more, its section;
//   4. its behaviour, wherever it takes Program().FIELD.
// Every program then refuses a bad value at start, and the tests check it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/settings/listen_address.h"
#include "platform/settings/screen_choice.h"
#include "platform/settings/words.h"

namespace qm70::settings {

enum class BusChoice { kSim, kIoport, kIoportCheck };
enum class ConsoleChoice { kAuto, kTerminal, kStream, kScreen };

// The machine settings, typed. An unset variable and an empty one are the same.
struct Environment {
    BusChoice bus = BusChoice::kSim;
    std::string bus_word = "sim"; // as the refusals of real ports name it
    // The simulated board's words, parsed by the model's own parser
    // (platform/sim/settings.h) as the machine is assembled, before anything
    // is opened.
    std::string sim;
    std::string trace;   // a file to append to; "": no trace
    std::string capture; // FILE.csv or FILE.wav; "": none
    ConsoleChoice console = ConsoleChoice::kAuto;
    // The key script, parsed by platform/keys/key_script.h as the console
    // starts, before anything is opened.
    std::string keys;
    CardChoice graphics;
    DisplayChoice display = DisplayChoice::kAuto;
    std::optional<ListenAddress> web;
    std::string web_token; // "": a random one
    std::optional<ListenAddress> scpi;
    std::optional<ListenAddress> stream;
};

struct Variable {
    std::string_view name;
    // Parses `value` into `into`; false with the reason in `why`.
    bool (*read)(std::string_view value, Environment& into, std::string* why);
    std::string_view refused;
};

bool ReadBus(std::string_view value, Environment& into, std::string* why);
bool ReadConsole(std::string_view value, Environment& into, std::string* why);
bool ReadToken(std::string_view value, std::string* token, std::string* why);

// An address setting: none when empty.
inline bool ReadAddress(std::string_view value, std::optional<ListenAddress>* into,
                        std::string* why) {
    into->reset();
    if (value.empty()) return true;
    return ParseListenAddress(value, &into->emplace(), why);
}

// In the order of qm70(7); a program with several bad settings is refused for
// the first.
inline constexpr Variable kVariables[] = {
    {"QM70_BUS", ReadBus, "bogus"},
    {"QM70_SIM", [](std::string_view v, Environment& e, std::string*) { e.sim = v; return true; },
     "bogus"},
    {"QM70_TRACE",
     [](std::string_view v, Environment& e, std::string*) {
         e.trace = v;
         return true;
     },
     "/nonexistent-qm70-dir/t"},
    {"QM70_CAPTURE",
     [](std::string_view v, Environment& e, std::string*) {
         e.capture = v;
         return true;
     },
     "x.txt"},
    {"QM70_CONSOLE", ReadConsole, "bogus"},
    {"QM70_KEYS", [](std::string_view v, Environment& e, std::string*) { e.keys = v; return true; },
     "bogus"},
    {"QM70_GRAPHICS",
     [](std::string_view v, Environment& e, std::string* why) {
         return ParseGraphics(v, &e.graphics, why);
     },
     "bogus"},
    {"QM70_DISPLAY",
     [](std::string_view v, Environment& e, std::string* why) {
         return ParseDisplay(v, &e.display, why);
     },
     "bogus"},
    {"QM70_WEB",
     [](std::string_view v, Environment& e, std::string* why) {
         return ReadAddress(v, &e.web, why);
     },
     "bogus"},
    {"QM70_WEB_TOKEN",
     [](std::string_view v, Environment& e, std::string* why) {
         return ReadToken(v, &e.web_token, why);
     },
     "short"},
    {"QM70_SCPI",
     [](std::string_view v, Environment& e, std::string* why) {
         return ReadAddress(v, &e.scpi, why);
     },
     "99999"},
    {"QM70_STREAM",
     [](std::string_view v, Environment& e, std::string* why) {
         return ReadAddress(v, &e.stream, why);
     },
     "99999"},
};

// Reads every variable of the table from the environment. False, with the
// refusal's line ("QM70_BUS: unknown bus 'x' (...)") in `error`, for the
// first bad one; `env` is then partly read.
bool ReadEnvironment(Environment* env, std::string* error);

// The settings the program started with (StartProgram reads them once);
// the defaults before.
const Environment& Program();
// Makes `env` the program's settings.
void UseEnvironment(const Environment& env);
// ReadEnvironment and UseEnvironment, for tests that start a piece of the
// platform without StartProgram.
bool LoadEnvironment(std::string* error);

} // namespace qm70::settings

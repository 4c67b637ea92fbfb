/*
 * Reads the settings from the environment into one typed structure and holds the copy the program
 * uses. ReadEnvironment walks the variable table and stops at the first reader that refuses its
 * value. LoadEnvironment fills a local structure that way and installs it only on success, so a
 * failed load leaves the settings in force unchanged.
 */
#include "platform/settings/variables.h"

#include <cstdlib>

#include "platform/core/shown_text.h"

namespace qm70::settings {
namespace {

// The characters a URL carries as they are.
bool UrlSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

constexpr std::size_t kShortestToken = 16;
constexpr std::size_t kLongestToken = 128;

// A local static is built at the first call, so even code that runs during static initialisation
// finds the defaults.
Environment& Installed() {
    static Environment env;
    return env;
}

} // namespace

bool ReadBus(std::string_view value, Environment& into, std::string* why) {
    constexpr struct {
        const char* word;
        BusChoice bus;
    } kBuses[] = {{"sim", BusChoice::kSim},
                  {"ioport", BusChoice::kIoport},
                  {"ioport-check", BusChoice::kIoportCheck}};
    if (value.empty()) value = "sim";
    for (const auto& b : kBuses)
        if (IsWord(value, b.word)) {
            into.bus = b.bus;
            // The table's spelling is stored, not the user's: "SIM" is kept as "sim".
            into.bus_word = b.word;
            return true;
        }
    *why = "unknown bus '" + core::ShownText(value) + "' (sim, ioport or ioport-check)";
    return false;
}

bool ReadConsole(std::string_view value, Environment& into, std::string* why) {
    constexpr struct {
        const char* word;
        ConsoleChoice console;
    } kConsoles[] = {{"terminal", ConsoleChoice::kTerminal},
                     {"stream", ConsoleChoice::kStream},
                     {"screen", ConsoleChoice::kScreen}};
    // Set before the empty check, so an empty value undoes an earlier choice; a refused word
    // leaves kAuto as well.
    into.console = ConsoleChoice::kAuto;
    if (value.empty()) return true;
    for (const auto& c : kConsoles)
        if (IsWord(value, c.word)) {
            into.console = c.console;
            return true;
        }
    *why = "unknown console '" + core::ShownText(value) + "' (terminal, stream or screen)";
    return false;
}

bool ReadToken(std::string_view value, std::string* token, std::string* why) {
    // Empty passes, as no token given; otherwise 15 characters fail and 16 pass.
    bool safe = value.empty() || (value.size() >= kShortestToken && value.size() <= kLongestToken);
    for (char c : value)
        safe = safe && UrlSafe(c);
    // The reason does not quote the value, as the other readers' do, so a mistyped token stays out
    // of the message.
    if (!safe) {
        *why = "a token is 16 to 128 of the characters A-Z a-z 0-9 - . _ ~";
        return false;
    }
    *token = value;
    return true;
}

bool ReadEnvironment(Environment* env, std::string* error) {
    for (const Variable& v : kVariables) {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(v.name).c_str());
        std::string why;
        if (!v.read(value ? value : "", *env, &why)) {
            *error = std::string(v.name) + ": " + why;
            return false;
        }
    }
    return true;
}

const Environment& Program() {
    return Installed();
}

void UseEnvironment(const Environment& env) {
    Installed() = env;
}

bool LoadEnvironment(std::string* error) {
    Environment env;
    if (!ReadEnvironment(&env, error)) return false;
    UseEnvironment(env);
    return true;
}

} // namespace qm70::settings

// The instrument model: what the program has declared can be set and
// measured by name (runtime/instrument.h is its side), for the servers beside
// it. The declaration is the program's; the functions in it run on the main
// flow only, at key tests. Servers read the declaration and the state the
// main flow last handed over, and post settings into the key queue, where
// they wait their turn among the keys.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/remote/remote.h"

namespace qm70::remote {

// What a setting sets, in the vocabulary of bench instruments.
enum class Quantity {
    kAcquireMode,       // words
    kVerticalScale,     // volts per division
    kTimebaseScale,     // seconds per division
    kPoints,            // samples per record
    kVerticalPosition,  // divisions
    kTimebasePosition,  // divisions
    kChannel,           // a channel number
};

// The keys' step codes, as the handlers take them.
enum StepCode : int {
    kLargeDecrease = 0,
    kSmallDecrease = 1,
    kLargeIncrease = 2,
    kSmallIncrease = 3,
};

struct Setting {
    Quantity quantity = Quantity::kChannel;
    std::string label; // the control's label on the program's screen ("T/DIV")
    // An indexed setting holds an index first..first + size - 1 into
    // `entries` (its values in SI units) or `words`; any other holds the
    // number itself, between least() and most() as they are when it is set.
    bool indexed = false;
    int first = 0;
    std::vector<double> entries;
    std::vector<std::string> words;
    int large_step = 1; // what a large step moves (1: the same as a small one)
    // Main flow only.
    std::function<int()> value, least, most;
    std::function<void(int code)> handler;
};

// One channel's figures, as the program's screen shows them.
struct Figures {
    std::int32_t mean_code = 0;
    double mean = 0, peak_to_peak = 0, maximum = 0, minimum = 0;

    bool operator==(const Figures&) const = default;
};

struct Model {
    std::vector<Setting> settings;
    // The key whose action restores the program's defaults ("ctrl-home");
    // empty: the program has none.
    std::string reset_key;
    // Figures per channel (0..channels - 1) and input mode (0..modes - 1),
    // written with `decimals` decimals on the screen; none when channels is 0.
    int channels = 0;
    int modes = 0;
    int decimals = 5;
    std::function<bool(int channel, int mode, Figures*)> figures; // main flow only
    // Conversions per second in force; empty: the program sets none.
    std::function<double()> rate; // main flow only
};

// What the main flow last handed over.
struct ModelState {
    std::vector<int> values, least, most;         // one per setting
    std::vector<std::optional<Figures>> figures;  // channel + mode * channels
    std::optional<double> rate;

    bool operator==(const ModelState&) const = default;
};

// A setting posted by a server: the program steps it towards `target` (an
// index, or the number) through its handler, as its keys would.
struct SettingRequest {
    std::size_t setting = 0;
    int target = 0;
    // Instead of a setting of the program's: a change of the machine, made
    // on the main flow (the simulated board's trigger input).
    std::function<void()> change;
    // Set by the main flow once it has been set: whether the target lay
    // outside the bounds in force then (the setting stops at the bound).
    std::atomic<bool> bounded{false};
};

// Main flow, once, before the program's first key test.
void DeclareModel(Model model);

// Any thread: the declaration (nullptr: none), and the latest state (nullptr
// before the first key test, and after the declaration until the next one;
// empty for a program that declared nothing). A program declares before its
// first key test, so once there is a state the declaration is known.
std::shared_ptr<const Model> DeclaredModel();
std::shared_ptr<const ModelState> LatestModelState();
// A key test hands the state over before it completes the tickets of the
// keys and settings taken before it: once AwaitKeyDone says a ticket is done,
// LatestModelState() shows what it did.

// Posts a setting into the key queue. Its ticket, or 0 with `error`.
Ticket PostSetting(std::shared_ptr<SettingRequest> request, std::string* error);

// Main flow (the hub): sets one request; hands the state over when it changed.
void ApplySetting(const Model* model, SettingRequest& request);
void HandOverModelState();

} // namespace qm70::remote

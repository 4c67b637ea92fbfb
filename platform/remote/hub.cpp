// The hub between the main flow and the server threads: one mutex over a
// bounded key queue, the latest snapshot and the tickets; the end in atomics,
// since Halt may say it from a signal's handler. Waits that must notice the
// end look at it in slices, as nothing may be notified from a handler.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/keys/pc_keys.h"
#include "platform/remote/hand_off.h"
#include "platform/remote/key_token.h"
#include "platform/remote/model.h"

namespace qm70::remote {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlice = std::chrono::milliseconds(20);
// The arrows a selection gives.
constexpr int kUpCode = 72;
constexpr int kDownCode = 80;

// A key in the queue. A selection (kSelectKey) stays at the front while it
// gives its arrows, counted in `moves`.
struct QueuedKey {
    int key = 0;
    Ticket ticket = 0;
    std::shared_ptr<SettingRequest> setting; // kSettingKey: the setting (model.h)
    int control = 0;
    int moves = 0;
};

struct Hub {
    std::mutex mutex;
    std::condition_variable changed; // a key posted or done, a screen handed over
    std::deque<QueuedKey> keys;
    Ticket last_posted = 0;
    Ticket done = 0;
    bool tested = false; // the program has come to its first key test
    std::shared_ptr<const Snapshot> screen;
    std::shared_ptr<const Controls> controls = std::make_shared<const Controls>();
};

Hub& TheHub() {
    // Never destroyed: a server thread may still look at it while the
    // process exits.
    static Hub* hub = new Hub;
    return *hub;
}

std::atomic<bool> g_enabled{false};
std::atomic<bool> g_ended{false};
std::atomic<int> g_exit_code{0};
std::atomic<int> g_servers{0};

// Main flow only.
Provider g_graphics = nullptr;
Provider g_text = nullptr;
void (*g_print)() = nullptr;
Ticket g_delivered = 0; // the last key whose last byte the program has read
// An extended key whose 0 the console has read: its code comes next, and
// the key's ticket with it (0: not the key's last byte).
int g_second = -1;
Ticket g_second_ticket = 0;
const std::int8_t* g_selected = nullptr;
Clock::time_point g_last_offer{};
bool g_force = false; // the next offer is not held back by kFrameMs
bool g_tested = false; // a key test has been made
std::uint64_t g_sequence = 0;

// The end waits for the servers' goodbyes, a bounded time. From Halt,
// possibly in a signal's handler: only atomics and nanosleep.
void AwaitServersAtEnd() {
    for (int waited = 0; g_servers.load() > 0 && waited < kGoodbyeMs; ++waited) {
        timespec ms{0, 1'000'000};
        ::nanosleep(&ms, nullptr);
    }
}

template <class Done>
bool WaitInSlices(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout,
                  Done done) {
    const auto end = Clock::now() + timeout;
    Hub& hub = TheHub();
    while (!done()) {
        if (g_ended.load()) return false;
        const auto now = Clock::now();
        if (now >= end) return false;
        hub.changed.wait_for(lock, std::min<Clock::duration>(kSlice, end - now));
    }
    return true;
}

// Main flow, the hub locked: a selection at the front whose control is
// reached is done. So is one that cannot get there: no control is followed,
// or the arrows did not move it (a program busy with something else).
void SettleSelections(Hub& hub) {
    while (!hub.keys.empty() && hub.keys.front().key == kSelectKey) {
        const QueuedKey& front = hub.keys.front();
        if (g_selected && *g_selected != front.control && front.moves < kMostControls) return;
        g_delivered = std::max(g_delivered, front.ticket);
        g_force = true;
        hub.keys.pop_front();
    }
}

bool Declared(const Hub& hub, int control) {
    for (const Control& c : hub.controls->list)
        if (c.index == control) return true;
    return false;
}

void Publish(std::shared_ptr<Snapshot> snapshot) {
    snapshot->sequence = ++g_sequence;
    g_last_offer = Clock::now();
    g_force = false;
    Hub& hub = TheHub();
    {
        std::lock_guard lock(hub.mutex);
        hub.screen = std::move(snapshot);
    }
    hub.changed.notify_all();
}

void HandOver(bool force) {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    if (!force && !g_force && Clock::now() - g_last_offer < std::chrono::milliseconds(kFrameMs))
        return;
    // The snapshot is made on the heap: an end of the program must not land
    // inside the allocator.
    core::Instruction step;
    if (Provider p = g_graphics ? g_graphics : g_text) p();
}

} // namespace

// Server side.

Ticket PostKey(std::string_view token, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return Ticket{0};
    };
    if (!g_enabled.load()) return fail("no remote panel is on");
    if (g_ended.load()) return fail("the program has ended");
    const ParsedKey parsed = ParseKeyToken(token, error);
    if (parsed.kind == ParsedKey::kBad) return 0;
    Hub& hub = TheHub();
    Ticket ticket = 0;
    {
        std::lock_guard lock(hub.mutex);
        if (parsed.kind == ParsedKey::kBreak) {
            // Ctrl-Break empties the keyboard buffer, and is taken at once
            // (a long record must not keep it waiting).
            hub.keys.clear();
            hub.keys.push_back({parsed.key, ticket = ++hub.last_posted, nullptr});
        } else if (hub.keys.size() >= kKeyQueueSize) {
            return fail("too many keys waiting");
        } else if (parsed.kind == ParsedKey::kSelect) {
            if (!Declared(hub, parsed.key)) return fail("the program has no such control");
            hub.keys.push_back({kSelectKey, ticket = ++hub.last_posted, nullptr, parsed.key});
        } else {
            const int key = parsed.kind == ParsedKey::kPrintScreen ? kPrintScreenKey : parsed.key;
            hub.keys.push_back({key, ticket = ++hub.last_posted, nullptr});
        }
    }
    if (parsed.kind == ParsedKey::kBreak) core::Post(core::Event::kBreak);
    hub.changed.notify_all();
    return ticket;
}

Ticket PostSetting(std::shared_ptr<SettingRequest> request, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return Ticket{0};
    };
    if (!g_enabled.load()) return fail("no remote panel is on");
    if (g_ended.load()) return fail("the program has ended");
    if (!request->change && !DeclaredModel()) return fail("the program has declared no settings");
    Hub& hub = TheHub();
    Ticket ticket = 0;
    {
        std::lock_guard lock(hub.mutex);
        if (hub.keys.size() >= kKeyQueueSize) return fail("too many keys waiting");
        hub.keys.push_back({kSettingKey, ticket = ++hub.last_posted, std::move(request)});
    }
    hub.changed.notify_all();
    return ticket;
}

Outcome AwaitKeyDone(Ticket ticket, std::chrono::milliseconds timeout) {
    Hub& hub = TheHub();
    std::unique_lock lock(hub.mutex);
    if (WaitInSlices(lock, timeout, [&] { return hub.tested && hub.done >= ticket; }))
        return Outcome::kDone;
    return g_ended.load() ? Outcome::kEnded : Outcome::kTimedOut;
}

std::shared_ptr<const Snapshot> LatestScreen() {
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    return hub.screen;
}

std::shared_ptr<const Snapshot> AwaitScreen(std::uint64_t after,
                                            std::chrono::milliseconds timeout) {
    Hub& hub = TheHub();
    std::unique_lock lock(hub.mutex);
    WaitInSlices(lock, timeout, [&] { return hub.screen && hub.screen->sequence > after; });
    return hub.screen;
}

std::shared_ptr<const Controls> DeclaredControls() {
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    return hub.controls;
}

std::optional<int> ExitCode() {
    if (!g_ended.load()) return std::nullopt;
    return g_exit_code.load();
}

std::optional<int> AwaitEnd(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!g_ended.load() && Clock::now() < end) {
        timespec slice{0, 5'000'000};
        ::nanosleep(&slice, nullptr);
    }
    return ExitCode();
}

void ServerStarted() {
    g_servers.fetch_add(1);
}

void ServerStopped() {
    g_servers.fetch_sub(1);
}

// Main flow side.

void Enable() {
    if (g_enabled.exchange(true)) return;
    // Registered before the console's and the window's restore steps, so it
    // runs after them (newest first): the terminal is back while the servers
    // say goodbye.
    core::AtHalt(AwaitServersAtEnd);
}

bool Enabled() {
    return g_enabled.load(std::memory_order_relaxed);
}

namespace {

// A PrintScreen and a setting are no keys: they wait at the front for the
// next key test (AtKeyTest, RunSettings).
bool IsKey(const QueuedKey& posted) {
    return posted.key != kPrintScreenKey && posted.key != kSettingKey;
}

} // namespace

bool KeyWaiting() {
    if (g_second >= 0) return true;
    if (!g_enabled.load(std::memory_order_relaxed)) return false;
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    SettleSelections(hub);
    return !hub.keys.empty() && IsKey(hub.keys.front());
}

namespace {

// A selection gives one arrow at a time and looks again at the next read,
// so a key of another source read in between is taken into account.
// `last`: the key's work is done once it is read (false for the arrows a
// selection gives before it has arrived). Key 0: none waits.
int TakeKey(Ticket* ticket, bool* last) {
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    SettleSelections(hub);
    if (hub.keys.empty() || !IsKey(hub.keys.front())) return 0;
    QueuedKey& front = hub.keys.front();
    *ticket = front.ticket;
    if (front.key == kSelectKey) {
        ++front.moves;
        *last = false;
        return keys::Extended(*g_selected > front.control ? kUpCode : kDownCode);
    }
    *last = true;
    const int key = front.key;
    hub.keys.pop_front();
    return key;
}

} // namespace

int TakeKeyByte(Ticket* finished) {
    *finished = 0;
    if (g_second >= 0) {
        const int code = g_second;
        g_second = -1;
        *finished = g_second_ticket;
        return code;
    }
    Ticket ticket = 0;
    bool last = true;
    const int key = TakeKey(&ticket, &last);
    if (ticket == 0) return keys::kNoKey;
    if (key >= keys::kExtended) {
        g_second = key - keys::kExtended;
        g_second_ticket = last ? ticket : 0;
        return 0;
    }
    if (last) *finished = ticket;
    return key;
}

void KeyDelivered(Ticket ticket) {
    g_delivered = std::max(g_delivered, ticket);
    g_force = true;
}

void RunSettings() {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const Model> model;
    for (;;) {
        QueuedKey posted;
        {
            Hub& hub = TheHub();
            std::lock_guard lock(hub.mutex);
            if (hub.keys.empty() || hub.keys.front().key != kSettingKey) return;
            posted = std::move(hub.keys.front());
            hub.keys.pop_front();
        }
        if (!model) model = DeclaredModel();
        // The program's handlers run here as its keys' actions do: outside
        // any instruction of the console's.
        if (posted.setting) ApplySetting(model.get(), *posted.setting);
        KeyDelivered(posted.ticket);
    }
}

void AwaitKey(int ms) {
    Hub& hub = TheHub();
    std::unique_lock lock(hub.mutex);
    if (hub.keys.empty()) hub.changed.wait_for(lock, std::chrono::milliseconds(ms));
}

void AtKeyTest() {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    Hub& hub = TheHub();
    int prints = 0;
    {
        // A PrintScreen is taken in its turn, here, and is done once run.
        std::lock_guard lock(hub.mutex);
        SettleSelections(hub);
        for (; !hub.keys.empty() && hub.keys.front().key == kPrintScreenKey; ++prints) {
            g_delivered = std::max(g_delivered, hub.keys.front().ticket);
            hub.keys.pop_front();
        }
    }
    for (; prints > 0 && g_print; --prints) {
        core::Instruction step;
        g_print();
    }
    const bool finished = g_delivered > 0;
    // The first key test shows the screen the program has set up, whatever
    // the frame pacing: a client that waited for it gets that screen.
    const bool first = !g_tested;
    g_tested = true;
    HandOver(finished || first);
    HandOverModelState();
    if (!finished && !first) return;
    {
        std::lock_guard lock(hub.mutex);
        hub.tested = true;
        hub.done = std::max(hub.done, g_delivered);
    }
    g_delivered = 0;
    hub.changed.notify_all();
}

void AtIdle() {
    HandOver(false);
}

void DeclareControl(const Control& control) {
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    auto controls = std::make_shared<Controls>(*hub.controls);
    ++controls->version;
    auto& list = controls->list;
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const Control& c) { return c.index >= control.index; });
    if (at != list.end() && at->index == control.index)
        *at = control;
    else
        list.insert(at, control);
    hub.controls = std::move(controls);
}

void WithdrawControls() {
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    if (hub.controls->list.empty()) return;
    auto controls = std::make_shared<Controls>();
    controls->version = hub.controls->version + 1;
    hub.controls = std::move(controls);
}

void FollowSelection(const std::int8_t* selected) {
    g_selected = selected;
}

void SetGraphicsProvider(Provider provider) {
    g_graphics = provider;
    g_force = true; // a new screen is shown at once
}

void SetTextProvider(Provider provider) {
    g_text = provider;
}

void SetPrintScreen(void (*print)()) {
    g_print = print;
}

void OfferGraphics(const picture::Framebuffer& fb, std::span<const picture::Rgb> palette,
                   int shown_height) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->kind = Snapshot::Kind::kGraphics;
    Picture& p = snapshot->graphics;
    p.width = fb.width;
    p.height = fb.height;
    p.shown_height = shown_height;
    p.pixels.resize(std::size_t(fb.width) * std::size_t(fb.height));
    for (int y = 0; y < fb.height; ++y)
        std::copy_n(fb.Row(y), fb.width, p.pixels.data() + std::size_t(y) * fb.width);
    p.palette.assign(palette.begin(), palette.end());
    Publish(std::move(snapshot));
}

void OfferText(const std::uint8_t* characters, const std::uint8_t* attributes) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->kind = Snapshot::Kind::kText;
    constexpr std::size_t cells = kTextColumns * kTextRows;
    snapshot->characters.assign(characters, characters + cells);
    snapshot->attributes.assign(attributes, attributes + cells);
    Publish(std::move(snapshot));
}

void NoteEnd(int code) {
    // A normal end whose platform failed is said as exit code 2 (Halt's rule).
    if (core::Failure() && (code == 0 || code == 1)) code = 2;
    if (g_ended.load()) return;
    g_exit_code.store(code);
    g_ended.store(true);
}

} // namespace qm70::remote

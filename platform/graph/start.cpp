// Start and end of graphics: autodetection from the machine settings, the
// display, the result code, and putting everything back.
#include <cstdio>
#include <new>
#include <string>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/core/shown_text.h"
#include "platform/graph/graph.h"
#include "platform/graph/screen.h"
#include "platform/graph/state.h"
#include "platform/keys/keys.h"
#include "platform/remote/hand_off.h"
#include "platform/settings/variables.h"

namespace qm70::graph {

GraphState& State() {
    // Never destroyed: a window must not be torn down by exit-time destructors
    // after SDL's own state is gone.
    static GraphState* state = new GraphState;
    return *state;
}

namespace {

const char* ProgramLabel() {
    const char* name = core::ProgramName();
    return name && *name ? name : "qm70";
}

// The open window's keys as the console takes them. The window itself is no
// key source, so that graph's headers need nothing of keys/: the programs
// that include them see the facades and no more.
class OpenWindowKeys final : public keys::KeySource {
  public:
    bool Available() override { return State().window->Available(); }
    int Read() override { return State().window->Read(); }
};
OpenWindowKeys g_window_keys;

void CloseWindow() {
    GraphState& g = State();
    if (!g.window) return;
    keys::SetWindowKeys(nullptr);
    core::SetIdleHook(nullptr);
    g.window.reset();
    core::SetEndsInHandlers(true);
}

void (*g_close_proc)() = nullptr;

void TakeClose() {
    if (core::Ending() || !g_close_proc) return;
    g_close_proc();
    core::Halt(0);
}

void IdleHook() {
    if (Window* w = State().window.get()) w->Idle();
    remote::AtIdle();
}

// The screen for the remote panels, when it changed.
void HandOverScreen() {
    GraphState& g = State();
    if (!g.open || !g.changed) return;
    g.changed = false;
    remote::OfferGraphics(g.fb, g.card.palette, ShownHeight(g.card));
}

void ShotFromScript(const char* path) {
    std::string error;
    if (!SaveScreenshot(path, &error))
        std::fprintf(stderr, "%s: shot:%s: %s\n", ProgramLabel(),
                     core::ShownText(path, core::kShownPathBytes).c_str(), error.c_str());
}

void RegisterHooksOnce() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Whatever ends the program, the window goes away cleanly.
    core::AtHalt(CloseWindow);
    keys::SetShotHandler(ShotFromScript);
}

void DefaultSettings(GraphState& g) {
    const std::uint16_t white = g.card.colour_mask;
    g.view = {0, 0, std::int16_t(g.card.width - 1), std::int16_t(g.card.height - 1), true};
    g.line = {SOLID_LINE, 0xFFFF, NORM_WIDTH};
    g.fill = {SOLID_FILL, white};
    g.text = {DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, TOP_TEXT};
    g.color = white;
    g.cp = {0, 0};
}

// The failure that autodetection or the caller's request meets, or grOk.
std::int16_t CheckRequest(const Detection& found, std::int16_t driver, std::int16_t mode) {
    if (driver < DETECT || driver > CUSTOMSIZE) return grInvalidDriver;
    if (!found.present) return grNotDetected;
    if (driver == DETECT) return grOk;
    if (driver != found.card.driver) return grNotDetected;
    return mode == found.card.mode ? grOk : grInvalidMode;
}

void CloseScreen() {
    GraphState& g = State();
    CloseWindow();
    remote::SetGraphicsProvider(nullptr);
    // The controls were the screen's.
    remote::WithdrawControls();
    remote::FollowSelection(nullptr);
    g.pixels = {};
    g.fb = {};
    g.open = false;
}

} // namespace

} // namespace qm70::graph

using namespace qm70::graph;

void InitGraph(std::int16_t& driver, std::int16_t& mode, const char* /*path*/) {
    qm70::core::Instruction step;
    GraphState& g = State();
    // The screen's settings as the program started with them (refused then
    // when bad).
    const Detection found = DetectCard(qm70::settings::Program().graphics);
    const qm70::settings::DisplayChoice display = qm70::settings::Program().display;
    std::string error;
    RegisterHooksOnce();
    if (g.open) CloseScreen();

    std::int16_t failure = CheckRequest(found, driver, mode);
    if (failure == grOk) {
        g.card = found.card;
        try {
            g.pixels.assign(std::size_t(g.card.width) * g.card.height, 0);
        } catch (const std::bad_alloc&) {
            failure = grNoLoadMem;
        }
    }
    if (failure == grOk) {
        g.fb = Framebuffer{g.pixels.data(), g.card.width, g.card.height, g.card.width};
        if (display == qm70::settings::DisplayChoice::kWindow ||
            (display == qm70::settings::DisplayChoice::kAuto && DisplayNamed())) {
            g.window = Window::Open(g.card, g.fb, &error);
            // Without a reachable display the automatic choice is headless;
            // a window asked for by name and not to be had is a failure.
            if (!g.window && display == qm70::settings::DisplayChoice::kWindow) {
                std::fprintf(stderr, "%s: QM70_DISPLAY=window: %s\n", ProgramLabel(),
                             error.c_str());
                failure = grNotDetected;
            }
        }
        // A user who expected a window is told why there is none (a chosen
        // headless screen stays quiet).
        if (!g.window && display == qm70::settings::DisplayChoice::kAuto && failure == grOk)
            std::fprintf(stderr,
                         "%s: %s; the graphics screen is headless (QM70_DISPLAY=headless "
                         "says so and silences this)\n",
                         ProgramLabel(),
                         error.empty() ? "no display to open a window on" : error.c_str());
    }
    if (failure != grOk) {
        CloseScreen();
        g.result = failure;
        driver = failure;
        return;
    }
    DefaultSettings(g);
    g.open = true;
    g.result = grOk;
    driver = g.card.driver;
    mode = g.card.mode;
    g.changed = true;
    if (qm70::remote::Enabled()) {
        qm70::remote::SetGraphicsProvider(HandOverScreen);
        qm70::remote::SetPrintScreen(SaveNumberedScreenshot);
        qm70::core::SetIdleHook(IdleHook);
    }
    if (g.window) {
        qm70::keys::SetWindowKeys(&qm70::graph::g_window_keys);
        qm70::core::SetIdleHook(IdleHook);
        // Closing a window is no work for a signal's handler: an end waits
        // for the main flow's next instruction, which every wait of the scope
        // reaches within milliseconds.
        qm70::core::SetEndsInHandlers(false);
    }
}

std::int16_t GraphResult() {
    GraphState& g = State();
    const std::int16_t result = g.result;
    g.result = grOk;
    if (result != grOk) return result;
    return g.open ? grOk : grNoInitGraph;
}

void CloseGraph() {
    qm70::core::Instruction step;
    if (!State().open) {
        State().result = grNoInitGraph;
        return;
    }
    CloseScreen();
}

void SetWindowCloseProc(void (*end)()) {
    g_close_proc = end;
    qm70::core::SetEventHandler(qm70::core::Event::kClose, TakeClose);
    Window::SetCloseEnds(end != nullptr);
}

std::int16_t GetMaxX() {
    return std::int16_t(State().fb.width - 1);
}
std::int16_t GetMaxY() {
    return std::int16_t(State().fb.height - 1);
}

void DetectGraph(std::int16_t& driver, std::int16_t& mode) {
    qm70::core::Instruction step;
    const Detection found = DetectCard(qm70::settings::Program().graphics);
    if (!found.present) {
        State().result = grNotDetected;
        driver = grNotDetected;
        return;
    }
    // Each card here has one mode, which is also its highest.
    driver = found.card.driver;
    mode = found.card.mode;
}

const char* GraphErrorMsg(std::int16_t code) {
    // In the order of the codes, grOk (0) down to grInvalidFontNum (-14).
    static const char* const kTexts[] = {
        "No error",
        "Graphics not initialized (use initgraph)",
        "Graphics hardware not detected",
        "Device driver file not found",
        "Invalid device driver file",
        "Not enough memory to load driver",
        "Out of memory in scan fill",
        "Out of memory in flood fill",
        "Font file not found",
        "Not enough memory to load font",
        "Invalid graphics mode for selected driver",
        "Graphics error",
        "Graphics I/O error",
        "Invalid font file",
        "Invalid font number",
    };
    if (code > grOk || code < grInvalidFontNum) return "Unknown graphics error";
    return kTexts[-code];
}

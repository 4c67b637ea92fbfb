#include "platform/graph/window.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/core/events.h"
#include "platform/core/program.h"
#include "platform/core/shown_text.h"
#include "platform/core/threads.h"
#include "platform/graph/keymap.h"
#include "platform/graph/screen.h"
#include "platform/graph/x_errors.h"
#include "platform/keys/keys.h"

namespace qm70::graph {
namespace {

// The PC's keyboard buffer held 15 keys; a little more does no harm, and a
// bound keeps a held-down key from piling up without end.
constexpr std::size_t kTypeAhead = 64;

std::atomic<bool> g_close_ends{false};

// Room left for window borders and a panel when fitting the desktop.
constexpr int kDesktopMargin = 64;

int WholeFactor(int width, int height, const SDL_Rect& desktop) {
    const int by_width = desktop.w / width;
    const int by_height = (desktop.h - kDesktopMargin) / height;
    return std::max(1, std::min(by_width, by_height));
}

// The displays the environment names, for a message when none of them
// answers: the value tells the user which server was missing.
std::string NamedDisplays() {
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name); value && *value)
            named +=
                std::string(named.empty() ? "" : ", ") + name + "='" + core::ShownText(value) + "'";
    return named;
}

} // namespace

bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

Window::Window(const Card& card, const Framebuffer& fb)
    : fb_(fb), colours_(MakeArgbTable(card.palette)), shown_height_(ShownHeight(card)) {}

std::unique_ptr<Window> Window::Open(const Card& card, const Framebuffer& fb, std::string* error) {
    core::Instruction step;
    // With no display named SDL could only fail, and would say more on
    // stderr first (its own XDG_RUNTIME_DIR warning): one line, ours.
    if (!DisplayNamed()) {
        *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    // The platform owns SIGINT and SIGTERM; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Threads SDL starts for itself leave the program's signals to the main flow.
    const int started = [] {
        core::AsyncSignalsBlocked blocked;
        return SDL_InitSubSystem(SDL_INIT_VIDEO);
    }();
    if (started != 0) {
        *error = std::string("no display: ") + SDL_GetError() + " (" + NamedDisplays() + ")";
        return nullptr;
    }
    // SDL falls back to drivers that draw into memory nobody sees; a window
    // there would only swallow the keyboard. SDL gives no reason of its own
    // when a server refuses or drops the connection, so the message names
    // the display that did not answer.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *error = "no display answers at " + NamedDisplays();
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window(card, fb));

    SDL_Rect desktop{0, 0, card.width, w->shown_height_ + kDesktopMargin};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
    const int factor = WholeFactor(card.width, w->shown_height_, desktop);

    const char* name = core::ProgramName();
    const std::string title = name && *name ? std::string(name) + " - QM70" : "QM70";
    w->window_ =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         card.width * factor, w->shown_height_ * factor, SDL_WINDOW_RESIZABLE);
    if (w->window_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
    if (w->window_ && !w->renderer_)
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    if (w->renderer_)
        w->texture_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, card.width, card.height);
    if (!w->texture_) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    WatchXErrors();
    w->Present();
    return w;
}

Window::~Window() {
    core::Instruction step;
    if (DisplayLost()) return; // every call would meet the dead connection again
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::Present() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        ConvertToArgb(fb_, colours_, pixels, pitch);
        SDL_UnlockTexture(texture_);
    }
    // The picture as large as the window allows, by a whole factor where it
    // fits, its shape kept and the rest black.
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    double scale = std::min(double(out_w) / fb_.width, double(out_h) / shown_height_);
    if (scale >= 1) scale = int(scale);
    const int w = int(fb_.width * scale), h = int(shown_height_ * scale);
    const SDL_Rect dest{(out_w - w) / 2, (out_h - h) / 2, w, h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
    dirty_ = false;
    last_present_ms_ = SDL_GetTicks64();
}

void Window::PresentNow() {
    core::Instruction step;
    Present();
}

void Window::PresentIfDue() {
    if (!dirty_ || SDL_GetTicks64() - last_present_ms_ < kIdlePresentMs) return;
    core::Instruction step;
    Present();
}

void Window::TakeEvents(int wait_ms) {
    core::Instruction step;
    SDL_Event event;
    if (wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) : SDL_PollEvent(&event)) {
        do
            Handle(event);
        while (SDL_PollEvent(&event));
    }
}

void Window::Push(std::initializer_list<int> bytes) {
    // A key that no longer fits is lost whole, as on a full PC buffer.
    if (typed_.size() + bytes.size() <= kTypeAhead) typed_.insert(typed_.end(), bytes);
}

void Window::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN: {
        key_modifiers_ = event.key.keysym.mod;
        const KeyMeaning meaning = MeaningOfKey(event.key.keysym.sym, key_modifiers_);
        switch (meaning.kind) {
        case KeyMeaning::kCharacter:
            Push({meaning.code});
            break;
        case KeyMeaning::kExtended:
            Push({0, meaning.code});
            break;
        case KeyMeaning::kBreak:
            // Ctrl-Break empties the keyboard buffer: nothing typed before it
            // is still to run.
            typed_.clear();
            typed_.push_back(keys::kBreak);
            // Taken as soon as this step ends, not only at the next key read:
            // a long record must not keep the user from breaking out.
            core::Post(core::Event::kBreak);
            break;
        case KeyMeaning::kScreenshot:
            SaveNumberedScreenshot();
            break;
        case KeyMeaning::kNothing:
            break;
        }
        break;
    }
    case SDL_TEXTINPUT:
        for (char c : TypedText(event.text.text, key_modifiers_))
            Push({static_cast<unsigned char>(c)});
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            // Closing the window ends the program as Alt+X does: at once,
            // when the program has said how (taken when this step ends, as
            // Ctrl-Break is), or else by typing it.
            if (g_close_ends.load())
                core::Post(core::Event::kClose);
            else
                Push({0, 45});
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            dirty_ = true;
        }
        break;
    default:
        break;
    }
}

void Window::SetCloseEnds(bool ends) {
    g_close_ends.store(ends);
}

void Window::Idle() {
    if (DisplayLost()) return; // the end is on its way
    TakeEvents(0);
    PresentIfDue();
}

bool Window::Available() {
    Idle();
    // No key waiting: the program is about to wait for one, so what it drew
    // is shown now rather than at the next throttled present.
    if (typed_.empty() && dirty_) PresentNow();
    return !typed_.empty();
}

int Window::Read() {
    PresentIfDue();
    while (typed_.empty()) {
        // The program waits for a key: now is the time to show what it drew.
        if (dirty_) PresentNow();
        TakeEvents(50);
    }
    const int byte = typed_.front();
    typed_.pop_front();
    return byte;
}

} // namespace qm70::graph

// The graphics screen on the desktop: an SDL2 window that shows the
// framebuffer scaled by a whole factor, and the keyboard while it is open.
//
// Everything here runs on the main flow, the thread that opened the window.
// SDL work happens inside core::Instruction steps, so an asynchronous end of
// the program (which closes the window from Halt) never lands inside SDL.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/graph/convert.h"
#include "platform/graph/drivers.h"
#include "platform/graph/framebuffer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace qm70::graph {

// Whether the environment names a display at all (DISPLAY, WAYLAND_DISPLAY
// or SDL_VIDEODRIVER): without one the automatic choice is headless at once.
bool DisplayNamed();

class Window final {
  public:
    // nullptr with the reason in `error` when there is no display to open on.
    // `fb` must stay valid until the window is destroyed.
    static std::unique_ptr<Window> Open(const Card& card, const Framebuffer& fb,
                                        std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The framebuffer has changed; the next present shows it.
    void Touch() { dirty_ = true; }
    // From long waits of the machine: take the desktop's events and show a
    // changed picture, at most every kIdlePresentMs.
    void Idle();
    // Shows the picture now (benchmarks).
    void PresentNow();

    // The window's keys, as a key source hands them to the console (keys.h).
    bool Available();
    int Read();

    static constexpr unsigned kIdlePresentMs = 40;

    // Whether closing the window posts core::Event::kClose (whose handler
    // ends the program at once) rather than typing Alt+X.
    static void SetCloseEnds(bool ends);

  private:
    Window(const Card& card, const Framebuffer& fb);
    void TakeEvents(int wait_ms);
    void Handle(const SDL_Event& event);
    void Push(std::initializer_list<int> bytes);
    void Present();
    void PresentIfDue();

    Framebuffer fb_;
    ArgbTable colours_;
    int shown_height_; // rows on the desktop per factor: 4:3 pictures stretch
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool dirty_ = true;
    std::uint64_t last_present_ms_ = 0;
    std::uint16_t key_modifiers_ = 0; // those of the last key press, for its text
    std::deque<int> typed_;           // the type-ahead: bytes as Read delivers them
};

} // namespace qm70::graph

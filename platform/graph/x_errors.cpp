#include "platform/graph/x_errors.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include <SDL.h>
#include <X11/Xlib.h> // its types alone (SDL's development files bring it); no link

#include "platform/core/events.h"
#include "platform/core/program.h"

namespace qm70::graph {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);

std::atomic<bool> g_lost{false};
char* (*g_display_string)(Display*) = nullptr;
int (*g_error_text)(Display*, int, char*, int) = nullptr;

const char* DisplayName(Display* display) {
    const char* name = g_display_string ? g_display_string(display) : nullptr;
    return name && *name ? name : "?";
}

// Any X error no part of SDL was waiting for (a request on the window another
// client destroyed). Xlib forbids a request from here, so the end is taken
// at the main flow's next instruction boundary, within milliseconds; until
// then and in the window's teardown nothing more is asked of the display,
// whose answers to that teardown would come after SDL has put Xlib's own
// handler back.
int OnXError(Display* display, XErrorEvent* event) {
    g_lost.store(true);
    char text[96] = "";
    if (g_error_text) g_error_text(display, event->error_code, text, sizeof text);
    char message[256];
    std::snprintf(message, sizeof message,
                  "the window on display %s failed: %s (an X error; another client may have "
                  "destroyed the window)",
                  DisplayName(display), *text ? text : "unknown");
    core::Fail(message);
    return 0;
}

// The connection is gone. Xlib exits the process if this returns, so it ends
// the program here: on the main flow at once, through the failure's end;
// on another thread it leaves that end to the main flow and never returns.
int OnXIoError(Display* display) {
    g_lost.store(true);
    char message[256];
    std::snprintf(message, sizeof message,
                  "the window's display %s is gone (its X server ended or the connection to it "
                  "was cut)",
                  DisplayName(display));
    core::Fail(message);
    if (core::OnMainFlow()) {
        core::TakeEventsNow();
        // Already ending when the display went (a restore step met it).
        core::Halt(2);
    }
    for (;;)
        ::pause();
}

} // namespace

void WatchXErrors() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // SDL has loaded libX11 for its driver; this looks it up without loading
    // a second copy or making the suite link it.
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    auto set_error =
        reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(::dlsym(x11, "XSetErrorHandler"));
    auto set_io_error =
        reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(::dlsym(x11, "XSetIOErrorHandler"));
    g_display_string = reinterpret_cast<char* (*)(Display*)>(::dlsym(x11, "XDisplayString"));
    g_error_text =
        reinterpret_cast<int (*)(Display*, int, char*, int)>(::dlsym(x11, "XGetErrorText"));
    if (set_error) set_error(OnXError);
    if (set_io_error) set_io_error(OnXIoError);
}

bool DisplayLost() {
    return g_lost.load();
}

} // namespace qm70::graph

// The window's X display failing under it: the window destroyed by another
// client, the server ended or the connection cut (a dropped ssh -X session).
// Xlib's own handlers would print its raw text and exit(1) past every restore
// step; these end the program the platform's way instead.
#pragma once

namespace qm70::graph {

// When the window runs on X (SDL's x11 driver, whose libX11 is already
// loaded): an X error or a lost connection ends the program as a failed
// write does, one line on stderr naming the display, exit code 2, the trace's
// exit line written and everything restored. Nothing on other drivers.
void WatchXErrors();

// The display has failed the window (an X error, the connection gone):
// nothing may speak to it again, the window's own teardown included.
bool DisplayLost();

} // namespace qm70::graph

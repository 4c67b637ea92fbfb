// The graphics screen as memory: one palette index per pixel. Drawing writes
// it, the window and the PNG writer read it.
#pragma once

#include "platform/picture/picture.h"

namespace qm70::graph {

using picture::Framebuffer;
using picture::Rgb;

} // namespace qm70::graph

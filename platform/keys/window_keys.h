// What the graphics layer has handed the console through keys.h.
#pragma once

#include "platform/keys/keys.h"

namespace qm70::keys {

KeySource* WindowKeys(); // nullptr while no window is open
// Saves the graphics screen to `path`; without a graphics screen it says so on stderr.
void SaveShot(const char* path);

} // namespace qm70::keys

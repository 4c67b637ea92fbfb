// QM70_WEB in the composition root (platform/web/web.h says what it serves).
#pragma once

#include <string>

namespace qm70::boot {

// Starts the web panel that `setting` ([ADDR:]PORT; nullptr or "": none) and
// `token` (QM70_WEB_TOKEN or nullptr) name, after Boot and before the console
// starts (which then keeps its screen for the panel). False, with one line
// in `error`, for a bad setting or an address that cannot be bound; no port
// has been touched then.
bool BootWeb(const char* setting, const char* token, std::string* error);

} // namespace qm70::boot

// Starting the text console (called by StartProgram).
#pragma once

#include <string>

namespace qm70::textcon {

// `console`: QM70_CONSOLE (terminal, stream, screen) or nullptr to choose by
// whether stdout is a terminal. `key_script`: QM70_KEYS or nullptr. False with a
// message in `error` for a bad setting.
bool Start(const char* console, const char* key_script, std::string* error);

} // namespace qm70::textcon

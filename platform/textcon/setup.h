// Starting the text console (called by StartProgram).
#pragma once

#include <string>
#include <string_view>

namespace qm70::settings {
enum class ConsoleChoice; // settings/variables.h
}

namespace qm70::textcon {

// `console`: QM70_CONSOLE's choice (kAuto: by whether stdout is a terminal).
// `key_script`: QM70_KEYS ("": the keyboard). False with a message in `error`
// for a bad key script; nothing is started then.
bool Start(settings::ConsoleChoice console, std::string_view key_script, std::string* error);

// Whether `key_script` is a key script Start takes; false with the refusal
// in `error`. For a start that must refuse before it creates any file.
bool CheckKeyScript(std::string_view key_script, std::string* error);

} // namespace qm70::textcon

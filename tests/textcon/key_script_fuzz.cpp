// libFuzzer target: any QM70_KEYS text is either refused with a message or
// gives a script that can be played to its end without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/program.h"
#include "platform/textcon/key_script.h"

// The one piece of the runtime the script reaches (for a shot's message).
const char* qm70::core::ProgramName() {
    return "fuzz";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm70::keys::SetShotHandler([](const char*) {});
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = qm70::textcon::KeyScript::Parse(text, &error);
    if (!script) {
        if (error.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    // Played to the end: every read gives a byte or Ctrl-Break, and the end
    // of the script is a Ctrl-Break.
    for (int i = 0; i < 100000; ++i) {
        script->Available();
        int key = script->Read();
        if (key == qm70::keys::kBreak) break;
        if (key < 0 || key > 255) std::abort();
    }
    return 0;
}

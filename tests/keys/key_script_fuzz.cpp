// libFuzzer target: any QM70_KEYS text is either refused with one printable
// line of bounded length or gives a script that can be played to its end
// without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/program.h"
#include "platform/keys/key_script.h"

// The one piece of the runtime the script reaches (for a shot's message).
const char* qm70::core::ProgramName() {
    return "fuzz";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm70::keys::SetShotHandler([](const char*) {});
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = qm70::keys::KeyScript::Parse(text, &error);
    if (!script) {
        if (error.rfind("QM70_KEYS: bad token '", 0) != 0) std::abort(); // it always says why
        // The token is shown, never played to the terminal, however long or odd.
        if (error.size() > 400) std::abort();
        for (char c : error)
            if (c < 0x20 || c >= 0x7F) std::abort();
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

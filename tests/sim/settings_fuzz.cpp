// libFuzzer target for the QM70_SIM parser: any bytes give either settings or
// one printable line of refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sim/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    qm70::sim::Settings settings;
    std::string error;
    if (qm70::sim::ParseSettings(text.c_str(), &settings, &error)) {
        if (settings.board.fifo_words < 16 || settings.board.fifo_words > (1u << 24)) std::abort();
        if (!(settings.speed > 0)) std::abort();
        return 0;
    }
    if (error.rfind("QM70_SIM: bad word '", 0) != 0) std::abort();
    for (char c : error)
        if (c < 0x20 || c >= 0x7F) std::abort();
    return 0;
}

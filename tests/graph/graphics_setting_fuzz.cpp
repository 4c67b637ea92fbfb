// libFuzzer target for QM70_GRAPHICS: any text gives a card that a screen can
// be opened on, or one printable line of refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/graph/drivers.h"
#include "platform/settings/words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm70::graph;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // an environment value ends at its first NUL
    Detection found;
    std::string error;
    if (DetectCard(text.c_str(), &found, &error)) {
        if (!found.present) {
            if (!qm70::settings::IsWord(text, "fail")) std::abort();
            return 0;
        }
        const Card& card = found.card;
        if (card.width < 1 || card.width > kMaxWidth || card.height < 1 || card.height > kMaxHeight)
            std::abort();
        if (card.palette.size() != std::size_t(card.colour_mask) + 1) std::abort();
        return 0;
    }
    // The reason alone: the settings table puts the variable's name before it.
    if (error.empty() || error.size() > 400) std::abort();
    for (char c : error)
        if (c < 0x20 || c >= 0x7F) std::abort();
    return 0;
}

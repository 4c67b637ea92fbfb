/*
 * Builds the page's JSON by plain appending, with no JSON library, so commas and escaping are kept
 * right by hand. Program-supplied labels go through AppendString, while figures are written by
 * ReadingsNote itself. The functions keep no state between calls, so the watcher thread can build
 * a note and post the finished string to the Asio thread.
 */
#include "platform/web/page_notes.h"

#include <cstdio>

#include "platform/textcon/number_format.h"

namespace qm70::web {
namespace {

// A label as a JSON string: quotes, backslashes and control characters
// escaped, so that no label can end the message early.
void AppendString(std::string* out, const std::string& text) {
    *out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // An escape takes six characters and the terminating zero, so seven of the eight
            // bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            *out += escaped;
        } else {
            *out += c;
        }
    }
    *out += '"';
}

} // namespace

std::string ControlsNote(const remote::Controls& controls) {
    std::string out = "{\"controls\":[";
    for (const remote::Control& c : controls.list) {
        // Only before the first entry does the text end in '['; afterwards it ends in '}'.
        if (out.back() != '[') out += ',';
        out += "{\"index\":" + std::to_string(c.index) + ",\"label\":";
        AppendString(&out, c.label);
        out += ",\"box\":[" + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
               std::to_string(c.width) + "," + std::to_string(c.height) + "]}";
    }
    return out + "]}";
}

std::string ReadingsNote(const remote::Model* model, const remote::ModelState* state) {
    std::string out = "{\"readings\":[";
    if (!model || !state || model->channels <= 0) return out + "]}";
    // The board's input modes, as the console's lines name them.
    static const char* const kModes[] = {"Normal", "Reverse"};
    for (int mode = 0; mode < model->modes && mode < 2; ++mode)
        for (int channel = 0; channel < model->channels; ++channel) {
            // Figures lie mode after mode: with 4 channels, channel 1 of mode 1 is at 1 + 1 * 4 =
            // 5.
            const std::size_t at = std::size_t(channel + mode * model->channels);
            if (at >= state->figures.size() || !state->figures[at]) continue;
            const remote::Figures& f = *state->figures[at];
            // Each figure as a string: the screen's text of it.
            const auto field = [&](const char* name, const std::string& text) {
                // The text is not escaped here, so it must hold no quote, backslash or control
                // character.
                out.append(",\"").append(name).append("\":\"").append(text).append("\"");
            };
            const auto volts = [&](const char* name, double v) {
                field(name, textcon::FormatReal(v, 0, model->decimals));
            };
            if (out.back() != '[') out += ',';
            out.append("{\"channel\":").append(std::to_string(channel));
            field("mode", kModes[mode]);
            field("code", std::to_string(f.mean_code));
            volts("mean", f.mean);
            volts("pp", f.peak_to_peak);
            volts("max", f.maximum);
            volts("min", f.minimum);
            out += '}';
        }
    return out + "]}";
}

} // namespace qm70::web

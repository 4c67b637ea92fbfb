#include "platform/web/controls_note.h"

#include <cstdio>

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
        if (out.back() != '[') out += ',';
        out += "{\"index\":" + std::to_string(c.index) + ",\"label\":";
        AppendString(&out, c.label);
        out += ",\"box\":[" + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
               std::to_string(c.width) + "," + std::to_string(c.height) + "]}";
    }
    return out + "]}";
}

} // namespace qm70::web

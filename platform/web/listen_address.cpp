/*
 * Splits the setting at the closing bracket or the last colon, then checks the port and after it
 * the address. Each refusal goes through one lambda, so they share one message. The port is stored
 * before the address is checked, so `out` counts only after true.
 */
#include "platform/web/listen_address.h"

#include <arpa/inet.h>
#include <charconv>

#include "platform/core/shown_text.h"

namespace qm70::web {

bool ParseListenAddress(std::string_view setting, ListenAddress* out, std::string* error) {
    auto refuse = [&] {
        *error = "QM70_WEB: '" + core::ShownText(setting) +
                 "' is not [ADDR:]PORT (an IP address or localhost, a port 0..65535)";
        return false;
    };
    std::string_view address, port = setting;
    if (!setting.empty() && setting.front() == '[') {
        const std::size_t close = setting.find("]:");
        if (close == std::string_view::npos) return refuse();
        address = setting.substr(1, close - 1);
        port = setting.substr(close + 2);
    } else if (const std::size_t colon = setting.rfind(':'); colon != std::string_view::npos) {
        address = setting.substr(0, colon);
        port = setting.substr(colon + 1);
        if (address.find(':') != std::string_view::npos) return refuse(); // IPv6 needs brackets
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so 80x is caught by the end pointer; 65536 fits an
    // unsigned and needs the range test before the cast.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return refuse();
    out->port = static_cast<unsigned short>(value);
    // A bare 8070 keeps the address already in `out`; :8070 goes on with an empty address, which
    // inet_pton refuses.
    if (address.empty() && setting.find(':') == std::string_view::npos) return true;
    if (address == "localhost") {
        out->address = "127.0.0.1";
        return true;
    }
    const std::string text(address);
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) != 1 &&
        inet_pton(AF_INET6, text.c_str(), bytes) != 1)
        return refuse();
    out->address = text;
    return true;
}

} // namespace qm70::web

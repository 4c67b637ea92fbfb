/*
 * Turns the text of an address setting into an address and a port, and prints such a pair back in
 * the same form. The parser splits the address from the port first, then checks the port, then the
 * address. It writes the result only after both have passed, so a refusal leaves `out` as the
 * caller gave it.
 */
#include "platform/settings/listen_address.h"

#include <arpa/inet.h>
#include <charconv>

#include "platform/core/shown_text.h"
#include "platform/settings/words.h"

namespace qm70::settings {

std::string ListenAddress::Shown(std::uint16_t bound_port) const {
    return (IsV6() ? "[" + address + "]" : address) + ":" + std::to_string(bound_port);
}

bool ParseListenAddress(std::string_view setting, ListenAddress* out, std::string* why) {
    auto refuse = [&] {
        // Appended, not "'" + text: GCC 12 warns falsely (-Wrestrict) on a
        // one-character literal before a string.
        why->assign(1, '\'');
        *why += core::ShownText(setting);
        *why += "' is not [ADDR:]PORT (an IP address or localhost, a port 0..65535)";
        return false;
    };
    std::string_view address, port = setting;
    // Kept apart from an empty `address`: ":8070" names an address that is empty and is refused by
    // inet_pton, while "8070" names none and keeps 127.0.0.1.
    bool named = false;
    if (!setting.empty() && setting.front() == '[') {
        const std::size_t close = setting.find("]:");
        if (close == std::string_view::npos) return refuse();
        address = setting.substr(1, close - 1);
        port = setting.substr(close + 2);
        named = true;
    } else if (const std::size_t colon = setting.rfind(':'); colon != std::string_view::npos) {
        address = setting.substr(0, colon);
        port = setting.substr(colon + 1);
        named = true;
        if (address.find(':') != std::string_view::npos) return refuse(); // IPv6 needs brackets
    }
    unsigned value = 0;
    // from_chars stops at the first character that is not a digit, so "80x" is caught by `end`,
    // and a number too large for `value` by `ec`.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return refuse();
    ListenAddress parsed;
    parsed.port = static_cast<std::uint16_t>(value);
    if (named && IsWord(address, "localhost")) {
        parsed.address = "127.0.0.1";
    } else if (named) {
        const std::string text(address);
        unsigned char bytes[16];
        if (inet_pton(AF_INET, text.c_str(), bytes) != 1 &&
            inet_pton(AF_INET6, text.c_str(), bytes) != 1)
            return refuse();
        parsed.address = text;
    }
    *out = parsed;
    return true;
}

} // namespace qm70::settings

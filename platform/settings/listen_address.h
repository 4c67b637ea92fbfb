// The one grammar of every setting that names where a server listens
// (QM70_WEB, QM70_SCPI, and any later one): [ADDR:]PORT, where ADDR is an
// IPv4 address, an IPv6 address in brackets ([::1]:8070) or localhost in any
// case, and PORT a decimal port 0..65535, 0 taking a free one. Without ADDR
// the server listens on 127.0.0.1 only. No name is ever looked up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm70::settings {

struct ListenAddress {
    std::string address = "127.0.0.1"; // an IPv4 or IPv6 literal
    std::uint16_t port = 0;             // 0: a free one

    bool IsV6() const { return address.find(':') != std::string::npos; }
    // "127.0.0.1:8070" or "[::1]:8070", with `port` (the one bound).
    std::string Shown(std::uint16_t bound_port) const;
};

// False with the reason in `why` (the variable's name not in front) for
// anything else.
bool ParseListenAddress(std::string_view setting, ListenAddress* out, std::string* why);

} // namespace qm70::settings

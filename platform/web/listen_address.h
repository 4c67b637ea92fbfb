// QM70_WEB's "[ADDR:]PORT": where the panel listens.
#pragma once

#include <string>
#include <string_view>

namespace qm70::web {

struct ListenAddress {
    std::string address = "127.0.0.1"; // an IPv4 or IPv6 literal
    unsigned short port = 0;           // 0: a free one
};

// False with a message for anything else: a name other than localhost (no
// name is looked up), a port outside 0..65535. IPv6 in brackets: [::1]:8070.
bool ParseListenAddress(std::string_view setting, ListenAddress* out, std::string* error);

} // namespace qm70::web

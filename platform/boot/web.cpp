/*
 * Passes address and token on to web::Start; with no address it reports success and starts
 * nothing.
 */
#include "platform/boot/web.h"

#include "platform/web/panel.h"

namespace qm70::boot {

bool BootWeb(const std::optional<settings::ListenAddress>& address, const std::string& token,
             std::string* error) {
    if (!address) return true;
    return web::Start(*address, token, error);
}

} // namespace qm70::boot

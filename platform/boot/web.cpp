#include "platform/boot/web.h"

#include "platform/web/access.h"
#include "platform/web/web.h"

namespace qm70::boot {

bool BootWeb(const char* setting, const char* token, std::string* error) {
    if (!setting || !*setting) {
        // A bad token is refused with the panel off too: no setting is ever
        // silently ignored.
        std::string unused;
        return !token || !*token || web::MakeToken(token, &unused, error);
    }
    return web::Start(setting, token, error);
}

} // namespace qm70::boot

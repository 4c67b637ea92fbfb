#include "platform/boot/web.h"

#include "platform/web/web.h"

namespace qm70::boot {

bool BootWeb(const char* setting, const char* token, std::string* error) {
    if (!setting || !*setting) return true;
    return web::Start(setting, token, error);
}

} // namespace qm70::boot

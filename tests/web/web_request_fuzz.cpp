// The parts of a request the panel reads itself (Host, Origin, the target's
// token, the Cookie header) and a page's key message, from arbitrary bytes:
// lines of the input are the fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/remote/key_token.h"
#include "platform/web/access.h"
#include "platform/settings/listen_address.h"

using namespace qm70;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view fields[6];
    for (auto& field : fields) {
        const std::size_t end = input.find('\n');
        field = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    }
    // Where a server could be bound, as the Host rule is told; nothing listens.
    // Data for the pure HostAllowed alone: no socket is bound or reached.
    const web::Listener listeners[] = {{"127.0.0.1", 8070, false}, {"0.0.0.0", 8070, true}};
    for (const auto& l : listeners)
        web::HostAllowed(fields[0], l);
    web::OriginAllowed(fields[1], fields[0]);
    const web::Target target = web::SplitTarget(fields[2]);
    if (target.path.size() > fields[2].size() || target.token.size() > fields[2].size())
        __builtin_trap();
    const std::string_view cookie = web::CookieValue(fields[3], web::CookieName(8070));
    web::SameSecret(cookie, target.token);
    std::string error;
    const remote::ParsedKey key = remote::ParseKeyToken(fields[4], &error);
    if (key.kind == remote::ParsedKey::kBad && error.empty()) __builtin_trap();
    settings::ListenAddress address;
    settings::ParseListenAddress(fields[5], &address, &error);
    std::string token;
    web::MakeToken(fields[5], &token, &error);
    return 0;
}

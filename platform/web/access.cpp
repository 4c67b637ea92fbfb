/*
 * Makes the web panel's token and judges the parts of a request that decide whether it is
 * accepted: the host, the origin, the fetch site, and a token carried in the query or a cookie.
 * The functions keep no state, and each check looks at one matter only, so the caller has to
 * combine them. The parsing functions return views into the caller's text, which must outlive
 * them.
 */
#include "platform/web/access.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/random.h>

#include "platform/settings/variables.h"

namespace qm70::web {
namespace {

// The name of a Host header ("[::1]:8070" -> "::1", "localhost" -> "localhost");
// false for a header that is no host[:port].
bool HostName(std::string_view host, std::string_view* name) {
    if (host.empty()) return false;
    std::string_view rest;
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        *name = host.substr(1, close - 1);
        rest = host.substr(close + 1);
    } else {
        // An IPv6 address needs its brackets: a bare "::1" is cut at the first colon, and the ":1"
        // after it fails the digit test below.
        const std::size_t colon = host.find(':');
        *name = host.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : host.substr(colon);
    }
    if (!rest.empty()) {
        // What follows the name must be a colon with one to five characters, all digits.
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
        for (char c : rest.substr(1))
            if (c < '0' || c > '9') return false;
    }
    return !name->empty();
}

bool IpLiteral(std::string_view name) {
    // 45 characters is the longest text form of an IPv6 address. The copy below gives inet_pton
    // the terminated string it needs.
    if (name.size() > 45) return false;
    const std::string text(name);
    unsigned char bytes[16];
    return inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

} // namespace

bool MakeToken(std::string_view given, std::string* token, std::string* error) {
    // A given token that is refused ends in an error; no random one is made in its place.
    if (!given.empty()) {
        std::string why;
        if (settings::ReadToken(given, token, &why)) return true;
        *error = "QM70_WEB_TOKEN: " + why;
        return false;
    }
    unsigned char bits[16];
    std::size_t got = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until all
    // 16 are there.
    while (got < sizeof bits) {
        const ssize_t n = getrandom(bits + got, sizeof bits - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "QM70_WEB: the system gives no random numbers for the panel's token";
            return false;
        }
        got += std::size_t(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    token->clear();
    // Two digits a byte, high half first: 0xA7 becomes "a7", and the 16 bytes make 32 characters.
    for (unsigned char b : bits) {
        token->push_back(kHex[b >> 4]);
        token->push_back(kHex[b & 15]);
    }
    return true;
}

bool SameSecret(std::string_view a, std::string_view b) {
    // The length is no secret (the made token's is fixed); the content is.
    if (a.size() != b.size()) return false;
    // Every byte is visited and the differences are collected, so the time taken does not tell
    // where the first mismatch lies.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// Browsers do not keep cookies apart by port, so the port in the name stops two panels on one host
// from overwriting each other's cookie.
std::string CookieName(unsigned short port) {
    return "qm70_panel_" + std::to_string(port);
}

std::string SetCookie(std::string_view name, std::string_view token) {
    return std::string(name) + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict";
}

bool HostAllowed(std::string_view host, const Listener& listener) {
    std::string_view name;
    if (!HostName(host, &name)) return false;
    if (settings::SameWord(name, "localhost") || name == "127.0.0.1" || name == "::1") return true;
    if (settings::SameWord(name, listener.address)) return true;
    // Listening everywhere, the server cannot know every name of the
    // machine; an address, unlike a name, cannot be rebound.
    return listener.wildcard && IpLiteral(name);
}

bool OriginAllowed(std::string_view origin, std::string_view host) {
    if (origin.empty()) return true;
    constexpr std::string_view kScheme = "http://";
    return origin.size() == kScheme.size() + host.size() &&
           settings::SameWord(origin.substr(0, kScheme.size()), kScheme) &&
           settings::SameWord(origin.substr(kScheme.size()), host);
}

bool FetchSiteAllowed(std::string_view site) {
    // A browser sends "none" when the user opens the address directly. A missing header passes
    // too; "same-site" and "cross-site" do not.
    return site.empty() || settings::SameWord(site, "same-origin") || settings::SameWord(site, "none");
}

Target SplitTarget(std::string_view target) {
    Target t;
    const std::size_t question = target.find('?');
    t.path = target.substr(0, question);
    if (question == std::string_view::npos) return t;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The value is taken as it stands, without percent-decoding, and the last one wins:
        // "?token=a&token=b" gives "b".
        if (pair.substr(0, 6) == "token=") t.token = pair.substr(6);
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return t;
}

std::string_view CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t semi = header.find(';');
        std::string_view pair = header.substr(0, semi);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // The size test keeps the index below in range, and the "=" must follow at once, so
        // "qm70_panel_80" does not match "qm70_panel_8070=x". The first match is returned.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        if (semi == std::string_view::npos) break;
        header = header.substr(semi + 1);
    }
    // A cookie that is absent and one with an empty value look the same to the caller.
    return {};
}

} // namespace qm70::web

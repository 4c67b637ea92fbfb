// Who may use the web panel: the rules every request meets before anything
// is served, as plain functions of the request's fields (no socket here).
//
// - The token: 128 random bits made at start, or QM70_WEB_TOKEN. A request
//   carries it as ?token= in the URL or in the panel's cookie, which the page
//   sets (HttpOnly, SameSite=Strict) on the first load. Compared in constant
//   time.
// - Host: a loopback name or the bound address (an IP literal of any kind
//   when the server listens on every address): a page of another site, whose
//   name an attacker points at 127.0.0.1 (DNS rebinding), is refused. Its
//   port is not checked, so an ssh forward to another local port works.
// - Origin, when the browser sends one: this very server (same origin), so
//   no other site's page can drive the program.
// - Sec-Fetch-Site, when the browser sends one: same-origin, or none (the
//   user typed the address). An <img> on a page of another port of the same
//   host sends the cookie and no Origin, and is "same-site": refused, as is
//   "cross-site" and any word a browser may add later.
#pragma once

#include <string>
#include <string_view>

namespace qm70::web {

// QM70_WEB_TOKEN, or "" for a new random one. False with a message for a
// token the setting's grammar refuses (settings/variables.h).
bool MakeToken(std::string_view given, std::string* token, std::string* error);

// Equal, in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

// The panel's cookie name: one per port, as cookies do not tell ports apart.
std::string CookieName(unsigned short port);
// The Set-Cookie value that gives the page the token under cookie `name`:
// HttpOnly (no script in the page, its own or one injected, reads it),
// SameSite=Strict (no other site's page makes the browser send it), for
// every path of the server.
std::string SetCookie(std::string_view name, std::string_view token);

struct Listener {
    std::string address; // as bound: "127.0.0.1", "::1", "192.168.1.5"
    unsigned short port = 0;
    bool wildcard = false; // 0.0.0.0 or ::
};

// The Host header's name is one this server answers to.
bool HostAllowed(std::string_view host, const Listener& listener);
// An Origin header (empty: none sent) fits the request's Host.
bool OriginAllowed(std::string_view origin, std::string_view host);
// A Sec-Fetch-Site header (empty: none sent) says this server's own page or
// the user asked.
bool FetchSiteAllowed(std::string_view site);

// The request target split: "/screen.png?token=ab" -> "/screen.png" and the
// token's value ("" when none).
struct Target {
    std::string_view path;
    std::string_view token;
};
Target SplitTarget(std::string_view target);
// The value of cookie `name` in a Cookie header, "" when absent.
std::string_view CookieValue(std::string_view header, std::string_view name);

} // namespace qm70::web

// The panel's access rules: the token, Host and Origin, the request's parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/web/access.h"

namespace qm70::web {
namespace {

// Descriptions of where a server is bound, for the Host rule alone: no test
// here opens a socket.
const Listener kLoopback{"127.0.0.1", 8070, false};
const Listener kLan{"192.168.1.5", 8070, false};
const Listener kEverywhere{"0.0.0.0", 8070, true}; // data for HostAllowed: no socket

// The name serves twice, as the test's suffix and as its printed value. The listener is held by
// pointer, so it must outlive the parameters; the namespace constants above do.
struct HostCase {
    const char* name;
    const char* host;
    const Listener* listener;
    bool allowed;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // its raw bytes.
    friend void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }
};

class HostTest : public testing::TestWithParam<HostCase> {};

TEST_P(HostTest, OnlyTheServersOwnNamesPass) {
    EXPECT_EQ(HostAllowed(GetParam().host, *GetParam().listener), GetParam().allowed);
}

// The port has to be well formed but need not be the listener's: localhost:9999 passes for a
// server on 8070, as through a forwarded port, while 80x and the six digits of 123456 fail. The
// names must be unique and hold only letters and digits, since the generator turns them into test
// names.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostTest,
    testing::Values(HostCase{"LoopbackAddress", "127.0.0.1:8070", &kLoopback, true},
                    HostCase{"Localhost", "LocalHost:8070", &kLoopback, true},
                    HostCase{"IPv6Loopback", "[::1]:8070", &kLoopback, true},
                    HostCase{"AForwardedPort", "localhost:9999", &kLoopback, true},
                    HostCase{"NoPort", "localhost", &kLoopback, true},
                    HostCase{"ARebindingName", "evil.example:8070", &kLoopback, false},
                    HostCase{"ANameEndingInLocalhost", "localhost.evil.example", &kLoopback, false},
                    HostCase{"Empty", "", &kLoopback, false},
                    HostCase{"BadPort", "localhost:80x", &kLoopback, false},
                    HostCase{"PortOne", "localhost:1", &kLoopback, true},
                    HostCase{"HighestPort", "127.0.0.1:65535", &kLoopback, true},
                    HostCase{"OverLongPort", "localhost:123456", &kLoopback, false},
                    HostCase{"TheBoundAddress", "192.168.1.5:8070", &kLan, true},
                    HostCase{"AnotherAddress", "192.168.1.6:8070", &kLan, false},
                    // A Host header's text for a pure function: nothing is reached.
                    HostCase{"AnyAddressWhenEverywhere", "10.0.0.7:8070", &kEverywhere, true},
                    HostCase{"NoNameWhenEverywhere", "lab-pc.example:8070", &kEverywhere, false}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

TEST(FetchSiteTest, OnlyThisServersOwnPageOrTheUserAsked) {
    // An empty value passes, and case is ignored.
    for (const char* site : {"", "same-origin", "none", "Same-Origin"})
        EXPECT_TRUE(FetchSiteAllowed(site)) << site;
    // Pages on another port of the same host count as same-site, so that value is refused too. The
    // trailing blank in the last entry shows that the value is not trimmed.
    for (const char* site : {"same-site", "cross-site", "cross-origin", "same-origin "})
        EXPECT_FALSE(FetchSiteAllowed(site)) << site;
}

// The second argument is the request's Host, which the origin has to match in host and port,
// ignoring case; 8071 against 8070 fails.
TEST(OriginTest, OnlyThisServersOwnPagesOrNoneAtAll) {
    EXPECT_TRUE(OriginAllowed("", "127.0.0.1:8070"));
    EXPECT_TRUE(OriginAllowed("http://127.0.0.1:8070", "127.0.0.1:8070"));
    EXPECT_TRUE(OriginAllowed("HTTP://LOCALHOST:8070", "localhost:8070"));
    EXPECT_FALSE(OriginAllowed("http://evil.example", "127.0.0.1:8070"));
    EXPECT_FALSE(OriginAllowed("http://127.0.0.1:8071", "127.0.0.1:8070"));
    // Browsers send the word null for an opaque origin, such as a sandboxed frame; it is not the
    // same as an empty Origin, which passes.
    EXPECT_FALSE(OriginAllowed("null", "127.0.0.1:8070"));
    EXPECT_FALSE(OriginAllowed("https://127.0.0.1:8070", "127.0.0.1:8070"));
}

TEST(TokenTest, AMadeTokenIs128RandomBitsInHex) {
    std::string a, b, error;
    // An empty first argument asks for a made token; 32 hex digits of 4 bits each give the 128
    // bits.
    ASSERT_TRUE(MakeToken("", &a, &error)) << error;
    ASSERT_TRUE(MakeToken("", &b, &error)) << error;
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(TokenTest, AGivenTokenMustBeLongAndUrlSafe) {
    std::string token, error;
    EXPECT_TRUE(MakeToken("0123456789abcdef", &token, &error));
    EXPECT_EQ(token, "0123456789abcdef");
    // All but the first start with the 16 characters accepted above, so it is what follows them
    // that gets them refused: a semicolon would end a cookie's value, and a line break would end a
    // header.
    for (const char* bad :
         {"short", "0123456789abcdef; Path=/", "0123456789abcdef%20", "0123456789abcdef\r\nX: y"}) {
        // Cleared so that the check below sees this call's message, not the previous one's.
        error.clear();
        EXPECT_FALSE(MakeToken(bad, &token, &error)) << bad;
        EXPECT_EQ(error.find(bad), std::string::npos) << "the message shows the secret";
    }
}

// A shared prefix is not enough: both a different last character and a missing one must fail.
TEST(TokenTest, SecretsCompareWhole) {
    EXPECT_TRUE(SameSecret("abcdef", "abcdef"));
    EXPECT_FALSE(SameSecret("abcdef", "abcdeg"));
    EXPECT_FALSE(SameSecret("abcdef", "abcde"));
    EXPECT_FALSE(SameSecret("", "abcdef"));
}

TEST(RequestPartsTest, TheTokenComesFromTheQueryOrTheCookie) {
    Target t = SplitTarget("/screen.png?x=1&token=abc&y=2");
    EXPECT_EQ(t.path, "/screen.png");
    EXPECT_EQ(t.token, "abc");
    t = SplitTarget("/");
    EXPECT_EQ(t.path, "/");
    EXPECT_EQ(t.token, "");
    EXPECT_EQ(CookieValue("a=1; qm70_panel_8070=secret; b=2", "qm70_panel_8070"), "secret");
    // The wanted name is a prefix of this cookie's name, so a search for the bare text would
    // wrongly match.
    EXPECT_EQ(CookieValue("qm70_panel_80700=other", "qm70_panel_8070"), "");
    EXPECT_EQ(CookieValue("", "qm70_panel_8070"), "");
    // Cookies are not kept apart by port, so panels on two ports of one host need different names.
    EXPECT_NE(CookieName(8070), CookieName(8071));
}

// The browser keeps the token where no script reads it and sends it to
// this server's pages only, whatever the attributes' order or case.
TEST(RequestPartsTest, TheCookieHoldsTheTokenHttpOnlyForThisSiteAlone) {
    const std::string set = SetCookie(CookieName(8070), "0123456789abcdef");
    std::vector<std::string> parts;
    // Splits at semicolons. A missing semicolon is clamped to the end, so from becomes size + 1
    // and the loop stops: "a; b" gives "a", then "b" with from at 5, past the size of 4.
    for (std::size_t from = 0; from <= set.size();) {
        std::size_t semi = std::min(set.find(';', from), set.size());
        std::string part = set.substr(from, semi - from);
        part.erase(0, part.find_first_not_of(' '));
        parts.push_back(part);
        from = semi + 1;
    }
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0], CookieName(8070) + "=0123456789abcdef");
    // What SetCookie writes, CookieValue must read back, or the browser's next request would carry
    // no usable token.
    EXPECT_EQ(CookieValue(parts[0], CookieName(8070)), "0123456789abcdef");
    std::set<std::string> attributes;
    // Part 0 is the name and value, whose case matters, so only the attributes after it are
    // lowered.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string a = parts[i];
        for (char& c : a)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        attributes.insert(a);
    }
    for (const char* wanted : {"httponly", "samesite=strict", "path=/"})
        EXPECT_EQ(attributes.count(wanted), 1u) << wanted << " in " << set;
}

} // namespace
} // namespace qm70::web

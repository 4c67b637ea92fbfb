#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scpi/framer.h"

namespace qm70::scpi {
namespace {

// The lines `bytes` give, fed in one piece and byte by byte (the same
// either way): each message as itself, a dropped line as "<too long>", and
// "<http>" where the connection is refused.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> shown[2];
    for (int bytewise = 0; bytewise < 2; ++bytewise) {
        Framer framer;
        std::vector<Incoming> lines;
        bool open = true;
        if (bytewise) {
            // Feeding stops at the first false, as a caller would stop reading a refused
            // connection.
            for (char c : bytes)
                if (open) open = framer.Feed({&c, 1}, &lines);
        } else {
            open = framer.Feed(bytes, &lines);
        }
        for (const Incoming& l : lines)
            shown[bytewise].push_back(l.kind == Incoming::Kind::kTooLong ? "<too long>" : l.text);
        if (!open) shown[bytewise].push_back("<http>");
    }
    EXPECT_EQ(shown[0], shown[1]);
    return shown[0];
}

using Shown = std::vector<std::string>;

TEST(Framer, LinesEndAtLineFeedsAndLoseTheirCarriageReturn) {
    // The lone line feed gives an empty message, while "partial" has no line feed yet and so gives
    // nothing.
    EXPECT_EQ(Lines("*IDN?\n:WAV:DATA?\r\n\npartial"), (Shown{"*IDN?", ":WAV:DATA?", ""}));
}

TEST(Framer, ABlockKeepsItsLineFeeds) {
    EXPECT_EQ(Lines(":X #14a\nb\n;*CLS\n"), (Shown{":X #14a\nb\n;*CLS"}));
    // A block's last byte ends it: the line feed after it ends the line.
    EXPECT_EQ(Lines(":X #13abc\n*IDN?\n"), (Shown{":X #13abc", "*IDN?"}));
    // Not a block: '#' without a length ends at the line feed as usual.
    EXPECT_EQ(Lines(":X #A\n*CLS\n"), (Shown{":X #A", "*CLS"}));
}

TEST(Framer, ALineOverTheBoundIsDroppedOnceAndTheNextIsKept) {
    std::string flood(kMaxLine + 10, 'A');
    EXPECT_EQ(Lines(flood + "\n*IDN?\n"), (Shown{"<too long>", "*IDN?"}));
    // Exactly kMaxLine bytes still pass, so the bound itself is allowed.
    EXPECT_EQ(Lines(std::string(kMaxLine, 'B') + "\n"), (Shown{std::string(kMaxLine, 'B')}));
}

TEST(Framer, ABlockDeclaredOverTheBoundIsDroppedToTheLineEnd) {
    // The block claims 999999 bytes, but dropping ends at the first line feed. Were the claimed
    // length skipped instead, *IDN? would be swallowed with it.
    EXPECT_EQ(Lines(":X #6999999abc\n*IDN?\n"), (Shown{"<too long>", "*IDN?"}));
}

struct HttpCase {
    const char* name;
    const char* bytes;
    Shown lines;
};

class Http : public testing::TestWithParam<HttpCase> {};

TEST_P(Http, IsRefusedBeforeAnythingOfItIsGiven) {
    EXPECT_EQ(Lines(GetParam().bytes), GetParam().lines);
}

// A Host or Origin header refuses the connection on a later line too, but a request line does so
// just as the first line: after *IDN?, "GET / HTTP/1.1" is an ordinary message. Messages completed
// before the refusal are still given.
const HttpCase kHttp[] = {
    {"Post", "POST / HTTP/1.1\r\nHost: 127.0.0.1:5025\r\n\r\n:KEY ALT-X\n", {"<http>"}},
    {"Get", "GET /index.html HTTP/1.1\r\n", {"<http>"}},
    {"LowerCaseMethod", "get / HTTP/1.0\n", {"<http>"}},
    {"OtherMethod", "PROPFIND /x HTTP/1.1\n", {"<http>"}},
    {"HostLater", "*IDN?\nHost: example.com\n:KEY ALT-X\n", {"*IDN?", "<http>"}},
    {"OriginLater", "*IDN?\r\norigin: http://example.com\r\n", {"*IDN?", "<http>"}},
    {"RequestLineOnlyFirst", "*IDN?\nGET / HTTP/1.1\n", {"*IDN?", "GET / HTTP/1.1"}},
};

INSTANTIATE_TEST_SUITE_P(Framer, Http, testing::ValuesIn(kHttp),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::scpi

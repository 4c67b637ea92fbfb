// The machine settings' table, the one case rule of their words and the one
// grammar of a server's address.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/settings/listen_address.h"
#include "platform/settings/variables.h"
#include "platform/settings/words.h"
#include "tests/support/case_name.h"

namespace qm70::settings {
namespace {

TEST(CaseRule, FoldsAsciiCapitalsAndNothingElse) {
    EXPECT_EQ(Lowered("VGA Stepped 0XCAFE"), "vga stepped 0xcafe");
    // Bytes above ASCII stay as they are, whatever the locale says.
    EXPECT_EQ(Lowered("\xC4\xB0\xC9"), "\xC4\xB0\xC9");
    EXPECT_TRUE(SameWord("LOCALHOST", "localhost"));
    EXPECT_TRUE(SameWord("Herc", "hERC"));
    EXPECT_FALSE(SameWord("herc", "hercules"));
    EXPECT_FALSE(SameWord("\xC9", "\xE9")); // Latin-1's É and é are two bytes to us
    EXPECT_TRUE(StartsWithWord("GET / HTTP/1.1", "get "));
    // Text shorter than the prefix or suffix it is held against is a plain no, here and for "wav"
    // below.
    EXPECT_FALSE(StartsWithWord("GE", "get "));
    EXPECT_TRUE(EndsWithWord("RUN.WAV", ".wav"));
    EXPECT_FALSE(EndsWithWord("wav", ".wav"));
}

// A locale whose capital I is no i (Turkish) changes nothing.
TEST(CaseRule, IsTheSameInEveryLocale) {
    const char* had = std::setlocale(LC_ALL, nullptr);
    // The text setlocale returns may be overwritten by its next call, so it is copied before the
    // loop changes the locale.
    const std::string before = had ? had : "C";
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.ISO-8859-9", "C.UTF-8"}) {
        // setlocale gives null for a locale this machine does not have and changes nothing; such a
        // name is passed over.
        if (!std::setlocale(LC_ALL, name)) continue;
        EXPECT_TRUE(IsWord("PRINTSCREEN", "printscreen")) << name;
        EXPECT_EQ(Lowered("I\xDD"), "i\xDD") << name;
    }
    // The locale belongs to the whole process, so later tests would otherwise run in the last one
    // set.
    std::setlocale(LC_ALL, before.c_str());
}

// In a row with good false, address and port are only fillers: the test returns before it looks at
// them.
struct AddressCase {
    const char* name;
    const char* setting;
    bool good;
    const char* address;
    unsigned port;
    // GoogleTest finds this by argument-dependent lookup and shows the row by its name instead of
    // as raw bytes.
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
};

class ListenAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(ListenAddressTest, IsParsedOrRefused) {
    const AddressCase& c = GetParam();
    ListenAddress a;
    std::string why;
    ASSERT_EQ(ParseListenAddress(c.setting, &a, &why), c.good) << why;
    if (!c.good) {
        // The same sentence answers each refusal, be it the port or the address that is wrong, and
        // it quotes the setting unchanged: 65536 gives "'65536' is not [ADDR:]PORT" and so on.
        EXPECT_EQ(why, "'" + std::string(c.setting) +
                           "' is not [ADDR:]PORT (an IP address or localhost, a port 0..65535)");
        return;
    }
    EXPECT_EQ(a.address, c.address);
    EXPECT_EQ(a.port, c.port);
}

// The addresses here are only text for the parser: no socket is opened, and
// nothing listens on or talks to any of them.
INSTANTIATE_TEST_SUITE_P(
    Settings, ListenAddressTest,
    testing::Values(AddressCase{"PortAlone", "8070", true, "127.0.0.1", 8070},
                    AddressCase{"AnyFreePort", "0", true, "127.0.0.1", 0},
                    AddressCase{"Address", "192.168.1.5:80", true, "192.168.1.5", 80},
                    // Text for the parser alone: nothing binds to it.
                    AddressCase{"Everywhere", "0.0.0.0:5025", true, "0.0.0.0", 5025},
                    AddressCase{"Localhost", "localhost:8070", true, "127.0.0.1", 8070},
                    AddressCase{"LocalhostInCapitals", "LocalHost:8070", true, "127.0.0.1", 8070},
                    AddressCase{"IPv6", "[::1]:8070", true, "::1", 8070},
                    AddressCase{"IPv6FreePort", "[::1]:0", true, "::1", 0},
                    AddressCase{"IPv6WithoutBrackets", "::1:8070", false, "", 0},
                    AddressCase{"IPv6WithoutPort", "[::1]", false, "", 0},
                    AddressCase{"AName", "lab-pc:8070", false, "", 0},
                    AddressCase{"PortTooLarge", "65536", false, "", 0},
                    AddressCase{"PortFarTooLarge", "99999999999", false, "", 0},
                    AddressCase{"SignedPort", "+80", false, "", 0},
                    AddressCase{"NoPort", "127.0.0.1:", false, "", 0},
                    AddressCase{"NoAddress", ":8070", false, "", 0},
                    AddressCase{"Empty", "", false, "", 0},
                    AddressCase{"Words", "port 80", false, "", 0}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(ListenAddress, IsShownAsAUrlWritesIt) {
    // The stored port is 0 and the one shown is the argument. The brackets keep the colons of an
    // IPv6 address apart from the one before the port. The outer parentheses are for the macro,
    // which would split its arguments at the comma inside the braces.
    EXPECT_EQ((ListenAddress{"127.0.0.1", 0}).Shown(5025), "127.0.0.1:5025");
    EXPECT_EQ((ListenAddress{"::1", 0}).Shown(8070), "[::1]:8070");
}

// The environment of one test: every variable of the table unset, then `set`.
class EnvironmentTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const Variable& v : kVariables)
            unsetenv(std::string(v.name).c_str());
    }
    // Clearing again afterwards keeps a variable set here from reaching later tests in the same
    // process; GoogleTest runs TearDown even when an ASSERT ended the test early. The values the
    // process was started with are not put back.
    void TearDown() override { SetUp(); }
};

TEST_F(EnvironmentTest, UnsetIsEveryDefault) {
    Environment env;
    std::string error;
    ASSERT_TRUE(ReadEnvironment(&env, &error)) << error;
    EXPECT_EQ(env.bus, BusChoice::kSim);
    EXPECT_EQ(env.console, ConsoleChoice::kAuto);
    EXPECT_EQ(env.graphics.kind, CardKind::kVga);
    EXPECT_EQ(env.display, DisplayChoice::kAuto);
    EXPECT_FALSE(env.web);
    EXPECT_FALSE(env.scpi);
    EXPECT_EQ(env.web_token, "");
}

// Case does not matter in these words: IOPORT-Check is kept as ioport-check in bus_word, and the
// capital X in 800X600 still parts width from height.
TEST_F(EnvironmentTest, ValuesBecomeTyped) {
    setenv("QM70_BUS", "IOPORT-Check", 1);
    setenv("QM70_CONSOLE", "Screen", 1);
    setenv("QM70_GRAPHICS", "800X600", 1);
    setenv("QM70_DISPLAY", "HEADLESS", 1);
    setenv("QM70_WEB", "[::1]:0", 1);
    setenv("QM70_SCPI", "localhost:5025", 1);
    setenv("QM70_WEB_TOKEN", "0123456789abcdef", 1);
    Environment env;
    std::string error;
    ASSERT_TRUE(ReadEnvironment(&env, &error)) << error;
    EXPECT_EQ(env.bus, BusChoice::kIoportCheck);
    EXPECT_EQ(env.bus_word, "ioport-check");
    EXPECT_EQ(env.console, ConsoleChoice::kScreen);
    EXPECT_EQ(env.graphics.kind, CardKind::kSize);
    EXPECT_EQ(env.graphics.width, 800);
    EXPECT_EQ(env.display, DisplayChoice::kHeadless);
    ASSERT_TRUE(env.web);
    EXPECT_EQ(env.web->address, "::1");
    ASSERT_TRUE(env.scpi);
    EXPECT_EQ(env.scpi->address, "127.0.0.1");
    EXPECT_EQ(env.scpi->port, 5025);
    EXPECT_EQ(env.web_token, "0123456789abcdef");
}

// Every row's refused value is refused, in a line that begins with its name.
TEST_F(EnvironmentTest, EveryRowRefusesItsBadValueByName) {
    for (const Variable& v : kVariables) {
        if (v.refused.empty()) continue;
        Environment env;
        std::string why;
        if (!v.read(v.refused, env, &why)) {
            EXPECT_FALSE(why.empty()) << v.name;
            setenv(std::string(v.name).c_str(), std::string(v.refused).c_str(), 1);
            std::string error;
            EXPECT_FALSE(ReadEnvironment(&env, &error)) << v.name;
            EXPECT_EQ(error, std::string(v.name) + ": " + why);
            // Left set, this value could make ReadEnvironment fail in the next round under the
            // wrong name.
            unsetenv(std::string(v.name).c_str());
        }
    }
}

struct BadValue {
    const char* variable;
    const char* value;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// beside the one EnvironmentTest derives from.
class BadScreenSetting : public EnvironmentTest, public testing::WithParamInterface<BadValue> {};

TEST_P(BadScreenSetting, IsRefusedByName) {
    setenv(GetParam().variable, GetParam().value, 1);
    Environment env;
    std::string error;
    EXPECT_FALSE(ReadEnvironment(&env, &error));
    // rfind limited to position 0 can only match at the start, so this asks whether the error
    // begins with the name.
    EXPECT_EQ(error.rfind(std::string(GetParam().variable) + ": ", 0), 0u) << error;
}

// 640x480x4 is a whole size with text left over, and 99999999999 does not fit 32 bits, so it must
// not wrap into a width that passes.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadScreenSetting,
    testing::Values(BadValue{"QM70_GRAPHICS", "svga"}, BadValue{"QM70_GRAPHICS", "VGA1"},
                    BadValue{"QM70_GRAPHICS", " vga"}, BadValue{"QM70_GRAPHICS", "1281x1024"},
                    BadValue{"QM70_GRAPHICS", "640x1025"}, BadValue{"QM70_GRAPHICS", "0x480"},
                    BadValue{"QM70_GRAPHICS", "640x"}, BadValue{"QM70_GRAPHICS", "x480"},
                    BadValue{"QM70_GRAPHICS", "640x480x4"},
                    BadValue{"QM70_GRAPHICS", "99999999999x1"},
                    BadValue{"QM70_DISPLAY", "windows"}, BadValue{"QM70_DISPLAY", "none"}),
    [](const testing::TestParamInfo<BadValue>& info) {
        // Several rows share a variable and test names must be unique, so the value goes into the
        // name too.
        return qm70::test::CaseName(std::string(info.param.variable) + " " + info.param.value);
    });

TEST(Token, IsLongAndUrlSafe) {
    std::string token, why;
    EXPECT_TRUE(ReadToken("0123456789abcdef", &token, &why));
    EXPECT_EQ(token, "0123456789abcdef");
    EXPECT_TRUE(ReadToken("", &token, &why)); // a random one
    const std::string too_long(129, 'a');
    // The three in the middle begin with the sixteen characters accepted above, so it is what
    // follows them that is refused: a ';' and a blank, a '%', a line break.
    for (const char* bad : {"short", "0123456789abcdef; Path=/", "0123456789abcdef%20",
                            "0123456789abcdef\r\nX: y", too_long.c_str()}) {
        // Cleared so that the search below sees this round's message and not the last one's.
        why.clear();
        EXPECT_FALSE(ReadToken(bad, &token, &why)) << bad;
        EXPECT_EQ(why.find(bad), std::string::npos) << "the message shows the secret";
    }
}

} // namespace
} // namespace qm70::settings

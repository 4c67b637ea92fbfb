// Every server takes its address in one grammar (settings/listen_address.h):
// the same settings start each, or are refused by each in the same words;
// a free port asked for is told on stderr with the address it was taken on.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace qm70::test {
namespace {

struct AddressCase {
    const char* name;
    const char* value;
    const char* shown_host; // nullptr: refused
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
};

// What each server says about where it listens, after "pollmode: ".
struct Server {
    const char* variable;
    const char* told; // the start line's words before the address
};

const Server kServers[] = {{"QM70_WEB", "web panel: http://"},
                           {"QM70_SCPI", "SCPI instrument: "},
                           {"QM70_STREAM", "stream: tcp://"}};

class ServerAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressTest, IsTheSameForEveryServer) {
    const AddressCase& c = GetParam();
    for (const Server& server : kServers) {
        SCOPED_TRACE(server.variable);
        ProgramOptions o;
        o.env[server.variable] = c.value;
        o.env["QM70_KEYS"] = "char:x";
        o.env["QM70_SIM"] = "clock=stepped";
        const ProgramRun run = RunProgram(POLLMODE_PATH, o);
        if (!c.shown_host) {
            EXPECT_EQ(run.exit_code, 2);
            EXPECT_EQ(run.err, "pollmode: " + std::string(server.variable) + ": '" + c.value +
                                   "' is not [ADDR:]PORT (an IP address or localhost, a port "
                                   "0..65535)\n");
            continue;
        }
        EXPECT_EQ(run.exit_code, 1) << run.err;
        const std::string start = "pollmode: " + std::string(server.told) + c.shown_host + ":";
        ASSERT_EQ(run.err.rfind(start, 0), 0u) << run.err;
        // A port was taken, and it is the one said.
        const std::string port = run.err.substr(start.size(), run.err.find_first_not_of(
                                                                  "0123456789", start.size()) -
                                                                  start.size());
        EXPECT_FALSE(port.empty()) << run.err;
        EXPECT_NE(port, "0") << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ServerAddressTest,
    testing::Values(AddressCase{"AFreePort", "0", "127.0.0.1"},
                    AddressCase{"Loopback", "127.0.0.1:0", "127.0.0.1"},
                    AddressCase{"Localhost", "localhost:0", "127.0.0.1"},
                    AddressCase{"LocalhostInCapitals", "LOCALHOST:0", "127.0.0.1"},
                    AddressCase{"IPv6", "[::1]:0", "[::1]"},
                    AddressCase{"AName", "lab-pc:5025", nullptr},
                    AddressCase{"IPv6WithoutBrackets", "::1:5025", nullptr},
                    AddressCase{"PortTooLarge", "65536", nullptr},
                    AddressCase{"NotANumber", "port", nullptr}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::test

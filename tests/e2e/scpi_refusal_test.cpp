// QM70_SCPI on a port another program holds: one line, exit code 2, and no
// board port touched.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "run_program.h"

namespace qm70::test {
namespace {

// Holds a loopback port with a listening socket, points pollmode at it through QM70_SCPI, and
// checks the exit code, the stderr line and the trace; the socket stays open until the run has
// ended.
TEST(ScpiSetting, APortInUseIsRefusedBeforeAnyPortIsTouched) {
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    // The port was left 0, so bind picked a free one; getsockname writes it into sa for the
    // setting.
    socklen_t length = sizeof sa;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &length);
    std::string where = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));

    ProgramOptions o;
    o.env["QM70_SCPI"] = where;
    o.env["QM70_KEYS"] = "char:x";
    ProgramRun run = RunProgram(POLLMODE_PATH, o);
    ::close(holder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err,
              "pollmode: QM70_SCPI=" + where + ": cannot listen there (the port is in use)\n");
    // An exact match, so a single in or out event fails it.
    EXPECT_EQ(Events(run.trace), (std::vector<std::string>{"exit 2"}));
}

} // namespace
} // namespace qm70::test

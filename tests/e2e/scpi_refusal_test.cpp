// A server's port that another program holds (QM70_SCPI, QM70_STREAM,
// QM70_WEB): one line, exit code 2, nothing touched, no file created.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "run_program.h"

namespace qm70::test {
namespace {

// Keeps a listening socket on one loopback port while pollmode runs once per server setting
// pointed at it, comparing exit code, whole stderr, trace and capture path. The holder must stay
// open until the last run ends.
TEST(ServerSetting, APortInUseIsRefusedBeforeAnyPortIsTouched) {
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 here, so the kernel picks a free port; getsockname below reads back
    // which one.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof sa;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &length);
    std::string where = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char dir[] = "/tmp/qm70-refusal-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string capture = std::string(dir) + "/capture.csv";

    struct Server {
        const char* setting;
        std::string refusal; // after "pollmode: "
    };
    const Server servers[] = {
        {"QM70_SCPI", "QM70_SCPI=" + where + ": cannot listen there (the port is in use)"},
        {"QM70_STREAM", "QM70_STREAM=" + where + ": cannot listen there (the port is in use)"},
        {"QM70_WEB", "QM70_WEB: cannot listen on " + where + ": Address already in use"},
    };
    for (const Server& server : servers) {
        const char* setting = server.setting;
        // Fresh options each pass, so just one server setting names the held port.
        ProgramOptions o;
        o.env[setting] = where;
        o.env["QM70_KEYS"] = "char:x";
        o.env["QM70_CAPTURE"] = capture;
        ProgramRun run = RunProgram(POLLMODE_PATH, o);
        EXPECT_EQ(run.exit_code, 2) << setting;
        EXPECT_EQ(run.err, "pollmode: " + server.refusal + "\n");
        EXPECT_EQ(run.trace, "") << setting << " created the trace";
        // Nonzero means the path does not exist; the unlink after it keeps one pass's stray file
        // from failing the next.
        EXPECT_NE(::access(capture.c_str(), F_OK), 0) << setting << " created the capture";
        ::unlink(capture.c_str());
    }
    ::close(holder);
    ::rmdir(dir);
}

} // namespace
} // namespace qm70::test

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "platform/scpi/commands.h"
#include "platform/scpi/server.h"
#include "quiet_program.h"

namespace qm70::scpi {
namespace {

// Every key is done at once.
struct Recorder final : QuietProgram {
    std::mutex lock;
    std::vector<std::string> keys;
    std::string Name() override { return "fifomode"; }
    remote::Ticket PostKey(std::string_view token, std::string*) override {
        std::lock_guard<std::mutex> hold(lock);
        keys.emplace_back(token);
        return keys.size();
    }
    std::vector<std::string> Keys() {
        std::lock_guard<std::mutex> hold(lock);
        return keys;
    }
};

// A plain client on loopback; every read has a guard of a minute, so a
// fault shows as a failure, not a hang.
class Client {
  public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval guard{60, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return from the function
        // and cannot be used in a constructor.
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    }
    ~Client() { ::close(fd_); }
    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns writing to a closed connection into a failed expectation; without it
        // SIGPIPE would end the whole test program.
        EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // One answer line, or "<closed>".
    std::string Line() {
        std::string line;
        char c;
        // One byte at a time, so nothing after the line feed is taken from the next answer. A line
        // cut off by the close is given as "<closed>", not in part.
        while (::recv(fd_, &c, 1, 0) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return "<closed>";
    }
    std::string Ask(const std::string& message) {
        Send(message + "\n");
        return Line();
    }
    // Everything until the server closes the connection.
    std::size_t Drain() {
        std::size_t total = 0;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
            total += std::size_t(n);
        return total;
    }

  private:
    int fd_ = -1;
};

class ServerTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system pick a free port, which the clients then learn from
        // server.port().
        ASSERT_TRUE(server.Listen(Address{"127.0.0.1", 0}, &error)) << error;
        server.Start(instrument);
    }
    // Stopping here ends the serving while the instrument, latest and program it uses still exist.
    void TearDown() override { server.Stop(); }

    Recorder program;
    waveform::Latest latest;
    Instrument instrument{program, latest, "0.1"};
    Server server;
};

TEST_F(ServerTest, AnswersEachClientItsOwnQueries) {
    Client a(server.port()), b(server.port());
    EXPECT_EQ(a.Ask("*IDN?"), "QM70,fifomode,0,0.1");
    EXPECT_EQ(b.Ask("*ESE 4;*ESE?"), "4");
    EXPECT_EQ(a.Ask("*ESE?"), "4"); // one instrument
}

// A message that waits goes to the executor and the next may run on the I/O
// thread at once: its answer must still come after the first one's. The
// window is a thread hand-off wide, so many rounds look for it.
TEST_F(ServerTest, AnswersComeInTheOrderTheQueriesWereSentWhenOneWaited) {
    Client a(server.port());
    for (int round = 0; round < 2000; ++round) {
        a.Send("*OPC?\n");
        a.Send("*ESE?\n");
        ASSERT_EQ(a.Line(), "1") << "round " << round;
        ASSERT_EQ(a.Line(), "0") << "round " << round;
    }
}

TEST_F(ServerTest, AClientPastTheBoundIsToldWhyAndClosedWithNothingExecuted) {
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < Server::kMaxClients; ++i) {
        held.push_back(std::make_unique<Client>(server.port()));
        EXPECT_EQ(held.back()->Ask("*IDN?"), "QM70,fifomode,0,0.1");
    }
    Client extra(server.port());
    extra.Send(":KEY F1\n*IDN?\n");
    EXPECT_EQ(extra.Line() + "\n", Server::kRefusal);
    EXPECT_EQ(extra.Line(), "<closed>");
    EXPECT_TRUE(program.Keys().empty());
    // A slot given back serves the next client (once the server has seen the close).
    held.pop_back();
    std::string answer;
    for (int tries = 0; tries < 1000 && answer != "QM70,fifomode,0,0.1"; ++tries)
        answer = Client(server.port()).Ask("*IDN?");
    EXPECT_EQ(answer, "QM70,fifomode,0,0.1");
}

TEST_F(ServerTest, HttpIsClosedWithNothingExecuted) {
    Client browser(server.port());
    // The body is a valid command of 11 bytes, the kind a web page could send to a local port; had
    // the framer merely skipped the header lines, the key would have been posted.
    browser.Send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                 "Content-Length: 11\r\n\r\n:KEY ALT-X\n");
    EXPECT_EQ(browser.Line(), "<closed>");
    Client later(server.port());
    EXPECT_EQ(later.Ask("*IDN?"), "QM70,fifomode,0,0.1");
    // This connection has already had an answer, so the refusal must also work in mid-session and
    // stop the key that follows in the same send.
    later.Send("Origin: http://example.com\n:KEY F1\n");
    EXPECT_EQ(later.Line(), "<closed>");
    Client after(server.port());
    // The shared error queue is still empty, so the refused lines were not even tried as commands.
    EXPECT_EQ(after.Ask("SYST:ERR?"), "0,\"No error\"");
    EXPECT_TRUE(program.Keys().empty());
}

TEST_F(ServerTest, AnOverlongLineIsAnErrorAndTheConnectionGoesOn) {
    Client c(server.port());
    // 200,000 bytes are well over the 65,536 of the bound. The same connection then asks for the
    // error, which shows that it was kept open.
    c.Send(std::string(200'000, 'x') + "\n");
    EXPECT_EQ(c.Ask("SYST:ERR?"),
              "-363,\"Input buffer overrun;a line longer than 64 KiB was dropped\"");
}

TEST_F(ServerTest, AClientThatStopsReadingIsDroppedAndOthersGoOn) {
    constexpr std::size_t kWords = 512 * 1024; // answers of 1 MiB
    latest.Back().words.assign(kWords, 0x5555);
    latest.Publish();
    // The 10 bytes around the data are "#7", the seven digits of 1048576, and the line feed.
    const std::size_t answer = kWords * 2 + 10;
    Client stalled(server.port()), other(server.port());
    constexpr int kQueries = 64;
    std::string flood;
    for (int i = 0; i < kQueries; ++i)
        flood += ":WAV:DATA?\n";
    // About 700 bytes of queries ask for more than 64 MiB of answers, too much for socket buffers
    // to take, so the server's sending to this client stalls.
    stalled.Send(flood);
    EXPECT_EQ(other.Ask("*IDN?"), "QM70,fifomode,0,0.1");
    // Drain ends when the connection does. A total short of all 64 answers means the server gave
    // this client up and did not wait for it to read.
    std::size_t got = stalled.Drain();
    EXPECT_LT(got, kQueries * answer);
    EXPECT_EQ(other.Ask("*OPC?"), "1");
}

} // namespace
} // namespace qm70::scpi

// The panel's server against a stand-in program, over loopback: what a page
// is told (screens, its keys' tickets and their work done, the end) comes
// from the program's link, in the order the program does it. One panel a
// process, so one scenario.
// Boost 1.74's Asio uses std::exchange without including its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/panel.h"
#include "quiet_program.h"

namespace qm70::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const std::string kToken = "panel-test-token-0123456789abcdef";

// The program as the test plays it, from the test's thread while the
// panel's threads look: a key's work is done when the test says so, a
// screen is shown when the test shows it, the end comes when it ends it.
class PlayedProgram final : public QuietProgram {
  public:
    remote::Ticket PostKey(std::string_view token, std::string* why) override {
        std::lock_guard lock(mutex_);
        if (token == "nokey") {
            *why = "no such key";
            return 0;
        }
        keys_.emplace_back(token);
        return keys_.size();
    }
    remote::Outcome AwaitKeyDone(remote::Ticket ticket,
                                 std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return done_ >= ticket || code_; });
        if (done_ >= ticket) return remote::Outcome::kDone;
        return code_ ? remote::Outcome::kEnded : remote::Outcome::kTimedOut;
    }
    std::shared_ptr<const remote::Snapshot> LatestScreen() override {
        std::lock_guard lock(mutex_);
        return screen_;
    }
    std::shared_ptr<const remote::Snapshot>
    AwaitScreen(std::uint64_t after, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout,
                          [&] { return (screen_ && screen_->sequence > after) || code_; });
        return screen_;
    }
    std::optional<int> ExitCode() override {
        std::lock_guard lock(mutex_);
        return code_;
    }
    void ServerStarted() override { Count(+1); }
    void ServerStopped() override { Count(-1); }

    void Show(std::shared_ptr<const remote::Snapshot> screen) {
        Set([&] { screen_ = screen; });
    }
    void Done(remote::Ticket ticket) {
        Set([&] { done_ = ticket; });
    }
    void End(int code) {
        Set([&] { code_ = code; });
    }
    std::vector<std::string> Keys() {
        std::lock_guard lock(mutex_);
        return keys_;
    }
    int Servers() {
        std::lock_guard lock(mutex_);
        return servers_;
    }
    // Waits until no server is on; the guard only keeps a fault from hanging.
    bool AwaitNoServer() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return servers_ == 0; });
    }

  private:
    template <class Change> void Set(Change change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    void Count(int step) {
        Set([&] { servers_ += step; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> keys_;
    remote::Ticket done_ = 0;
    std::shared_ptr<const remote::Snapshot> screen_;
    std::optional<int> code_;
    int servers_ = 0;
};

// A page's side of the WebSocket: each message as text, or a frame as
// "frame N" (N its sequence), "closed" once the server has closed.
class Page {
  public:
    explicit Page(std::uint16_t port) {
        tcp::socket& socket = ws_.next_layer();
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws?token=" + kToken);
    }
    void Send(const std::string& text) {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }
    std::string Next() {
        beast::flat_buffer in;
        beast::error_code ec;
        ws_.read(in, ec);
        if (ec) return "closed";
        const std::string bytes = beast::buffers_to_string(in.data());
        if (ws_.got_text()) return bytes;
        // u8 kind, u8 flags, 3 x u16, then the sequence (frame_encoder.h).
        if (bytes.size() < 12) return "short frame";
        std::uint32_t sequence = 0;
        for (int i = 3; i >= 0; --i)
            sequence = sequence << 8 | std::uint8_t(bytes[8 + i]);
        return "frame " + std::to_string(sequence);
    }

  private:
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
};

// GET /screen.png: the status, the sequence header and the body.
struct Answer {
    unsigned status = 0;
    std::string sequence, body;
};
Answer GetScreen(std::uint16_t port) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> req(http::verb::get, "/screen.png?token=" + kToken, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return {unsigned(res.result_int()), std::string(res["X-QM70-Sequence"]), res.body()};
}

std::uint16_t PortOfStartLine(const std::string& line) {
    const std::string before = "http://127.0.0.1:";
    const std::size_t at = line.find(before);
    if (at == std::string::npos) return 0;
    return std::uint16_t(std::stoi(line.substr(at + before.size())));
}

TEST(PanelServerTest, APageIsToldWhatTheProgramDidInTheOrderItDidIt) {
    // The panel keeps it for the rest of the process.
    PlayedProgram& program = *new PlayedProgram;
    std::string error;
    testing::internal::CaptureStderr();
    const bool started = Start({"127.0.0.1", 0}, kToken, program, &error);
    const std::string line = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << error;
    const std::uint16_t port = PortOfStartLine(line);
    ASSERT_NE(port, 0) << line;
    EXPECT_EQ(program.Servers(), 1);

    Page page(port);
    EXPECT_EQ(page.Next(), "{\"controls\":[]}");
    program.Show(TextSnapshot({"QM70 polled mode"}, 1));
    EXPECT_EQ(page.Next(), "frame 1");

    // A key's ticket is the program's; its work is done when the program
    // has done it, not when it was posted, and not for a later screen.
    page.Send("ins");
    EXPECT_EQ(page.Next(), "{\"key\":1}");
    page.Send("nokey");
    EXPECT_EQ(page.Next(), "{\"refused\":\"no such key\"}");
    program.Show(TextSnapshot({"QM70 polled mode", "after ins"}, 2));
    EXPECT_EQ(page.Next(), "frame 2");
    page.Send("del");
    EXPECT_EQ(page.Next(), "{\"key\":2}");
    program.Done(1);
    EXPECT_EQ(page.Next(), "{\"done\":1}");
    program.Done(2);
    EXPECT_EQ(page.Next(), "{\"done\":2}");
    EXPECT_EQ(program.Keys(), (std::vector<std::string>{"ins", "del"}));

    // The screen by HTTP is the program's latest, as its PNG.
    const auto shown = program.LatestScreen();
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(remote::RenderPng(*shown, &png, &error)) << error;
    const Answer screen = GetScreen(port);
    EXPECT_EQ(screen.status, 200u);
    EXPECT_EQ(screen.sequence, "2");
    EXPECT_EQ(screen.body, std::string(png.begin(), png.end()));

    // The end: the page is told the exit code and closed, and the server
    // tells the program it has stopped, so that the end need not wait.
    program.End(3);
    EXPECT_EQ(page.Next(), "{\"end\":3}");
    EXPECT_EQ(page.Next(), "closed");
    EXPECT_TRUE(program.AwaitNoServer());
}

} // namespace
} // namespace qm70::web

// The panel's server: Boost.Beast over one Asio thread for every connection,
// and a watcher thread that waits on the program's link and posts what it
// brings (a new screen, a key's work done, the end) to the Asio thread.
//
// Each page gets the newest screen only: while a frame is on its way the
// next ones replace each other, so a page that reads slowly or not at all
// costs one picture of memory and never a queue.
// Boost 1.74's Asio uses std::exchange without including its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <set>

#include "platform/core/program.h"
#include "platform/core/threads.h"
#include "platform/remote/program_link.h"
#include "platform/web/access.h"
#include "platform/web/frame_encoder.h"
#include "platform/web/page_notes.h"
#include "platform/web/panel.h"
#include "platform/web/panel_page.h"

namespace qm70::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using std::chrono::milliseconds;

// Bounds: the owner's connections at once (those that have shown the token),
// strangers' connections at once (every connection is one until its first
// request shows the token), a request's header, what a page may send in one
// message, text messages waiting for a page, keys awaiting their work.
constexpr int kMostConnections = 32;
constexpr std::size_t kMostStrangers = 16;
constexpr std::uint32_t kLongestHeader = 8192;
constexpr std::uint64_t kLongestBody = 1024;
constexpr std::size_t kLongestPageMessage = 64;
constexpr std::size_t kMostNotes = 64;
constexpr std::size_t kMostPendingKeys = 256;
// An owner's request may take its time (a slow link); a stranger has a few
// seconds for its whole request, so that slow strangers cannot hold their
// share for long either.
constexpr auto kRequestTime = std::chrono::seconds(20);
constexpr auto kStrangerTime = std::chrono::seconds(3);
constexpr auto kWatchSlice = milliseconds(50);
// At the end, how long pages get to take the last frame and the exit code.
constexpr auto kGoodbyeTime = milliseconds(300);

class Panel;
class Request;

struct Server {
    remote::ProgramLink* program = nullptr; // the program beside which it serves
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    Listener listener;
    std::string token;
    std::string cookie;
    int owners = 0; // io thread, as the next ones
    // Connections that have not shown the token, oldest first: when their
    // share is full a new one pushes the oldest out, so no number of slow
    // strangers keeps the owner's next connection from being read.
    std::list<std::weak_ptr<Request>> strangers;
    std::set<std::shared_ptr<Panel>> panels;
    // /screen.png requests that came before the first screen.
    std::vector<std::function<void()>> awaiting_screen;
    std::shared_ptr<const remote::Snapshot> screen;
    std::shared_ptr<const remote::Picture> picture;
    std::optional<int> exit_code;
    std::string controls = ControlsNote({});     // the program's controls, as pages are told
    std::shared_ptr<const std::string> readings; // its latest figures, likewise
    bool stopped = false;

    // Pages mostly show the same screens: a change is encoded once for all.
    struct Encoded {
        std::shared_ptr<const remote::Picture> before, now;
        std::shared_ptr<const std::vector<std::uint8_t>> message;
    };
    std::deque<Encoded> encoded;
    std::shared_ptr<const std::vector<std::uint8_t>>
    Encode(const std::shared_ptr<const remote::Picture>& before,
           const std::shared_ptr<const remote::Picture>& now, std::uint64_t sequence);

    // Keys posted by pages whose work is not yet done, shared with the watcher.
    std::mutex pending_mutex;
    std::deque<std::pair<remote::Ticket, std::weak_ptr<Panel>>> pending;

    void Stop();
};

Server* g_server = nullptr;

std::string Json(const char* key, long long value) {
    return std::string("{\"") + key + "\":" + std::to_string(value) + "}";
}

// One page's WebSocket: keys in, frames and notes out, one write at a time.
class Panel : public std::enable_shared_from_this<Panel> {
  public:
    explicit Panel(tcp::socket socket) : ws_(std::move(socket)) {}

    template <class Request> void Accept(const Request& request) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // No permessage-deflate: the frames come in runs already (frame_encoder.h).
        ws_.read_message_max(kLongestPageMessage);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Gone();
            g_server->panels.insert(self);
            self->Note(g_server->controls);
            self->Show(g_server->picture, g_server->screen ? g_server->screen->sequence : 0);
            self->Readings(g_server->readings);
            if (g_server->exit_code) self->End(*g_server->exit_code);
            self->Read();
        });
    }

    void Show(std::shared_ptr<const remote::Picture> picture, std::uint64_t sequence) {
        if (!picture) return;
        latest_ = std::move(picture);
        sequence_ = sequence;
        Pump();
    }

    void Note(std::string text) {
        if (notes_.size() >= kMostNotes) notes_.pop_front();
        notes_.push_back(std::move(text));
        Pump();
    }

    // Like the screen, only the newest figures wait for a page.
    void Readings(std::shared_ptr<const std::string> note) {
        if (!note) return;
        readings_ = std::move(note);
        Pump();
    }

    void End(int code) {
        Note(Json("end", code));
        ending_ = true;
        Pump();
    }

  private:
    void Read() {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Gone();
            self->Take();
            self->Read();
        });
    }

    // A page's message is one key, as the key script writes it.
    void Take() {
        const std::string token = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        if (!ws_.got_text() || ending_) return;
        std::string why;
        const remote::Ticket ticket = g_server->program->PostKey(token, &why);
        if (!ticket) return Note("{\"refused\":\"" + why + "\"}");
        Note(Json("key", static_cast<long long>(ticket)));
        std::lock_guard lock(g_server->pending_mutex);
        if (g_server->pending.size() < kMostPendingKeys)
            g_server->pending.emplace_back(ticket, weak_from_this());
    }

    void Pump() {
        if (writing_ || gone_) return;
        while (latest_ && latest_ != shown_) {
            frame_ = g_server->Encode(shown_, latest_, sequence_);
            shown_ = latest_;
            if (frame_->empty()) continue;
            writing_ = true;
            ws_.binary(true);
            ws_.async_write(asio::buffer(*frame_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                self->Written(ec);
                            });
            return;
        }
        if (!notes_.empty()) {
            text_ = std::move(notes_.front());
            notes_.pop_front();
            writing_ = true;
            ws_.text(true);
            ws_.async_write(asio::buffer(text_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                self->Written(ec);
                            });
            return;
        }
        if (readings_ && readings_ != readings_shown_) {
            readings_shown_ = readings_;
            writing_ = true;
            ws_.text(true);
            ws_.async_write(asio::buffer(*readings_shown_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                self->Written(ec);
                            });
            return;
        }
        if (ending_ && !closing_) {
            closing_ = true;
            ws_.async_close(websocket::close_code::normal,
                            [self = shared_from_this()](beast::error_code) { self->Gone(); });
        }
    }

    void Written(beast::error_code ec) {
        writing_ = false;
        if (ec) return Gone();
        Pump();
    }

    void Gone() {
        if (gone_) return;
        gone_ = true;
        --g_server->owners;
        g_server->panels.erase(shared_from_this());
        if (g_server->exit_code && g_server->panels.empty()) g_server->Stop();
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    std::shared_ptr<const remote::Picture> shown_, latest_;
    std::uint64_t sequence_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> frame_;
    std::string text_;
    std::deque<std::string> notes_;
    std::shared_ptr<const std::string> readings_, readings_shown_;
    bool writing_ = false, ending_ = false, closing_ = false, gone_ = false;
};

// One HTTP connection: requests one after another, until the WebSocket
// upgrade hands the socket to a Panel.
class Request : public std::enable_shared_from_this<Request> {
  public:
    explicit Request(tcp::socket socket) : stream_(std::move(socket)) {}

    // A new connection: a stranger until a request shows the token.
    void Start() {
        if (g_server->strangers.size() >= kMostStrangers) {
            // A listed stranger has a read pending that keeps it alive; were one
            // gone, its place is freed all the same.
            if (auto oldest = g_server->strangers.front().lock())
                oldest->PushedOut();
            else
                g_server->strangers.pop_front();
        }
        place_ = g_server->strangers.insert(g_server->strangers.end(), weak_from_this());
        listed_ = true;
        // The whole request within the deadline, not each read.
        stream_.expires_after(kStrangerTime);
        Read();
    }

    void Read() {
        parser_.emplace();
        parser_->header_limit(kLongestHeader);
        parser_->body_limit(kLongestBody);
        if (owner_) stream_.expires_after(kRequestTime);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->Close();
                             self->Answer(self->parser_->get());
                         });
    }

  private:
    using Message = http::request<http::string_body>;

    void Answer(const Message& req) {
        const std::string_view host(req[http::field::host].data(), req[http::field::host].size());
        const auto origin_field = req[http::field::origin];
        const std::string_view origin(origin_field.data(), origin_field.size());
        const auto cookie_field = req[http::field::cookie];
        const Target target =
            SplitTarget(std::string_view(req.target().data(), req.target().size()));
        const std::string_view cookie = CookieValue(
            std::string_view(cookie_field.data(), cookie_field.size()), g_server->cookie);
        const bool by_url = SameSecret(target.token, g_server->token);
        const auto site_field = req["Sec-Fetch-Site"];
        const std::string_view site(site_field.data(), site_field.size());
        const bool allowed = HostAllowed(host, g_server->listener) && OriginAllowed(origin, host) &&
                             FetchSiteAllowed(site) &&
                             (by_url || SameSecret(cookie, g_server->token)) &&
                             (req.method() == http::verb::get || req.method() == http::verb::head);
        if (!allowed) return Reply(req, http::status::forbidden, "text/plain", "forbidden\n");
        if (!owner_) {
            // The owner's connections have their own slots, which no
            // stranger can take.
            if (g_server->owners >= kMostConnections)
                return Reply(req, http::status::service_unavailable, "text/plain",
                             "too many connections of the panel's own\n");
            Unlist();
            owner_ = true;
            ++g_server->owners;
        }

        if (target.path == "/ws") {
            if (!websocket::is_upgrade(req))
                return Reply(req, http::status::bad_request, "text/plain", "not a WebSocket\n");
            stream_.expires_never();
            // The connection is the panel's from now on.
            auto panel = std::make_shared<Panel>(stream_.release_socket());
            handed_over_ = true;
            return panel->Accept(req);
        }
        if (target.path == "/") {
            // The token goes into the cookie and out of the page's address.
            return Reply(req, http::status::ok, "text/html; charset=utf-8",
                         std::string(PanelPage()), by_url ? "Set-Cookie" : "",
                         SetCookie(g_server->cookie, g_server->token));
        }
        if (target.path == "/screen.png") {
            // Before the first screen the answer waits for it.
            if (!g_server->program->LatestScreen() && !g_server->exit_code) {
                g_server->awaiting_screen.push_back(
                    [self = shared_from_this(), req] { self->Screen(req); });
                return;
            }
            return Screen(req);
        }
        Reply(req, http::status::not_found, "text/plain", "not found\n");
    }

    void Screen(const Message& req) {
        stream_.expires_after(kRequestTime); // the wait for the first screen is no stall
        const auto screen = g_server->program->LatestScreen();
        std::vector<std::uint8_t> png;
        std::string why = "the program ended before it showed a screen";
        if (!screen || !remote::RenderPng(*screen, &png, &why))
            return Reply(req, http::status::service_unavailable, "text/plain", why + "\n");
        // Scripts tell screens apart by the sequence the page also knows.
        return Reply(req, http::status::ok, "image/png", std::string(png.begin(), png.end()),
                     "X-QM70-Sequence", std::to_string(screen->sequence));
    }

    // `field` and `value`: one more header ("" for none).
    void Reply(const Message& req, http::status status, const char* type, std::string body,
               std::string_view field = {}, const std::string& value = {}) {
        auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
        res->set(http::field::server, "qm70");
        res->set(http::field::content_type, type);
        res->set(http::field::cache_control, "no-store");
        res->set("X-Content-Type-Options", "nosniff");
        res->set("X-Frame-Options", "DENY");
        res->set("Referrer-Policy", "no-referrer");
        // No page of another origin may even embed what the panel serves.
        res->set("Cross-Origin-Resource-Policy", "same-origin");
        res->set("Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                 "img-src 'self'; connect-src 'self'; frame-ancestors 'none'");
        if (!field.empty()) res->set(beast::string_view(field.data(), field.size()), value);
        const bool keep = req.keep_alive() && status == http::status::ok;
        res->keep_alive(keep);
        res->body() = std::move(body);
        res->prepare_payload();
        if (req.method() == http::verb::head) res->body().clear();
        http::async_write(
            stream_, *res,
            [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
                if (ec || !keep) return self->Close();
                self->Read();
            });
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        Unlist();
        if (handed_over_) return;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (owner_) --g_server->owners;
    }

    // The oldest stranger, when a new connection needs its slot.
    void PushedOut() {
        Unlist();
        beast::error_code ignored;
        stream_.socket().close(ignored); // its read ends, and Close follows
    }

    void Unlist() {
        if (!listed_) return;
        listed_ = false;
        g_server->strangers.erase(place_);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::list<std::weak_ptr<Request>>::iterator place_;
    bool listed_ = false, owner_ = false, closed_ = false, handed_over_ = false;
};

void Accept() {
    g_server->acceptor.async_accept([](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!g_server->exit_code) Accept();
            return;
        }
        if (g_server->exit_code) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            // Frames and notes are small writes that must go at once, not
            // wait for the page's acknowledgement of the one before.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Request>(std::move(socket))->Start();
        }
        Accept();
    });
}

std::shared_ptr<const std::vector<std::uint8_t>>
Server::Encode(const std::shared_ptr<const remote::Picture>& before,
               const std::shared_ptr<const remote::Picture>& now, std::uint64_t sequence) {
    for (const Encoded& e : encoded)
        if (e.before == before && e.now == now) return e.message;
    constexpr std::size_t kKept = 4;
    if (encoded.size() == kKept) encoded.pop_front();
    auto message = std::make_shared<const std::vector<std::uint8_t>>(
        EncodeFrame(before.get(), *now, std::uint32_t(sequence)));
    encoded.push_back({before, now, message});
    return message;
}

void Server::Stop() {
    if (stopped) return;
    stopped = true;
    program->ServerStopped();
}

// On the Asio thread.
void AnswerAwaitingScreen() {
    std::vector<std::function<void()>> waiting;
    waiting.swap(g_server->awaiting_screen);
    for (auto& answer : waiting)
        answer();
}

void ShowEverywhere(std::shared_ptr<const remote::Snapshot> screen) {
    g_server->picture = remote::PictureOf(screen);
    g_server->screen = std::move(screen);
    for (const auto& panel : g_server->panels)
        panel->Show(g_server->picture, g_server->screen->sequence);
    AnswerAwaitingScreen();
}

void ControlsEverywhere(std::string note) {
    g_server->controls = std::move(note);
    for (const auto& panel : g_server->panels)
        panel->Note(g_server->controls);
}

void ReadingsEverywhere(std::shared_ptr<const std::string> note) {
    g_server->readings = std::move(note);
    for (const auto& panel : g_server->panels)
        panel->Readings(g_server->readings);
}

void EndEverywhere(int code) {
    g_server->exit_code = code;
    AnswerAwaitingScreen();
    beast::error_code ignored;
    g_server->acceptor.close(ignored);
    if (g_server->panels.empty()) return g_server->Stop();
    for (const auto& panel : g_server->panels)
        panel->End(code);
    // A page that does not read its last messages is not waited for.
    auto timer = std::make_shared<asio::steady_timer>(g_server->io, kGoodbyeTime);
    timer->async_wait([timer](beast::error_code) { g_server->Stop(); });
}

// The watcher: new screens, keys whose work is done, the end.
void Watch() {
    remote::ProgramLink& program = *g_server->program;
    std::uint64_t shown = 0, controls = 0;
    std::shared_ptr<const remote::ModelState> measured;
    for (;;) {
        remote::Ticket oldest = 0;
        {
            std::lock_guard lock(g_server->pending_mutex);
            if (!g_server->pending.empty()) oldest = g_server->pending.front().first;
        }
        // A key's work ends with a screen handed over just before: waiting
        // for the key wakes for both.
        if (oldest)
            program.AwaitKeyDone(oldest, kWatchSlice);
        else
            program.AwaitScreen(shown, kWatchSlice);
        if (auto screen = program.LatestScreen(); screen && screen->sequence > shown) {
            shown = screen->sequence;
            asio::post(g_server->io, [screen] { ShowEverywhere(screen); });
        }
        // The program declares its controls while it draws its screen.
        if (const auto declared = program.DeclaredControls(); declared->version != controls) {
            controls = declared->version;
            asio::post(g_server->io, [note = ControlsNote(*declared)]() mutable {
                ControlsEverywhere(std::move(note));
            });
        }
        // The figures the program's screen shows, when they changed.
        if (auto state = program.LatestModelState(); state && state != measured) {
            measured = state;
            const auto model = program.DeclaredModel();
            if (model && model->channels > 0) {
                auto note =
                    std::make_shared<const std::string>(ReadingsNote(model.get(), state.get()));
                asio::post(g_server->io, [note] { ReadingsEverywhere(note); });
            }
        }
        for (;;) {
            std::unique_lock lock(g_server->pending_mutex);
            if (g_server->pending.empty()) break;
            const remote::Ticket ticket = g_server->pending.front().first;
            const std::weak_ptr<Panel> panel = g_server->pending.front().second;
            if (program.AwaitKeyDone(ticket, milliseconds(0)) != remote::Outcome::kDone) break;
            g_server->pending.pop_front();
            lock.unlock();
            asio::post(g_server->io, [ticket, panel] {
                if (auto p = panel.lock()) p->Note(Json("done", static_cast<long long>(ticket)));
            });
        }
        if (const auto code = program.ExitCode()) {
            asio::post(g_server->io, [code = *code] { EndEverywhere(code); });
            return;
        }
    }
}

void Run() {
    g_server->io.run();
}

} // namespace

bool Start(const settings::ListenAddress& where, const std::string& token_setting,
           remote::ProgramLink& program, std::string* error) {
    auto server = std::make_unique<Server>();
    server->program = &program;
    if (!MakeToken(token_setting, &server->token, error)) return false;

    beast::error_code ec;
    const auto address = asio::ip::make_address(where.address, ec);
    const tcp::endpoint endpoint(address, where.port);
    const auto refuse = [&](const beast::error_code& why) {
        *error = "QM70_WEB: cannot listen on " + where.Shown(where.port) + ": " + why.message();
        return false;
    };
    if (ec) return refuse(ec);
    server->acceptor.open(endpoint.protocol(), ec);
    if (!ec) server->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) server->acceptor.bind(endpoint, ec);
    if (!ec) server->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return refuse(ec);

    server->listener.address = where.address;
    server->listener.port = server->acceptor.local_endpoint().port();
    server->listener.wildcard = address.is_unspecified();
    server->cookie = CookieName(server->listener.port);
    const std::string host = address.is_v6() ? "[" + where.address + "]" : where.address;
    // The one line that carries the token.
    const char* name = core::ProgramName();
    std::fprintf(stderr, "%s%sweb panel: http://%s:%u/?token=%s\n", name, *name ? ": " : "",
                 host.c_str(), unsigned(server->listener.port), server->token.c_str());
    std::fflush(stderr);

    g_server = server.release(); // lives as long as the process
    program.ServerStarted();
    Accept();
    // Their signals are the main flow's.
    core::StartThread(Run).detach();
    core::StartThread(Watch).detach();
    return true;
}

} // namespace qm70::web

#include "platform/scpi/server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/core/threads.h"
#include "platform/scpi/framer.h"
#include "platform/scpi/commands.h"

namespace qm70::scpi {
namespace {

// Both the size of one read and the amount of sent text at which Send trims its buffer.
constexpr std::size_t kReadChunk = 64 * 1024;

// Wakes add up in the eventfd's counter and one read clears them, so Serve must take all pending
// answers each time, not one per wake.
void Wake(int fd) {
    std::uint64_t one = 1;
    if (::write(fd, &one, sizeof one) < 0) {
        // Full only when the counter is at its limit: the I/O thread wakes anyway.
    }
}

// A message that may wait for the program (its table row says so: *OPC?,
// *WAI...) goes to the executor; any other is run on the I/O thread when
// nothing is ahead of it.
bool MayWait(const Incoming& line) {
    return line.kind != Incoming::Kind::kTooLong && Instrument::MayWait(line.text);
}

// A client that writes a command, then a query, sends the query only once the
// command's segment is acknowledged (Nagle's rule, on in PyVISA and most
// clients); a command has no answer for the acknowledgement to ride on, so
// the kernel's delayed ACK would hold every such pair for 40 ms. Quick ACK
// mode lasts only a while, so it is asked for again after every read.
void AckAtOnce(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// The caller must have set busy first, so that the two threads never use the instrument together.
// An overlong line is only reported to it and leaves the answer empty.
std::string Run(Instrument& instrument, const Incoming& line) {
    std::string answer;
    if (line.kind == Incoming::Kind::kTooLong)
        instrument.LineTooLong();
    else
        instrument.Execute(line.text, &answer);
    return answer;
}

} // namespace

// A refused connection is kept a little while after its line: closing a socket
// with unread input resets it, and a reset can destroy the line before the
// client reads it. So what it sends is read and dropped until it closes, at
// most kRefusedLinger, at most kMaxRefused at once (older ones are closed).
constexpr auto kRefusedLinger = std::chrono::seconds(2);
static_assert(Server::kMaxClients == 16, "the refusal's line names the bound");
constexpr std::size_t kMaxRefused = 16;

struct Server::State {
    struct Client {
        int fd = -1; // -1: closed, answers still owed to it are dropped
        Framer framer;
        std::string out;
        std::size_t sent = 0;
        // Raised in Take, lowered in Serve when the answer comes back. While it is above 0 the
        // client's entry stays in the map, even after its socket has closed.
        std::size_t waiting = 0; // messages at the executor
    };
    struct Job {
        std::uint64_t client;
        Incoming message;
    };
    struct Answer {
        std::uint64_t client;
        std::string text;
    };

    // The I/O thread's.
    std::map<std::uint64_t, Client> clients;
    std::uint64_t next_client = 1;
    struct Refused {
        int fd;
        std::chrono::steady_clock::time_point until;
    };
    std::deque<Refused> refused;
    // Shared with the executor, under `lock`.
    std::mutex lock;
    std::condition_variable work;
    std::deque<Job> jobs;
    std::deque<Answer> answers;
    // Set by whichever thread is about to run the instrument, and cleared by that thread
    // afterwards.
    bool busy = false; // a message is being executed

    void Close(Client& c) {
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
        c.out.clear();
        c.sent = 0;
    }
    // One message from client `id`: executed at once when the instrument is
    // idle and nothing waits before it (two thread hand-offs fewer for the
    // common query), else queued for the executor; in order either way. An
    // answer of this client's still on its way back from the executor is
    // something before it too: the answer given here would overtake it.
    void Take(Instrument& instrument, std::uint64_t id, Client& c, Incoming&& line) {
        bool here = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            here = !busy && jobs.empty() && c.waiting == 0 && !MayWait(line);
            if (here) {
                busy = true;
            } else {
                jobs.push_back({id, std::move(line)});
                ++c.waiting;
                work.notify_one();
            }
        }
        if (!here) return;
        std::string answer = Run(instrument, line);
        {
            std::lock_guard<std::mutex> hold(lock);
            busy = false;
        }
        Deliver(c, std::move(answer));
    }
    // An answer for `c`, sent as far as its socket takes it now.
    void Deliver(Client& c, std::string&& text) {
        if (c.fd < 0 || text.empty()) return;
        if (c.out.size() - c.sent > kMaxUnsent) {
            Close(c); // it stopped reading: dropped, never waited for
            return;
        }
        if (c.out.empty())
            c.out = std::move(text);
        else
            c.out += text;
        Send(c);
    }
    // A connection past kMaxClients: its line (a new socket's buffer takes
    // it whole), the end of our side, then the linger.
    void Refuse(int fd) {
        ssize_t n;
        do {
            n = ::send(fd, kRefusal.data(), kRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        ::shutdown(fd, SHUT_WR);
        if (refused.size() >= kMaxRefused) {
            ::close(refused.front().fd);
            refused.pop_front();
        }
        refused.push_back({fd, std::chrono::steady_clock::now() + kRefusedLinger});
    }
    // As much as the socket takes now.
    void Send(Client& c) {
        while (c.fd >= 0 && c.sent < c.out.size()) {
            ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) return Close(c);
            c.sent += std::size_t(n);
        }
        if (c.sent == c.out.size()) {
            c.out.clear();
            c.sent = 0;
        } else if (c.sent >= kReadChunk) {
            c.out.erase(0, c.sent);
            c.sent = 0;
        }
    }
};

Server::~Server() {
    Stop();
}

bool Server::Listen(const Address& address, std::string* error) {
    const std::string where = address.Shown(address.port);
    const bool v6 = address.IsV6();
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = "QM70_SCPI=" + where + ": no socket (" + std::strerror(errno) + ")";
        return false;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage sa{};
    socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        inet_pton(AF_INET6, address.address.c_str(), &in6->sin6_addr);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&sa);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address.port);
        inet_pton(AF_INET, address.address.c_str(), &in4->sin_addr);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), length) != 0 || ::listen(fd, 16) != 0) {
        int e = errno;
        ::close(fd);
        *error = "QM70_SCPI=" + where + ": cannot listen there (" +
                 (e == EADDRINUSE ? std::string("the port is in use") : std::strerror(e)) + ")";
        return false;
    }
    length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
    listener_ = fd;
    return true;
}

// Everything the threads read, wake_ included, is set before the first of them starts.
void Server::Start(Instrument& instrument) {
    instrument_ = &instrument;
    state_ = new State;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    io_ = core::StartThread([this] { Serve(); });
    executor_ = core::StartThread([this] { Execute(); });
}

void Server::Stop() {
    // Returns at once if Start was never called or another Stop came first; the destructor relies
    // on this after an explicit Stop.
    if (!state_ || stopping_.exchange(true)) return;
    {
        // stopping_ is set without the lock. Taking it here means the executor either has yet to
        // test the flag or is already waiting; otherwise the notice could fall between the two and
        // be lost.
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->work.notify_all();
    }
    Wake(wake_);
    if (io_.joinable()) io_.join();
    // A message already being executed is finished first, so this can take as long as that message
    // does.
    if (executor_.joinable()) executor_.join();
}

void Server::Serve() {
    State& s = *state_;
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    std::vector<char> buffer(kReadChunk);
    std::vector<Incoming> lines;
    while (!stopping_.load()) {
        fds.assign({{listener_, POLLIN, 0}, {wake_, POLLIN, 0}});
        ids.assign(2, 0);
        const auto now = std::chrono::steady_clock::now();
        int timeout = -1;
        for (auto it = s.refused.begin(); it != s.refused.end();) {
            if (it->until <= now) {
                ::close(it->fd);
                it = s.refused.erase(it);
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->until - now);
            if (timeout < 0 || left.count() < timeout) timeout = int(left.count());
            ++it;
        }
        const std::size_t refused_at = fds.size();
        for (const State::Refused& r : s.refused)
            fds.push_back({r.fd, POLLIN, 0});
        ids.resize(fds.size(), 0);
        const std::size_t clients_at = fds.size();
        for (auto& [id, c] : s.clients) {
            if (c.fd < 0) continue;
            short events = c.waiting < kMaxWaiting ? POLLIN : 0;
            if (c.sent < c.out.size()) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) continue;
        // A refused client's bytes are dropped unread; its end closes it. (Before
        // the accept below, which may refuse another and move their places.)
        for (std::size_t i = refused_at, r = 0; i < clients_at; ++i, ++r) {
            if (!fds[i].revents) continue;
            ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) s.refused[r].until = now;
        }

        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            if (::read(wake_, &count, sizeof count) < 0) {
            }
            std::deque<State::Answer> answers;
            {
                std::lock_guard<std::mutex> hold(s.lock);
                answers.swap(s.answers);
            }
            for (State::Answer& a : answers) {
                auto it = s.clients.find(a.client);
                if (it == s.clients.end()) continue;
                State::Client& c = it->second;
                --c.waiting;
                s.Deliver(c, std::move(a.text));
            }
        }
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                int open = 0;
                for (auto& [id, c] : s.clients)
                    open += c.fd >= 0;
                if (open >= kMaxClients) {
                    s.Refuse(fd);
                } else {
                    int on = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    s.clients[s.next_client++].fd = fd;
                }
            }
        }
        for (std::size_t i = clients_at; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            State::Client& c = s.clients[ids[i]];
            if (c.fd < 0) continue;
            if (fds[i].revents & POLLOUT) s.Send(c);
            if (c.fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n > 0) AckAtOnce(c.fd);
                lines.clear();
                bool keep = n > 0 && c.framer.Feed({buffer.data(), std::size_t(n)}, &lines);
                for (Incoming& line : lines)
                    s.Take(*instrument_, ids[i], c, std::move(line));
                // An HTTP client is closed at once: nothing from its HTTP line on is executed.
                if (!keep) s.Close(c);
            }
        }
        for (auto it = s.clients.begin(); it != s.clients.end();)
            it = it->second.fd < 0 && it->second.waiting == 0 ? s.clients.erase(it) : std::next(it);
    }
    for (auto& [id, c] : s.clients) {
        s.Send(c);
        s.Close(c);
    }
    for (const State::Refused& r : s.refused)
        ::close(r.fd);
    s.refused.clear();
    ::close(listener_);
    listener_ = -1;
}

void Server::Execute() {
    State& s = *state_;
    for (;;) {
        State::Job job;
        {
            std::unique_lock<std::mutex> hold(s.lock);
            s.work.wait(hold, [&] { return stopping_.load() || !s.jobs.empty(); });
            // Stopping comes before queued work: jobs still in the queue are not run.
            if (stopping_.load()) return;
            job = std::move(s.jobs.front());
            s.jobs.pop_front();
            s.busy = true;
        }
        // Runs without the lock, so the I/O thread can go on queueing and serving other clients
        // meanwhile.
        std::string answer = Run(*instrument_, job.message);
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.busy = false;
            // Pushed even when empty, because Serve lowers the client's waiting count once per
            // answer.
            s.answers.push_back({job.client, std::move(answer)});
        }
        Wake(wake_);
    }
}

} // namespace qm70::scpi

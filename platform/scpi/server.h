// The SCPI server: a TCP listener beside the program. One I/O thread serves
// every connection (poll) and runs a message itself when its commands cannot
// wait (the command table's column, Instrument::MayWait) and nothing is
// ahead of it; a message that may wait for the program goes to one executor
// thread, and so does every message that arrives behind it. The instrument
// is run by one of the two at a time (`busy`, under the server's lock), in
// the order messages arrived, whichever connection they came from. Neither
// thread touches the machine.
//
// Bounds: at most kMaxClients connections (a client past them gets
// kRefusal, one line, and is closed; nothing it sends is executed); a
// connection's messages waiting for the executor, at most kMaxWaiting (then
// it is not read until they are done, so a flood waits in its own socket);
// its answers not yet sent, at most kMaxUnsent bytes besides the answer in
// hand (a client that stops reading is dropped, never waited for).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "platform/settings/listen_address.h"

namespace qm70::scpi {

class Instrument;

// Where the server listens: QM70_SCPI's value, in the grammar of every
// server's address (port 0: a free one).
using Address = settings::ListenAddress;

class Server {
  public:
    static constexpr int kMaxClients = 16;
    static constexpr std::size_t kMaxWaiting = 16;
    static constexpr std::size_t kMaxUnsent = 1 << 20;
    // What a client past kMaxClients reads before the close, in the error
    // queue's form, so that its first query returns it instead of a timeout.
    static constexpr std::string_view kRefusal =
        "-310,\"System error;too many clients: 16 are served at once, this connection is "
        "closed\"\n";

    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Binds and listens. False with one line in `error` (the port in use...).
    bool Listen(const Address& address, std::string* error);
    std::uint16_t port() const { return port_; }
    // Starts both threads; every message goes to `instrument`.
    void Start(Instrument& instrument);
    // Closes every connection and ends both threads (what was waiting to be
    // sent goes as far as the sockets take it at once).
    void Stop();

  private:
    struct State;
    void Serve();
    void Execute();

    int listener_ = -1;
    int wake_ = -1; // eventfd: the executor has answers, or Stop was called
    std::uint16_t port_ = 0;
    Instrument* instrument_ = nullptr;
    State* state_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::thread io_, executor_;
};

} // namespace qm70::scpi

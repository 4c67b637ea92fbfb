// The publisher: a ZeroMQ PUB socket (XPUB, to see subscriptions arrive) and
// the thread that owns it. It takes messages from the hand-off in order and
// sends each as three frames: the topic, the header, the words. Nothing it
// does ever waits for a subscriber: ZeroMQ queues at most kHighWaterMark
// messages for each one and drops the rest for that one alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/settings/listen_address.h"
#include "platform/stream/publish_queue.h"

namespace qm70::stream {

// Where the stream listens: QM70_STREAM's value, in the grammar of every
// server's address (port 0: a free one).
using Address = settings::ListenAddress;

class Publisher {
  public:
    // Messages ZeroMQ keeps for one subscriber that does not read. At the
    // largest message (a fifomode block of 32 000 words, 64 KB) that is 4 MB
    // per stalled subscriber, and at the fastest block rate (570 000/s, one
    // block every 56 ms) 3.6 s of blocks: a reader that pauses for a plot or
    // a disk flush loses nothing, one that cannot keep up loses messages
    // instead of growing the program's memory without bound.
    static constexpr int kHighWaterMark = 64;
    // Messages waiting between the main flow and this thread.
    static constexpr std::size_t kQueue = 64;
    // How long the socket may still send at the end, of the 100 ms the end waits.
    static constexpr int kLingerMs = 80;
    // The longest subscription a subscriber may send (a topic prefix).
    static constexpr std::int64_t kMaxSubscription = 256;

    explicit Publisher(std::string program);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Binds the socket (the main flow, before the program starts). False
    // with one line in `error`; `shown` names the setting in it.
    bool Bind(const Address& address, const std::string& shown, std::string* error);
    // The port bound (the free one taken for port 0).
    std::uint16_t port() const { return port_; }
    // Starts the thread.
    void Start();

    // The main flow's side: fill queue().Back(), then Send().
    PublishQueue& queue() { return queue_; }
    void Send();

    // Waits, at most `ms` of real time, for the thread to have sent the end
    // message and closed the socket. Async-signal-safe.
    bool AwaitClosed(int ms);

  private:
    void Run();

    std::string program_;
    PublishQueue queue_{kQueue};
    struct Zmq;
    std::unique_ptr<Zmq> zmq_;
    int wake_ = -1; // eventfd: the main flow pushed a message
    std::uint16_t port_ = 0;
    std::atomic<std::uint32_t> closed_{0};
};

} // namespace qm70::stream

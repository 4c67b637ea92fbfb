#include "platform/stream/publisher.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.hpp>

#include "platform/core/futex.h"
#include "platform/core/threads.h"
#include "platform/stream/json_header.h"

namespace qm70::stream {

struct Publisher::Zmq {
    zmq::context_t context;
    zmq::socket_t socket;
    Zmq() : context(1), socket(context, zmq::socket_type::xpub) {}
};

Publisher::Publisher(std::string program) : program_(std::move(program)) {}

Publisher::~Publisher() {
    if (wake_ >= 0) ::close(wake_);
}

bool Publisher::Bind(const Address& address, const std::string& shown, std::string* error) {
    // ZeroMQ's I/O thread starts with the context: it takes no signal.
    core::AsyncSignalsBlocked blocked;
    try {
        zmq_ = std::make_unique<Zmq>();
        zmq::socket_t& s = zmq_->socket;
        s.set(zmq::sockopt::sndhwm, kHighWaterMark);
        s.set(zmq::sockopt::xpub_verbose, 1); // every subscription, for its greeting
        // A subscription takes effect only when this thread applies it, just
        // before the greeting: otherwise ZeroMQ could pass a block to the new
        // subscriber between its subscription and its greeting.
        s.set(zmq::sockopt::xpub_manual, 1);
        s.set(zmq::sockopt::maxmsgsize, kMaxSubscription);
        s.set(zmq::sockopt::linger, 0);
        if (address.IsV6()) s.set(zmq::sockopt::ipv6, 1);
        s.bind("tcp://" + address.Shown(address.port));
        // "tcp://ADDR:PORT": the port taken, a free one for port 0.
        const std::string bound = s.get(zmq::sockopt::last_endpoint);
        port_ = std::uint16_t(std::stoul(bound.substr(bound.rfind(':') + 1)));
    } catch (const zmq::error_t& e) {
        zmq_.reset();
        *error = shown + ": cannot listen there (" +
                 (e.num() == EADDRINUSE ? std::string("the port is in use") : e.what()) + ")";
        return false;
    }
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        zmq_.reset();
        *error = shown + ": no event descriptor for the publisher";
        return false;
    }
    return true;
}

void Publisher::Start() {
    core::StartThread([this] { Run(); }).detach();
}

void Publisher::Send() {
    queue_.Push();
    std::uint64_t one = 1;
    // Non-blocking: a counter at its limit wakes the thread as well.
    if (::write(wake_, &one, sizeof one) < 0) {
    }
}

bool Publisher::AwaitClosed(int ms) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long long end = now.tv_sec * 1'000'000'000LL + now.tv_nsec + ms * 1'000'000LL;
    for (;;) {
        if (closed_.load(std::memory_order_acquire)) return true;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = end - (now.tv_sec * 1'000'000'000LL + now.tv_nsec);
        if (left <= 0) return false;
        core::FutexWait(closed_, std::uint32_t(0), left);
    }
}

void Publisher::Run() {
    zmq::socket_t& s = zmq_->socket;
    const std::string topic = Topic(program_);
    std::uint64_t last = 0;    // the last sequence published
    std::uint64_t dropped = 0; // by the hand-off, before `last`
    auto publish = [&](const std::string& header, const Message* m) {
        try {
            s.send(zmq::buffer(topic), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
            s.send(zmq::buffer(header), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
            std::size_t bytes = m ? m->words.size() * 2 : 0;
            zmq::message_t words(bytes);
            if (bytes) {
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(words.data(), m->words.data(), bytes);
                } else {
                    auto* p = static_cast<unsigned char*>(words.data());
                    for (std::uint16_t w : m->words) {
                        *p++ = static_cast<unsigned char>(w & 0xFF);
                        *p++ = static_cast<unsigned char>(w >> 8);
                    }
                }
            }
            s.send(words, zmq::send_flags::dontwait);
        } catch (const zmq::error_t&) {
            // A PUB socket drops rather than fails; nothing else can go wrong
            // with a socket only this thread holds.
        }
    };
    zmq::pollitem_t items[] = {{s.handle(), 0, ZMQ_POLLIN, 0}, {nullptr, wake_, ZMQ_POLLIN, 0}};
    bool ended = false;
    while (!ended) {
        try {
            zmq::poll(items, 2, std::chrono::milliseconds(-1));
        } catch (const zmq::error_t&) {
            continue; // EINTR
        }
        if (items[1].revents & ZMQ_POLLIN) {
            std::uint64_t count;
            if (::read(wake_, &count, sizeof count) < 0) {
            }
        }
        // Subscriptions: each new one is greeted, so that a subscriber knows
        // from when on it receives everything.
        zmq::message_t sub;
        while (s.recv(sub, zmq::recv_flags::dontwait)) {
            if (sub.size() < 1) continue;
            const auto* bytes = static_cast<const unsigned char*>(sub.data());
            const zmq::const_buffer topic(bytes + 1, sub.size() - 1);
            try {
                if (bytes[0] == 1) {
                    s.set(zmq::sockopt::subscribe, topic);
                    publish(Hello(program_, last), nullptr);
                } else if (bytes[0] == 0) {
                    s.set(zmq::sockopt::unsubscribe, topic);
                }
            } catch (const zmq::error_t&) {
                // The subscriber left meanwhile: nothing to apply.
            }
        }
        while (Message* m = queue_.Take()) {
            // What the hand-off dropped shows as the gap before this one.
            dropped += m->sequence - last - 1;
            last = m->sequence;
            publish(Header(*m, program_, dropped), m);
            ended = m->kind == Kind::kEnd;
            queue_.Done();
            if (ended) break;
        }
    }
    // Bounded: what subscribers have not taken within the linger is dropped.
    s.set(zmq::sockopt::linger, kLingerMs);
    s.close();
    zmq_->context.close();
    closed_.store(1, std::memory_order_release);
    core::FutexWake(closed_);
}

} // namespace qm70::stream

#include "platform/stream/stream.h"

#include <arpa/inet.h>
#include <atomic>
#include <ctime>

#include "platform/core/shown_text.h"

namespace qm70::stream {
namespace {

// The end waits this long at most, whatever subscribers do.
constexpr int kEndMs = 100;

std::int64_t HostNow() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// The main flow's side: every message gets the next sequence number.
class Stream final : public waveform::Listener {
  public:
    explicit Stream(std::string program) : publisher_(std::move(program)) {}
    Publisher& publisher() { return publisher_; }

    void Completed(const waveform::Acquisition& a) override {
        Message& m = Begin(Kind::kBlock, a.first_ns);
        switch (a.kind) {
        case waveform::Kind::kRecord:
            m.kind = Kind::kRecord;
            break;
        case waveform::Kind::kBlock:
            m.kind = Kind::kBlock;
            break;
        case waveform::Kind::kChannel:
            m.kind = Kind::kChannel;
            break;
        }
        m.interval_ns = a.interval_ns;
        m.entries = a.entries;
        m.entry = a.entry;
        m.range_known = a.range_known;
        m.range = a.range;
        m.words.assign(a.words.begin(), a.words.end());
        Send();
    }
    void Overrun(protocol::Ns t) override {
        Begin(Kind::kOverrun, t);
        Send();
    }
    void End(int exit_code, std::int64_t t) {
        if (ended_.exchange(true)) return;
        Message& m = Begin(Kind::kEnd, t);
        m.exit_code = exit_code;
        Send();
        publisher_.AwaitClosed(kEndMs);
    }

  private:
    Message& Begin(Kind kind, std::int64_t t) {
        Message& m = publisher_.queue().Back();
        m.kind = kind;
        m.sequence = ++sequence_;
        m.time_ns = t;
        m.host_ns = HostNow();
        m.interval_ns = 0;
        m.entries = 0;
        m.range_known = false;
        m.range = 0;
        m.exit_code = 0;
        m.words.clear();
        return m;
    }
    void Send() {
        // Nothing after the end: a restore step that runs on is not published.
        if (ended_sent_) return;
        ended_sent_ = publisher_.queue().Back().kind == Kind::kEnd;
        publisher_.Send();
    }

    Publisher publisher_;
    std::uint64_t sequence_ = 0;
    std::atomic<bool> ended_{false};
    bool ended_sent_ = false;
};

Stream* g_stream = nullptr;

} // namespace

bool ParseAddress(std::string_view setting, Address* address, std::string* error) {
    std::string shown = "QM70_STREAM=" + core::ShownText(setting);
    std::size_t colon = setting.rfind(':');
    std::string_view port = colon == std::string_view::npos ? setting : setting.substr(colon + 1);
    Address a;
    if (colon != std::string_view::npos) a.host = std::string(setting.substr(0, colon));
    in_addr ip{};
    if (a.host.empty() || inet_pton(AF_INET, a.host.c_str(), &ip) != 1) {
        *error = shown + ": not an IPv4 address before the port ([ADDR:]PORT, e.g. 5570 or "
                         "127.0.0.1:5570)";
        return false;
    }
    unsigned long number = 0;
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        digits = digits && c >= '0' && c <= '9';
        number = number * 10 + unsigned(c - '0');
    }
    if (!digits || number < 1 || number > 65535) {
        *error = shown + ": the port must be a number from 1 to 65535 ([ADDR:]PORT)";
        return false;
    }
    a.port = std::uint16_t(number);
    *address = a;
    return true;
}

waveform::Listener* Start(const Address& address, std::string_view program, std::string* error) {
    // Never destroyed: the publisher's thread may still run at the process's end.
    auto* stream = new Stream(std::string(program));
    std::string shown = "QM70_STREAM=" + address.host + ":" + std::to_string(address.port);
    if (!stream->publisher().Bind(address, shown, error)) {
        delete stream;
        return nullptr;
    }
    stream->publisher().Start();
    g_stream = stream;
    return stream;
}

void End(int exit_code, std::int64_t time_ns) {
    if (g_stream) g_stream->End(exit_code, time_ns);
}

} // namespace qm70::stream

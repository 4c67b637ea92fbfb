#include "platform/stream/stream.h"

#include <atomic>
#include <cstdio>
#include <ctime>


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

waveform::Listener* Start(const Address& address, std::string_view program, std::string* error) {
    // Never destroyed: the publisher's thread may still run at the process's end.
    auto* stream = new Stream(std::string(program));
    const std::string shown = "QM70_STREAM=" + address.Shown(address.port);
    if (!stream->publisher().Bind(address, shown, error)) {
        delete stream;
        return nullptr;
    }
    // A free port asked for is told, as the web panel's address is.
    if (address.port == 0) {
        const std::string name(program);
        std::fprintf(stderr, "%s%sstream: tcp://%s\n", name.c_str(), name.empty() ? "" : ": ",
                     address.Shown(stream->publisher().port()).c_str());
        std::fflush(stderr);
    }
    stream->publisher().Start();
    g_stream = stream;
    return stream;
}

void End(int exit_code, std::int64_t time_ns) {
    if (g_stream) g_stream->End(exit_code, time_ns);
}

} // namespace qm70::stream

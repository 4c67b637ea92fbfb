// Finds the program's complete acquisitions in the board accesses the bus
// tap shows (platform/tap/bus_tap.h), on the main flow, and hands each one
// over as the latest (latest.h). What counts as complete, from the register
// protocol alone:
//   a counted record    its sample counter's length of words read;
//   a free run's block  as many words as the FIFO threshold (register 0x27)
//                       asks for, from a multiple of it (the block programs
//                       read a block when the threshold flag reports one);
//   single conversions  kSingleRun words of one scan entry in a row, with no
//                       change of the scan list between them (a channel of
//                       pollmode).
// Only words that carried a conversion count; an acquisition is taken from
// its first word (one seen from its middle is left out), and one longer than
// kMaxWords is not kept. Once a free run reports an overrun (an overrun
// check that finds the threshold flag set), none of its blocks is handed out
// any more: words the board lost are never handed out as data. A listener
// (the live stream) is told of every acquisition as it completes, and of the
// overrun, on the main flow.
#pragma once

#include <cstdint>

#include "platform/protocol/decoder.h"
#include "platform/waveform/latest.h"

namespace qm70::waveform {

// Told on the main flow, within the access that completes it; must not wait.
class Listener {
  public:
    virtual void Completed(const Acquisition& acquisition) = 0;
    // A free run's overrun check found the flag set at `t`: no further
    // block of that run completes.
    virtual void Overrun(protocol::Ns t) = 0;

  protected:
    ~Listener() = default;
};

class Collector {
  public:
    static constexpr std::size_t kSingleRun = 1000;
    static constexpr std::size_t kMaxWords = std::size_t(1) << 20;

    explicit Collector(Latest& latest) : latest_(latest) {}

    // Every board access, as the capture is fed (Decoder::Feed's time rules).
    void Feed(bool out, std::uint16_t port, std::uint16_t value, protocol::AccessTime& t);
    void Feed(bool out, std::uint16_t port, std::uint16_t value, protocol::Ns t) {
        protocol::AccessTime at(t);
        Feed(out, port, value, at);
    }

    // One listener besides the latest (nullptr: none).
    void Tell(Listener* listener) { listener_ = listener; }

  private:
    void Word();
    bool Begin(Kind kind, std::size_t length);
    void Complete();

    Latest& latest_;
    Listener* listener_ = nullptr;
    protocol::Decoder decoder_;
    bool filling_ = false;      // Back() holds the start of an acquisition
    std::size_t length_ = 0;    // its words when complete
    std::uint64_t source_ = 0;  // the decoder's acquisition it comes from (0: singles)
    std::uint64_t overrun_ = 0; // the free run that reported an overrun (0: none)
    protocol::Ns last_taken_ = 0;
};

} // namespace qm70::waveform

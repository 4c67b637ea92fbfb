// QM70_STREAM: every complete acquisition published on a ZeroMQ PUB socket
// beside the program, as the waveform collector completes it, then the
// board's overrun and the program's end (qm70(7) documents the messages).
// The main flow hands each one over without waiting (publish_queue.h); the
// publisher's thread sends it (publisher.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stream/publisher.h"
#include "platform/waveform/collector.h"

namespace qm70::stream {

// Binds `address` for `program` and starts the publisher; from then on the
// returned listener, told by the collector, publishes every acquisition.
// nullptr with one line in `error` (the port in use...): nothing started.
// The stream lasts as long as the process.
waveform::Listener* Start(const Address& address, std::string_view program, std::string* error);

// The program ends with `exit_code` at `time_ns` on the machine clock: the
// end message goes out, and this waits until the socket is closed, at most
// 100 ms of real time. Once only; async-signal-safe (a restore step of Halt).
void End(int exit_code, std::int64_t time_ns);

} // namespace qm70::stream

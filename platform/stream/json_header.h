// The second frame of every message: one JSON object on one line, so that a
// subscriber in any language reads it with its own JSON parser. qm70(7)
// lists its fields; this is the one place that writes them.
#pragma once

#include <string>
#include <string_view>

#include "platform/stream/message.h"

namespace qm70::stream {

// The header of `m` for `program`, with `drops`: the messages the hand-off
// dropped before this one.
std::string Header(const Message& m, std::string_view program, std::uint64_t drops);

// The message a new subscription is greeted with: `last` is the sequence of
// the last message published (0: none yet).
std::string Hello(std::string_view program, std::uint64_t last);

// The first frame: "qm70/PROGRAM".
std::string Topic(std::string_view program);

// The version of the header's layout, its "format" field.
constexpr int kFormat = 1;

} // namespace qm70::stream

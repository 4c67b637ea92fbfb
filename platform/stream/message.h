// One message of the live stream as the main flow hands it to the
// publisher's thread: a complete acquisition, the board's overrun, or the
// program's end. qm70(7) documents what a subscriber receives of it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qm70::stream {

enum class Kind : std::uint8_t {
    kRecord,  // a counted record (the scope)
    kBlock,   // a free run's block (fifomode, intmode)
    kChannel, // single conversions of one scan entry (a channel of pollmode)
    kOverrun, // the program's overrun check fired: no further data follows
    kEnd,     // the program ends: the last message
};

struct Message {
    Kind kind = Kind::kBlock;
    std::uint64_t sequence = 0; // 1 for the run's first message, one more per message
    std::int64_t time_ns = 0;   // machine clock: the first word, or the event
    std::int64_t host_ns = 0;   // the host's CLOCK_REALTIME when the main flow handed it over
    double interval_ns = 0;     // from one word to the next
    unsigned entries = 1;       // scan entries the words cycle through
    std::array<std::uint16_t, 256> entry{}; // channel | mode << 8, the first word's first
    bool range_known = false;
    std::uint16_t range = 0;          // register 0x2D as the program read it
    int exit_code = 0;                // kEnd
    std::vector<std::uint16_t> words; // as the program read them from the FIFO
};

} // namespace qm70::stream

// The capture's CSV: a header line, then one line per word read from the FIFO,
//   time_s,channel,input,code,volts
//   0.002003000,0,Normal,9830,1.49998
// time_s: when the board took the sample, in seconds of the machine's clock
// (for a word that carries no known conversion: when it was read); channel and
// input: its scan entry's channel and input mode (Normal, Reverse, Reference,
// Ground), or no channel and "stale" / "empty" for a word that was no
// conversion / read from an empty FIFO; code: the word as read (0..65535);
// volts: as the programs scale it, empty until the program has read the range.
// Lines starting with '#' say where samples may be missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm70::formats {

constexpr std::string_view kCsvHeader = "time_s,channel,input,code,volts\n";
constexpr std::size_t kCsvRowMax = 96;

struct CsvRow {
    std::int64_t time_ns = 0;
    int channel = -1;       // -1: none
    const char* input = ""; // Normal, Reverse, ..., stale, empty
    std::uint16_t code = 0;
    bool volts_known = false;
    float volts = 0.0f;
};

// Writes one line (with its line end) to `out`, which holds kCsvRowMax
// characters; returns its length.
std::size_t FormatCsvRow(const CsvRow& row, char* out);

// One channel's Normal readings from a capture: times in seconds, volts.
struct CsvSeries {
    std::vector<double> seconds;
    std::vector<float> volts;
};

// Reads the rows of `channel` whose input is Normal and whose volts are
// known. False with a reason (naming the line) for a file that is not a
// capture, a malformed line, time that goes back, or a channel not in it.
bool ReadCaptureCsv(std::string_view text, int channel, CsvSeries* out, std::string* why);

} // namespace qm70::formats

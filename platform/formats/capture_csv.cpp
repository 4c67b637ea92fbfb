/*
 * Formats one capture reading as a CSV line, and reads one channel's voltage series back out of a
 * whole CSV text. Writing goes through charconv straight into the caller's buffer, so a row needs
 * no allocation. Reading checks the header, then splits and checks one line at a time and stops at
 * the first bad one. The series grows in a local and is handed over only on success, so a failed
 * read leaves the caller's output untouched.
 */
#include "platform/formats/capture_csv.h"

#include <charconv>
#include <cstring>

namespace qm70::formats {
namespace {

// Twenty characters hold the largest 64-bit value, 18446744073709551615, so the conversion always
// fits.
char* PutUnsigned(char* p, std::uint64_t v) {
    return std::to_chars(p, p + 20, v).ptr;
}

// Seconds with nine decimals, from nanoseconds, without floating point.
char* PutSeconds(char* p, std::int64_t ns) {
    if (ns < 0) {
        *p++ = '-';
        ns = -ns;
    }
    p = PutUnsigned(p, std::uint64_t(ns) / 1'000'000'000u);
    *p++ = '.';
    std::uint64_t frac = std::uint64_t(ns) % 1'000'000'000u;
    // Digits are filled in from the right, which keeps the leading zeros: 2003000 ns puts 0 before
    // the point and 002003000 after it.
    for (int i = 8; i >= 0; --i) {
        p[i] = char('0' + frac % 10);
        frac /= 10;
    }
    return p + 9;
}

std::string LineText(std::size_t line) {
    return "line " + std::to_string(line) + ": ";
}

// The comma-separated fields of one line, at most `max`; false if more.
int Split(std::string_view line, std::string_view* fields, int max) {
    int n = 0;
    for (;;) {
        std::size_t comma = line.find(',');
        // Checked before storing, so a surplus field returns max + 1 and never lands past the
        // array. A trailing comma counts as one more, empty field.
        if (n == max) return max + 1;
        fields[n++] = line.substr(0, comma);
        if (comma == std::string_view::npos) return n;
        line.remove_prefix(comma + 1);
    }
}

template <typename T> bool Number(std::string_view s, T* out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    // The whole field must be used up: "12x" fails here, and so does " 12", because from_chars
    // skips no blanks.
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

std::size_t FormatCsvRow(const CsvRow& row, char* out) {
    char* p = PutSeconds(out, row.time_ns);
    *p++ = ',';
    if (row.channel >= 0) p = PutUnsigned(p, unsigned(row.channel));
    *p++ = ',';
    std::size_t n = std::strlen(row.input);
    // The cut bounds the row: 21 characters of time, 10 of channel, 20 of input, 5 of code, 24 of
    // volts and 5 separators make 85, within kCsvRowMax.
    if (n > 20) n = 20;
    std::memcpy(p, row.input, n);
    p += n;
    *p++ = ',';
    p = PutUnsigned(p, row.code);
    *p++ = ',';
    if (row.volts_known) p = std::to_chars(p, p + 24, row.volts).ptr;
    *p++ = '\n';
    return std::size_t(p - out);
}

bool ReadCaptureCsv(std::string_view text, int channel, CsvSeries* out, std::string* why) {
    // Compared without its line end, so that a header ending in CR LF passes too.
    std::string_view header = kCsvHeader.substr(0, kCsvHeader.size() - 1);
    std::size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first != header) {
        *why = "not a capture CSV (its first line is not " + std::string(header) + ")";
        return false;
    }
    CsvSeries series;
    double last = 0.0;
    bool any = false;
    std::size_t line_no = 1;
    std::string_view rest =
        end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!rest.empty()) {
        ++line_no;
        end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::string_view f[5];
        if (Split(line, f, 5) != 5) {
            *why = LineText(line_no) + "not 5 fields";
            return false;
        }
        double seconds = 0.0;
        // from_chars also accepts "nan" and "inf"; written as a negated range, the test refuses
        // both, since NaN fails every comparison.
        if (!Number(f[0], &seconds) || !(seconds > -1e12 && seconds < 1e12)) {
            *why = LineText(line_no) + "bad time";
            return false;
        }
        // Equal times pass. The `any` flag lets the first row be negative, which a comparison with
        // the initial 0.0 would refuse.
        if (any && seconds < last) {
            *why = LineText(line_no) + "time goes back";
            return false;
        }
        any = true;
        last = seconds;
        int ch = -1;
        if (!f[1].empty() && (!Number(f[1], &ch) || ch < 0 || ch > 255)) {
            *why = LineText(line_no) + "bad channel";
            return false;
        }
        unsigned code = 0;
        if (!Number(f[3], &code) || code > 65535) {
            *why = LineText(line_no) + "bad code";
            return false;
        }
        float volts = 0.0f;
        bool volts_known = !f[4].empty();
        if (volts_known && (!Number(f[4], &volts) || !(volts > -1e6f && volts < 1e6f))) {
            *why = LineText(line_no) + "bad volts";
            return false;
        }
        // The filter comes after all the checks, so a malformed row of another channel still fails
        // the read.
        if (ch == channel && f[2] == "Normal" && volts_known) {
            series.seconds.push_back(seconds);
            series.volts.push_back(volts);
        }
    }
    if (series.seconds.empty()) {
        *why = "no Normal readings of channel " + std::to_string(channel) + " with volts in it";
        return false;
    }
    *out = std::move(series);
    return true;
}

} // namespace qm70::formats

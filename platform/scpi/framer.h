// A connection's bytes cut into program messages: each ends at a line end
// (LF; a CR before it is dropped), except inside a definite-length block
// (#<digits><length><bytes>), whose bytes are taken as they come.
//
// Bounds: a line longer than kMaxLine bytes, or a block declared longer, is
// dropped up to the next line end and reported once (kTooLong); nothing of
// a connection is kept beyond one line.
//
// A connection that speaks HTTP is refused: its first line is an HTTP
// request line, or any line is a Host: or Origin: header. A web page in the
// user's browser can post to any port it names; it must not drive the
// instrument.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm70::scpi {

constexpr std::size_t kMaxLine = 64 * 1024;

struct Incoming {
    enum class Kind { kMessage, kTooLong };
    Kind kind = Kind::kMessage;
    std::string text; // kMessage: the message without its line end
};

class Framer {
  public:
    // Appends the complete lines in `bytes` to `lines`. False when the
    // connection speaks HTTP: it is to be closed, and nothing from that line
    // on is given.
    bool Feed(std::string_view bytes, std::vector<Incoming>* lines);

  private:
    enum class State { kText, kHash, kLength, kBytes, kSkip };
    bool EndLine(std::vector<Incoming>* lines);
    void Drop(std::vector<Incoming>* lines);

    std::string line_;
    State state_ = State::kText;
    std::size_t digits_ = 0; // kLength: digits still to come
    std::size_t length_ = 0; // kLength: the block's length so far; kBytes: bytes still to come
    bool first_ = true;
};

// Whether `line` is an HTTP request line ("POST /x HTTP/1.1").
bool HttpRequestLine(std::string_view line);
// Whether `line` is an HTTP header that only a web client sends here.
bool HttpHostOrOrigin(std::string_view line);

} // namespace qm70::scpi

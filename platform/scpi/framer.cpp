/*
 * Cuts a byte stream into messages with a state machine fed one byte at a time. The state, the
 * partial line and the block counters outlive each Feed() call, so a line or block may be split
 * across reads at any point. A finished line goes through EndLine(), which checks for HTTP before
 * handing it on; an oversized one goes through Drop().
 */
#include "platform/scpi/framer.h"

#include "platform/settings/words.h"

namespace qm70::scpi {

bool HttpRequestLine(std::string_view line) {
    static constexpr std::string_view kMethods[] = {
        "get ", "post ", "put ", "head ", "delete ", "options ", "patch ", "connect ", "trace "};
    for (std::string_view method : kMethods)
        if (settings::StartsWithWord(line, method)) return true;
    // Any other method: "WORD target HTTP/1.1".
    std::size_t at = line.rfind(" HTTP/");
    // The 6 is the length of " HTTP/", and something must follow it: in "PROPFIND /x HTTP/1.1" the
    // match is at 11, and 17 < 20.
    return at != std::string_view::npos && at + 6 < line.size();
}

bool HttpHostOrOrigin(std::string_view line) {
    return settings::StartsWithWord(line, "host:") || settings::StartsWithWord(line, "origin:");
}

bool Framer::EndLine(std::vector<Incoming>* lines) {
    bool skipped = state_ == State::kSkip;
    state_ = State::kText;
    // Drop() has already reported this line, so its end only resets the state; it still uses up
    // the first-line check.
    if (skipped) {
        line_.clear();
        first_ = false;
        return true;
    }
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if ((first_ && HttpRequestLine(line_)) || HttpHostOrOrigin(line_)) return false;
    first_ = false;
    lines->push_back({Incoming::Kind::kMessage, std::move(line_)});
    line_.clear();
    return true;
}

// The line so far goes, and so does the rest of it, up to its line end.
void Framer::Drop(std::vector<Incoming>* lines) {
    state_ = State::kSkip;
    line_.clear();
    lines->push_back({Incoming::Kind::kTooLong, {}});
}

bool Framer::Feed(std::string_view bytes, std::vector<Incoming>* lines) {
    for (char c : bytes) {
        if (state_ == State::kSkip) {
            if (c == '\n' && !EndLine(lines)) return false;
            continue;
        }
        if (state_ == State::kBytes) {
            line_ += c;
            if (--length_ == 0) state_ = State::kText;
            if (line_.size() > kMaxLine) Drop(lines);
            continue;
        }
        if (state_ == State::kHash) {
            // For "#15hello", '1' announces one length digit, '5' sets length_ to 5, and the next
            // five bytes are taken even if one is LF. After "#0" the state is plain text, so the
            // line end closes the message.
            state_ = c >= '1' && c <= '9' ? State::kLength : State::kText;
            digits_ = std::size_t(c - '0');
            length_ = 0;
        } else if (state_ == State::kLength) {
            if (c >= '0' && c <= '9') {
                length_ = length_ * 10 + std::size_t(c - '0');
                if (--digits_ == 0) state_ = length_ ? State::kBytes : State::kText;
                // Tested after every digit, so length_ cannot overflow; kSkip makes the code below
                // call Drop().
                if (length_ > kMaxLine) state_ = State::kSkip;
            } else {
                state_ = State::kText; // not a block: the parser says so
            }
        }
        if (state_ == State::kText && c == '\n') {
            if (!EndLine(lines)) return false;
            continue;
        }
        if (state_ == State::kText && c == '#') state_ = State::kHash;
        if (state_ == State::kSkip) {
            Drop(lines);
            continue;
        }
        line_ += c;
        if (line_.size() > kMaxLine) Drop(lines);
    }
    return true;
}

} // namespace qm70::scpi

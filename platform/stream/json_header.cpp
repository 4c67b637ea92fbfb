/*
 * Builds the text frames of the stream by appending to one string, with no JSON library. Json
 * writes the opening brace when constructed and the closing one when destroyed, and Key places the
 * commas between members. Header and Hello both begin with Common, so a subscriber finds the same
 * four leading fields in either, then Header adds what fits the message's kind.
 */
#include "platform/stream/json_header.h"

#include <charconv>

#include "platform/protocol/decoder.h"

namespace qm70::stream {
namespace {

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::kRecord:
        return "record";
    case Kind::kBlock:
        return "block";
    case Kind::kChannel:
        return "channel";
    case Kind::kOverrun:
        return "overrun";
    case Kind::kEnd:
        return "end";
    }
    return "?";
}

class Json {
  public:
    explicit Json(std::string* out) : out_(*out) { out_ += '{'; }
    ~Json() { out_ += '}'; }
    // The opening brace is the first character, so a size above 1 means a member precedes this one
    // and needs a comma. The key goes out unescaped, and exactly one value must follow.
    Json& Key(const char* key) {
        if (out_.size() > 1) out_ += ',';
        out_ += '"';
        out_ += key;
        out_ += "\":";
        return *this;
    }
    // Program names and mode names are plain ASCII words: nothing to escape,
    // but a quote or a control byte never reaches the text anyway.
    void String(std::string_view s) {
        out_ += '"';
        // The cast keeps bytes from 0x80 up: as a signed char they would be negative and turn into
        // '?'.
        for (char c : s)
            out_ += (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '?' : c;
        out_ += '"';
    }
    template <class T> void Integer(T value) { out_ += std::to_string(value); }
    // The shortest text that reads back as the same double.
    void Number(double value) {
        char text[32];
        auto [end, ec] = std::to_chars(text, text + sizeof text, value);
        out_.append(text, ec == std::errc() ? end : text);
    }
    void Bool(bool value) { out_ += value ? "true" : "false"; }
    void Null() { out_ += "null"; }
    std::string& raw() { return out_; }

  private:
    std::string& out_;
};

void Common(Json& j, std::string_view program, const char* kind, std::uint64_t sequence) {
    j.Key("format").Integer(kFormat);
    j.Key("program").String(program);
    j.Key("kind").String(kind);
    j.Key("sequence").Integer(sequence);
}

} // namespace

std::string Topic(std::string_view program) {
    return "qm70/" + std::string(program);
}

std::string Header(const Message& m, std::string_view program, std::uint64_t drops) {
    std::string out;
    // Only a guess at the size, to save reallocations; a longer header still grows.
    out.reserve(256 + m.entries * 16);
    {
        // The inner scope ends j before the return, so the closing brace is in the string by then.
        Json j(&out);
        Common(j, program, KindName(m.kind), m.sequence);
        j.Key("drops").Integer(drops);
        j.Key("time_ns").Integer(m.time_ns);
        j.Key("host_ns").Integer(m.host_ns);
        if (m.kind == Kind::kEnd) j.Key("exit_code").Integer(m.exit_code);
        // An overrun or an end carries no words, so the fields that describe them are left out.
        if (m.kind != Kind::kOverrun && m.kind != Kind::kEnd) {
            j.Key("words").Integer(m.words.size());
            j.Key("interval_ns").Number(m.interval_ns);
            j.Key("scan");
            j.raw() += '[';
            for (unsigned i = 0; i < m.entries; ++i) {
                if (i) j.raw() += ',';
                // Entry 0x0203 is channel 3 in mode 2, written as "3:" and the mode's name.
                const char* mode = protocol::ModeName(std::uint8_t(m.entry[i] >> 8));
                j.String(std::to_string(m.entry[i] & 0xFF) + ":" + (mode ? mode : "?"));
            }
            j.raw() += ']';
            j.Key("range");
            if (m.range_known)
                j.Integer(m.range);
            else
                j.Null();
            j.Key("volts_per_code").Number(m.range_known ? protocol::VoltsPerCode(m.range) : 0.0);
            j.Key("signed").Bool(protocol::SignedCodes(m.range_known ? m.range : 1));
        }
    }
    return out;
}

std::string Hello(std::string_view program, std::uint64_t last) {
    std::string out;
    {
        Json j(&out);
        Common(j, program, "hello", last);
    }
    return out;
}

} // namespace qm70::stream

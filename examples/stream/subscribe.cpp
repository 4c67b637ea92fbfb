// Subscribes to a QM70 program's live stream (QM70_STREAM, qm70(7)) and
// prints, for every acquisition, its sequence number and each channel's mean
// in volts, from the header alone; a gap in the sequence is counted and
// said.
//
//   qm70-subscribe [ENDPOINT [COUNT]]     e.g. qm70-subscribe tcp://127.0.0.1:5570 10
//
// ENDPOINT defaults to tcp://127.0.0.1:5570; with COUNT it stops after COUNT
// acquisitions, else at the program's end message. The header is one flat
// JSON object; this reads only the fields it needs (a program of your own
// may use any JSON library).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <zmq.hpp>

namespace {

// The text of field `key`'s value: a number, true/false/null, a "string"
// (without its quotes) or an [array] (with its brackets).
std::string Field(std::string_view json, std::string_view key) {
    std::string pattern = "\"" + std::string(key) + "\":";
    std::size_t at = json.find(pattern);
    if (at == std::string_view::npos) return "";
    at += pattern.size();
    if (json[at] == '"') return std::string(json.substr(at + 1, json.find('"', at + 1) - at - 1));
    std::size_t end = json[at] == '[' ? json.find(']', at) + 1 : json.find_first_of(",}", at);
    return std::string(json.substr(at, end - at));
}

// ["0:Normal","1:Normal"] -> {"0:Normal", "1:Normal"}
std::vector<std::string> Strings(std::string_view array) {
    std::vector<std::string> out;
    for (std::size_t at = array.find('"'); at != std::string_view::npos;) {
        std::size_t end = array.find('"', at + 1);
        out.emplace_back(array.substr(at + 1, end - at - 1));
        at = array.find('"', end + 1);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const char* endpoint = argc > 1 ? argv[1] : "tcp://127.0.0.1:5570";
    long count = argc > 2 ? std::atol(argv[2]) : -1;
    zmq::context_t context;
    zmq::socket_t sub(context, zmq::socket_type::sub);
    sub.set(zmq::sockopt::subscribe, "qm70/");
    sub.set(zmq::sockopt::rcvhwm, 0); // keep what arrives: the program is bounded on its side
    sub.connect(endpoint);

    std::uint64_t last = 0, lost = 0;
    long taken = 0;
    while (count < 0 || taken < count) {
        zmq::message_t topic, header, words;
        if (!sub.recv(topic) || !sub.recv(header) || !sub.recv(words)) return 1;
        std::string_view h(static_cast<const char*>(header.data()), header.size());
        std::string kind = Field(h, "kind");
        if (kind == "hello") continue;
        std::uint64_t sequence = std::strtoull(Field(h, "sequence").c_str(), nullptr, 10);
        if (last && sequence != last + 1) {
            lost += sequence - last - 1;
            std::printf("gap: %llu message(s) before %llu\n",
                        static_cast<unsigned long long>(sequence - last - 1),
                        static_cast<unsigned long long>(sequence));
        }
        last = sequence;
        if (kind == "end") {
            std::printf("end: exit code %s\n", Field(h, "exit_code").c_str());
            break;
        }
        if (kind == "overrun") {
            std::printf("overrun: the board lost samples; no more data follows\n");
            continue;
        }
        bool is_signed = Field(h, "signed") == "true";
        double volts_per_code = std::strtod(Field(h, "volts_per_code").c_str(), nullptr);
        std::vector<std::string> scan = Strings(Field(h, "scan"));
        if (scan.empty()) continue;
        // The words are 16-bit little-endian; word i belongs to entry i % entries.
        const auto* bytes = static_cast<const unsigned char*>(words.data());
        std::size_t n = words.size() / 2;
        std::vector<double> sum(scan.size(), 0.0);
        std::vector<std::size_t> per(scan.size(), 0);
        for (std::size_t i = 0; i < n; ++i) {
            unsigned code = bytes[2 * i] | unsigned(bytes[2 * i + 1]) << 8;
            long value = is_signed ? long(std::int16_t(code)) : long(code);
            sum[i % scan.size()] += value * volts_per_code;
            ++per[i % scan.size()];
        }
        std::printf("%llu %s", static_cast<unsigned long long>(sequence), kind.c_str());
        for (std::size_t e = 0; e < scan.size(); ++e)
            std::printf(" %s=%.5f", scan[e].c_str(), per[e] ? sum[e] / double(per[e]) : 0.0);
        std::printf("\n");
        ++taken;
    }
    std::printf("%ld acquisitions, %llu messages lost\n", taken, static_cast<unsigned long long>(lost));
    return 0;
}

// qm70-trace: what a machine trace (QM70_TRACE) shows the programs asked of
// the board, decoded by the same decoder as the capture (platform/protocol).
//
//   qm70-trace records FILE     one line per counted record (the scope's):
//                               start_us n period_ns first_read_us last_read_us
//                               (start: the control write that armed it)
//   qm70-trace interrupts FILE  one line per interrupt of a free run:
//                               irq_us block due_us, due being when the block's
//                               last word landed on the simulated board (the
//                               pacer starts one register access after the
//                               start write, a word lands one conversion after
//                               its start); a block that already had its
//                               interrupt gives "extra" instead
//   qm70-trace summary FILE     interrupts, FIFO reads, reads of an empty
//                               FIFO (a word read before its conversion was
//                               due), and the trace's last time in us
//   qm70-trace registers FILE   one line per register access, by the
//                               register's name: time_us write|read NAME value
//
// A folded run of identical reads (" xN") counts N reads at the run's time.
// Every listing starts with a line of column headings, "#" first, which
// awk or a spreadsheet passes over.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/protocol/decoder.h"
#include "platform/regmap/qm70_registers.h"

namespace {

using qm70::protocol::Decoder;
using qm70::protocol::Kind;
using qm70::protocol::Ns;
using qm70::protocol::Origin;

// The simulated board's register access and conversion times (platform/sim/qm70.h).
constexpr Ns kAccessNs = 1200;
constexpr Ns kConversionNs = 1750;

double Us(Ns ns) {
    return double(ns) / 1000.0;
}

struct Line {
    Ns t = 0;
    std::string what; // in16, out16, irq, ...
    unsigned port = 0, value = 0;
    long times = 1;
};

bool Parse(const std::string& text, Line* line) {
    std::istringstream in(text);
    double us = 0;
    if (!(in >> us >> line->what)) return false;
    line->t = Ns(std::llround(us * 1000.0));
    line->times = 1;
    if (line->what == "in16" || line->what == "out16") {
        std::string port, value, fold;
        if (!(in >> port >> value)) return false;
        line->port = unsigned(std::strtoul(port.c_str(), nullptr, 16));
        line->value = unsigned(std::strtoul(value.c_str(), nullptr, 16));
        if (in >> fold && fold.size() > 1 && fold[0] == 'x')
            line->times = std::strtol(fold.c_str() + 1, nullptr, 10);
    }
    return true;
}

std::string RegisterName(std::uint16_t reg) {
    if (const qm70::regmap::Register* r = qm70::regmap::FindRegister(reg)) return r->name;
    char number[8];
    std::snprintf(number, sizeof number, "0x%04x", reg);
    return number;
}

const char kUsage[] =
    "Usage: qm70-trace records|interrupts|summary|registers TRACE_FILE\n"
    "       qm70-trace --help | --version\n"
    "Reads a QM70_TRACE file with the decoder of the board's register protocol\n"
    "that QM70_CAPTURE uses, and lists, under a line of column headings:\n"
    "\n"
    "  records     one line per counted record (the scope's): when it was armed,\n"
    "              its samples, its sample period, its first and last FIFO read\n"
    "  interrupts  one line per interrupt of a free run, with the block it\n"
    "              announces and when that block's last word landed (\"extra\":\n"
    "              a block that already had its interrupt)\n"
    "  summary     interrupts, FIFO reads, reads of an empty FIFO, the last time\n"
    "  registers   one line per register access, by the register's name\n"
    "\n"
    "Times are the trace's, in microseconds. A last line without its line end (a\n"
    "trace cut short, by a full disk or a kill) is left out and said on stderr.\n"
    "Exit codes: 0 done; 2 a bad command line or a trace that cannot be read.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("qm70-trace (QM70 acquisition suite) " QM70_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (argc != 3) return Usage();
    std::string mode = argv[1];
    if (mode != "records" && mode != "interrupts" && mode != "summary" && mode != "registers")
        return Usage();
    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "qm70-trace: %s: %s\n", argv[2], std::strerror(errno));
        return 2;
    }
    if (mode == "records") std::puts("# start_us samples period_ns first_read_us last_read_us");
    if (mode == "interrupts") std::puts("# irq_us block due_us");
    if (mode == "registers") std::puts("# time_us access register value");
    if (mode == "summary") std::puts("# interrupts N reads N empty N last_us T");
    Decoder decoder;
    // records
    bool have_record = false;
    Ns record_start = 0, first_read = -1, last_read = -1;
    std::uint64_t record_n = 0;
    Ns record_period = 0;
    auto flush_record = [&] {
        if (mode == "records" && have_record && record_n > 0)
            std::printf("%.3f %llu %lld %.3f %.3f\n", Us(record_start),
                        static_cast<unsigned long long>(record_n),
                        static_cast<long long>(record_period), Us(first_read), Us(last_read));
        have_record = false;
    };
    // interrupts
    std::uint64_t last_block = 0;
    // summary
    std::uint64_t irqs = 0, reads = 0, empty = 0;
    Ns last_t = 0;

    for (std::string text; std::getline(in, text);) {
        // Every event is written whole with its line end: a last line
        // without one was cut, and what it says may be wrong ("in16 0x0220
        // 0x12" of 0x1234).
        if (in.eof()) {
            std::fprintf(stderr, "qm70-trace: %s: the last line is cut short, left out: %s\n",
                         argv[2], text.c_str());
            break;
        }
        Line line;
        if (!Parse(text, &line)) continue;
        last_t = line.t;
        if (line.what == "irq") {
            ++irqs;
            const Decoder::Acquisition& a = decoder.acquisition();
            if (mode != "interrupts" || a.kind != Origin::kPaced || a.period == 0) continue;
            std::uint64_t words = decoder.threshold();
            if (words == 0) continue;
            // The last block whose final word was due before the interrupt.
            Ns first_land = a.start + kAccessNs + kConversionNs;
            if (line.t < first_land) continue;
            std::uint64_t landed = std::uint64_t((line.t - first_land) / a.period) + 1;
            std::uint64_t block = landed / words;
            if (block == 0 || block == last_block) {
                std::printf("%.3f extra\n", Us(line.t));
                continue;
            }
            last_block = block;
            Ns due = first_land + Ns(block * words - 1) * a.period;
            std::printf("%.3f %llu %.3f\n", Us(line.t), static_cast<unsigned long long>(block),
                        Us(due));
            continue;
        }
        bool out = line.what == "out16";
        if (!out && line.what != "in16") continue;
        for (long i = 0; i < line.times; ++i) {
            qm70::protocol::Event e =
                decoder.Feed(out, std::uint16_t(line.port), std::uint16_t(line.value), line.t);
            if (e.started && decoder.acquisition().kind == Origin::kRecord) {
                flush_record();
                have_record = true;
                record_start = line.t;
                first_read = last_read = -1;
                record_n = 0;
            }
            if (mode == "registers" &&
                (e.kind == Kind::kRegisterWrite || e.kind == Kind::kRegisterRead))
                std::printf("%.3f %s %s 0x%04x\n", Us(line.t),
                            e.kind == Kind::kRegisterWrite ? "write" : "read",
                            RegisterName(e.reg).c_str(), e.value);
            if (e.kind != Kind::kFifoRead) continue;
            ++reads;
            const qm70::protocol::Sample& s = decoder.sample();
            if (s.origin == Origin::kEmpty) ++empty;
            if (have_record && s.origin == Origin::kRecord) {
                if (first_read < 0) first_read = line.t;
                last_read = line.t;
                record_n = decoder.acquisition().length;
                record_period = decoder.acquisition().period;
            }
        }
    }
    if (mode == "records") flush_record();
    if (mode == "summary")
        std::printf("interrupts %llu reads %llu empty %llu last_us %.3f\n",
                    static_cast<unsigned long long>(irqs), static_cast<unsigned long long>(reads),
                    static_cast<unsigned long long>(empty), Us(last_t));
    return 0;
}

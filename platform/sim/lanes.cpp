#include "platform/sim/lanes.h"

#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/sim/converter.h"

namespace qm70::sim {
namespace {

// ---- the fixed batch ------------------------------------------------------------
//
// Every path of the lanes (column.cpp), and what takes it:
//   the shapes: levels (dc), rotations (sines), squares;
//   noise added (the 64-bit mixing, lane by lane) and none: ranges with and
//     without noise;
//   the input mode's sign: every channel in Normal and in Reverse;
//   the clamp at both ends of every range: a sine and a square reaching past
//     both, levels past each, and Reverse of the rest;
//   readings near a half code, which the lanes hand to the direct evaluation:
//     levels on a half code (either sign), a square whose two levels are one,
//     and a sine a millionth of a millionth of a code wide about one, whose
//     readings are near it and far from it by turns, so groups of four are
//     all near, all far and mixed;
//   groups of four in full and a last group of one to three readings, runs
//     shorter than one group, a stride of one and of three (the words between
//     must stay as they were);
//   the rotation's lanes by single turns and then four turns at a time, and
//     the square's phase, over several periods in one column.
// Which readings sit near a half code depends on the margins the converter
// works out, so the batch is made by the converter the batches use.

struct CheckRange {
    std::uint16_t range;
    double noise;
};
constexpr CheckRange kCheckRanges[] = {{1, 0.0}, {2, 0.03}, {3, 0.0}, {3, 0.01}};

struct CheckColumn {
    SimNs t, dt;
    std::size_t count, stride;
};
constexpr SimNs kHour = 3'600'000'000'000;
constexpr CheckColumn kCheckColumns[] = {
    {1'000'000'007, 1760, 67, 1}, // a sine's phase near 0 at the start
    {kHour + 13, 28160, 30, 3},
    {5'000'011, 1760, 3, 1},
    {777, 5280, 1, 1},
};
constexpr std::uint16_t kReverse = 0x0800;
constexpr std::uint16_t kUntouched = 0xA5A5;

double VoltsPerCode(std::uint16_t range) {
    return range == 2 ? 2.5 / 32767 : range == 3 ? 5.0 / 65535 : 5.0 / 32767;
}

// Volts that the direct evaluation puts exactly on the half code above `code`.
double HalfCode(int code, double volts_per_code) {
    double v = (code + 0.5) * volts_per_code;
    while (v / volts_per_code < code + 0.5)
        v = std::nextafter(v, 1e9);
    while (v / volts_per_code > code + 0.5)
        v = std::nextafter(v, -1e9);
    return v;
}

InputSetup CheckSetup(const CheckRange& r) {
    const double vpc = VoltsPerCode(r.range);
    const double low = r.range == 3 ? 0.0 : r.range == 2 ? -2.5 : -5.0;
    const double high = r.range == 2 ? 2.5 : 5.0;
    const double mid = (low + high) / 2, span = high - low;
    const double half = HalfCode(100, vpc);
    InputSetup s;
    s.range = r.range;
    s.noise = r.noise;
    s.seed = 7;
    s.signals = {{
        {Wave::kDc, 0, 0, half},
        {Wave::kDc, 0, 0, HalfCode(r.range == 3 ? 40000 : -3000, vpc)},
        {Wave::kSine, 1e-12 * vpc, 1000, half},
        {Wave::kSine, 0.7 * span, 19000.3, mid},
        {Wave::kSquare, 0.7 * span, 17000.7, mid},
        {Wave::kSquare, 0.2 * span, 7777.7, mid + 0.1 * span},
        {Wave::kSquare, 0, 1000, half},
        {Wave::kSine, 0.3 * span, 3001, mid - 0.05 * span},
        {Wave::kDc, 0, 0, high + 0.3 * span},
        {Wave::kDc, 0, 0, low - 0.3 * span},
        {Wave::kDc, 0, 0, mid + 0.123 * span},
    }};
    return s;
}
constexpr unsigned kCheckChannels = 11;

bool BatchAgrees(LaneFunction convert) {
    std::vector<std::uint16_t> out;
    for (const CheckRange& range : kCheckRanges) {
        const Converter converter(CheckSetup(range));
        for (unsigned channel = 0; channel < kCheckChannels; ++channel)
            for (std::uint16_t mode : {std::uint16_t(0), kReverse})
                for (const CheckColumn& c : kCheckColumns) {
                    const auto entry = std::uint16_t(channel | mode);
                    out.assign(c.count * c.stride, kUntouched);
                    converter.ConvertColumnWith(convert, entry, c.t, c.dt, c.count, out.data(),
                                                c.stride);
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        std::uint16_t want = i % c.stride != 0
                                                 ? kUntouched
                                                 : converter.Quantize(converter.InputVolts(
                                                       entry, c.t + SimNs(i / c.stride) * c.dt));
                        if (out[i] != want) return false;
                    }
                }
    }
    return true;
}

// ---- the verdicts ----------------------------------------------------------------

enum class Verdict { kUnknown, kAgrees, kDiffers };

std::mutex g_mutex;
Verdict g_verdicts[std::size(kLaneCodes)] = {};
LaneCode g_fault_code = LaneCode::kDirect;
LaneFault g_fault = nullptr;

void Faulty(const ColumnRun& run) {
    LaneFault fault = g_fault;
    LaneFunction own = LaneCodeFunction(g_fault_code);
    if (fault)
        fault(own, run);
    else
        own(run);
}

LaneFunction FunctionOf(LaneCode code) {
    return g_fault && code == g_fault_code ? Faulty : LaneCodeFunction(code);
}

bool Agrees(LaneCode code) {
    Verdict& v = g_verdicts[std::size_t(code)];
    if (v == Verdict::kUnknown)
        v = BatchAgrees(FunctionOf(code)) ? Verdict::kAgrees : Verdict::kDiffers;
    return v == Verdict::kAgrees;
}

} // namespace

bool LanesAgree(LaneCode code) {
    LaneFunction convert;
    {
        std::lock_guard lock(g_mutex);
        convert = FunctionOf(code);
    }
    return BatchAgrees(convert);
}

Lanes ChooseLanes(std::optional<LaneCode> set) {
    std::lock_guard lock(g_mutex);
    if (set == LaneCode::kDirect)
        return {LaneCode::kDirect, LaneCodeFunction(LaneCode::kDirect),
                "qm70 lanes direct: as set"};
    std::string failed; // the codes that gave another word, best first
    for (auto c = int(set ? *set : BestLaneCode()); c > int(LaneCode::kDirect); --c) {
        const auto code = LaneCode(c);
        if (!MachineRuns(code)) continue;
        const std::string name = LaneName(code);
        if (!Agrees(code)) {
            failed += (failed.empty() ? "" : ", ") + name;
            continue;
        }
        std::string why;
        if (!failed.empty())
            why = failed + " gave other words than the direct evaluation; " + name + " checked";
        else if (set && code != *set)
            why = std::string(LaneName(*set)) + " not run by this processor; " + name + " checked";
        else if (set)
            why = "as set, checked";
        else
            why = "the best this processor runs, checked";
        return {code, FunctionOf(code), "qm70 lanes " + name + ": " + why};
    }
    return {LaneCode::kDirect, LaneCodeFunction(LaneCode::kDirect),
            "qm70 lanes direct: " + failed + " gave other words than the direct evaluation"};
}

void PlantLaneFault(LaneCode code, LaneFault fault) {
    std::lock_guard lock(g_mutex);
    g_fault_code = code;
    g_fault = fault;
    for (Verdict& v : g_verdicts)
        v = Verdict::kUnknown;
}

} // namespace qm70::sim

// What the simulated machine costs: generating samples at the board's fastest
// rate, a port access, a block read, and the share of a core that the
// programs' polling loops take while the model holds their reads.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus/backend.h"
#include "platform/bus/bus.h"
#include "platform/sim/lanes.h"
#include "platform/sim/machine.h"
#include "platform/sim/qm70.h"
#include "platform/sim/settings.h"

namespace qm70::sim {

using namespace qm70::regmap;
namespace {

constexpr std::uint32_t kFastestDivider = 88; // 570 000 conversions per second

// ---- the model alone ----------------------------------------------------------

void ModelWriteReg(Qm70& board, std::uint16_t reg, std::uint16_t value, SimNs* t) {
    board.Write(kDataPort, value, *t);
    board.Write(kCommandPort, reg | kWriteFlag, *t);
    *t += kAccessNs;
}

// The default signals (sines, squares, levels) and noise over a 16-channel scan.
void BM_GenerateSample(benchmark::State& state) {
    Settings settings = DefaultSettings();
    Qm70 board(settings.board, [](int, bool) {});
    SimNs t = 0;
    for (std::uint16_t ch = 0; ch < 16; ++ch) {
        ModelWriteReg(board, 0x420, ch, &t);
        ModelWriteReg(board, 0x421, std::uint16_t(ch | (ch == 15 ? 0x8000 : 0)), &t);
    }
    ModelWriteReg(board, 0x42A, kFastestDivider, &t);
    ModelWriteReg(board, 0x424, 0x21, &t);
    constexpr int kBatch = 1024;
    const SimNs period = kFastestDivider * kTimeBaseNs;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        t += kBatch * period;
        board.Sync(t);
        for (int i = 0; i < kBatch; ++i)
            sum += board.Read(kFifoPort, t);
    }
    benchmark::DoNotOptimize(sum);
    double samples = double(state.iterations()) * kBatch;
    state.SetItemsProcessed(std::int64_t(samples));
    // Seconds of CPU per second of board time at 570 000/s: the share of a core.
    state.counters["core_share_at_570k"] = benchmark::Counter(
        samples / 570000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerateSample);

// One scan entry's conversions in a batch of 4096, in `code` (none: the best
// the processor runs).
void ConvertColumns(benchmark::State& state, const char* words, std::optional<LaneCode> code) {
    Settings settings;
    std::string error;
    if (!ParseSettings(words, &settings, &error)) std::abort();
    settings.board.inputs.lanes = code;
    Converter converter(settings.board.inputs);
    constexpr std::size_t kCount = 4096;
    std::vector<std::uint16_t> out(kCount);
    const SimNs period = kFastestDivider * kTimeBaseNs;
    for (auto _ : state) {
        converter.ConvertColumn(0, 1'000'000'000, period, kCount, out.data(), 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kCount));
}

// Per wave kind, with the default noise: what each kind adds to a sample.
void BM_ConvertColumn(benchmark::State& state, const char* words) {
    ConvertColumns(state, words, std::nullopt);
}
BENCHMARK_CAPTURE(BM_ConvertColumn, dc, "ch0=dc:1.5");
BENCHMARK_CAPTURE(BM_ConvertColumn, sine, "ch0=sine:3:1000");
BENCHMARK_CAPTURE(BM_ConvertColumn, square, "ch0=square:2:500");
BENCHMARK_CAPTURE(BM_ConvertColumn, sine_no_noise, "noise=0 ch0=sine:3:1000");

// The same in each code for the lanes that the machine runs (a code it does
// not run is skipped): what each code buys.
void BM_ConvertColumnIn(benchmark::State& state, const char* words, LaneCode code) {
    if (!MachineRuns(code)) {
        state.SkipWithError("the processor does not run this code");
        return;
    }
    ConvertColumns(state, words, code);
}
#define QM70_EVERY_LANE_CODE(name, words)                                                          \
    BENCHMARK_CAPTURE(BM_ConvertColumnIn, name##_avx512, words, LaneCode::kAvx512);                \
    BENCHMARK_CAPTURE(BM_ConvertColumnIn, name##_avx2, words, LaneCode::kAvx2);                    \
    BENCHMARK_CAPTURE(BM_ConvertColumnIn, name##_sse2, words, LaneCode::kSse2);                    \
    BENCHMARK_CAPTURE(BM_ConvertColumnIn, name##_direct, words, LaneCode::kDirect)
QM70_EVERY_LANE_CODE(sine, "ch0=sine:3:1000");
QM70_EVERY_LANE_CODE(sine_no_noise, "noise=0 ch0=sine:3:1000");
QM70_EVERY_LANE_CODE(square, "ch0=square:2:500");
QM70_EVERY_LANE_CODE(dc, "ch0=dc:1.5");
#undef QM70_EVERY_LANE_CODE

// What the check of a code for the lanes costs at the start of a run (its
// fixed batch converted and compared with the direct evaluation), per code.
void BM_LaneCheck(benchmark::State& state, LaneCode code) {
    if (!MachineRuns(code)) {
        state.SkipWithError("the processor does not run this code");
        return;
    }
    for (auto _ : state)
        if (!LanesAgree(code)) state.SkipWithError("the code gave another word");
}
BENCHMARK_CAPTURE(BM_LaneCheck, avx512, LaneCode::kAvx512)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LaneCheck, avx2, LaneCode::kAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LaneCheck, sse2, LaneCode::kSse2)->Unit(benchmark::kMicrosecond);

// ---- through the machine's ports -----------------------------------------------

std::unique_ptr<Machine> Make(const char* settings) {
    std::string error;
    auto m = CreateMachine(settings, &error);
    if (!m) std::abort();
    return m;
}

void WriteReg(Machine& m, std::uint16_t reg, std::uint16_t value) {
    m.Out16(0x224, value);
    m.Out16(0x222, reg | 0x8000);
    while (m.In16(0x222) & 0x8000) {
    }
}

std::uint16_t ReadReg(Machine& m, std::uint16_t reg) {
    m.Out16(0x222, reg);
    while (m.In16(0x222) & 0x8000) {
    }
    return m.In16(0x224);
}

// A status read, alternating with an id read so that no read repeats a poll.
void BM_StatusRead(benchmark::State& state, const char* settings) {
    auto m = Make(settings);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m->In16(0x222));
        benchmark::DoNotOptimize(m->In16(0x226));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK_CAPTURE(BM_StatusRead, real_clock, "");
BENCHMARK_CAPTURE(BM_StatusRead, stepped_clock, "clock=stepped");

// fifomode's burst: 32000 FIFO reads with no status test between them.
void BM_BlockRead(benchmark::State& state) {
    constexpr int kWords = 32000;
    auto m = Make("clock=stepped");
    WriteReg(*m, 0x42A, kFastestDivider);
    for (auto _ : state) {
        state.PauseTiming();
        WriteReg(*m, 0x424, 0x21);
        m->clock().WaitUntil(m->clock().Now() +
                             SimNs(kWords + 100) * kFastestDivider * kTimeBaseNs);
        WriteReg(*m, 0x424, 0);
        state.ResumeTiming();
        for (int i = 0; i < kWords; ++i)
            benchmark::DoNotOptimize(m->In16(0x220));
        state.PauseTiming();
        while (m->In16(0x222) & 0x4000)
            m->In16(0x220);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_BlockRead);

// A machine on the bus, its scan list over the 16 channels, the pacer's
// divider at its fastest, the pacer not started.
std::unique_ptr<Machine> BusOverAllChannels() {
    auto m = Make("");
    SetBusBackend(m.get());
    for (std::uint16_t ch = 0; ch < 16; ++ch) {
        WriteReg(*m, 0x420, ch);
        WriteReg(*m, 0x421, std::uint16_t(ch | (ch == 15 ? 0x8000 : 0)));
    }
    WriteReg(*m, 0x42A, kFastestDivider);
    return m;
}

// The same burst through the bus on the real clock, as fifomode reads a block:
// the pacer at its fastest over the 16 default signals, the wait for the
// block left out, the reads timed with the model converting the block lazily
// at the first of them. Per word: one FIFO word through the bus, its sample
// included.
void BM_FifoWordRealClock(benchmark::State& state) {
    constexpr int kWords = 32000;
    auto m = BusOverAllChannels();
    WriteReg(*m, 0x424, 0x21);
    const SimNs block = SimNs(kWords) * kFastestDivider * kTimeBaseNs;
    for (auto _ : state) {
        state.PauseTiming();
        while (m->In16(0x222) & 0x4000) // what the last pass left
            m->In16(0x220);
        // Spun, not slept: a core just woken runs slower for a while, which is
        // the host's cost, not the machine's.
        for (SimNs end = m->clock().Now() + block; m->clock().Now() < end;) {
        }
        state.ResumeTiming();
        for (int i = 0; i < kWords; ++i)
            benchmark::DoNotOptimize(PortIn16(0x220));
    }
    SetBusBackend(nullptr);
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_FifoWordRealClock)->Iterations(40)->Unit(benchmark::kMicrosecond);

// The reads alone, on the real clock: the same block converted (by the control
// write that stops the pacer) before the timed burst.
void BM_FifoWordReadOnly(benchmark::State& state) {
    constexpr int kWords = 32000;
    auto m = BusOverAllChannels();
    const SimNs block = SimNs(kWords) * kFastestDivider * kTimeBaseNs;
    for (auto _ : state) {
        state.PauseTiming();
        while (m->In16(0x222) & 0x4000)
            m->In16(0x220);
        WriteReg(*m, 0x424, 0x21);
        for (SimNs end = m->clock().Now() + block; m->clock().Now() < end;) {
        }
        WriteReg(*m, 0x424, 0);
        state.ResumeTiming();
        for (int i = 0; i < kWords; ++i)
            benchmark::DoNotOptimize(PortIn16(0x220));
    }
    SetBusBackend(nullptr);
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_FifoWordReadOnly)->Iterations(40)->Unit(benchmark::kMicrosecond);

// ---- polling loops on the real clock: share of a core ----------------------------

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double WallSeconds(Machine& m) {
    return double(m.clock().Now()) * 1e-9;
}

void ReportShare(benchmark::State& state, double cpu, double wall) {
    state.counters["core_share"] = cpu / wall;
}

// fifomode at 5000 conversions per second: the tight loop on the threshold flag.
void BM_ThresholdPollShare(benchmark::State& state) {
    constexpr std::uint16_t kBlock = 500; // 100 ms at 5000/s
    auto m = Make("");
    WriteReg(*m, 0x27, kBlock);
    WriteReg(*m, 0x28, kBlock - 1);
    WriteReg(*m, 0x42A, 10000);
    WriteReg(*m, 0x424, 0x21);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuSeconds(), w0 = WallSeconds(*m);
        while (!(m->In16(0x222) & 0x2000)) {
        }
        cpu += ThreadCpuSeconds() - c0;
        wall += WallSeconds(*m) - w0;
        for (int i = 0; i < kBlock; ++i)
            m->In16(0x220);
    }
    ReportShare(state, cpu, wall);
}
BENCHMARK(BM_ThresholdPollShare)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The scope waiting for a 400-sample record through register reads of the
// sample counter, at a time base of state.range(0) ns per sample.
void BM_CounterPollShare(benchmark::State& state) {
    auto m = Make("");
    WriteReg(*m, 0x42A, std::uint16_t(state.range(0) / kTimeBaseNs));
    WriteReg(*m, 0x421, 0x8000);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        WriteReg(*m, 0x424, 0x181);
        WriteReg(*m, 0x425, 400);
        WriteReg(*m, 0x426, 0);
        double c0 = ThreadCpuSeconds(), w0 = WallSeconds(*m);
        while (ReadReg(*m, 0x425) | ReadReg(*m, 0x426)) {
        }
        cpu += ThreadCpuSeconds() - c0;
        wall += WallSeconds(*m) - w0;
        for (int i = 0; i < 400; ++i)
            m->In16(0x220);
    }
    ReportShare(state, cpu, wall);
}
BENCHMARK(BM_CounterPollShare)
    ->Arg(12500)  // 500 us/div: a 5 ms record
    ->Arg(250000) // 10 ms/div: a 100 ms record
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qm70::sim

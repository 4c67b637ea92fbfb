// The work of one fifomode block at the fastest rate — the burst read of the
// FIFO and the report of every channel — against the block's own period, the
// time the pacer takes to fill the next block.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "platform/bus/backend.h"
#include "platform/clock/clock.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/machine.h"
#include "platform/textcon/setup.h"

// fifomode's wait: the threshold flag, polled.
void WaitForBlock() {
    std::uint64_t start = MachineMicros();
    std::uint64_t limit = BlockWaitLimitUs();
    unsigned polls = 0;
    while (!FifoThresholdReached())
        if (++polls % 64 == 0 && MachineMicros() - start > limit)
            NoBlock("its FIFO threshold flag never came on");
}

void ReadCommandLine() {}

namespace {

constexpr std::int32_t Rate = FastestRate;

// One simulated machine per input configuration, kept for the whole run; the
// stepped clock makes the pacer's waits cost no real time, so what is
// measured is the host's work for a block.
qm70::sim::Machine& MachineFor(const char* inputs) {
    static std::unique_ptr<qm70::sim::Machine> single, differential;
    auto& slot = std::string(inputs) == "single" ? single : differential;
    if (!slot) {
        std::string error;
        std::string settings = std::string("clock=stepped noise=0 inputs=") + inputs;
        slot = qm70::sim::CreateMachine(settings.c_str(), &error);
        if (!slot) std::abort();
    }
    return *slot;
}

bool StartScreen() {
    static bool started = [] {
        std::string error;
        return qm70::textcon::Start("screen", nullptr, &error);
    }();
    return started;
}

// fifomode's start, on the machine for `inputs`: the pacer runs from here on.
bool StartBlocks(benchmark::State& state, const char* inputs) {
    if (!StartScreen()) {
        state.SkipWithError("no virtual screen");
        return false;
    }
    qm70::sim::Machine& machine = MachineFor(inputs);
    qm70::SetBusBackend(&machine);
    qm70::SetMachineClock(&machine.clock());
    SetBaseAddress(QM70Base);
    ConversionRate = Rate;
    ReadBoardConfiguration();
    SetBlockShape();
    StopBoard();
    FlushFifo();
    StopPaced();
    ProgramBlockAcquisition();
    StartPaced();
    return true;
}

void StopBlocks() {
    StopPaced();
    FlushFifo();
}

// Block period and the work's share of it, as counters.
void ReportShare(benchmark::State& state) {
    double periodUs = double(BlockWords) * 1e6 / Rate;
    state.counters["block_period_us"] = periodUs;
    state.counters["words"] = BlockWords;
    // Per iteration, in seconds; printed as a percentage of the period.
    state.counters["share_of_period_%"] =
        benchmark::Counter(double(state.iterations()) * periodUs * 1e-6 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AcquireAndReport(benchmark::State& state, const char* inputs) {
    if (!StartBlocks(state, inputs)) return;
    for (auto _ : state) {
        AcquireBlock();
        ReportBlock();
    }
    ReportShare(state);
    StopBlocks();
}
BENCHMARK_CAPTURE(BM_AcquireAndReport, 16000_words, "differential")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AcquireAndReport, 32000_words, "single")->Unit(benchmark::kMicrosecond);

void BM_AcquireBlock(benchmark::State& state, const char* inputs) {
    if (!StartBlocks(state, inputs)) return;
    for (auto _ : state) AcquireBlock();
    ReportShare(state);
    StopBlocks();
}
BENCHMARK_CAPTURE(BM_AcquireBlock, 16000_words, "differential")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AcquireBlock, 32000_words, "single")->Unit(benchmark::kMicrosecond);

// The report alone, over one block read once.
void BM_ReportBlock(benchmark::State& state, const char* inputs) {
    if (!StartBlocks(state, inputs)) return;
    AcquireBlock();
    StopBlocks();
    for (auto _ : state) ReportBlock();
    ReportShare(state);
}
BENCHMARK_CAPTURE(BM_ReportBlock, 16000_words, "differential")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReportBlock, 32000_words, "single")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

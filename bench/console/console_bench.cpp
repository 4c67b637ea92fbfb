// The work of one fifomode block at the fastest rate — the burst read of the
// FIFO and the report of every channel — against the block's own period, the
// time the pacer takes to fill the next block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "board/board.h"
#include "console/block.h"
#include "console/cmdline.h"
#include "console/fifomode.h"
#include "platform/boot/boot.h"
#include "platform/bus/bus.h"
#include "platform/runtime/runtime.h"
#include "platform/textcon/setup.h"

namespace {

constexpr std::int32_t Rate = FastestRate;

// One simulated machine per setting, kept for the whole run, installed as
// the program's machine.
void UseMachineFor(const std::string& settings) {
    static std::map<std::string, qm70::sim::Machine*> machines;
    std::string error;
    qm70::sim::Machine*& slot = machines[settings];
    if (!slot) {
        slot = qm70::boot::BootSimulated(settings.c_str(), &error);
        if (!slot) std::abort();
        return;
    }
    qm70::boot::Reinstall(*slot);
}

bool StartScreen() {
    static bool started = [] {
        std::string error;
        return qm70::textcon::Start(qm70::settings::ConsoleChoice::kScreen, "", &error);
    }();
    return started;
}

// fifomode's start on the machine `settings` describes: the pacer runs from
// here on.
bool StartBlocks(benchmark::State& state, const std::string& settings) {
    if (!StartScreen()) {
        state.SkipWithError("no virtual screen");
        return false;
    }
    UseMachineFor(settings);
    SetBaseAddress(QM70Base);
    ConversionRate = Rate;
    ReadBoardConfiguration();
    StartFifoBlocks();
    return true;
}

void StopBlocks() {
    StopPaced();
    FlushFifo();
}

// The timed work of every iteration, summed, for the share of the block period.
class WorkTimer {
  public:
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop() { total_ += std::chrono::steady_clock::now() - start_; }

    void Report(benchmark::State& state) const {
        double periodUs = double(BlockWords) * 1e6 / Rate;
        double workUs =
            std::chrono::duration<double, std::micro>(total_).count() / double(state.iterations());
        state.counters["words"] = BlockWords;
        state.counters["period_us"] = periodUs;
        state.counters["pct_of_period"] = 100.0 * workUs / periodUs;
    }

  private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::duration total_{};
};

void AcquireAndReport() {
    AcquireBlock();
    ReportBlock();
}

// The stepped clock: the pacer's waits cost no real time, so each iteration of
// `work` is the host's work for a block — the overrun test, the held
// threshold polls, the burst read (with the model converting the block
// lazily), the report. `once` runs before the timing and the pacer's stop.
void TimeBlocks(benchmark::State& state, const char* inputs, void (*work)(),
                void (*once)() = nullptr) {
    if (!StartBlocks(state, std::string("clock=stepped noise=0 inputs=") + inputs)) return;
    if (once) {
        once();
        StopBlocks();
    }
    WorkTimer timer;
    for (auto _ : state) {
        timer.Start();
        work();
        timer.Stop();
    }
    timer.Report(state);
    if (!once) StopBlocks();
}

void BM_AcquireAndReport(benchmark::State& state, const char* inputs) {
    TimeBlocks(state, inputs, AcquireAndReport);
}
BENCHMARK_CAPTURE(BM_AcquireAndReport, 16000_words, "differential")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AcquireAndReport, 32000_words, "single")->Unit(benchmark::kMicrosecond);

void BM_AcquireBlock(benchmark::State& state, const char* inputs) {
    TimeBlocks(state, inputs, AcquireBlock);
}
BENCHMARK_CAPTURE(BM_AcquireBlock, 16000_words, "differential")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AcquireBlock, 32000_words, "single")->Unit(benchmark::kMicrosecond);

// The report alone, over one block read once.
void BM_ReportBlock(benchmark::State& state, const char* inputs) {
    TimeBlocks(state, inputs, ReportBlock, AcquireBlock);
}
BENCHMARK_CAPTURE(BM_ReportBlock, 16000_words, "differential")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReportBlock, 32000_words, "single")->Unit(benchmark::kMicrosecond);

// On the real clock, as the programs run: the wait for the block is left out
// of the timing, the burst read and the report are timed while the pacer goes
// on converting. Each iteration lasts a real block period.
void BM_BlockWorkRealClock(benchmark::State& state, const char* inputs) {
    if (!StartBlocks(state, std::string("noise=0 inputs=") + inputs)) return;
    WorkTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        WaitForBlock();
        state.ResumeTiming();
        timer.Start();
        for (std::uint16_t i = 0; i < BlockWords; ++i)
            BlockBuffer[i] = PortIn16(FifoPort);
        ReportBlock();
        timer.Stop();
    }
    timer.Report(state);
    StopBlocks();
}
BENCHMARK_CAPTURE(BM_BlockWorkRealClock, 16000_words, "differential")
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockWorkRealClock, 32000_words, "single")
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

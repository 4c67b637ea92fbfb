// The board library's costs on the simulated bus, against the two yardsticks
// that matter: one ISA I/O cycle (about 1 us on the machines the programs were
// written for) and a plain function call. The access and the sweep also run
// through the ioport backend's real instructions, trapped (ioport-check).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "console/stats.h"
#include "platform/boot/boot.h"
#include "platform/bus/bus.h"
#include "platform/textcon/setup.h"
#include "platform/textcon/textcon.h"

namespace {

// The stepped clock: a held status read costs no real time, so what is
// measured is the host's work, not the simulated board's conversion time.
// `trapped`: a fresh machine behind the ioport backend's trapped instructions.
void UseMachine(bool trapped = false) {
    constexpr const char* kSettings = "clock=stepped noise=0 inputs=single";
    static bool booted = [] {
        std::string error;
        if (!qm70::boot::BootSimulated(kSettings, &error)) std::abort();
        return true;
    }();
    (void)booted;
    static bool was_trapped = false;
    if (trapped || was_trapped) {
        std::string error;
        auto* m = trapped ? qm70::boot::BootChecked(kSettings, &error)
                          : qm70::boot::BootSimulated(kSettings, &error);
        if (!m) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        was_trapped = trapped;
    }
    SetBaseAddress(QM70Base);
}

// The name of a benchmark's bus, from its argument.
void NameBus(benchmark::State& state) {
    state.SetLabel(state.range(0) ? "ioport-check" : "sim");
}

[[gnu::noinline]] std::uint16_t PlainCall(std::uint16_t x) {
    benchmark::DoNotOptimize(x);
    return static_cast<std::uint16_t>(x + 1);
}

void BM_PlainFunctionCall(benchmark::State& state) {
    std::uint16_t x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(x = PlainCall(x));
}
BENCHMARK(BM_PlainFunctionCall);

void BM_WriteReg(benchmark::State& state) {
    UseMachine();
    for (auto _ : state)
        WriteReg(0x27, 16000);
}
BENCHMARK(BM_WriteReg);

void BM_ReadReg(benchmark::State& state) {
    UseMachine();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadReg(0x2D));
}
BENCHMARK(BM_ReadReg);

// One access to the identification port: nothing in the model holds it.
void BM_IdentificationRead(benchmark::State& state) {
    UseMachine(state.range(0));
    NameBus(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(PortIn16(QM70Base + 6));
}
BENCHMARK(BM_IdentificationRead)->Arg(0)->Arg(1);

void BM_ReadPolledSample(benchmark::State& state) {
    UseMachine();
    SetSingleChannel(0, Normal);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPolledSample());
}
BENCHMARK(BM_ReadPolledSample);

// One pollmode sweep: 16 channels x 1000 conversions and their 16 lines on
// the virtual screen.
void BM_PollSweep16000(benchmark::State& state) {
    UseMachine(state.range(0));
    NameBus(state);
    static bool console = [] {
        std::string error;
        return qm70::textcon::Start(qm70::settings::ConsoleChoice::kScreen, "", &error);
    }();
    if (!console) state.SkipWithError("no virtual screen");
    SetSingleChannel(0, Normal);
    ReadRange();
    ChannelStatistics stats;
    for (auto _ : state) {
        WriteLn();
        GotoXY(1, 3);
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            ClearStatistics(stats);
            SelectChannel(channel, Normal);
            for (int i = 0; i < 1000; ++i) {
                std::int32_t s = ReadPolledSample();
                if (SignedData) s = ToSigned(s);
                AddSample(stats, s);
            }
            ReportChannel(stats, 1000, Normal, channel);
        }
        WriteLn();
    }
    state.counters["conversions/s"] =
        benchmark::Counter(16000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PollSweep16000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

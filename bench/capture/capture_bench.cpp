// What the capture and the recorded signals cost: a FIFO word through the
// capture (CSV or WAV) as a share of a conversion period at the fastest rate,
// the whole tapped bus against the plain one, and a recorded signal's value
// against a computed sine's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/capture/capture.h"
#include "platform/tap/bus_tap.h"
#include "platform/formats/wav_writer.h"
#include "platform/sim/file_signal.h"
#include "platform/sim/machine.h"
#include "platform/sim/signal.h"

namespace qm70::capture {
namespace {

// 570 000/s asks for divider 88: 568 182 conversions a second, 1760 ns each;
// an 8-channel block of 16000 words lasts 28.2 ms.
constexpr double kConversionNs = 88 * 20.0;

std::string Temp(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("qm70-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Programs a free run over 8 entries into the decoder, as fifomode does.
void Program(Capture& c, Ns* t) {
    auto write_reg = [&](std::uint16_t reg, std::uint16_t value) {
        c.Feed(true, 0x224, value, *t);
        c.Feed(true, 0x222, std::uint16_t(reg | 0x8000), *t);
        c.Feed(false, 0x222, 0, *t += 1000);
    };
    c.Feed(true, 0x222, 0x2D, *t);
    c.Feed(false, 0x224, 1, *t);
    for (std::uint16_t ch = 0; ch < 8; ++ch) {
        write_reg(0x420, ch);
        write_reg(0x421, std::uint16_t(ch | (ch == 7 ? 0x8000 : 0)));
    }
    write_reg(0x422, 0);
    write_reg(0x42A, 88);
    write_reg(0x42B, 0);
    write_reg(0x424, 0x21);
}

// Blocks of 16000 words read as the programs read them, then the status read
// that ends the burst (and flushes the file).
void BM_CaptureWord(benchmark::State& state, const char* file) {
    std::string path = Temp(file);
    Capture c;
    std::string error;
    if (!c.Open(path, "bench", true, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Ns t = 0;
    Program(c, &t);
    constexpr int kBlock = 16000;
    std::uint16_t code = 0;
    for (auto _ : state) {
        t += Ns(kBlock * kConversionNs);
        for (int i = 0; i < kBlock; ++i)
            c.Feed(false, 0x220, code += 7919, t);
        c.Feed(false, 0x222, 0x4000, t);
        if (c.failed()) state.SkipWithError(c.failure().c_str());
    }
    c.Finish();
    std::filesystem::remove(path);
    double words = double(state.iterations()) * kBlock;
    state.SetItemsProcessed(std::int64_t(words));
    // CPU seconds per second of acquisition at 570 000/s: the share of the
    // block period (and of every conversion period) the capture takes.
    state.counters["share_of_block_period"] = benchmark::Counter(
        words * kConversionNs * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_CaptureWord, csv, "w.csv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureWord, wav, "w.wav")->Unit(benchmark::kMillisecond);

// A block read through the simulated bus, its samples included, with and
// without the tap in front of it.
void BM_BlockThroughBus(benchmark::State& state, bool tapped) {
    std::string error;
    auto m = sim::CreateMachine("clock=stepped inputs=differential noise=0", &error);
    std::string path = Temp("bus.wav");
    Capture c;
    if (!c.Open(path, "bench", true, &error)) std::abort();
    tap::BusTap tap(*m, m->clock());
    tap.Show(tap::Listener::kCapture, tap::Sink::Of(c));
    BusBackend& bus = tapped ? static_cast<BusBackend&>(tap) : *m;
    auto write_reg = [&](std::uint16_t reg, std::uint16_t value) {
        bus.Out16(0x224, value);
        bus.Out16(0x222, std::uint16_t(reg | 0x8000));
        while (bus.In16(0x222) & 0x8000) {
        }
    };
    write_reg(0x27, 16000);
    write_reg(0x28, 15999);
    for (std::uint16_t ch = 0; ch < 8; ++ch) {
        write_reg(0x420, ch);
        write_reg(0x421, std::uint16_t(ch | (ch == 7 ? 0x8000 : 0)));
    }
    write_reg(0x422, 0);
    write_reg(0x42A, 88);
    write_reg(0x424, 0x21);
    constexpr int kBlock = 16000;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        while (!(bus.In16(0x222) & 0x2000)) {
        }
        for (int i = 0; i < kBlock; ++i)
            sum += bus.In16(0x220);
    }
    benchmark::DoNotOptimize(sum);
    c.Finish();
    std::filesystem::remove(path);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBlock);
}
BENCHMARK_CAPTURE(BM_BlockThroughBus, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockThroughBus, tapped, true)->Unit(benchmark::kMillisecond);

// One look at the real clock: what the tap pays for a write, and for a read
// whose time a listener asks (not for a FIFO word due before the last look).
void BM_RealClockNow(benchmark::State& state) {
    RealClock clock;
    SimNs sum = 0;
    for (auto _ : state)
        sum += clock.Now();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RealClockNow);

// ---- replay -----------------------------------------------------------------

// One value of the signal per simulated conversion period.
void Replay(benchmark::State& state, const sim::Signal& signal) {
    SimNs t = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += signal.At(t);
        t += 1760;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

void BM_SignalSine(benchmark::State& state) {
    Replay(state, sim::Signal{sim::Wave::kSine, 3.0, 1000.0, 0.0});
}
BENCHMARK(BM_SignalSine);

// A one-second, 48 kHz recording, looped: a WAV channel (from the file's
// bytes, read at start) and a capture CSV's channel (times searched).
void BM_SignalFile(benchmark::State& state, const char* kind) {
    std::string path = Temp(kind);
    constexpr int kFrames = 48000;
    if (std::string(kind) == "r.wav") {
        formats::WavWriter w;
        std::string error;
        if (!w.Open(path.c_str(), &error) || !w.Begin(2, 48000)) std::abort();
        for (int i = 0; i < kFrames * 2; ++i)
            w.Add(float(i % 100) / 50.0f);
        w.Flush();
    } else {
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("time_s,channel,input,code,volts\n", f);
        for (int i = 0; i < kFrames; ++i)
            std::fprintf(f, "%.9f,0,Normal,%d,%g\n", i / 48000.0, i % 100, (i % 100) / 50.0);
        std::fclose(f);
    }
    sim::RecordingOpener opener;
    std::string why;
    auto recording = opener.Open(path + ":0", 1, &why);
    if (!recording) {
        state.SkipWithError(why.c_str());
        return;
    }
    sim::Signal signal{sim::Wave::kFile, 0, 0, 0, recording.get()};
    Replay(state, signal);
    std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(BM_SignalFile, wav, "r.wav");
BENCHMARK_CAPTURE(BM_SignalFile, csv, "r.csv");

// Opening a float WAV recording of N MiB: the whole file read into memory.
void BM_OpenRecording(benchmark::State& state) {
    std::string path = Temp("big.wav");
    {
        formats::WavWriter w;
        std::string error;
        if (!w.Open(path.c_str(), &error) || !w.Begin(1, 48000)) std::abort();
        for (std::int64_t i = 0; i < state.range(0) * (1 << 18); ++i)
            w.Add(float(i % 100) / 50.0f);
        if (!w.Flush()) std::abort();
    }
    for (auto _ : state) {
        sim::RecordingOpener opener;
        std::string why;
        auto recording = opener.Open(path, 1, &why);
        if (!recording) state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(recording);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * (1 << 20));
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenRecording)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qm70::capture

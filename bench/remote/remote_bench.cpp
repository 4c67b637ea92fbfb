// A key test's hand-over of the instrument model's state, with nothing
// changed since the last one (the common case: a program polling its
// keyboard), for a program that declares the scope's seven settings and
// the figures of 16 channels in two input modes. Counts the allocations a
// key test makes beside its time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/remote/hand_off.h"
#include "platform/remote/model.h"

namespace {

std::atomic<long> g_allocations{0};

void DeclareScopeLike() {
    static int values[7] = {0, 3, 5, 1, 0, 0, 0};
    qm70::remote::Model model;
    for (int i = 0; i < 7; ++i) {
        qm70::remote::Setting s;
        s.value = [i] { return values[i]; };
        s.least = [] { return -16; };
        s.most = [] { return 16; };
        s.handler = [](int) {};
        model.settings.push_back(std::move(s));
    }
    model.channels = 16;
    model.modes = 2;
    model.figures = [](int channel, int mode, qm70::remote::Figures* f) {
        f->mean_code = channel * 100 + mode;
        f->mean = channel * 0.25;
        return true;
    };
    model.rate = [] { return 5000.0; };
    qm70::remote::DeclareModel(std::move(model));
}

void BM_KeyTestStateUnchanged(benchmark::State& state) {
    qm70::remote::Enable();
    DeclareScopeLike();
    qm70::remote::HandOverModelState(); // the first, which must be handed over
    const long before = g_allocations.load();
    for (auto _ : state)
        qm70::remote::HandOverModelState();
    state.counters["allocations"] = benchmark::Counter(double(g_allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyTestStateUnchanged);

} // namespace

// Every allocation counted; GCC takes the free() of a replaced operator
// delete for a mismatch with the new it cannot see is malloc's.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();

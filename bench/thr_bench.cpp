// Items per second of the thread pool's task runner, on fresh threads and on the pool, for
// an empty per-item body and a small one (a short dot product), on 1..N threads.
//
// Each iteration runs one task over kItems items. Each thread of a task is started (or
// woken) once the previous one has begun, waiting at most `stagger` milliseconds for it: 10
// as in a run, and 0 to show the cost of the item hand-out alone.
#include "core/msg.h"
#include "core/thr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

namespace {

constexpr int kItems = 1000000;
double sink[64];

unsigned EmptyTask(void*) {
    for (;;) {
        int item;
        ThrNextItem(&item);
        if (item >= kItems)
            return 0;
    }
}

unsigned SmallTask(void*) {
    int slot = ThrNextCounter(nullptr);
    double a[16], b[16];
    for (int k = 0; k < 16; k++) {
        a[k] = 1.0 + k;
        b[k] = 2.0 - k;
    }
    double total = 0;
    for (;;) {
        int item;
        ThrNextItem(&item);
        if (item >= kItems)
            break;
        double dot = 0;
        for (int k = 0; k < 16; k++)
            dot += a[k] * b[k] * item;
        total += dot;
    }
    sink[slot & 63] = total;
    return 0;
}

// range(0): threads, range(1): 1 pooled / 0 fresh, range(2): stagger in milliseconds.
void RunTask(benchmark::State& state, ThreadPoolTask task) {
    FILE* quiet = std::fopen("/dev/null", "w");
    FILE* saved = MsgLogFile;
    MsgLogFile = quiet;
    ThrReset();
    ThrOverrideThreadCount(static_cast<int>(state.range(0)));
    ThrSetStartStagger(static_cast<int>(state.range(2)));
    if (state.range(1))
        setenv("VESK_MTHREAD_POOL", "1", 1);
    else
        unsetenv("VESK_MTHREAD_POOL");
    ThrConfigure();
    for (auto _ : state)
        ThrRunTask(task, 0, 0, 2147483647, 0);
    state.SetItemsProcessed(state.iterations() * kItems);
    ThrReset();
    unsetenv("VESK_MTHREAD_POOL");
    MsgLogFile = saved;
    std::fclose(quiet);
}

void BM_ThrRunTaskEmpty(benchmark::State& state) {
    RunTask(state, EmptyTask);
}
void BM_ThrRunTaskSmall(benchmark::State& state) {
    RunTask(state, SmallTask);
}

void Arguments(benchmark::internal::Benchmark* b) {
    int most = static_cast<int>(std::thread::hardware_concurrency());
    for (int pooled : {0, 1})
        for (int stagger : {0, 10})
            for (int threads = 1; threads <= most; threads *= 2)
                b->Args({threads, pooled, stagger});
    b->ArgNames({"threads", "pooled", "stagger_ms"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ThrRunTaskEmpty)->Apply(Arguments);
BENCHMARK(BM_ThrRunTaskSmall)->Apply(Arguments);
BENCHMARK_MAIN();

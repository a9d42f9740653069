// Argument lists of the benchmarks that run one problem size on 1, 2, 4, ... threads and on
// all of the machine's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

// Arguments (size, threads) for every size and thread count, timed in milliseconds of real
// time.
inline void BenchSizesAndThreads(benchmark::internal::Benchmark* b, const std::vector<int>& sizes) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int m : sizes)
        for (int t = 1; t <= all; t *= 2) {
            b->Args({m, t});
            if (t < all && 2 * t > all)
                b->Args({m, all});
        }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

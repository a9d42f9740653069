// The hot kernels of element assembly: the B^T D B triple product and dense products of
// element-matrix sizes, plus the dot product of residual norms.
#include "core/mat.h"
#include "core/vec.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<double> randomValues(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v)
        x = u(rng);
    return v;
}

// K (n x n) = B^T D B with a k x k material matrix: k = 6 for solids, n = 3 x nodes.
void TripleProduct(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    std::vector<double> B = randomValues(k * n, 1), D = randomValues(k * k, 2);
    std::vector<double> K(n * n), W(n * k);
    for (auto _ : state) {
        MatTripleProduct(B.data(), D.data(), K.data(), W.data(), k, n);
        benchmark::DoNotOptimize(K.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TripleProduct)->Args({6, 24})->Args({6, 30})->Args({6, 60})->Args({3, 12});

// Square products C = A B.
void SquareProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> A = randomValues(n * n, 3), B = randomValues(n * n, 4), C(n * n);
    for (auto _ : state) {
        MatMul(A.data(), B.data(), C.data(), n, n, n);
        benchmark::DoNotOptimize(C.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SquareProduct)->Arg(6)->Arg(24);

// The symmetric product P^T Q (half computed) at the same sizes.
void SymmetricProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> P = randomValues(n * n, 5), Q = randomValues(n * n, 6), C(n * n);
    for (auto _ : state) {
        MatMulSym(P.data(), Q.data(), C.data(), n, n, n);
        benchmark::DoNotOptimize(C.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SymmetricProduct)->Arg(6)->Arg(24);

// Dot product of long vectors (residual norms).
void Dot(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> x = randomValues(n, 7), y = randomValues(n, 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(VecDot(x.data(), y.data(), n));
    state.SetBytesProcessed(state.iterations() * 2 * n * sizeof(double));
}
BENCHMARK(Dot)->Arg(24)->Arg(100000);

} // namespace



// Ties and overset meshes:
//  - TieSetup of two generated hexa8 blocks glued face to face, the lower top (m x m faces)
//    the master side and the upper bottom, meshed 2m x 2m, the slave nodes (about 1k to 100k),
//    with the face octree on 1 to all threads and without it (every node tries every face)
//    on the small sizes;
//  - OversetUpdate, once per iteration, of a plane patch of k x k quad4 (about 1k to 20k
//    patch nodes) over a background of quad4 twice as fine as the patch, around it.
#include "analysis/control.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/thr.h"
#include "elements/enr.h"
#include "physics/bcstep.h"
#include "physics/tie.h"

#include "thread_sizes.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

// The node layout of a mechanical model: displacements then velocities, the velocities
// solved for (dimension 2 or 3).
void Layout(int D) {
    InpResetSwitches();
    ModelDimension = D;
    for (int& o : LayoutOffsets)
        o = -1;
    LayoutOffsets[BlkDisplacement] = 0;
    LayoutOffsets[BlkVelocity] = D;
    LayoutWidth = 1;
    NV = NVT = 2 * D;
    FieldContinuum = 1;
    ModelSwitchOf(SwVelocity) = 1;
    ModelSwitchOf(SwDisplacement) = 1;
    MdbReset();
    MdbSetRecordSizes(NV, NVT);
    UnknownCount = NDOF = D;
    std::vector<int> codes, kinds, numbers;
    for (int a = 0; a < D; ++a) {
        UnknownList[a] = D + a;
        codes.push_back(kw_dispx + a);
        kinds.push_back(-0x40000120);
        numbers.push_back(-1);
    }
    for (int a = 0; a < D; ++a) {
        codes.push_back(kw_velx + a);
        kinds.push_back(-0x40000133);
        numbers.push_back(a);
    }
    for (int db : {221, 222, 223})
        MdbSetRecordSize(db, NV);
    MdbSetInts(221, 0, codes.data(), NV);
    MdbSetInts(222, 0, numbers.data(), NV);
    MdbSetInts(223, 0, kinds.data(), NV);
    TieResetState();
    EnrResetState();
}

void Node(int n, double x, double y, double z) {
    const double p[3] = {x, y, z};
    MdbSetDoubles(db_node, n, p, ModelDimension);
    std::vector<double> zeros(static_cast<size_t>(NVT), 0.0);
    int c = NVT;
    MdbAccessRecord(250, n, nullptr, zeros.data(), &c, 0, MdbModePut);
    c = NVT;
    MdbAccessRecord(250, n, nullptr, zeros.data(), &c, 1, MdbModePut);
    std::vector<int> flags(static_cast<size_t>(NV), 0);
    MdbSetInts(249, n, flags.data(), NV);
    if (ModelDimension == 2) {
        const double positions[4] = {x, y, x, y};
        MdbSetDoubles(254, n, positions, 4);
    }
}

void Definition(int i, int kind, const std::vector<int>& geometry,
                const std::vector<double>& values) {
    const int on = 1;
    const int variables[3] = {kw_dispx, kw_dispy, kw_dispz};
    const double time[6] = {1, 0, 0, 1, 1, 1};
    MdbSetInts(db_bc_condition, i, &on, 1);
    MdbSetInts(db_bc_geometry, i, geometry.data(), static_cast<int>(geometry.size()));
    MdbSetInts(db_bc_type, i, &kind, 1);
    MdbSetInts(db_bc_type_variables, i, variables, ModelDimension);
    MdbSetDoubles(db_bc_type_values, i, values.data(), static_cast<int>(values.size()));
    MdbSetDoubles(db_bc_time, i, time, 6);
}

// A layer of n x n hexa8 of size h from z0 to z0 + h; the faces `face` of its elements are
// appended to `geometry` as items.
void Layer(int n, double h, double z0, int& node, int& element, int face,
           std::vector<int>& geometry) {
    const int first = node;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                Node(node++, i * h, j * h, z0 + k * h);
    auto at = [&](int i, int j, int k) { return first + i + (n + 1) * (j + (n + 1) * k); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int record[9] = {15,
                                   at(i, j, 0),
                                   at(i + 1, j, 0),
                                   at(i, j + 1, 0),
                                   at(i + 1, j + 1, 0),
                                   at(i, j, 1),
                                   at(i + 1, j, 1),
                                   at(i, j + 1, 1),
                                   at(i + 1, j + 1, 1)};
            MdbSetInts(25, element, record, 9);
            geometry.insert(geometry.end(), {1, element, face});
            ++element;
        }
}

void Setup(benchmark::State& state, bool octree) {
    const int m = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    ThrSetStartStagger(0);
    ThrOverrideThreadCount(threads);
    int slaves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Layout(3);
        TieState.octreeFacesPerThread = octree ? 6 : 1 << 30;
        int node = 1, element = 1;
        std::vector<int> geometry;
        Layer(m, 1.0 / m, 0.0, node, element, 5, geometry);
        Layer(2 * m, 0.5 / m, 1.0 / m, node, element, 4, geometry);
        Definition(0, kw_bc_tie, geometry, {8, double(m * m), 1, 0.02});
        state.ResumeTiming();
        TieSetup();
        state.PauseTiming();
        slaves = TieState.lastEngaged;
        MdbFreeAll();
        state.ResumeTiming();
    }
    state.counters["slave_nodes"] = slaves;
    ThrOverrideThreadCount(0);
    ThrSetStartStagger(10);
    TieResetState();
}

void WithOctree(benchmark::State& state) {
    Setup(state, true);
}
void WithoutOctree(benchmark::State& state) {
    Setup(state, false);
}

// A plane background of 2k x 2k quad4 over [0, 1]^2 and a patch of k x k quad4 over
// [0.3, 0.7]^2 (marks 1 and 0).
void OversetModel(int k) {
    Layout(2);
    int node = 1, element = 1;
    auto grid = [&](int n, double x0, double size, std::vector<int>& items) {
        const int first = node;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                Node(node++, x0 + size * i / n, x0 + size * j / n, 0.0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = first + i + (n + 1) * j;
                const int record[5] = {6, a, a + 1, a + n + 1, a + n + 2};
                MdbSetInts(25, element, record, 5);
                items.insert(items.end(), {0, element++});
            }
    };
    std::vector<int> background, patch;
    grid(2 * k, 0.0, 1.0, background);
    grid(k, 0.3, 0.4, patch);
    Definition(0, kw_bc_overset, background, {1});
    Definition(1, kw_bc_overset, patch, {0});
    TieSetup();
}

void Overset(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    OversetModel(k);
    for (auto _ : state)
        TieUpdateStep();
    state.counters["patch_nodes"] = TieState.patchNodes;
    state.counters["dependents"] = TieState.dependentCount;
    MdbFreeAll();
    TieResetState();
}

} // namespace

// About 1k, 10k and 100k slave nodes.
BENCHMARK(WithOctree)->Apply([](benchmark::internal::Benchmark* b) {
    BenchSizesAndThreads(b, {15, 50, 158});
});
// About 1k and 4k slave nodes: every node tries every master face.
BENCHMARK(WithoutOctree)->Apply([](benchmark::internal::Benchmark* b) {
    BenchSizesAndThreads(b, {15, 31});
});
// About 1k, 5k and 20k patch nodes.
BENCHMARK(Overset)->Arg(31)->Arg(70)->Arg(140)->Unit(benchmark::kMillisecond)->UseRealTime();

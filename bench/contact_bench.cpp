// Contact: one ContactProc pass of two generated hexa8 blocks pressed into each other, their
// faces meshed m x m and (m - 1) x (m - 1) offset by half an element, both surfaces searching
// each other (about 2 m^2 contact nodes: 1k to 200k). Timed on 1 to all threads with the face
// octree, and without it (every node tests every face) on the small sizes; the counters give
// the contact nodes and the faces and surfaces tested per node.
#include "analysis/control.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/thr.h"
#include "physics/bcstep.h"
#include "physics/cont.h"

#include "thread_sizes.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

constexpr int kContactNodes = 245;

// The node layout of a mechanical model: displacements then velocities, the velocities
// solved for.
void Layout() {
    InpResetSwitches();
    ModelDimension = 3;
    for (int& o : LayoutOffsets)
        o = -1;
    LayoutOffsets[BlkDisplacement] = 0;
    LayoutOffsets[BlkVelocity] = 3;
    LayoutWidth = 1;
    NV = NVT = 6;
    FieldContinuum = 1;
    ModelSwitchOf(SwVelocity) = 1;
    ModelSwitchOf(SwDisplacement) = 1;
    MdbReset();
    MdbSetRecordSizes(NV, NVT);
    UnknownCount = NDOF = 3;
    for (int a = 0; a < 3; ++a)
        UnknownList[a] = 3 + a;
    std::vector<int> codes{kw_dispx, kw_dispy, kw_dispz, kw_velx, kw_vely, kw_velz};
    int n = NVT;
    MdbSetRecordSize(221, n);
    MdbAccessRecord(221, 0, codes.data(), nullptr, &n, 0, MdbModePut);
    const double t = 0.0, dt = 1.0;
    MdbSetDoubles(241, 0, &t, 1);
    int one = 1;
    MdbAccessRecord(244, 0, nullptr, const_cast<double*>(&dt), &one, 1, MdbModePut);
    MdbSetRecordSize(253, NV + UnknownCount + 1);
}

// Node n at x with the records a contact pass reads.
void Node(int n, double x, double y, double z) {
    const double p[3] = {x, y, z}, positions[6] = {x, y, z, x, y, z};
    MdbSetDoubles(db_node, n, p, 3);
    std::vector<double> zeros(static_cast<size_t>(NV + UnknownCount + 1), 0.0);
    int c = NVT;
    MdbAccessRecord(250, n, nullptr, zeros.data(), &c, 0, MdbModePut);
    c = NVT;
    MdbAccessRecord(250, n, nullptr, zeros.data(), &c, 1, MdbModePut);
    std::vector<double> diagonal(static_cast<size_t>(4 * NV), 0.0);
    for (int u = 0; u < UnknownCount; ++u)
        diagonal[static_cast<size_t>(3 * NV + u)] = 1e5;
    MdbSetDoubles(252, n, diagonal.data(), 4 * NV);
    MdbSetDoubles(253, n, zeros.data(), NV + UnknownCount + 1);
    MdbSetDoubles(254, n, positions, 6);
}

// A block of m x m x 1 hexa8 over [x0, x0 + m h]^2 x [z0, z0 + h]; its contact faces (the top
// for the lower block, the bottom for the upper one) go into `geometry`.
void Block(int m, double h, double x0, double z0, int& node, int& element, int face,
           std::vector<int>& geometry) {
    const int first = node;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i)
                Node(node++, x0 + i * h, x0 + j * h, z0 + k * h);
    auto at = [&](int i, int j, int k) { return first + i + (m + 1) * (j + (m + 1) * k); };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
            const int record[9] = {15,           at(i, j, 0),     at(i + 1, j, 0),
                                   at(i, j + 1, 0), at(i + 1, j + 1, 0), at(i, j, 1),
                                   at(i + 1, j, 1), at(i, j + 1, 1), at(i + 1, j + 1, 1)};
            MdbSetInts(25, element, record, 9);
            geometry.insert(geometry.end(), {1, element, face});
            ++element;
        }
}

void Definition(int i, const std::vector<int>& geometry) {
    const int on = 1, type = kw_bc_contact;
    const double values[11] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const double time[6] = {1, 0, 0, 1, 1, 1};
    MdbSetInts(db_bc_condition, i, &on, 1);
    MdbSetInts(db_bc_geometry, i, geometry.data(), static_cast<int>(geometry.size()));
    MdbSetInts(db_bc_type, i, &type, 1);
    MdbSetDoubles(db_bc_type_values, i, values, 11);
    MdbSetDoubles(db_bc_time, i, time, 6);
}

// Two blocks of m and m - 1 elements a side, the upper one pressed 1% of an element into
// the lower one.
void TwoBlocks(int m) {
    Layout();
    const double h = 1.0 / m;
    int node = 1, element = 1;
    std::vector<int> lower, upper;
    Block(m, h, 0.0, 0.0, node, element, 5, lower);
    Block(m - 1, h, 0.5 * h, 0.99 * h, node, element, 4, upper);
    Definition(0, lower);
    Definition(1, upper);
    ContSetup();
    MdbCopySlot(kContactNodes, 0, 1);
    AnaControl = AnaControlRecord{};
    AnaControl.iteration = 1;
    AnaControl.dynamicSwitch = -kw_off;
}

void Pass(benchmark::State& state, bool octree) {
    const int m = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    TwoBlocks(m);
    if (!octree)
        ContState.octreeAbove = 1 << 30;
    ThrSetStartStagger(0);
    ThrOverrideThreadCount(threads);
    for (auto _ : state) {
        ContactProc(1, ContactIteration{});
        ContClearInactive();
    }
    state.counters["contact_nodes"] = ContState.nodeCount;
    state.counters["tested_per_node"] =
        static_cast<double>(ContState.candidatesTested) / std::max(ContState.nodeCount, 1);
    state.counters["elements"] = ContState.elementsPreviousPass;
    ThrOverrideThreadCount(0);
    ThrSetStartStagger(10);
    MdbFreeAll();
}

void WithOctree(benchmark::State& state) { Pass(state, true); }
void WithoutOctree(benchmark::State& state) { Pass(state, false); }

} // namespace

// About 1k, 10k, 50k and 200k contact nodes.
BENCHMARK(WithOctree)->Apply([](benchmark::internal::Benchmark* b) {
    BenchSizesAndThreads(b, {23, 71, 159, 317});
});
// About 1k and 5k contact nodes: every node tests every face.
BENCHMARK(WithoutOctree)->Apply([](benchmark::internal::Benchmark* b) {
    BenchSizesAndThreads(b, {23, 51});
});

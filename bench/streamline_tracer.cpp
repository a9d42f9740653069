// The streamline tracer on a 32 x 32 x 32 hexa8 block (35,937 nodes, 32,768 hexahedra cut into
// tetrahedra) in the rotation v = (-y, x, 0) about the block's axis: the times of building
// the cells, the preparation (seeds, buckets), the tracing and the drawing into a graphics
// segment, with the counts of cells, lines and points as counters. Run by hand:
//   build/release/bench/streamline_tracer
#include "addin/post/streamline.h"

#include "core/mdb_keywords.h"
#include "graphics/graphics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kN = 32;

// The input holds pointers into this object's own two arrays, so neither array may be resized once
// the constructor has set them, and a copied block would still point at the original's data.
struct Block {
    std::vector<float> positions, vectors;
    StreamlineInput input;
    Block() {
        // Node numbers start at 1 and run fastest along x, then y, then z: node(1, 0, 0) is 2,
        // node(0, 1, 0) is 34 and node(0, 0, 1) is 1090.
        auto node = [](int i, int j, int k) { return 1 + i + (kN + 1) * (j + (kN + 1) * k); };
        // One more than the highest node number (35,938), because the arrays are indexed by node
        // number and slot 0 stays unused.
        const int nodes = (kN + 1) * (kN + 1) * (kN + 1) + 1;
        positions.assign(3 * size_t(nodes), 0.0f);
        vectors.assign(4 * size_t(nodes), 0.0f);
        for (int k = 0; k <= kN; ++k)
            for (int j = 0; j <= kN; ++j)
                for (int i = 0; i <= kN; ++i) {
                    const size_t n = size_t(node(i, j, k));
                    // x and y span -1 to 1 and z spans 0 to 2, which puts the axis of rotation on
                    // the grid line i = j = 16.
                    const float x = -1 + 2.0f * i / kN, y = -1 + 2.0f * j / kN,
                                z = 2.0f * k / kN;
                    positions[3 * n] = x;
                    positions[3 * n + 1] = y;
                    positions[3 * n + 2] = z;
                    vectors[4 * n] = -y;
                    vectors[4 * n + 1] = x;
                    // Fourth float of the node's record: the speed. The third, the z component,
                    // keeps the zero from assign.
                    vectors[4 * n + 3] = std::sqrt(x * x + y * y);
                }
        input.dimension = 3;
        input.nodeCount = nodes;
        input.positions = positions.data();
        input.vectors = vectors.data();
        input.modelSize = 2;
        input.settings.spacingFactor = 3.0;
        for (int k = 0; k < kN; ++k)
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i < kN; ++i) {
                    TracerElement e;
                    e.type = db_hexa8;
                    // Corners go in with x fastest, not around each face: the first element gets
                    // 1, 2, 34, 35, 1090, 1091, 1123, 1124.
                    for (int dk = 0; dk <= 1; ++dk)
                        for (int dj = 0; dj <= 1; ++dj)
                            for (int di = 0; di <= 1; ++di)
                                e.nodes.push_back(node(i + di, j + dj, k + dk));
                    input.elements.push_back(std::move(e));
                }
    }
};

// Built on the first call and then shared; the benchmarks call it ahead of their loops, so its
// cost is never timed.
const Block& TheBlock() {
    static const Block block;
    return block;
}

void Count(benchmark::State& state, const StreamlineTracer& tracer) {
    size_t points = 0;
    const auto lines = tracer.Lines();
    for (const auto& l : lines)
        points += l.points.size();
    state.counters["cells"] = tracer.CellCount();
    state.counters["lines"] = double(lines.size());
    state.counters["points"] = double(points);
}

void BM_Cells(benchmark::State& state) {
    const Block& b = TheBlock();
    for (auto _ : state) {
        // A fresh tracer per iteration, so its construction and destruction are timed along with
        // the cells.
        StreamlineTracer3D tracer(b.input);
        benchmark::DoNotOptimize(tracer.BuildCells());
        state.counters["cells"] = tracer.CellCount();
    }
}
BENCHMARK(BM_Cells)->Unit(benchmark::kMillisecond);

void BM_Prepare(benchmark::State& state) {
    const Block& b = TheBlock();
    StreamlineTracer3D tracer(b.input);
    tracer.BuildCells();
    for (auto _ : state)
        tracer.Prepare();
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

void BM_Trace(benchmark::State& state) {
    const Block& b = TheBlock();
    // Declared outside the loop so that the last iteration's tracer is still there for Count.
    std::unique_ptr<StreamlineTracer3D> tracer;
    for (auto _ : state) {
        // Replacing the tracer, which also destroys the previous one, and preparing it stay off
        // the clock; each TraceAll starts from an untraced tracer.
        state.PauseTiming();
        tracer = std::make_unique<StreamlineTracer3D>(b.input);
        tracer->BuildCells();
        tracer->Prepare();
        state.ResumeTiming();
        tracer->TraceAll();
    }
    Count(state, *tracer);
}
BENCHMARK(BM_Trace)->Unit(benchmark::kMillisecond);

void BM_Draw(benchmark::State& state) {
    const Block& b = TheBlock();
    StreamlineTracer3D tracer(b.input);
    tracer.BuildCells();
    tracer.Prepare();
    tracer.TraceAll();
    const gfx::Key parent = gfx::CreateSegment("/bench/FEMODEL");
    for (auto _ : state) {
        const gfx::Key segment = DrawStreamlineSegment(parent, tracer);
        // The drawn segment is deleted untimed, so segments do not pile up under the parent from
        // one iteration to the next.
        state.PauseTiming();
        gfx::DeleteByKey(segment);
        state.ResumeTiming();
    }
    Count(state, tracer);
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

} // namespace

// Radiation with view factors: the view-factor routine on closed boxes of about 1k, 4k and
// 10k facets with a baffle inside, with and without the occlusion tests, and one
// RadSolveStep of a box enclosure (the first call factors the radiosity matrices, later
// calls read the factors back).
#include "analysis/entry.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "physics/bcstep.h"
#include "physics/rad.h"
#include "viewfactor/vf_model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using vf::Vec3;

// Adds the m x m squares (two triangles each) of the parallelogram p + a u + b v, 0 <= a, b
// <= 1, with normal u x v, as facets of view set `flag`.
void AddSquares(vf::Model& model, Vec3 p, Vec3 u, Vec3 v, int m, int flag) {
    auto at = [&](double a, double b) {
        return Vec3{p.x + a / m * u.x + b / m * v.x, p.y + a / m * u.y + b / m * v.y,
                    p.z + a / m * u.z + b / m * v.z};
    };
    const vf::ViewSet& view = model.views[static_cast<size_t>(flag - 1)];
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < 2; ++k) {
                vf::Triangle t = k == 0 ? vf::MakeTriangle(at(i, j), at(i + 1, j), at(i, j + 1))
                                        : vf::MakeTriangle(at(i + 1, j + 1), at(i, j + 1), at(i + 1, j));
                t.facet = static_cast<int>(model.facets.size());
                model.triangles.push_back(t);
                model.facets.push_back(vf::Facet{t.facet + 1, 3, {0, 0, 0, 0}, flag});
                model.firstTriangle.push_back(static_cast<int>(model.triangles.size()));
                model.facetView.push_back(view);
                model.facetArea.push_back(t.area);
            }
}

// A closed unit box of 12 m^2 facets facing inwards and a two-sided square baffle of
// (m / 2)^2 x 2 facets across its middle.
vf::Model BoxWithBaffle(int m) {
    vf::Model model;
    model.views = {{1, true, false, 1, 1}, {2, false, true, 1, 1}, {3, true, true, 1, 1}};
    model.firstTriangle = {0};
    AddSquares(model, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, m, 1);
    AddSquares(model, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, m, 1);
    AddSquares(model, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, m, 1);
    AddSquares(model, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, m, 1);
    AddSquares(model, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, m, 1);
    AddSquares(model, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, m, 1);
    AddSquares(model, {0.25, 0.25, 0.5}, {0.5, 0, 0}, {0, 0.5, 0}, std::max(m / 2, 1), 3);
    return model;
}

void ViewFactors(benchmark::State& state) {
    const vf::Model model = BoxWithBaffle(static_cast<int>(state.range(0)));
    vf::Options options;
    options.occlusion = state.range(1) != 0;
    for (auto _ : state) {
        std::vector<float> rows = vf::ComputeMatrix(model, options);
        benchmark::DoNotOptimize(rows.data());
    }
    const double n = static_cast<double>(model.facets.size());
    state.counters["facets"] = n;
    state.counters["pairs/s"] =
        benchmark::Counter(n * (n + 1) / 2 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
// m = 9, 18, 29: 972 + 32, 3888 + 162, 10092 + 392 facets.
BENCHMARK(ViewFactors)
    ->ArgsProduct({{9, 18, 29}, {0, 1}})
    ->ArgNames({"m", "occlusion"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A box enclosure in the model database: six faces of m x m shell4 elements (both sides
// radiate, so their orientation does not matter), the bottom at 1000, the rest at 300;
// view factors computed once. Returns the folder to remove afterwards.
fs::path SetUpEnclosure(int m) {
    const fs::path dir = fs::temp_directory_path() / ("qx_radbench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    JobBasePath = (dir / "box").string();
    ScratchBasePath = (dir / "box120000").string();
    InpResetSwitches();
    ModelDimension = 3;
    for (int& o : LayoutOffsets)
        o = -1;
    LayoutOffsets[BlkTemperature] = 0;
    LayoutWidth = 1;
    NV = NVT = 1;
    MdbReset();
    MdbSetRecordSizes(NV, NVT);
    // The node layout: one value, the temperature.
    int code = kw_temp, layoutKind = -SwTemperature, one = 1;
    MdbSetRecordSize(221, 1);
    MdbSetRecordSize(223, 1);
    MdbAccessRecord(221, 0, &code, nullptr, &one, 0, MdbModePut);
    one = 1;
    MdbAccessRecord(223, 0, &layoutKind, nullptr, &one, 0, MdbModePut);
    const Vec3 faces[6][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                              {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                              {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
    int node = 0, element = 0;
    std::vector<int> geometry;
    for (int f = 0; f < 6; ++f) {
        const Vec3 &p = faces[f][0], &u = faces[f][1], &v = faces[f][2];
        const int first = node;
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i, ++node) {
                const double a = static_cast<double>(i) / m, b = static_cast<double>(j) / m;
                const double x[3] = {p.x + a * u.x + b * v.x, p.y + a * u.y + b * v.y,
                                     p.z + a * u.z + b * v.z};
                MdbSetDoubles(db_node, node, x, 3);
                const double T = f == 0 ? 1000.0 : 300.0;
                int one = 1;
                MdbAccessRecord(250, node, nullptr, const_cast<double*>(&T), &one, 0, MdbModePut);
                one = 1;
                MdbAccessRecord(250, node, nullptr, const_cast<double*>(&T), &one, 1, MdbModePut);
                const double zero = 0.0;
                MdbSetDoubles(252, node, &zero, 1);
                MdbSetDoubles(253, node, &zero, 1);
            }
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                const int c = first + i + (m + 1) * j;
                const int record[5] = {21, c, c + 1, c + m + 1, c + m + 2}; // shell4
                MdbSetInts(25, element, record, 5);
                geometry.insert(geometry.end(), {1, element, 0});
                ++element;
            }
    }
    const int on = 1;
    MdbSetInts(db_bc_condition, 0, &on, 1);
    MdbSetInts(db_bc_geometry, 0, geometry.data(), static_cast<int>(geometry.size()));
    const int kind = kw_bc_view_radiation;
    MdbSetInts(db_bc_type, 0, &kind, 1);
    const double values[11] = {3, 0, 5.67e-8, 0.8, 0, 1, 0, 0, 0, 0, 0};
    MdbSetDoubles(db_bc_type_values, 0, values, 11);
    const double time[6] = {1, 0, 0, 1, 1, 1};
    MdbSetDoubles(db_bc_time, 0, time, 6);
    RadCollectSets();
    return dir;
}

void RadiationStep(benchmark::State& state) {
    const fs::path dir = SetUpEnclosure(static_cast<int>(state.range(0)));
    const bool first = state.range(1) != 0;
    if (!first)
        RadSolveStep(); // factors written; every timed call reads them back
    for (auto _ : state) {
        if (first) {
            // Back to a first call: the factor file goes, the matrices are factored again.
            state.PauseTiming();
            std::remove(RadState.factorPath.c_str());
            RadState.factorPath.clear();
            RadState.firstSolveDone = false;
            state.ResumeTiming();
        }
        RadSolveStep();
    }
    state.counters["facets"] = RadState.facetCount;
    RadCloseScratch();
    RadResetState();
    MdbFreeAll();
    fs::remove_all(dir);
}
// m = 9, 18: 972 and 3888 facets in one group.
BENCHMARK(RadiationStep)
    ->ArgsProduct({{9, 18}, {0, 1}})
    ->ArgNames({"m", "first"})
    ->Unit(benchmark::kMillisecond);

} // namespace

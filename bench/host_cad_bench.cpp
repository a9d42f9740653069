// The host's CAD work on a plate with many holes (400 x 240 x 5 mm, a 40 x 24 grid of holes of
// radius 2.5 mm: 966 faces, written by Gmsh as STEP in mm): reading the STEP file, and faceting
// it with the longest facet edge 1/20 of the plate's length, without and with curvature sizing
// (angle 20 degrees: 18 facets per turn of a hole). Counters: faces of the part, triangles.
//
// Slow by nature (seconds per iteration): run by hand, e.g.
//   build/release/bench/host_cad_bench --benchmark_min_time=1
#include "platform/host/gmsh_fixtures.h"

#include "host/facets.h"
#include "host/kernel.h"

#include <benchmark/benchmark.h>

namespace {

const std::string& plate() {
    static fixtures::TempFolder folder("bench");
    static const std::string path = [] {
        std::string p = folder / "plate.step";
        fixtures::HolePlate(p);
        return p;
    }();
    return path;
}

void BM_ReadPlateStep(benchmark::State& state) {
    const std::string& path = plate();
    size_t faces = 0;
    for (auto _ : state) {
        std::string error;
        auto part = host::CadPart::Read(path, 1, &error);
        if (!part) {
            state.SkipWithError(error.c_str());
            return;
        }
        faces = part->Faces().size();
    }
    state.counters["faces"] = static_cast<double>(faces);
}

void BM_FacetPlate(benchmark::State& state) {
    std::string error;
    auto part = host::CadPart::Read(plate(), 1, &error);
    if (!part) {
        state.SkipWithError(error.c_str());
        return;
    }
    double angle = static_cast<double>(state.range(0));
    host::FacetRequest request{0, angle, 0.4 / 20, 1000};
    double triangles = 0;
    for (auto _ : state) {
        auto facets = host::BuildFacets({{1, part.get(), host::Affine{}}}, request, &error);
        if (!facets) {
            state.SkipWithError(error.c_str());
            return;
        }
        triangles = 0;
        for (uint32_t i = 0; i < facets->Set().faceCount; i++)
            triangles += facets->Set().faces[i].triangleCount;
    }
    state.counters["faces"] = static_cast<double>(part->Faces().size());
    state.counters["triangles"] = triangles;
}

} // namespace

BENCHMARK(BM_ReadPlateStep)->Unit(benchmark::kSecond)->Iterations(1);
// 0: no curvature sizing; 20: angle 20 degrees.
BENCHMARK(BM_FacetPlate)->Arg(0)->Arg(20)->Unit(benchmark::kSecond)->Iterations(1);

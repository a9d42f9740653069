// Meshing benchmark: a plate 100 x 60 x 20 mm with three through holes of radius 8 mm (written
// by Gmsh/OpenCASCADE as STEP in mm) meshed through the add-in's mesh context at the reference
// size r and at r/2 and r/4, linear and second order, with "MESHING_MAXTHREAD" 1 and 4; then
// the heat-sink fin's plate 100 x 20 x 2 mm at its thickness and at 1.25 times it, where the
// serial volume mesher leaves slivers that meshgen mends (optimiser, then a second volume
// mesh with the other algorithm).
// Per run: elements, nodes, the time of each stage (host facets and discrete model, meshgen,
// the mesh and geometry files) and the shape of the tetrahedra (mean-ratio measure, 1 for the
// regular tetrahedron: minimum, 1 % quantile and share below 0.2), measured on the written file.
//
// Run by hand: build/release/bench/mesh_plate [MESHGEN]; MESHGEN, an absolute path, runs
// another build of meshgen in place of this build's (to compare two versions).
#include "platform/host/gmsh_fixtures.h"

#include "addin/meshing/mesh_context.h"
#include "host/facets.h"
#include "host/kernel.h"

#include <gmsh.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The part's facets straight from the host's CAD kernel; entity ids 100000 x kind + local.
struct BenchHost : MeshHost {
    std::shared_ptr<host::CadPart> part;
    std::unique_ptr<host::FacetResult> facets;
    Clock::time_point kitDone;
    bool GetFacets(const std::vector<int32_t>&, const host::FacetRequest& request,
                   const host::FacetSet*& result) override {
        std::string error;
        facets = host::BuildFacets({{1, part.get(), host::Affine{}}}, request, &error);
        result = facets ? &facets->Set() : nullptr;
        if (!facets)
            std::fprintf(stderr, "facets: %s\n", error.c_str());
        return facets != nullptr;
    }
    void FreeFacets(const host::FacetSet*) override { facets.reset(); }
    int ResolveBodyId(const GeoRef& r) override { return 100000 * (r.kind & ~1) + r.third; }
    void ListPartFaceIds(std::vector<int32_t>& out, const GeoRef&) override { out.clear(); }
    std::string FormatEntityId(int id) override { return std::to_string(id) + "_plate"; }
    void AppendLog(const std::string&) override {}
    void SetStatus(const std::string& text) override {
        if (text.rfind("Writing and Sorting", 0) == 0)
            kitDone = Clock::now();
    }
    int MessageBox(const std::string& text, unsigned) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return 1;
    }
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Mean-ratio measures of the tetrahedra of a mesh file (corner nodes).
std::vector<double> TetShapes(const std::string& path) {
    std::map<int, std::array<double, 3>> nodes;
    std::vector<std::array<int, 4>> tets;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "node") {
            int id;
            std::array<double, 3> x;
            s >> id >> x[0] >> x[1] >> x[2];
            nodes[id] = x;
        } else if (word == "tetra4" || word == "tetra10") {
            std::vector<int> v;
            for (int n; s >> n;)
                v.push_back(n);
            if (word == "tetra4")
                tets.push_back({v[2], v[3], v[4], v[5]});
            else
                tets.push_back({v[2], v[4], v[7], v[11]});
        }
    }
    std::vector<double> q;
    for (const auto& t : tets) {
        std::array<std::array<double, 3>, 4> p;
        for (int k = 0; k < 4; k++)
            p[k] = nodes[t[k]];
        auto d = [&](int a, int b, int c) { return p[b][c] - p[a][c]; };
        double vol = (d(0, 1, 0) * (d(0, 2, 1) * d(0, 3, 2) - d(0, 2, 2) * d(0, 3, 1)) -
                      d(0, 1, 1) * (d(0, 2, 0) * d(0, 3, 2) - d(0, 2, 2) * d(0, 3, 0)) +
                      d(0, 1, 2) * (d(0, 2, 0) * d(0, 3, 1) - d(0, 2, 1) * d(0, 3, 0))) /
                     6;
        double l2 = 0;
        for (int a = 0; a < 4; a++)
            for (int b = a + 1; b < 4; b++)
                for (int c = 0; c < 3; c++)
                    l2 += d(a, b, c) * d(a, b, c);
        q.push_back(12 * std::pow(3 * std::fabs(vol), 2.0 / 3) / l2);
    }
    std::sort(q.begin(), q.end());
    return q;
}

// Meshes `host`'s part at each size (millimetres), linear and second order, with 1 and 4
// threads, and prints one line per run. False when a run fails.
bool MeshPart(BenchHost& host, const std::string& meshgen, const fixtures::TempFolder& folder,
              const std::vector<std::pair<std::string, double>>& sizes) {
    std::printf("%-7s %-6s %-7s %9s %9s %8s %8s %8s %7s %7s %8s\n", "size", "order", "threads",
                "elements", "nodes", "facets", "meshgen", "files", "q min", "q 1%", "q < 0.2");
    for (const auto& [label, size] : sizes)
        for (int order : {0, 1})
            for (int threads : {1, 4}) {
                setenv("MESHING_MAXTHREAD", std::to_string(threads).c_str(), 1);
                MeshParams params;
                InitMeshParams(params);
                params.meshSize = size;
                params.secondOrder = order;
                params.suppressSmall = 0;
                MeshRunState state;
                state.groups = {{1}};
                state.params = &params;
                state.basePath = folder / "plate";
                state.unitLength = 0.001;
                state.meshgenPath = meshgen;
                MeshRunner runner;
                runner.state = &state;
                auto t0 = Clock::now();
                MeshContext context(runner, host);
                if (!context.BuildDiscreteModel()) {
                    std::fprintf(stderr, "no model\n");
                    return false;
                }
                auto t1 = Clock::now();
                bool ok = runner.Generate(context);
                auto t2 = Clock::now();
                if (!ok) {
                    std::fprintf(stderr, "meshing failed\n");
                    return false;
                }
                std::vector<double> q = TetShapes(state.basePath + ".fe");
                double below = std::count_if(q.begin(), q.end(), [](double v) { return v < 0.2; });
                std::printf("%-7s %-6s %-7d %9d %9d %7.2fs %7.2fs %7.2fs %7.3f %7.3f %7.3f%%\n",
                            label.c_str(), order ? "second" : "linear", threads, state.elementCount,
                            state.nodeCount, Seconds(t0, t1), Seconds(t1, host.kitDone),
                            Seconds(host.kitDone, t2), q.empty() ? 0 : q.front(),
                            q.empty() ? 0 : q[q.size() / 100],
                            q.empty() ? 0 : 100 * below / q.size());
                std::fflush(stdout);
            }
    return true;
}

// Reads the STEP file `step` as the bench host's part.
bool ReadPart(BenchHost& host, const std::string& step) {
    std::string error;
    host.part = host::CadPart::Read(step, 1, &error);
    if (!host.part)
        std::fprintf(stderr, "cannot read %s: %s\n", step.c_str(), error.c_str());
    return host.part != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const std::string meshgen = argc > 1 ? argv[1] : MESHGEN_PATH;
    fixtures::TempFolder folder("mesh_bench");
    const std::string step = folder / "plate.step";
    fixtures::WriteCad(step, true, [] {
        int plate = gmsh::model::occ::addBox(0, 0, 0, 100, 60, 20);
        gmsh::vectorpair tools, out;
        for (double x : {25.0, 50.0, 75.0})
            tools.push_back({3, gmsh::model::occ::addCylinder(x, 30, -1, 0, 0, 22, 8)});
        std::vector<gmsh::vectorpair> map;
        gmsh::model::occ::cut({{3, plate}}, tools, out, map);
    });
    std::printf("meshgen: %s\n\n", meshgen.c_str());
    BenchHost host;
    if (!ReadPart(host, step))
        return 1;
    float volumeSize = 0, surfaceSize = 0;
    ReferenceMeshSizes(host.part->Area(), host.part->Volume(), 1, 0, 0.001, volumeSize,
                       surfaceSize);
    const double r = volumeSize;
    std::printf("plate 100 x 60 x 20 mm, three holes r = 8 mm: volume %.6g m^3, reference size "
                "r = %.3g mm\n\n",
                host.part->Volume(), r * 1000);
    if (!MeshPart(host, meshgen, folder, {{"r/1", r}, {"r/2", r / 2}, {"r/4", r / 4}}))
        return 1;

    const std::string fin = folder / "fin.step";
    fixtures::Block(fin, 0, 0, 0, 100, 20, 2, true);
    BenchHost finHost;
    if (!ReadPart(finHost, fin))
        return 1;
    std::printf("\nfin plate 100 x 20 x 2 mm at its thickness t and at 1.25 t\n\n");
    if (!MeshPart(finHost, meshgen, folder, {{"t", 0.002}, {"1.25 t", 0.0025}}))
        return 1;
    return 0;
}

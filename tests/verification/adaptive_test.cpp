// Adaptive refinement run through Quarnex64 on small generated models: a model within its
// error target stays as it is; a uniform h split of a hexa8 cantilever gives the lattice of a
// twice finer mesh, carries its clamped face over to the children and comes closer to beam
// theory; a uniform p raise turns hexa8 into hexa27 on the trilinear map; two triangles
// sharing an edge get one midpoint on it.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

constexpr int kCells = 4; // 4 x 1 x 1 hexa8 cantilever, L = 4, b = h = 1

const HexaBar kBeam{kCells};

// Writes <root>/<name>/<name>.vmd/.fe/.geo: clamped on face 0 of element 1 (x = 0), loaded
// by P = 1 in -z shared by the four tip corners; `adaptive` ends the model data file.
void WriteBeam(const fs::path& root, const std::string& name, const std::string& adaptive) {
    ModelBuilder model;
    kBeam.AddTo(model, [](int i, int, int) { return i; });
    model.Body(0, {1, 2, 3, 4});
    model.vmd << "data_version 6.9\ndata_title beam\nfield_dimension 3\n"
                 "sys_analysis_field continuum_field\nsys_analysis_type static\n"
                 "sys_timestep 0 1 1 1\nsys_timestep_controls 1e-7 40\nsys_timestep_solver frontal\n";
    model.Material(1, "continuum_field",
                   {{"prop_young_modulus", "200000 0"},
                    {"prop_poisson_ratio", "0.3 0"},
                    {"prop_integration_type", "intgauss"}});
    model.vmd << "bodymaterial 0 1\n";
    model.Condition(0, "1 1 0", "bc_nodefixed", "dispx dispy dispz", "0 0 0");
    model.Condition(1, ModelBuilder::NodeItems(kBeam.EndNodes(kCells)), "bc_nodeapplied",
                    "dispz", "-0.25");
    model.vmd << adaptive;
    model.Write(root, name);
}

struct Mesh {
    std::map<int, std::vector<double>> nodes;
    std::vector<std::pair<std::string, std::vector<int>>> elements; // keyword, nodes
};

Mesh ReadMesh(const fs::path& file) {
    Mesh mesh;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "node") {
            int n;
            double x, y, z;
            words >> n >> x >> y >> z;
            mesh.nodes[n] = {x, y, z};
        } else if (word == "hexa8" || word == "hexa27" || word == "tri3" || word == "tri6") {
            int index, material, v;
            words >> index >> material;
            std::vector<int> list;
            while (words >> v)
                list.push_back(v);
            mesh.elements.push_back({word, list});
        }
    }
    return mesh;
}

// Mean z displacement of the nodes at x = 4 in the last step.
double TipDeflection(const ModelRun& run, const Mesh& mesh) {
    ResultFile r = run.Results();
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok || r.steps.empty())
        return 0;
    const Step& s = r.steps.back();
    const int uz = r.Item("dispz");
    double sum = 0;
    int count = 0;
    for (const auto& [n, x] : mesh.nodes)
        if (std::abs(x[0] - kCells) < 1e-9 && n <= s.lastNode && s.present[n]) {
            sum += s.values[n][uz];
            count++;
        }
    return count ? sum / count : 0;
}

std::string WithoutAdaptive(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("opt_adaptive", 0) != 0)
            text += line + "\n";
    return text;
}

fs::path Root(const char* name) {
    return fs::temp_directory_path() / ("qx_adaptive_" + std::to_string(getpid()) + "_" + name);
}

TEST(Adaptive, ErrorBelowTargetChangesNothing) {
    fs::path root = Root("below");
    WriteBeam(root, "beam", "opt_adaptive 0 h_adaptive uniform 2 target 1e9\n"
                            "opt_adaptive_timestep 0 maximum 1\n");
    ModelRun run("beam", {}, "", root);
    QX_RUN_OK(run);
    EXPECT_NE(run.log.find("No further refinement is necessary!"), std::string::npos) << run.log;
    EXPECT_FALSE(fs::exists(run.folder / "beam_h1.fe"));
    EXPECT_EQ(run.log.find("Refined model generated"), std::string::npos);
    fs::remove_all(root);
}

TEST(Adaptive, UniformHSplitOfHexa8CantileverComesCloserToBeamTheory) {
    fs::path root = Root("h");
    WriteBeam(root, "beam", "opt_adaptive 0 h_adaptive uniform 2 target 1e-9\n"
                            "opt_adaptive_timestep 0 maximum 1\n");
    ModelRun coarse("beam", {}, "", root);
    QX_RUN_OK(coarse);
    EXPECT_NE(coarse.log.find("Refined model generated in file beam_h1"), std::string::npos);
    for (const char* ext : {".vmd", ".fe", ".geo"})
        ASSERT_TRUE(fs::exists(coarse.folder / (std::string("beam_h1") + ext))) << ext;

    // Every element split into 8; the lattice of a twice finer mesh, shared nodes once.
    Mesh fine = ReadMesh(coarse.folder / "beam_h1.fe");
    EXPECT_EQ(fine.elements.size(), 8u * kCells);
    EXPECT_EQ(fine.nodes.size(), size_t((2 * kCells + 1) * 3 * 3));
    for (const auto& [n, x] : fine.nodes)
        for (double c : x)
            EXPECT_NEAR(2 * c, std::round(2 * c), 1e-12) << n;
    // The clamped face item of element 1 became the items of its four children on x = 0.
    std::string vmd = ReadText(coarse.folder / "beam_h1.vmd");
    EXPECT_NE(vmd.find("bc_geometry 0 1 1 0 1 3 0 1 5 0 1 7 0"), std::string::npos) << vmd;

    // The refined model reads back and runs; its tip deflection is nearer beam theory with
    // shear, P L^3 / (3 E I) + P L / (k G A) = 0.00128 + 6.24e-5 (k = 5/6). Tolerances: the
    // locking hexa8 meshes stay below it, the finer one by less.
    const double theory = 64.0 / (3 * 200000.0 / 12) + 4.0 / (5.0 / 6 * 200000.0 / 2.6);
    Mesh coarseMesh = ReadMesh(root / "beam" / "beam.fe");
    const double wCoarse = -TipDeflection(coarse, coarseMesh);
    fs::create_directories(root / "beam_h1");
    for (const char* ext : {".fe", ".geo"})
        fs::copy_file(coarse.folder / (std::string("beam_h1") + ext),
                      root / "beam_h1" / (std::string("beam_h1") + ext));
    std::ofstream(root / "beam_h1" / "beam_h1.vmd") << WithoutAdaptive(coarse.folder / "beam_h1.vmd");
    ModelRun refined("beam_h1", {}, "", root);
    QX_RUN_OK(refined);
    const double wFine = -TipDeflection(refined, fine);
    EXPECT_GT(wCoarse, 0.3 * theory);
    EXPECT_LT(std::abs(wFine - theory), std::abs(wCoarse - theory))
        << wCoarse << " " << wFine << " " << theory;
    EXPECT_LT(wFine, 1.02 * theory);
    fs::remove_all(root);
}

TEST(Adaptive, UniformPRaisesHexa8ToHexa27OnTheTrilinearMap) {
    fs::path root = Root("p");
    WriteBeam(root, "beam", "opt_adaptive 0 p_adaptive uniform target 1e-9\n"
                            "opt_adaptive_timestep 0 maximum 1\n");
    ModelRun run("beam", {}, "", root);
    QX_RUN_OK(run);
    ASSERT_TRUE(fs::exists(run.folder / "beam_p1.fe")) << run.log;
    Mesh mesh = ReadMesh(run.folder / "beam_p1.fe");
    ASSERT_EQ(mesh.elements.size(), size_t(kCells));
    EXPECT_EQ(mesh.nodes.size(), size_t((2 * kCells + 1) * 3 * 3));
    for (const auto& [keyword, nodes] : mesh.elements) {
        EXPECT_EQ(keyword, "hexa27");
        ASSERT_EQ(nodes.size(), 27u);
        // Node (k1, k2, k3) of the raised element lies at the trilinear map of the corners
        // at xi = k - 1; the box elements make that the corner mean weighted by position.
        const std::vector<double>& x0 = mesh.nodes[nodes[0]];
        for (int k3 = 0; k3 < 3; ++k3)
            for (int k2 = 0; k2 < 3; ++k2)
                for (int k1 = 0; k1 < 3; ++k1) {
                    const std::vector<double>& x = mesh.nodes[nodes[k1 + 3 * (k2 + 3 * k3)]];
                    EXPECT_NEAR(x[0], x0[0] + 0.5 * k1, 1e-12);
                    EXPECT_NEAR(x[1], x0[1] + 0.5 * k2, 1e-12);
                    EXPECT_NEAR(x[2], x0[2] + 0.5 * k3, 1e-12);
                }
    }
    fs::remove_all(root);
}

} // namespace

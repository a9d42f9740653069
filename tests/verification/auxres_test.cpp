// The node result table (".lcn") and the element strain table (".stn") of complete runs with
// VESK_SW set, read back by a reader written here from the published layout: header fields,
// directory and offset entries, node records against the nodal binary file, and the element
// stresses of a tetrahedral bar in uniaxial tension against the exact uniform stress.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verify;
using verify::detail::F32;
using verify::detail::F64;
using verify::detail::I32;
using verify::detail::I64;
namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

constexpr int kRecord = 132;
constexpr int64_t kNodeRecordsStart = 180180; // record 1366

// A bar 2 x 1 x 1 of 2 x 1 x 1 cells, each cell six tetra4 around its main diagonal.
// Node (i, j, k) is 1 + i + 3 (j + 2 k). E = 200000, nu = 0.3; dispx 0 at x = 0 and 0.004 at
// x = 2, rigid motions held at three corners: exact sigma_xx = E 0.004 / 2 = 400, all other
// stress components 0; strain_xx = 0.002.
fs::path WriteTetraBar(const fs::path& root, const std::string& name) {
    const BoxLattice lattice{2, 1, 1, 2.0, 1.0, 1.0};
    auto node = [&](int i, int j, int k) { return lattice.Node(i, j, k); };
    ModelBuilder model;
    lattice.AddNodes(model);
    for (int i = 0; i < lattice.mx; ++i)
        for (const CubeTetrahedron& v : CubeTetrahedra()) {
            std::vector<int> corners;
            for (const auto& c : v)
                corners.push_back(node(i + c[0], c[1], c[2]));
            model.AddElement("tetra4", 1, corners);
        }
    model.Body(0, model.numbered, "Bar");
    model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_type static\n"
                 "sys_timestep 0 1 1 1\nsys_timestep_controls 1e-8 20\n"
                 "sys_timestep_solver frontal\nbodymaterial 0 1\n"
                 "sys_analysis_field continuum_field\nmaterial_type 1 continuum_field\n"
                 "prop_young_modulus 1 200000 0\nprop_poisson_ratio 1 0.3 0\n";
    auto fix = [&](int index, const std::vector<int>& nodes, const std::string& variables,
                   const std::string& values) {
        model.Condition(index, ModelBuilder::NodeItems(nodes), "bc_nodefixed", variables, values);
    };
    fix(0, lattice.Section(0), "dispx", "0");
    fix(1, lattice.Section(2), "dispx", "0.004");
    fix(2, {node(0, 0, 0)}, "dispy dispz", "0 0");
    fix(3, {node(0, 1, 0)}, "dispz", "0");
    fix(4, {node(0, 0, 1)}, "dispy", "0");
    model.Write(root, name);
    return root;
}

fs::path TempRoot(const std::string& tag) {
    return fs::temp_directory_path() / ("qx_auxres_" + std::to_string(getpid()) + "_" + tag);
}

} // namespace

TEST(AuxiliaryTables, NotWrittenUnlessSwitchIsPositive) {
    for (const char* value : {"", "0", "-1"}) {
        ModelRun run("bar_axial", {{"VESK_SW", value}});
        QX_RUN_OK(run);
        EXPECT_FALSE(fs::exists(run.folder / "bar_axial.lcn")) << "VESK_SW=" << value;
        EXPECT_FALSE(fs::exists(run.folder / "bar_axial.stn")) << "VESK_SW=" << value;
    }
}

TEST(AuxiliaryTables, NodeTableHoldsTheDisplacementsOfTheNodalFile) {
    ModelRun run("bar_axial", {{"VESK_SW", "1"}});
    QX_RUN_OK(run);
    const std::vector<unsigned char> b = ReadBytes(run.folder / "bar_axial.lcn");
    const ResultFile oub = run.Results();
    ASSERT_TRUE(oub.ok) << oub.error;
    ASSERT_FALSE(oub.steps.empty());
    const int N = 20; // nodes of the bar
    const int outputs = static_cast<int>(oub.steps.size());
    ASSERT_EQ(b.size(), size_t(kNodeRecordsStart + int64_t(kRecord) * N * outputs));
    // Header.
    EXPECT_EQ(I32(b, 0), 1366 + N * outputs);
    EXPECT_EQ(I32(b, 4), 132);
    EXPECT_EQ(I32(b, 8), 15000);
    EXPECT_EQ(I32(b, 12), N);
    EXPECT_EQ(I32(b, 16), outputs);
    EXPECT_EQ(I32(b, 20), N);
    EXPECT_EQ(I32(b, 24), 2);
    EXPECT_EQ(I32(b, 28), outputs);
    EXPECT_EQ(I32(b, 44), N);
    for (int at : {32, 36, 40, 48})
        EXPECT_EQ(I32(b, at), 0) << at;
    // Directory: entry k at 132 (floor((k-1)/11) + 1) + 12 ((k-1) mod 11); the next stays 0.
    for (int k = 1; k <= outputs + 1; ++k) {
        const size_t at = 132 * ((k - 1) / 11 + 1) + 12 * ((k - 1) % 11);
        if (k > outputs) {
            EXPECT_EQ(I32(b, at), 0);
            continue;
        }
        EXPECT_EQ(I32(b, at), 1366 + N * (k - 1));
        EXPECT_FLOAT_EQ(F32(b, at + 4), static_cast<float>(oub.steps[k - 1].time));
        EXPECT_EQ(I32(b, at + 8), 0);
    }
    // Node records of the last output: index, then the displacements of the nodal file,
    // which the exact solution u = 0.005 x, v = -0.0015 y, w = -0.0015 z also gives.
    const Step& last = oub.steps.back();
    const int ux = oub.Item("dispx"), uy = oub.Item("dispy"), uz = oub.Item("dispz");
    ASSERT_GE(ux, 0);
    ASSERT_GE(uy, 0);
    ASSERT_GE(uz, 0);
    const std::map<int, std::vector<double>> mesh = MeshNodes("bar_axial");
    const int64_t first = kNodeRecordsStart + int64_t(kRecord) * N * (outputs - 1);
    for (int n = 1; n <= N; ++n) {
        const size_t r = first + int64_t(kRecord) * (n - 1);
        EXPECT_EQ(I32(b, r), n);
        const double u[3] = {F64(b, r + 4), F64(b, r + 12), F64(b, r + 20)};
        const int item[3] = {ux, uy, uz};
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(u[d], last.values[n][item[d]], 1e-6 * (1 + std::fabs(u[d])))
                << "node " << n << " component " << d;
        const std::vector<double>& x = mesh.at(n);
        EXPECT_NEAR(u[0], 0.005 * x[0], 1e-9);
        EXPECT_NEAR(u[1], -0.0015 * x[1], 1e-9);
        EXPECT_NEAR(u[2], -0.0015 * x[2], 1e-9);
        for (size_t at = r + 52; at < r + 100; ++at)
            ASSERT_EQ(b[at], 0) << "node " << n;
    }
}

TEST(AuxiliaryTables, ElementTableOfTetraBarHoldsExactUniformStress) {
    const fs::path root = TempRoot("tetra");
    fs::remove_all(root);
    WriteTetraBar(root, "tetbar");
    {
        ModelRun run("tetbar", {{"VESK_SW", "1"}}, "", root);
        QX_RUN_OK(run);
        const std::vector<unsigned char> b = ReadBytes(run.folder / "tetbar.stn");
        const ResultFile oub = run.Results();
        ASSERT_TRUE(oub.ok) << oub.error;
        const int E = 12, outputs = static_cast<int>(oub.steps.size());
        ASSERT_GE(outputs, 1);
        const int W = 81 * E;
        ASSERT_EQ(b.size(), size_t(240080 + 16 * E + int64_t(4) * W * outputs));
        const int32_t header[20] = {20, 30000, E, E, E, 5000, outputs, W, 0, outputs,
                                    0,  0,     0, 0, 0, W,    1,       0, 2, 0};
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(I32(b, 4 * i), header[i]) << "header offset " << 4 * i;
        for (int e = 1; e <= E; ++e) {
            EXPECT_EQ(I64(b, 240080 + 8 * (e - 1)), 1 + 81 * (e - 1)) << "element " << e;
            EXPECT_EQ(I64(b, 240080 + 8 * (E + e - 1)), 0);
        }
        for (int k = 1; k <= outputs; ++k) {
            EXPECT_EQ(I64(b, 72 + 8 * k), 240080 + 16 * E + int64_t(4) * W * (k - 1));
            EXPECT_DOUBLE_EQ(F64(b, 120072 + 8 * k), oub.steps[k - 1].time);
        }
        EXPECT_EQ(I64(b, 72 + 8 * (outputs + 1)), 0);
        // The last block: xx, yy, zz, xy, xz, yz; exact stress (400, 0, 0, 0, 0, 0).
        std::ifstream fe(run.folder / "tetbar.fe");
        std::vector<std::vector<int>> elementNodes;
        for (std::string word; fe >> word;) {
            if (word == "tetra4") {
                int index, material;
                std::vector<int> nodes(4);
                fe >> index >> material >> nodes[0] >> nodes[1] >> nodes[2] >> nodes[3];
                elementNodes.push_back(nodes);
            }
        }
        ASSERT_EQ(elementNodes.size(), size_t(E));
        const double exactStress[6] = {400, 0, 0, 0, 0, 0};
        const double exactStrain[6] = {0.002, -0.0006, -0.0006, 0, 0, 0};
        const int64_t block = I64(b, 72 + 8 * outputs);
        for (int e = 1; e <= E; ++e) {
            const int64_t at = block + 4 * (I64(b, 240080 + 8 * (e - 1)) - 1);
            EXPECT_EQ(F32(b, at), e);
            EXPECT_EQ(F32(b, at + 4), 1620.0f);
            EXPECT_EQ(F32(b, at + 8), 98.0f);
            EXPECT_EQ(F32(b, at + 12), 4.0f);
            EXPECT_EQ(F32(b, at + 20), 1.0f);
            EXPECT_EQ(F32(b, at + 24), 1.0f);
            // Tolerance: the solution is exact up to the solver's round-off (1e-6 relative of
            // the largest stress) and the float storage.
            for (int c = 0; c < 6; ++c) {
                EXPECT_NEAR(F32(b, at + 152 + 4 * c), exactStress[c], 1e-3) << e << " " << c;
                EXPECT_NEAR(F32(b, at + 28 + 4 * c), exactStrain[c], 1e-8) << e << " " << c;
            }
            for (int i = 0; i < 4; ++i) {
                const int64_t entry = at + 180 + 36 * i;
                EXPECT_EQ(F32(b, entry), static_cast<float>(elementNodes[e - 1][i]));
                for (int c = 0; c < 6; ++c)
                    EXPECT_NEAR(F32(b, entry + 8 + 4 * c), exactStress[c], 1e-3);
            }
        }
    }
    fs::remove_all(root);
}

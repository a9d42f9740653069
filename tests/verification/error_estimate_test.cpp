// The nodal error indicator ("error_norm") of complete models: zero where the stresses or
// fluxes are uniform (every element reproduces them exactly), non-zero in bending with its
// largest value near the clamped end, smaller on a finer mesh; the same for one-point
// elements, whose indicator is built at the end of the step alone.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

// A bar L x 1 x 1 (L = 10) on a lattice of nx x ny x nz cells, each
// cell one hexa8 or six tetra4 (split along its main diagonal, the same in every cell).
struct Bar {
    int nx, ny, nz;
    bool tetra;
    BoxLattice Lattice() const { return BoxLattice{nx, ny, nz}; }
    int Node(int i, int j, int k) const { return Lattice().Node(i, j, k); }
    double X(int i) const { return Lattice().X(i); }

    // Writes the mesh and the model head, elastic (E = 200000, nu = 0.3) or `thermal`
    // (conductivity 50); `extra` holds the loads and boundary conditions.
    void Write(const fs::path& root, const std::string& name, const std::string& extra,
               bool thermal = false) const {
        const BoxLattice lattice = Lattice();
        ModelBuilder model;
        lattice.AddNodes(model);
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    if (!tetra) {
                        model.AddElement("hexa8", 1, lattice.Cell(i, j, k, 2));
                        continue;
                    }
                    for (const CubeTetrahedron& v : CubeTetrahedra()) {
                        std::vector<int> corners;
                        for (const auto& c : v)
                            corners.push_back(lattice.Node(i + c[0], j + c[1], k + c[2]));
                        model.AddElement("tetra4", 1, corners);
                    }
                }
        model.Body(0, model.numbered, "Bar");
        model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_type static\n"
                     "sys_timestep 0 1 1 1\nsys_timestep_controls 1e-8 20\n"
                     "sys_timestep_solver frontal\nbodymaterial 0 1\n"
                  << (thermal ? "sys_analysis_field thermal_field\nmaterial_type 1 thermal_field\n"
                                "prop_thermal_conductivity 1 50 0\n"
                              : "sys_analysis_field continuum_field\nmaterial_type 1 "
                                "continuum_field\nprop_young_modulus 1 200000 0\n"
                                "prop_poisson_ratio 1 0.3 0\n")
                  << extra;
        model.Write(root, name);
    }

    // The nodes of the end face at lattice column i.
    std::vector<int> Face(int i) const { return Lattice().Section(i); }
};

std::string Condition(int index, const std::vector<int>& nodes, const std::string& type,
                      const std::string& variables, const std::string& values) {
    std::string text =
        "bc_condition " + std::to_string(index) + " 1\nbc_geometry " + std::to_string(index);
    for (int n : nodes)
        text += " 3 " + std::to_string(n);
    const std::string i = std::to_string(index);
    return text + "\nbc_type " + i + " " + type + "\nbc_type_variables " + i + " " + variables +
           "\nbc_type_values " + i + " " + values + "\nbc_time " + i + " 1 0 0 1 1 1\n";
}

// Clamped at x = 0, a tip load P in -z spread evenly over the end face x = L.
std::string Cantilever(const Bar& bar, double load) {
    const std::vector<int> tip = bar.Face(bar.nx);
    return Condition(0, bar.Face(0), "bc_nodefixed", "dispx dispy dispz", "0 0 0") +
           Condition(1, tip, "bc_nodeapplied", "dispz",
                     std::to_string(-load / static_cast<double>(tip.size())));
}

// Uniaxial stress: dispx = 0 at x = 0 and 0.01 at x = L, the rigid motions held at three
// corners of the face x = 0. Exact for any mesh: sigma_xx = E 0.01 / L = 200.
std::string Tension(const Bar& bar) {
    return Condition(0, bar.Face(0), "bc_nodefixed", "dispx", "0") +
           Condition(1, bar.Face(bar.nx), "bc_nodefixed", "dispx", "0.01") +
           Condition(2, {bar.Node(0, 0, 0)}, "bc_nodefixed", "dispy dispz", "0 0") +
           Condition(3, {bar.Node(0, bar.ny, 0)}, "bc_nodefixed", "dispz", "0") +
           Condition(4, {bar.Node(0, 0, bar.nz)}, "bc_nodefixed", "dispy", "0");
}

// The error indicators of the last step, by node number (absent nodes left out), and the
// model's own results for further checks.
struct Indicators {
    ResultFile results;
    std::vector<std::pair<int, double>> values; // (node, indicator)
    double Largest() const {
        double m = 0.0;
        for (const auto& v : values)
            m = std::max(m, v.second);
        return m;
    }
    int LargestNode() const {
        auto it = std::max_element(values.begin(), values.end(),
                                   [](auto& a, auto& b) { return a.second < b.second; });
        return it == values.end() ? -1 : it->first;
    }
};

Indicators Read(ModelRun& run) {
    Indicators out;
    out.results = run.Results();
    EXPECT_TRUE(out.results.ok) << out.results.error;
    if (!out.results.ok || out.results.steps.empty())
        return out;
    const int item = out.results.Item("error_norm");
    EXPECT_GE(item, 0) << "no error_norm item";
    if (item < 0)
        return out;
    const Step& step = out.results.steps.back();
    for (size_t n = 0; n < step.values.size(); ++n)
        if (step.present[n])
            out.values.emplace_back(static_cast<int>(n), step.values[n][static_cast<size_t>(item)]);
    return out;
}

struct ModelFolder {
    fs::path root = fs::temp_directory_path() /
                    ("qx_errest_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~ModelFolder() { fs::remove_all(root); }
};

} // namespace

// Uniform stress or flux: every element reproduces it, the smoothed values equal the point
// values and the indicator is 0 up to round-off (below 1e-6; the norms are of order 1).
// Stored models: the axial bar and the distorted patch (hexa8, eight points), the conduction
// bar (heat flux); generated: a tetra4 bar in tension (one-point elements, whose indicator
// comes from the end of the step alone).
TEST(ErrorEstimate, UniformStateGivesZeroIndicatorAtEveryNode) {
    ModelFolder folder;
    const Bar tetraBar{4, 1, 1, true};
    tetraBar.Write(folder.root, "tension_tetra4", Tension(tetraBar));
    struct Case {
        const char* model;
        bool generated;
    } cases[] = {{"bar_axial", false},
                 {"patch_hexa8", false},
                 {"conduction_bar", false},
                 {"tension_tetra4", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ModelRun run = c.generated ? ModelRun(c.model, {}, "", folder.root) : ModelRun(c.model);
        QX_RUN_OK(run);
        Indicators ind = Read(run);
        ASSERT_FALSE(ind.values.empty());
        for (const auto& [node, value] : ind.values) {
            EXPECT_TRUE(std::isfinite(value)) << "node " << node;
            EXPECT_LT(std::fabs(value), 1e-6) << "node " << node;
        }
    }
}

// Tip-loaded cantilevers: the stress varies across every element, so the indicator is
// non-zero; the bending moment is largest at the clamp, and so is the indicator (its node
// lies within the fifth of the length next to the clamp, while the tip end stays below a
// quarter of it); halving the element size gives a smaller largest indicator. Hexa8 (eight
// points, contributions in the element loop) and tetra4 (one point, contributions at the end
// of the step; its one-element-thick mesh is too stiff for the estimate, so its coarse mesh
// has two elements through the depth).
TEST(ErrorEstimate, BendingGivesIndicatorsThatFallWithRefinement) {
    ModelFolder folder;
    struct Case {
        bool tetra;
        int coarse[3], fine[3];
    } cases[] = {{false, {10, 1, 1}, {20, 2, 2}}, {true, {20, 2, 2}, {40, 4, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tetra ? "tetra4" : "hexa8");
        double largest[2] = {0, 0};
        for (int level = 0; level < 2; ++level) {
            const int* m = level == 0 ? c.coarse : c.fine;
            const Bar bar{m[0], m[1], m[2], c.tetra};
            const std::string name =
                std::string(c.tetra ? "bend_tetra4_" : "bend_hexa8_") + std::to_string(m[0]);
            bar.Write(folder.root, name, Cantilever(bar, 1.0));
            ModelRun run(name, {}, "", folder.root);
            QX_RUN_OK(run);
            Indicators ind = Read(run);
            ASSERT_FALSE(ind.values.empty());
            largest[level] = ind.Largest();
            EXPECT_GT(largest[level], 0.05);
            const int node = ind.LargestNode();
            const int column = (node - 1) % (bar.nx + 1);
            EXPECT_LE(bar.X(column), 2.0) << "largest indicator at node " << node;
            // The tip end carries no moment: its indicators stay well below the largest.
            double tipEnd = 0.0;
            for (const auto& [n, value] : ind.values)
                if ((n - 1) % (bar.nx + 1) == bar.nx)
                    tipEnd = std::max(tipEnd, value);
            EXPECT_LT(tipEnd, 0.25 * largest[level]);
        }
        EXPECT_LT(largest[1], 0.7 * largest[0]); // about h: 0.31 (hexa8), 0.45 (tetra4)
    }
}

// No load: every norm is 0, the sums are divided by 1 and the indicator is exactly 0.
TEST(ErrorEstimate, UnloadedModelGivesZeroNotNaN) {
    ModelFolder folder;
    for (bool tetra : {false, true}) {
        const Bar bar{4, 1, 1, tetra};
        const std::string name = tetra ? "unloaded_tetra4" : "unloaded_hexa8";
        bar.Write(folder.root, name, Cantilever(bar, 0.0));
        ModelRun run(name, {}, "", folder.root);
        QX_RUN_OK(run);
        Indicators ind = Read(run);
        ASSERT_FALSE(ind.values.empty());
        for (const auto& [node, value] : ind.values)
            EXPECT_EQ(value, 0.0) << name << " node " << node;
    }
}

// Heat flux: a tetra4 bar (one point per element) with conductivity 50, a volume source
// Q = 1000 and both ends at T = 0: T = 10 x (10 - x), flux -500 (10 - 2 x), largest at the
// ends and 0 in the middle. Each element's constant flux differs from the smoothed node
// values, so the indicator is non-zero, and it falls when the elements are halved.
TEST(ErrorEstimate, VaryingHeatFluxGivesNonZeroIndicator) {
    ModelFolder folder;
    double largest[2] = {0, 0};
    for (int level = 0; level < 2; ++level) {
        const Bar bar{10 << level, 1 << level, 1 << level, true};
        const std::string name = "heat_tetra4_" + std::to_string(bar.nx);
        bar.Write(folder.root, name,
                  "prop_thermal_volumeflux 1 1000 0\n" +
                      Condition(0, bar.Face(0), "bc_nodefixed", "temp", "0") +
                      Condition(1, bar.Face(bar.nx), "bc_nodefixed", "temp", "0"),
                  true);
        ModelRun run(name, {}, "", folder.root);
        QX_RUN_OK(run);
        Indicators ind = Read(run);
        ASSERT_FALSE(ind.values.empty());
        largest[level] = ind.Largest();
        EXPECT_GT(largest[level], 0.01);
        for (const auto& [node, value] : ind.values)
            EXPECT_TRUE(std::isfinite(value)) << "node " << node;
    }
    EXPECT_LT(largest[1], 0.7 * largest[0]); // about h: 0.072 to 0.039
}

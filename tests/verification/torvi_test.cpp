// The Torvi (strain-enriched) formulation run as a user would: `opt_fem 1` on linear tetra4
// and tri3 meshes, checked against closed-form answers (patch tests, conduction, beam
// theory), against the standard formulation, across node numberings and thread counts.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

const char* kActivated = "Strain-Enriched Finite Element Analysis activated.\n";

// A box [0, L] x [0, W] x [0, H] (2-D: no z) of mx x my x mz cells, each cell one hexa8, six
// tetra4 (split along its main diagonal, the same in every cell so that faces match), one
// quad4 or two tri3. Node (i, j, k) is number first + i + (mx + 1) (j + (my + 1) k). Nodes
// strictly inside the box may be moved by a fixed pattern of up to 15% of a cell.
struct BoxMesh {
    int mx = 1, my = 1, mz = 1;
    double L = 1, W = 1, H = 1;
    std::string family = "tetra4"; // tetra4, hexa8, tri3, quad4
    int first = 1;        // first node number
    int firstElement = 1; // first element number
    double x0 = 0.0;      // the box starts at x = x0
    bool distort = false;
    bool TwoD() const { return family == "tri3" || family == "quad4"; }
    int Node(int i, int j, int k = 0) const { return first + i + (mx + 1) * (j + (my + 1) * k); }
    std::array<double, 3> X(int i, int j, int k = 0) const {
        std::array<double, 3> x = {x0 + L * i / mx, W * j / my, TwoD() ? 0.0 : H * k / mz};
        const bool inside = i > 0 && i < mx && j > 0 && j < my && (TwoD() || (k > 0 && k < mz));
        if (distort && inside) {
            const double s = Node(i, j, k);
            x[0] += 0.15 * L / mx * std::sin(1.3 * s);
            x[1] += 0.15 * W / my * std::cos(0.7 * s);
            if (!TwoD())
                x[2] += 0.15 * H / mz * std::sin(2.1 * s);
        }
        return x;
    }
    // Writes the ".fe" and ".geo" files of model `name` in `root`/`name`; every element in
    // body 0, material 1. Returns the coordinates of every node.
    std::map<int, std::array<double, 3>> Write(const fs::path& root, const std::string& name) const {
        fs::create_directories(root / name);
        std::ofstream fe(root / name / (name + ".fe")), geo(root / name / (name + ".geo"));
        std::vector<std::vector<int>> elements;
        geo << "bodyelement 0 = Body\nbodyelement 0";
        const auto nodes = WriteMesh(fe, geo, elements);
        geo << "\n";
        return nodes;
    }
    // Writes the nodes and elements into `fe` and the element numbers into `geo`; `elements`
    // receives every element's node list. Returns the coordinates of every node.
    std::map<int, std::array<double, 3>> WriteMesh(std::ostream& fe, std::ostream& geo,
                                                   std::vector<std::vector<int>>& elements) const {
        std::map<int, std::array<double, 3>> nodes;
        fe.precision(17); // the coordinates the solver reads are those the checks use
        const int nz = TwoD() ? 0 : mz;
        for (int k = 0; k <= nz; ++k)
            for (int j = 0; j <= my; ++j)
                for (int i = 0; i <= mx; ++i) {
                    const auto x = X(i, j, k);
                    nodes[Node(i, j, k)] = x;
                    fe << "node " << Node(i, j, k) << " " << x[0] << " " << x[1];
                    if (!TwoD())
                        fe << " " << x[2];
                    fe << "\n";
                }
        int e = firstElement;
        auto element = [&](const char* type, const std::vector<int>& list) {
            fe << type << " " << e << " 1";
            for (int n : list)
                fe << " " << n;
            fe << "\n";
            geo << " " << e++;
            elements.push_back(list);
        };
        for (int k = 0; k < std::max(nz, 1); ++k)
            for (int j = 0; j < my; ++j)
                for (int i = 0; i < mx; ++i) {
                    if (family == "quad4") {
                        element("quad4", {Node(i, j), Node(i + 1, j), Node(i, j + 1),
                                          Node(i + 1, j + 1)});
                    } else if (family == "tri3") {
                        element("tri3", {Node(i, j), Node(i + 1, j), Node(i + 1, j + 1)});
                        element("tri3", {Node(i, j), Node(i + 1, j + 1), Node(i, j + 1)});
                    } else if (family == "hexa8") {
                        std::vector<int> list;
                        for (int c = 0; c < 2; ++c)
                            for (int b = 0; b < 2; ++b)
                                for (int a = 0; a < 2; ++a)
                                    list.push_back(Node(i + a, j + b, k + c));
                        element("hexa8", list);
                    } else {
                        for (const CubeTetrahedron& v : CubeTetrahedra()) {
                            std::vector<int> list;
                            for (const auto& c : v)
                                list.push_back(Node(i + c[0], j + c[1], k + c[2]));
                            element("tetra4", list);
                        }
                    }
                }
        return nodes;
    }
    // The nodes of the end x = 0 and of the end x = L.
    std::vector<int> End(bool far) const {
        std::vector<int> list;
        for (int k = 0; k <= (TwoD() ? 0 : mz); ++k)
            for (int j = 0; j <= my; ++j)
                list.push_back(Node(far ? mx : 0, j, k));
        return list;
    }
};

// One boundary condition: the nodes, the kind, the variables and one value for all.
void Condition(std::ostream& vmd, int index, const std::vector<int>& nodes, const char* kind,
               const char* variables, double value) {
    vmd << "bc_condition " << index << " 1\nbc_geometry " << index;
    for (int n : nodes)
        vmd << " 3 " << n;
    vmd << "\nbc_type " << index << " " << kind << "\nbc_type_variables " << index << " "
        << variables << "\nbc_type_values " << index;
    // One value per variable.
    for (const char* v = variables; *v; ++v)
        if (*v == ' ')
            vmd << " " << value;
    vmd << " " << value << "\nbc_time " << index << " 1 0 0 1 1 1\n";
}

void Header(std::ostream& vmd, int dimension, const char* field, const std::string& extra) {
    vmd << "data_version 6.9\nfield_dimension " << dimension << "\nsys_analysis_field " << field
        << "\nsys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-9 20\n"
           "sys_timestep_solver frontal\n"
        << extra;
}

// The material of body 0 (E = 200000, nu = 0.3; 2-D: plane stress, thickness 0.1) and the
// stretch of a bar that runs from the mesh `near` to the mesh `far` (one mesh or two): the end
// x = 0 of `near` held in x, the far end of `far` moved by u = 0.02, and the rigid motions
// removed at three corners of the near end (conditions 0 to 4).
void StretchData(std::ostream& vmd, const BoxMesh& near, const BoxMesh& far) {
    vmd << (near.TwoD() ? "opt_planestress\n" : "")
        << "material_type 1 continuum_field\nprop_young_modulus 1 200000 0\n"
           "prop_poisson_ratio 1 0.3 0\n"
        << (near.TwoD() ? "prop_plane_stress 1 0.1\n" : "") << "bodymaterial 0 1\n";
    Condition(vmd, 0, near.End(false), "bc_nodefixed", "dispx", 0.0);
    Condition(vmd, 1, far.End(true), "bc_nodefixed", "dispx", 0.02);
    if (near.TwoD()) {
        Condition(vmd, 2, {near.Node(0, 0)}, "bc_nodefixed", "dispy", 0.0);
    } else {
        Condition(vmd, 2, {near.Node(0, 0, 0)}, "bc_nodefixed", "dispy dispz", 0.0);
        Condition(vmd, 3, {near.Node(0, near.my, 0)}, "bc_nodefixed", "dispz", 0.0);
        Condition(vmd, 4, {near.Node(0, 0, near.mz)}, "bc_nodefixed", "dispy", 0.0);
    }
}

// The bar 4 x 1 x 1 (2-D: a plate 4 x 1 of thickness 0.1 in plane stress), E = 200000,
// nu = 0.3, stretched by u = 0.02 at x = 4 with its end x = 0 held in x and the rigid motions
// removed at three corners: u = 0.005 x, v = -0.0015 y, w = -0.0015 z and sigma_xx = 1000
// exactly.
std::map<int, std::array<double, 3>> WriteStretchedBar(const fs::path& root,
                                                       const std::string& name,
                                                       const BoxMesh& mesh,
                                                       const std::string& extra) {
    const auto nodes = mesh.Write(root, name);
    std::ofstream vmd(root / name / (name + ".vmd"));
    Header(vmd, mesh.TwoD() ? 2 : 3, "continuum_field", extra);
    StretchData(vmd, mesh, mesh);
    return nodes;
}

// The cantilever 10 x 1 x 1 (E = 200000, nu = 0.3) clamped at x = 0 and loaded by P = 1 in -z
// spread evenly over the nodes of its end x = 10. Returns the tip nodes.
std::vector<int> WriteCantilever(const fs::path& root, const std::string& name,
                                 const BoxMesh& mesh, const std::string& extra) {
    mesh.Write(root, name);
    std::ofstream vmd(root / name / (name + ".vmd"));
    Header(vmd, 3, "continuum_field", extra);
    vmd << "material_type 1 continuum_field\nprop_young_modulus 1 200000 0\n"
           "prop_poisson_ratio 1 0.3 0\nbodymaterial 0 1\n";
    const std::vector<int> tip = mesh.End(true);
    Condition(vmd, 0, mesh.End(false), "bc_nodefixed", "dispx dispy dispz", 0.0);
    Condition(vmd, 1, tip, "bc_nodeapplied", "dispz", -1.0 / static_cast<double>(tip.size()));
    return tip;
}

// Beam theory with shear for the cantilever: P L^3 / (3 E I) + P L / (k G A), k = 5/6.
const double kBeamTip = 0.02 + 10.0 / (5.0 / 6.0 * (200000.0 / 2.6));

BoxMesh Box(const char* family, int mx, int my, int mz, double L, double W, double H) {
    BoxMesh m;
    m.family = family;
    m.mx = mx, m.my = my, m.mz = mz;
    m.L = L, m.W = W, m.H = H;
    return m;
}

struct TempRoot {
    fs::path path;
    explicit TempRoot(const std::string& tag)
        : path(fs::temp_directory_path() / ("qx_torvi_" + tag + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
    }
    ~TempRoot() { fs::remove_all(path); }
};

} // namespace

// Constant-stress patch tests under the formulation: a distorted tetra4 bar and a distorted
// tri3 plate stretched along x give the linear displacement field and the uniform stress.
// Displacements within 1e-8 (the result file stores 4-byte floats: about 2e-9 at 0.02),
// stresses within 1e-5 relative.
TEST(Torvi, DistortedTetraAndTrianglePatchesAreExact) {
    TempRoot root("patch");
    struct Case {
        const char* name;
        BoxMesh mesh;
    } cases[] = {{"torvi_patch_tetra4", Box("tetra4", 4, 2, 2, 4, 1, 1)},
                 {"torvi_patch_tri3", Box("tri3", 8, 3, 1, 4, 1, 1)}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.mesh.distort = true;
        const auto nodes = WriteStretchedBar(root.path, c.name, c.mesh, "opt_fem 1\n");
        ModelRun run(c.name, {}, "", root.path);
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.log.find(kActivated), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("Average element aspect ratio= "), std::string::npos) << run.log;
        ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_FALSE(r.steps.empty());
        const Step& s = r.steps.back();
        const int ux = r.Item("dispx"), uy = r.Item("dispy"), sxx = r.Item("sig_xx"),
                  syy = r.Item("sig_yy");
        ASSERT_GE(ux, 0);
        ASSERT_GE(sxx, 0);
        const bool twoD = c.mesh.TwoD();
        for (const auto& [n, x] : nodes) {
            ASSERT_TRUE(s.present[static_cast<size_t>(n)]) << n;
            const std::vector<float>& v = s.values[static_cast<size_t>(n)];
            EXPECT_NEAR(v[ux], 0.005 * x[0], 1e-8) << n;
            EXPECT_NEAR(v[uy], -0.0015 * x[1], 1e-8) << n;
            if (!twoD) {
                EXPECT_NEAR(v[r.Item("dispz")], -0.0015 * x[2], 1e-8) << n;
            }
            EXPECT_NEAR(v[sxx], 1000.0, 1e-2) << n;
            EXPECT_NEAR(v[syy], 0.0, 1e-2) << n;
        }
    }
}

// Steady conduction along a distorted tetra4 bar under the formulation: T = 25 x and the
// heat flux -1250 exactly (temperatures within 1e-5 of 100, fluxes within 1e-5 relative).
TEST(Torvi, TetraConductionBarIsExact) {
    TempRoot root("conduction");
    const std::string name = "torvi_conduction";
    BoxMesh mesh = Box("tetra4", 4, 2, 2, 4, 1, 1);
    mesh.distort = true;
    const auto nodes = mesh.Write(root.path, name);
    {
        std::ofstream vmd(root.path / name / (name + ".vmd"));
        Header(vmd, 3, "thermal_field", "opt_fem 1\n");
        vmd << "material_type 1 thermal_field\nprop_thermal_conductivity 1 50 0\n"
               "bodymaterial 0 1\n";
        Condition(vmd, 0, mesh.End(false), "bc_nodefixed", "temp", 0.0);
        Condition(vmd, 1, mesh.End(true), "bc_nodefixed", "temp", 100.0);
    }
    ModelRun run(name, {}, "", root.path);
    EXPECT_NE(run.log.find(kActivated), std::string::npos) << run.log;
    ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const Step& s = r.steps.back();
    const int temp = r.Item("temp"), flux = r.Item("tflux_x");
    ASSERT_GE(temp, 0);
    ASSERT_GE(flux, 0);
    for (const auto& [n, x] : nodes) {
        EXPECT_NEAR(s.values[static_cast<size_t>(n)][temp], 25.0 * x[0], 1e-3) << n;
        EXPECT_NEAR(s.values[static_cast<size_t>(n)][flux], -1250.0, 1.25e-2) << n;
    }
}

// A tetra4 cantilever on three successively halved meshes, with the formulation and with the
// standard one: the formulation's tip error against beam theory with shear falls at every
// refinement and stays below the standard tetra4's (which locks in bending). Recorded:
// the formulation gives 0.01799 / 0.02060 / 0.02038 against 0.020156 (errors 11%, 2.2%,
// 1.1%), the standard tetra4 0.00442 / 0.01015 / 0.01587 (78%, 50%, 21%).
TEST(Torvi, TetraCantileverConvergesToBeamTheory) {
    TempRoot root("cantilever");
    struct Level {
        int cells;
        double torvi = 0, standard = 0;
    } levels[] = {{1}, {2}, {4}};
    for (Level& level : levels) {
        for (bool torvi : {true, false}) {
            const std::string name = std::string("torvi_cantilever") + (torvi ? "_on" : "_off") +
                                     std::to_string(level.cells);
            const std::vector<int> tip =
                WriteCantilever(root.path, name,
                                Box("tetra4", 10 * level.cells, level.cells, level.cells, 10, 1, 1),
                                torvi ? "opt_fem 1\n" : "");
            ModelRun run(name, {}, "", root.path);
            ASSERT_EQ(run.status, 0) << run.log;
            EXPECT_EQ(run.log.find(kActivated) != std::string::npos, torvi) << run.log;
            ResultFile r = run.Results();
            ASSERT_TRUE(r.ok) << r.error;
            (torvi ? level.torvi : level.standard) = -MeanDispZ(r, tip);
        }
        RecordProperty("tip_torvi_" + std::to_string(level.cells), std::to_string(level.torvi));
        RecordProperty("tip_standard_" + std::to_string(level.cells),
                       std::to_string(level.standard));
        std::printf("cells per side %d: Torvi tip %.6f, standard tip %.6f, beam %.6f\n",
                    level.cells, level.torvi, level.standard, kBeamTip);
    }
    for (int i = 0; i < 3; ++i) {
        const double torviError = std::fabs(levels[i].torvi - kBeamTip);
        EXPECT_LT(torviError, std::fabs(levels[i].standard - kBeamTip)) << i;
        if (i > 0) {
            EXPECT_LT(torviError, std::fabs(levels[i - 1].torvi - kBeamTip)) << i;
        }
    }
    // Not too soft: the finest mesh within 3% of beam theory.
    EXPECT_NEAR(levels[2].torvi, kBeamTip, 0.03 * kBeamTip);
}

// Where the formulation is switched off (hexa8 meshes under opt_fem 1), opt_fem 1 changes
// nothing: the hexa8 conduction bar, the hexa8 bar under load and a hexa8 cantilever give the
// same values as without it.
TEST(Torvi, Hexa8ModelsWithOptFemOneRunTheStandardFormulation) {
    TempRoot root("hexa8");
    BoxMesh mesh = Box("hexa8", 10, 2, 2, 10, 1, 1);
    WriteCantilever(root.path, "hexa8_cantilever", mesh, "");
    struct Case {
        std::string model;
        fs::path source;
    } cases[] = {{"conduction_bar", QX_MODELS_DIR},
                 {"bar_axial", QX_MODELS_DIR},
                 {"hexa8_cantilever", root.path}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ModelRun plain(c.model, {}, "", c.source);
        ModelRun fem(c.model, {}, "\nopt_fem 1\n", c.source);
        ASSERT_EQ(plain.status, 0) << plain.log;
        ASSERT_EQ(fem.status, 0) << fem.log;
        EXPECT_NE(fem.log.find("Finite Element Analysis activated."), std::string::npos);
        EXPECT_EQ(fem.log.find("Strain-Enriched"), std::string::npos) << fem.log;
        ResultFile a = plain.Results(), b = fem.Results();
        ASSERT_TRUE(a.ok && b.ok);
        ASSERT_EQ(a.steps.size(), b.steps.size());
        const Step &sa = a.steps.back(), &sb = b.steps.back();
        ASSERT_EQ(sa.values.size(), sb.values.size());
        for (size_t n = 0; n < sa.values.size(); ++n)
            for (size_t k = 0; k < sa.values[n].size() && k < sb.values[n].size(); ++k)
                EXPECT_EQ(sa.values[n][k], sb.values[n][k]) << "node " << n << " item " << k;
    }
}

// The same tetra4 cantilever numbered from 0 and from 1 gives the same displacements (float
// storage: 1e-6 of the tip deflection).
TEST(Torvi, NumberingFromZeroGivesTheSameAnswer) {
    TempRoot root("numbering");
    std::map<int, std::vector<float>> byPosition[2];
    std::vector<int> tips[2];
    for (int first : {0, 1}) {
        BoxMesh mesh = Box("tetra4", 10, 1, 1, 10, 1, 1);
        mesh.first = mesh.firstElement = first;
        const std::string name = "torvi_numbered" + std::to_string(first);
        tips[first] = WriteCantilever(root.path, name, mesh, "opt_fem 1\n");
        ModelRun run(name, {}, "", root.path);
        ASSERT_EQ(run.status, 0) << run.log;
        ASSERT_NE(run.log.find(kActivated), std::string::npos);
        ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        const int ux = r.Item("dispx"), uy = r.Item("dispy"), uz = r.Item("dispz");
        const Step& s = r.steps.back();
        for (int pos = 0; pos < 11 * 2 * 2; ++pos) {
            const std::vector<float>& v = s.values[static_cast<size_t>(pos + first)];
            byPosition[first][pos] = {v[ux], v[uy], v[uz]};
        }
    }
    for (const auto& [pos, v] : byPosition[1])
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(byPosition[0][pos][k], v[k], 1e-6 * kBeamTip) << pos << " " << k;
}

// 1, 2, 4 and 8 element threads, and a second 8-thread run, give the same node values to
// 1e-10 relative (read in full precision from the restart file).
TEST(Torvi, ThreadCountsAgree) {
    TempRoot root("threads");
    const std::string name = "torvi_threads";
    WriteCantilever(root.path, name, Box("tetra4", 20, 2, 2, 10, 1, 1), "opt_fem 1\n");
    std::vector<std::vector<std::vector<double>>> runs;
    for (const char* threads : {"1", "2", "4", "8", "8"}) {
        ModelRun run(name, {{"NUMBER_OF_PROCESSORS", "8"}},
                     std::string("\nopt_multithread ") + threads + "\n", root.path);
        ASSERT_EQ(run.status, 0) << run.log;
        ASSERT_NE(run.log.find(kActivated), std::string::npos);
        runs.push_back(ModelRun::RestartNodeValues(run.folder / (name + ".rs")));
        ASSERT_FALSE(runs.back().empty()) << threads << " threads: no restart values";
    }
    double largest = 0.0;
    for (const auto& node : runs[0])
        for (double v : node)
            if (std::fabs(v) < 1e30)
                largest = std::max(largest, std::fabs(v));
    for (size_t k = 1; k < runs.size(); ++k) {
        ASSERT_EQ(runs[k].size(), runs[0].size());
        for (size_t n = 0; n < runs[0].size(); ++n) {
            ASSERT_EQ(runs[k][n].size(), runs[0][n].size());
            for (size_t v = 0; v < runs[0][n].size(); ++v)
                if (std::fabs(runs[0][n][v]) < 1e30) {
                    EXPECT_NEAR(runs[k][n][v], runs[0][n][v], 1e-10 * largest)
                        << "run " << k << " node " << n << " value " << v;
                }
        }
    }
}

// The stretched tetra4 bar of two halves (x in [0, 2] and [2, 4], 2 x 1 x 1 cells each, the
// interface nodes doubled) whose interface nodes of the second half are tied to elements of
// the first half: the node domains of the tied nodes carry their stiffness to the masters
// through the constraint map, so the linear field and the uniform stress are exact.
TEST(Torvi, TiedHalvesPatchIsExact) {
    TempRoot root("tie");
    const std::string name = "torvi_tied";
    fs::create_directories(root.path / name);
    BoxMesh a = Box("tetra4", 2, 1, 1, 2, 1, 1), b = a;
    b.x0 = 2;
    b.first = b.firstElement = 100;
    std::map<int, std::array<double, 3>> nodes;
    std::vector<std::vector<int>> elementsA, elementsB;
    {
        std::ofstream fe(root.path / name / (name + ".fe")),
            geo(root.path / name / (name + ".geo"));
        geo << "bodyelement 0 = Body\nbodyelement 0";
        nodes = a.WriteMesh(fe, geo, elementsA);
        const auto second = b.WriteMesh(fe, geo, elementsB);
        nodes.insert(second.begin(), second.end());
        geo << "\n";
    }
    {
        std::ofstream vmd(root.path / name / (name + ".vmd"));
        Header(vmd, 3, "continuum_field", "opt_fem 1\n");
        StretchData(vmd, a, b);
        int index = 5;
        for (int k = 0; k <= 1; ++k)
            for (int j = 0; j <= 1; ++j, ++index) {
                // The master element: a first-half element holding the coincident node.
                const int twin = a.Node(2, j, k);
                int master = -1;
                for (size_t e = 0; e < elementsA.size() && master < 0; ++e)
                    for (int n : elementsA[e])
                        if (n == twin)
                            master = a.firstElement + static_cast<int>(e);
                ASSERT_GE(master, 0);
                vmd << "bc_condition " << index << " 1\nbc_geometry " << index << " 0 " << master
                    << " 3 " << b.Node(0, j, k) << "\nbc_type " << index
                    << " bc_tie\nbc_type_variables " << index << " all\nbc_type_values "
                    << index << " 8 1 1 0.02\nbc_time " << index << " 1 0 0 1 1 1\n";
            }
    }
    ModelRun run(name, {}, "", root.path);
    EXPECT_NE(run.log.find(kActivated), std::string::npos) << run.log;
    ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const Step& s = r.steps.back();
    const int ux = r.Item("dispx"), uy = r.Item("dispy"), uz = r.Item("dispz"),
              sxx = r.Item("sig_xx");
    for (const auto& [n, x] : nodes) {
        const std::vector<float>& v = s.values[static_cast<size_t>(n)];
        EXPECT_NEAR(v[ux], 0.005 * x[0], 1e-8) << n;
        EXPECT_NEAR(v[uy], -0.0015 * x[1], 1e-8) << n;
        EXPECT_NEAR(v[uz], -0.0015 * x[2], 1e-8) << n;
        EXPECT_NEAR(v[sxx], 1000.0, 1e-2) << n;
    }
}

// Under opt_fem 3 a model without displacements runs the formulation on hexa8 too (the
// least-squares form stays off): the hexa8 conduction bar keeps T = 25 x and the flux -1250,
// with the hexa8 elements' node-mean standard fractions pairing with their node domains.
TEST(Torvi, Hexa8ConductionBarUnderOptFemThreeIsExact) {
    ModelRun run("conduction_bar", {}, "\nopt_fem 3\n");
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Strain-Enriched "), std::string::npos) << run.log;
    ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    const Step& s = r.steps.back();
    const int temp = r.Item("temp"), flux = r.Item("tflux_x");
    ASSERT_GE(temp, 0);
    ASSERT_GE(flux, 0);
    for (const auto& [node, x] : MeshNodes("conduction_bar")) {
        EXPECT_NEAR(s.values[static_cast<size_t>(node)][temp], 25.0 * x[0], 1e-4) << node;
        EXPECT_NEAR(s.values[static_cast<size_t>(node)][flux], -1250.0, 1e-2) << node;
    }
}

// The thick cylinder a = 1, b = 2 (E = 200000, nu = 0.3) in axisymmetry, its bore pushed out
// by u0 = 0.001, the outer surface free and axial motion held (plane strain): Lame gives
// u = A r + B / r with A = u0 / (a + (lambda + mu) b^2 / (mu a)), B = (lambda + mu) A b^2 / mu.
// A tri3 mesh of 16 x 2 cells (two triangles each) under the formulation: u within 1% of u0
// at every node, the hoop stress (sig_zz) at the outer surface, 2 (lambda + mu) A +
// 2 mu B / b^2, within 3%.
TEST(Torvi, AxisymmetricTriangleCylinderMatchesLame) {
    const double a = 1.0, b = 2.0, u0 = 0.001, young = 200000.0, nu = 0.3;
    const double lambda = young * nu / ((1 + nu) * (1 - 2 * nu)), mu = young / (2 * (1 + nu));
    const double A = u0 / (a + (lambda + mu) * b * b / (mu * a)), B = (lambda + mu) * A * b * b / mu;
    TempRoot root("lame");
    const std::string name = "torvi_cylinder";
    BoxMesh mesh = Box("tri3", 16, 2, 1, b - a, 0.25, 1);
    mesh.x0 = a;
    const auto nodes = mesh.Write(root.path, name);
    {
        std::ofstream vmd(root.path / name / (name + ".vmd"));
        Header(vmd, 2, "continuum_field", "opt_fem 1\nopt_axisymmetric\n");
        vmd << "material_type 1 continuum_field\nprop_young_modulus 1 " << young
            << " 0\nprop_poisson_ratio 1 " << nu << " 0\nbodymaterial 0 1\n";
        Condition(vmd, 0, mesh.End(false), "bc_nodefixed", "dispx", u0);
        std::vector<int> all;
        for (const auto& [n, x] : nodes)
            all.push_back(n);
        Condition(vmd, 1, all, "bc_nodefixed", "dispy", 0.0);
    }
    ModelRun run(name, {}, "", root.path);
    EXPECT_NE(run.log.find(kActivated), std::string::npos) << run.log;
    ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const Step& s = r.steps.back();
    const int ux = r.Item("dispx"), hoop = r.Item("sig_zz");
    ASSERT_GE(ux, 0);
    ASSERT_GE(hoop, 0);
    for (const auto& [n, x] : nodes) {
        const double radius = x[0];
        EXPECT_NEAR(s.values[static_cast<size_t>(n)][ux], A * radius + B / radius, 0.01 * u0)
            << n << " r = " << radius;
        if (radius == b) {
            const double exact = 2 * (lambda + mu) * A + 2 * mu * B / (b * b);
            EXPECT_NEAR(s.values[static_cast<size_t>(n)][hoop], exact, 0.03 * exact) << n;
        }
    }
}

// Torvi (strain-enriched) shells run as a user would: `opt_fem 1` on flat shell3 and shell4
// meshes with rotational unknowns, checked against closed-form answers (a membrane patch,
// a simply supported plate under pressure) and across thread counts.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

const char* kEnrichedLine = "Strain-Enriched Finite Element Analysis activated.\n";

// A flat square a x a in the plane z = 0 of m x m cells, each one shell4 or two shell3
// (split along the diagonal from (i, j) to (i + 1, j + 1)); node (i, j) is 1 + i + (m + 1) j.
// Interior nodes may be moved in the plane by a fixed pattern of up to 15% of a cell.
struct FlatShellMesh {
    std::string family = "shell4";
    int m = 4;
    double a = 10.0;
    bool distort = false;
    int Node(int i, int j) const { return 1 + i + (m + 1) * j; }
    bool OnEdge(int i, int j) const { return i == 0 || j == 0 || i == m || j == m; }
    double X(int i, int j, int c) const {
        double x = a * (c == 0 ? i : j) / m;
        if (distort && !OnEdge(i, j)) {
            const double s = Node(i, j);
            x += 0.15 * a / m * (c == 0 ? std::sin(1.3 * s) : std::cos(0.7 * s));
        }
        return x;
    }
    // Writes the nodes and the elements (material 1, body 0); returns the element count.
    int AddTo(ModelBuilder& model) const {
        model.fe.precision(17); // the coordinates the solver reads are those the checks use
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i)
                model.Node(Node(i, j), X(i, j, 0), X(i, j, 1), 0.0);
        int e = 0;
        std::vector<int> all;
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                if (family == "shell4") {
                    model.Element("shell4", ++e, 1,
                                  {Node(i, j), Node(i + 1, j), Node(i, j + 1), Node(i + 1, j + 1)});
                    all.push_back(e);
                } else {
                    model.Element("shell3", ++e, 1, {Node(i, j), Node(i + 1, j), Node(i + 1, j + 1)});
                    all.push_back(e);
                    model.Element("shell3", ++e, 1, {Node(i, j), Node(i + 1, j + 1), Node(i, j + 1)});
                    all.push_back(e);
                }
            }
        model.Body(0, all, "Sheet");
        return e;
    }
    std::vector<int> EdgeNodes() const {
        std::vector<int> nodes;
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i)
                if (OnEdge(i, j))
                    nodes.push_back(Node(i, j));
        return nodes;
    }
};

// Steel, E = 2e11, nu = 0.3, thickness t.
void Header(ModelBuilder& model, double t, const std::string& extra) {
    model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
                 "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-9 20\n"
                 "sys_timestep_solver frontal\n"
              << extra;
    model.Material(1, "continuum_field",
                   {{"prop_young_modulus", "2e+11 0"},
                    {"prop_poisson_ratio", "0.3 0"},
                    {"prop_plane_stress", ModelBuilder::Text(t)}});
    model.vmd << "bodymaterial 0 1\n";
}

// The linear membrane field of the patch test: u = 1e-3 (x + 0.4 y), v = 1e-3 (0.2 x - 0.5 y),
// w = 0 (uniform strain, a rigid in-plane rotation included).
double PatchField(int c, double x, double y) {
    if (c == 0)
        return 1e-3 * (x + 0.4 * y);
    if (c == 1)
        return 1e-3 * (0.2 * x - 0.5 * y);
    return 0.0;
}

// The distorted patch with the linear field prescribed on its edge nodes; returns the model's
// run.
ModelRun RunPatch(const std::string& family, const std::string& extra) {
    const fs::path root = fs::temp_directory_path() / ("qx_tshell_patch_" + std::to_string(getpid()));
    FlatShellMesh mesh;
    mesh.family = family;
    mesh.distort = true;
    ModelBuilder model;
    Header(model, 0.1, extra);
    mesh.AddTo(model);
    int index = 0;
    for (int j = 0; j <= mesh.m; ++j)
        for (int i = 0; i <= mesh.m; ++i) {
            if (!mesh.OnEdge(i, j))
                continue;
            const double x = mesh.X(i, j, 0), y = mesh.X(i, j, 1);
            std::ostringstream values;
            values.precision(17);
            for (int c = 0; c < 3; ++c)
                values << (c ? " " : "") << PatchField(c, x, y);
            model.Condition(index++, ModelBuilder::NodeItems({mesh.Node(i, j)}), "bc_nodefixed",
                            "dispx dispy dispz", values.str());
        }
    const std::string name = "tshell_patch_" + family;
    model.Write(root, name);
    ModelRun run(name, {}, "", root);
    fs::remove_all(root);
    return run;
}

// The simply supported plate a = 10, t = 0.05 (edges held in x, y and z, rotations free) of
// m x m cells under the pressure q = 1000 on its upper face.
constexpr double kPlateA = 10.0, kPlateT = 0.05, kPlateQ = 1000.0;

ModelRun RunPlate(const std::string& family, int m, const std::string& extra,
                  const std::map<std::string, std::string>& env = {}) {
    const fs::path root = fs::temp_directory_path() / ("qx_tshell_plate_" + std::to_string(getpid()));
    FlatShellMesh mesh;
    mesh.family = family;
    mesh.m = m;
    mesh.a = kPlateA;
    ModelBuilder model;
    Header(model, kPlateT, extra);
    const int elements = mesh.AddTo(model);
    model.Condition(0, ModelBuilder::NodeItems(mesh.EdgeNodes()), "bc_nodefixed",
                    "dispx dispy dispz", "0 0 0");
    std::string items;
    for (int e = 1; e <= elements; ++e)
        items += (e > 1 ? " 0 " : "0 ") + std::to_string(e);
    // The reference point below the plate makes the pressure push upwards.
    model.Condition(1, items, "bc_pressure", "pressure",
                    ModelBuilder::Text(kPlateQ) + " 5 5 -1");
    const std::string name = "tshell_plate_" + family + "_" + std::to_string(m);
    model.Write(root, name);
    ModelRun run(name, env, "", root);
    fs::remove_all(root);
    return run;
}

// Centre deflection of the plate of a run (node (m/2, m/2)).
double CentreDeflection(const ModelRun& run, int m) {
    const ResultFile r = run.Results();
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok)
        return 0.0;
    const Step& s = r.steps.back();
    const int w = r.Item("dispz");
    const int centre = 1 + m / 2 + (m + 1) * (m / 2);
    EXPECT_GE(w, 0);
    if (w < 0 || !s.present[static_cast<size_t>(centre)])
        return 0.0;
    return s.values[static_cast<size_t>(centre)][static_cast<size_t>(w)];
}

} // namespace

// The membrane patch test: a distorted flat patch of shell3 or shell4 elements with a linear
// in-plane field on its edge gives that field at every interior node, and no deflection,
// exactly (to the 4-byte floats of the result file).
TEST(TorviShellVerification, DistortedMembranePatchIsExact) {
    for (const char* family : {"shell3", "shell4"}) {
        SCOPED_TRACE(family);
        const ModelRun run = RunPatch(family, "opt_fem 1\n");
        QX_RUN_OK(run);
        EXPECT_NE(run.log.find(kEnrichedLine), std::string::npos) << run.log;
        const ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        const Step& s = r.steps.back();
        const int items[3] = {r.Item("dispx"), r.Item("dispy"), r.Item("dispz")};
        for (int item : items)
            ASSERT_GE(item, 0);
        FlatShellMesh mesh;
        mesh.family = family;
        mesh.distort = true;
        int checked = 0;
        for (int j = 1; j < mesh.m; ++j)
            for (int i = 1; i < mesh.m; ++i) {
                const size_t node = static_cast<size_t>(mesh.Node(i, j));
                ASSERT_TRUE(s.present[node]);
                for (int c = 0; c < 3; ++c) {
                    const double expected = PatchField(c, mesh.X(i, j, 0), mesh.X(i, j, 1));
                    // 1e-8 of the field's size (0.014) and the float's last places.
                    EXPECT_NEAR(s.values[node][static_cast<size_t>(items[c])], expected,
                                1e-8 + 4 * FLT_EPSILON * std::fabs(expected))
                        << "node " << node << " component " << c;
                }
                checked++;
            }
        EXPECT_EQ(checked, (mesh.m - 1) * (mesh.m - 1));
    }
}

// Shells without rotational unknowns (a thermal model) give domains of one layer: a distorted
// sheet of shell3 or shell4 elements held at T = 10 along x = 0 and T = 110 along x = a
// carries the linear temperature exactly (to the 4-byte floats of the result file).
TEST(TorviShellVerification, ThermalSheetWithoutRotationsIsExact) {
    for (const char* family : {"shell3", "shell4"}) {
        SCOPED_TRACE(family);
        const fs::path root =
            fs::temp_directory_path() / ("qx_tshell_thermal_" + std::to_string(getpid()));
        FlatShellMesh mesh;
        mesh.family = family;
        mesh.distort = true;
        ModelBuilder model;
        model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field thermal_field\n"
                     "sys_analysis_type static\nsys_timestep 0 1 1 1\n"
                     "sys_timestep_controls 1e-10 10\nsys_timestep_solver frontal\nopt_fem 1\n";
        model.Material(1, "thermal_field",
                       {{"prop_thermal_conductivity", "50 0"}, {"prop_plane_stress", "0.1"}});
        model.vmd << "bodymaterial 0 1\n";
        mesh.AddTo(model);
        std::vector<int> cold, hot;
        for (int j = 0; j <= mesh.m; ++j) {
            cold.push_back(mesh.Node(0, j));
            hot.push_back(mesh.Node(mesh.m, j));
        }
        model.Condition(0, ModelBuilder::NodeItems(cold), "bc_nodefixed", "temp", "10");
        model.Condition(1, ModelBuilder::NodeItems(hot), "bc_nodefixed", "temp", "110");
        const std::string name = std::string("tshell_thermal_") + family;
        model.Write(root, name);
        const ModelRun run(name, {}, "", root);
        fs::remove_all(root);
        QX_RUN_OK(run);
        EXPECT_NE(run.log.find(kEnrichedLine), std::string::npos) << run.log;
        const ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        const Step& s = r.steps.back();
        const int T = r.Item("temp");
        ASSERT_GE(T, 0);
        for (int j = 0; j <= mesh.m; ++j)
            for (int i = 0; i <= mesh.m; ++i) {
                const size_t node = static_cast<size_t>(mesh.Node(i, j));
                ASSERT_TRUE(s.present[node]);
                const double expected = 10.0 + 100.0 * mesh.X(i, j, 0) / mesh.a;
                EXPECT_NEAR(s.values[node][static_cast<size_t>(T)], expected,
                            1e-6 + 4 * FLT_EPSILON * expected)
                    << "node " << node;
            }
    }
}

// The simply supported plate under pressure against plate theory, w = 0.00406 q a^4 / D
// (the series solution for nu = 0.3), on three successively halved shell4 and shell3 meshes:
// the error falls by 40% or more at every refinement and ends within 6% (shell4) and 13%
// (shell3). Recorded errors for 8, 16 and 32 cells a side: shell4 50.5%, 19.6%, 4.7%;
// shell3 60.5%, 32.1%, 11.9%, all too stiff: the fixed 1% standard fraction of the fully
// integrated elements locks in shear in this thin plate (a / t = 200); the node domains alone
// come out 26.5%, 10.9%, 4.9% too soft (shell4) and 7.9%, 4.8%, 2.0% too stiff (shell3).
TEST(TorviShellVerification, SimplySupportedPlateConvergesToPlateTheory) {
    const double D = 2e11 * kPlateT * kPlateT * kPlateT / (12 * (1 - 0.3 * 0.3));
    const double expected = 0.00406 * kPlateQ * std::pow(kPlateA, 4) / D;
    struct Case {
        const char* family;
        double finalTolerance;
    };
    for (const Case& c : {Case{"shell4", 0.06}, Case{"shell3", 0.13}}) {
        SCOPED_TRACE(c.family);
        std::vector<double> errors;
        for (int m : {8, 16, 32}) {
            const ModelRun run = RunPlate(c.family, m, "opt_fem 1\n");
            QX_RUN_OK(run);
            EXPECT_NE(run.log.find(kEnrichedLine), std::string::npos);
            const double w = CentreDeflection(run, m);
            errors.push_back(std::fabs(w - expected) / expected);
            std::printf("%s %d x %d: centre deflection %.6g (plate theory %.6g), error %.2f%%\n",
                        c.family, m, m, w, expected, 100 * errors.back());
        }
        for (size_t k = 1; k < errors.size(); ++k)
            EXPECT_LT(errors[k], 0.6 * errors[k - 1]) << "refinement " << k;
        EXPECT_LT(errors.back(), c.finalTolerance);
    }
}

// 1, 2, 4 and 8 threads, and a second 8-thread run, give the same plate (the node values of
// the result files, 4-byte floats, to 1e-10 of the largest value or their own last place).
TEST(TorviShellVerification, ThreadCountsAgree) {
    const std::map<std::string, std::string> env = {{"NUMBER_OF_PROCESSORS", "8"}};
    for (const char* family : {"shell3", "shell4"}) {
        SCOPED_TRACE(family);
        std::vector<ResultFile> results;
        for (int t : {1, 2, 4, 8, 8}) {
            const ModelRun run = RunPlate(family, 8,
                                          "opt_fem 1\nopt_multithread " + std::to_string(t) + "\n",
                                          env);
            QX_RUN_OK(run);
            results.push_back(run.Results());
            ASSERT_TRUE(results.back().ok) << results.back().error;
        }
        const Step& a = results.front().steps.back();
        float largest = 0.0f;
        for (const auto& v : a.values)
            for (float x : v)
                largest = std::max(largest, std::fabs(x));
        for (size_t k = 1; k < results.size(); ++k) {
            const Step& b = results[k].steps.back();
            ASSERT_EQ(a.values.size(), b.values.size());
            for (size_t node = 0; node < a.values.size(); ++node)
                for (size_t i = 0; i < a.values[node].size(); ++i) {
                    const float x = a.values[node][i], y = b.values[node][i];
                    ASSERT_LE(std::fabs(x - y), std::max(1e-10 * largest, double(std::fabs(x)) * FLT_EPSILON))
                        << "run " << k << " node " << node << " value " << i;
                }
        }
    }
}

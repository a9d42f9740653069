// The least-squares formulation run as a user would: models generated here, run through
// Quarnex64 and compared with closed-form answers.
//  - A bar in uniaxial tension (E = 200000, nu = 0.3) whose end load is a surface load
//    (bc_pressure -1000 or bc_force 1000 on the end face), all other faces free: under
//    `opt_fem 2` the stress is the exact uniform sigma_xx = 1000 and the displacements the
//    exact linear field, in 3-D (hexa8) and in 2-D plane strain (quad4 and tri3). Checked on
//    the double values of the restart file to 1e-8 of the largest value.
//  - Plane Poiseuille flow between walls y = 0 and y = h driven by bc_inflow with the
//    pressure dp and bc_outflow with pressure 0 (density 0): u = dp / (2 mu L) y (h - y).
//  - A magnetic bar of two materials with H held at x = 0 only: the interface conditions
//    carry H_x = mu1 / mu2 H_x(0) into the second material and keep the tangential H.
//  - The least-squares bar gives the same answer on 1, 2, 4 and 8 threads and on the two
//    direct routes.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

constexpr double kE = 200000.0, kNu = 0.3, kStress = 1000.0;

fs::path TempRoot(const std::string& tag) {
    return fs::temp_directory_path() / ("qx_lsq_" + std::to_string(getpid()) + "_" + tag);
}

std::string Number(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

std::string NodeFixed(int index, const std::vector<int>& nodes, const std::string& variables,
                      const std::string& values) {
    ModelBuilder b;
    b.Condition(index, ModelBuilder::NodeItems(nodes), "bc_nodefixed", variables, values);
    return b.vmd.str();
}

std::string Header(int dimension, const std::string& fields, const std::string& solver = "frontal",
                   int threads = 0) {
    std::string text = "data_version 6.9\nfield_dimension " + std::to_string(dimension) +
                       "\nsys_analysis_field " + fields +
                       "\nsys_analysis_type static\nsys_timestep 0 1 1 1\n"
                       "sys_timestep_controls 1e-10 10\nsys_timestep_solver " +
                       solver + "\n";
    if (threads > 0)
        text += "opt_multithread " + std::to_string(threads) + "\n";
    return text;
}

std::string Elastic(int m) {
    return "material_type " + std::to_string(m) + " continuum_field\nprop_young_modulus " +
           std::to_string(m) + " 200000 0\nprop_poisson_ratio " + std::to_string(m) + " 0.3 0\n";
}

// The end load of the bars: a pressure -1000 (traction +1000 n) or a force 1000 along x on
// the end faces given by `items`.
std::string EndLoad(int index, const std::string& items, bool pressure) {
    ModelBuilder b;
    if (pressure)
        b.Condition(index, items, "bc_pressure", "pressure", "-1000");
    else
        b.Condition(index, items, "bc_force", "dispx", "1000");
    return b.vmd.str();
}

// The 3-D bar: 4 x 1 x 1 of four hexa8; the end x = 0 held in x, rigid motions held at three
// corners, the end load on face 1 (x = +1 side) of element 4.
void WriteBar3D(const fs::path& root, const std::string& name, bool pressure,
                const std::string& solver = "frontal", int threads = 0) {
    ModelBuilder model;
    const HexaBar bar{4};
    bar.AddTo(model, [](int i, int, int) { return i; });
    model.Body(0, {1, 2, 3, 4}, "Bar");
    model.vmd << Header(3, "continuum_field", solver, threads) << "opt_fem 2\n"
              << Elastic(1) << "bodymaterial 0 1\n"
              << NodeFixed(0, bar.EndNodes(0), "dispx", "0")
              << NodeFixed(1, {bar.Node(0, 0, 0)}, "dispy dispz", "0 0")
              << NodeFixed(2, {bar.Node(0, 1, 0)}, "dispz", "0")
              << NodeFixed(3, {bar.Node(0, 0, 1)}, "dispy", "0") << EndLoad(4, "1 4 1", pressure);
    model.Write(root, name);
}

// The 2-D bar 4 x 1 of 4 x 2 cells, quad4 or two tri3 per cell; node (i, j) at (i, j / 2) is
// 1 + i + 5 j. The end x = 0 held in x, the origin in y; the end load on the edges at x = 4.
void WriteBar2D(const fs::path& root, const std::string& name, bool triangles, bool pressure) {
    const int nx = 4, ny = 2;
    auto node = [&](int i, int j) { return 1 + i + (nx + 1) * j; };
    ModelBuilder model;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            model.Node(node(i, j), i, 0.5 * j, 0.0);
    std::vector<int> elements;
    std::string items;
    int e = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = node(i, j), b = node(i + 1, j), c = node(i, j + 1),
                      d = node(i + 1, j + 1);
            if (triangles) {
                model.Element("tri3", ++e, 1, {a, b, d});
                elements.push_back(e);
                if (i == nx - 1)
                    items += (items.empty() ? "" : " ") +
                             ("2 " + std::to_string(e) + " " + std::to_string(b) + " " +
                              std::to_string(d) + " -1");
                model.Element("tri3", ++e, 1, {a, d, c});
                elements.push_back(e);
            } else {
                model.Element("quad4", ++e, 1, {a, b, c, d});
                elements.push_back(e);
                if (i == nx - 1)
                    items += (items.empty() ? "" : " ") +
                             ("2 " + std::to_string(e) + " " + std::to_string(b) + " " +
                              std::to_string(d) + " -1");
            }
        }
    model.Body(0, elements, "Bar");
    std::vector<int> left;
    for (int j = 0; j <= ny; ++j)
        left.push_back(node(0, j));
    model.vmd << Header(2, "continuum_field") << "opt_fem 2\n"
              << Elastic(1) << "bodymaterial 0 1\n"
              << NodeFixed(0, left, "dispx", "0") << NodeFixed(1, {node(0, 0)}, "dispy", "0")
              << EndLoad(2, items, pressure);
    model.Write(root, name);
}

std::vector<std::vector<double>> RestartValues(const ModelRun& run) {
    return ModelRun::RestartNodeValues(run.folder / (run.base + ".rs"));
}

// Checks every node of `nodes` (number -> coordinates) of a least-squares continuum run: the
// displacements (places 0 .. D-1 of the node record) against u(x) and the nodal stresses
// (places 2D .. of the record: xx, xy, xz, yy, yz, zz in 3-D, xx, xy, yy in 2-D) against the
// uniform tension, to 1e-8 of the largest value of each.
void CheckUniformTension(const std::vector<std::vector<double>>& values,
                         const std::map<int, std::vector<double>>& nodes, int D,
                         const std::function<std::vector<double>(const std::vector<double>&)>& u) {
    ASSERT_FALSE(values.empty());
    double largest = 0.0;
    for (const auto& [n, x] : nodes)
        for (double c : u(x))
            largest = std::max(largest, std::fabs(c));
    const int stresses = D == 3 ? 6 : 3;
    for (const auto& [n, x] : nodes) {
        ASSERT_LT(static_cast<size_t>(n), values.size());
        const std::vector<double>& v = values[static_cast<size_t>(n)];
        ASSERT_GE(v.size(), static_cast<size_t>(2 * D + stresses));
        const std::vector<double> exact = u(x);
        for (int d = 0; d < D; ++d)
            EXPECT_NEAR(v[static_cast<size_t>(d)], exact[static_cast<size_t>(d)], 1e-8 * largest)
                << "node " << n << " displacement " << d;
        for (int k = 0; k < stresses; ++k)
            EXPECT_NEAR(v[static_cast<size_t>(2 * D + k)], k == 0 ? kStress : 0.0, 1e-8 * kStress)
                << "node " << n << " stress " << k;
    }
}

std::map<int, std::vector<double>> ReadNodes(const fs::path& fe) {
    std::map<int, std::vector<double>> nodes;
    std::ifstream in(fe);
    for (std::string word; in >> word;) {
        if (word != "node") {
            std::getline(in, word);
            continue;
        }
        int n = 0;
        double x = 0, y = 0, z = 0;
        in >> n >> x >> y >> z;
        nodes[n] = {x, y, z};
    }
    return nodes;
}

} // namespace

TEST(LeastSquaresVerification, BarWithEndSurfaceLoadHasTheExactUniformStress) {
    const fs::path root = TempRoot("bar3d");
    for (bool pressure : {true, false}) {
        const std::string name = pressure ? "bar_pressure" : "bar_force";
        SCOPED_TRACE(name);
        WriteBar3D(root, name, pressure);
        ModelRun run(name, {}, "", root);
        QX_RUN_OK(run);
        EXPECT_NE(run.log.find("Least-Squares Finite Element Analysis activated.\n"),
                  std::string::npos)
            << run.log;
        const double ex = kStress / kE;
        CheckUniformTension(
            RestartValues(run), ReadNodes(root / name / (name + ".fe")), 3,
            [&](const std::vector<double>& x) {
                return std::vector<double>{ex * x[0], -kNu * ex * x[1], -kNu * ex * x[2]};
            });
    }
    fs::remove_all(root);
}

TEST(LeastSquaresVerification, PlaneStrainBarHasTheExactUniformStress) {
    const fs::path root = TempRoot("bar2d");
    // Plane strain: eps_xx = (1 - nu^2) s / E, eps_yy = -nu (1 + nu) s / E.
    const double ex = (1 - kNu * kNu) * kStress / kE, ey = -kNu * (1 + kNu) * kStress / kE;
    for (bool triangles : {false, true})
        for (bool pressure : {true, false}) {
            const std::string name =
                std::string(triangles ? "tri3" : "quad4") + (pressure ? "_pressure" : "_force");
            SCOPED_TRACE(name);
            WriteBar2D(root, name, triangles, pressure);
            ModelRun run(name, {}, "", root);
            QX_RUN_OK(run);
            CheckUniformTension(RestartValues(run), ReadNodes(root / name / (name + ".fe")), 2,
                                [&](const std::vector<double>& x) {
                                    return std::vector<double>{ex * x[0], ey * x[1]};
                                });
        }
    fs::remove_all(root);
}

TEST(LeastSquaresVerification, BarAgreesOverThreadCountsAndRoutes) {
    const fs::path root = TempRoot("threads");
    struct Run {
        std::string solver;
        int threads;
    };
    const Run runs[] = {{"frontal", 1}, {"frontal", 2}, {"frontal", 4},
                        {"frontal", 8}, {"frontal", 8}, {"direct", 1}};
    std::vector<std::vector<double>> reference;
    int k = 0;
    for (const Run& r : runs) {
        const std::string name =
            "bar_" + r.solver + std::to_string(r.threads) + "_" + std::to_string(k++);
        SCOPED_TRACE(name);
        WriteBar3D(root, name, true, r.solver, r.threads);
        ModelRun run(name, {}, "", root);
        QX_RUN_OK(run);
        std::vector<std::vector<double>> values = RestartValues(run);
        ASSERT_FALSE(values.empty());
        if (reference.empty()) {
            reference = values;
            continue;
        }
        ASSERT_EQ(values.size(), reference.size());
        // Relative to the largest magnitude of each node variable: the normal equations
        // square the condition number, so the threads may reorder sums only at round-off.
        // Values that are zero but for round-off (the shear stresses) are held to the same
        // tolerance relative to the largest value of any variable.
        std::vector<double> largest;
        double overall = 0.0;
        for (const auto& node : reference) {
            largest.resize(std::max(largest.size(), node.size()), 0.0);
            for (size_t v = 0; v < node.size(); ++v) {
                largest[v] = std::max(largest[v], std::fabs(node[v]));
                overall = std::max(overall, std::fabs(node[v]));
            }
        }
        const double tolerance = r.solver == "frontal" ? 1e-10 : 1e-8;
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(values[i].size(), reference[i].size());
            for (size_t v = 0; v < values[i].size(); ++v)
                ASSERT_LE(std::fabs(values[i][v] - reference[i][v]),
                          tolerance * (largest[v] + overall))
                    << "node " << i << " value " << v;
        }
    }
    fs::remove_all(root);
}

namespace {

// A plane channel L x h of nx x ny quad4 or quad9 elements (viscosity mu, density 0), walls
// held at rest, bc_inflow with the pressure dp on the inlet edges and bc_outflow with the
// pressure 0 on the outlet edges. Returns the node coordinates.
std::map<int, std::vector<double>> WriteChannel(const fs::path& root, const std::string& name,
                                                bool quadratic, int nx, int ny, double L, double h,
                                                double mu, double dp) {
    const int per = quadratic ? 2 : 1;
    const int cols = per * nx + 1, rows = per * ny + 1;
    auto node = [&](int i, int j) { return 1 + i + cols * j; };
    ModelBuilder model;
    model.fe.precision(17);
    std::map<int, std::vector<double>> nodes;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const double x = L * i / (cols - 1), y = h * j / (rows - 1);
            model.Node(node(i, j), x, y, 0.0);
            nodes[node(i, j)] = {x, y, 0.0};
        }
    std::vector<int> elements;
    std::string inlet, outlet;
    int e = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            std::vector<int> en;
            for (int b = 0; b <= per; ++b)
                for (int a = 0; a <= per; ++a)
                    en.push_back(node(per * i + a, per * j + b));
            model.Element(quadratic ? "quad9" : "quad4", ++e, 1, en);
            elements.push_back(e);
            auto edge = [&](int a, int b) {
                return "2 " + std::to_string(e) + " " + std::to_string(a) + " " +
                       std::to_string(b) + " -1";
            };
            if (i == 0)
                inlet +=
                    (inlet.empty() ? "" : " ") + edge(node(0, per * j), node(0, per * (j + 1)));
            if (i == nx - 1)
                outlet += (outlet.empty() ? "" : " ") +
                          edge(node(cols - 1, per * j), node(cols - 1, per * (j + 1)));
        }
    model.Body(0, elements, "Channel");
    std::vector<int> walls;
    for (int i = 0; i < cols; ++i) {
        walls.push_back(node(i, 0));
        walls.push_back(node(i, rows - 1));
    }
    model.vmd.precision(17);
    model.vmd << Header(2, "flow_field") << "material_type 1 flow_field\nprop_viscosity 1 "
              << Number(mu) << " 0\nprop_mass_density 1 0 0\nbodymaterial 0 1\n"
              << NodeFixed(0, walls, "velx vely", "0 0");
    model.Condition(1, inlet, "bc_inflow", "pressure", Number(dp));
    model.Condition(2, outlet, "bc_outflow", "pressure", "0");
    model.Write(root, name);
    return nodes;
}

} // namespace

TEST(LeastSquaresVerification, PoiseuilleFlowDrivenByInflowAndOutflowPressures) {
    const fs::path root = TempRoot("poiseuille");
    const double L = 4.0, h = 1.0, mu = 0.5, dp = 3.0;
    const double umax = dp * h * h / (8 * mu * L);
    auto exact = [&](double y) { return dp / (2 * mu * L) * y * (h - y); };
    struct Case {
        const char* name;
        bool quadratic;
        int nx, ny;
    };
    for (const Case& c : {Case{"quad9", true, 4, 2}, Case{"quad4", false, 8, 20}}) {
        SCOPED_TRACE(c.name);
        const auto nodes = WriteChannel(root, c.name, c.quadratic, c.nx, c.ny, L, h, mu, dp);
        ModelRun run(c.name, {}, "", root);
        QX_RUN_OK(run);
        const ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_FALSE(r.steps.empty());
        const Step& s = r.steps.back();
        const int u = r.Item("velx"), v = r.Item("vely"), p = r.Item("pressure");
        ASSERT_GE(u, 0);
        ASSERT_GE(v, 0);
        ASSERT_GE(p, 0);
        double peak = 0.0;
        for (const auto& [n, x] : nodes) {
            const auto& val = s.values[static_cast<size_t>(n)];
            if (c.quadratic) {
                // The quadratic profile and the linear pressure are in the quad9 space.
                EXPECT_NEAR(val[static_cast<size_t>(u)], exact(x[1]), 1e-6 * umax) << n;
                EXPECT_NEAR(val[static_cast<size_t>(v)], 0.0, 1e-6 * umax) << n;
                EXPECT_NEAR(val[static_cast<size_t>(p)], dp * (1 - x[0] / L), 1e-6 * dp) << n;
            }
            if (std::fabs(x[1] - 0.5 * h) < 1e-12)
                peak = std::max(peak, static_cast<double>(val[static_cast<size_t>(u)]));
        }
        EXPECT_NEAR(peak, umax, 0.02 * umax);
    }
    fs::remove_all(root);
}

namespace {

// A magnetic bar of hexa8 cells along x: layer 1 (permeability mu1) for x < 2, layer 2 (mu2)
// for 2 < x < 5; H held at x = 0 only, E held at 0 on both ends. Returns, per node, its x.
std::map<int, double> WriteMagneticBar(const fs::path& root, const std::string& name, double mu1,
                                       double mu2, const double* h0) {
    const HexaBar bar{5};
    ModelBuilder model;
    std::map<int, double> xs;
    bar.AddTo(
        model,
        [&](int i, int j, int k) {
            xs[bar.Node(i, j, k)] = i;
            return static_cast<double>(i);
        },
        [](int i) { return i < 2 ? 1 : 2; });
    model.Body(0, {1, 2}, "Layer1");
    model.Body(1, {3, 4, 5}, "Layer2");
    model.vmd << Header(3, "magnetic_field") << "material_type 1 magnetic_field\n"
              << "prop_magnetic_permeability 1 " << Number(mu1) << " 0\n"
              << "material_type 2 magnetic_field\nprop_magnetic_permeability 2 " << Number(mu2)
              << " 0\nbodymaterial 0 1\nbodymaterial 1 2\n"
              << NodeFixed(0, bar.EndNodes(0), "mintensity_x mintensity_y mintensity_z",
                           Number(h0[0]) + " " + Number(h0[1]) + " " + Number(h0[2]))
              << NodeFixed(1, bar.EndNodes(0), "eintensity_x eintensity_y eintensity_z", "0 0 0")
              << NodeFixed(2, bar.EndNodes(5), "eintensity_x eintensity_y eintensity_z", "0 0 0");
    model.Write(root, name);
    return xs;
}

} // namespace

// Normal B and tangential H are continuous across the interface: with H(0) = (3, -1, 2),
// mu1 = 1, mu2 = 4, the second layer has H = (0.75, -1, 2).
TEST(LeastSquaresVerification, TwoMaterialMagneticBarWithFieldHeldAtOneEnd) {
    const fs::path root = TempRoot("magnetic");
    const double mu1 = 1.0, mu2 = 4.0, h0[3] = {3.0, -1.0, 2.0};
    const auto xs = WriteMagneticBar(root, "twomat", mu1, mu2, h0);
    ModelRun run("twomat", {}, "", root);
    QX_RUN_OK(run);
    EXPECT_EQ(run.log.find("Singular"), std::string::npos) << run.log;
    const ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.steps.empty());
    const Step& s = r.steps.back();
    int h[3];
    const char* axes = "xyz";
    for (int d = 0; d < 3; ++d) {
        h[d] = r.Item(std::string("mintensity_") + axes[d]);
        ASSERT_GE(h[d], 0);
    }
    const double second[3] = {mu1 / mu2 * h0[0], h0[1], h0[2]};
    for (const auto& [node, x] : xs) {
        if (x == 2.0)
            continue; // interface nodes carry the first layer's side
        const double* expected = x < 2.0 ? h0 : second;
        const auto& v = s.values[static_cast<size_t>(node)];
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(v[static_cast<size_t>(h[d])], expected[d], 1e-6 * 3.0)
                << "node " << node << " x " << x << " component " << d;
    }
    fs::remove_all(root);
}

// The least-squares form builds no geometric stiffness: an analysis that needs one is
// refused with a message naming it, and the run ends with a failure status.
TEST(LeastSquaresVerification, AnalysisNeedingTheGeometricStiffnessIsRefused) {
    const fs::path root = TempRoot("buckling");
    WriteBar3D(root, "lsq_buckling", true);
    const fs::path vmd = root / "lsq_buckling" / "lsq_buckling.vmd";
    std::string text = ReadText(vmd);
    const std::string from = "sys_analysis_type static";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "sys_analysis_type buckling\nsys_analysis_eigen 2");
    std::ofstream(vmd) << text;
    ModelRun run("lsq_buckling", {}, "", root);
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_NE(run.log.find("The analysis type 'buckling' needs the geometric stiffness"),
              std::string::npos)
        << run.log;
    fs::remove_all(root);
}

// Verification of incompressible flow and of heat convected by a flow: plane channels of quad4
// elements generated here, run through Quarnex64 and compared with closed-form solutions.
#include "model_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using verify::ModelRun;

// One node-fixed definition over a list of nodes.
struct Fixed {
    std::vector<int> nodes;
    std::string variables; // e.g. "velx vely"
    std::string values;    // e.g. "0 0"
};

// A plane channel L x H of nx x ny quad4 elements, node (i, j) at (L i/nx, H j/ny) numbered
// 1 + i + (nx + 1) j, written as the model `name` in `root`. `material` holds the material
// lines of material 1, `fields` the system fields, `fixed` the essential conditions.
struct Channel {
    int nx = 8, ny = 8;
    double L = 4.0, H = 1.0;
    int Node(int i, int j) const { return 1 + i + (nx + 1) * j; }
    double X(int i) const { return L * i / nx; }
    double Y(int j) const { return H * j / ny; }
    std::vector<int> Column(int i) const {
        std::vector<int> v;
        for (int j = 0; j <= ny; ++j)
            v.push_back(Node(i, j));
        return v;
    }
    std::vector<int> Row(int j) const {
        std::vector<int> v;
        for (int i = 0; i <= nx; ++i)
            v.push_back(Node(i, j));
        return v;
    }
    std::vector<int> All() const {
        std::vector<int> v;
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                v.push_back(Node(i, j));
        return v;
    }
    void Write(const fs::path& root, const std::string& name, const std::string& fields,
               const std::string& material, const std::vector<Fixed>& fixed,
               int iterations = 20, double tolerance = 1e-10) const {
        fs::create_directories(root / name);
        std::ofstream fe(root / name / (name + ".fe")), geo(root / name / (name + ".geo")),
            vmd(root / name / (name + ".vmd"));
        fe.precision(17);
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                fe << "node " << Node(i, j) << " " << X(i) << " " << Y(j) << "\n";
        geo << "bodyelement 0 = Channel\nbodyelement 0";
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int e = 1 + i + nx * j;
                fe << "quad4 " << e << " 1 " << Node(i, j) << " " << Node(i + 1, j) << " "
                   << Node(i, j + 1) << " " << Node(i + 1, j + 1) << "\n";
                geo << " " << e;
            }
        geo << "\n";
        vmd.precision(17);
        vmd << "data_version 6.9\nfield_dimension 2\nsys_analysis_field " << fields
            << "\nsys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls "
            << tolerance << " " << iterations << "\nsys_timestep_solver frontal\nmaterial_type 1 " << fields << "\n"
            << material << "bodymaterial 0 1\n";
        for (size_t d = 0; d < fixed.size(); ++d) {
            vmd << "bc_condition " << d << " 1\nbc_geometry " << d;
            for (int node : fixed[d].nodes)
                vmd << " 3 " << node;
            vmd << "\nbc_type " << d << " bc_nodefixed\nbc_type_variables " << d << " "
                << fixed[d].variables << "\nbc_type_values " << d << " " << fixed[d].values
                << "\nbc_time " << d << " 1 0 0 1 1 1\n";
        }
    }
};

std::string Number(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// Values of the last step at a node.
const std::vector<float>& At(const verify::Step& s, int node) {
    return s.values[static_cast<size_t>(node)];
}

} // namespace

// Laminar flows between parallel plates y = 0 and y = H = 1 over a length L = 4 (viscosity
// mu = 1, density 1), with closed forms:
//  - Poiseuille driven by the pressure: no slip on both walls, p held at p_in on the inlet and
//    0 on the outlet (no cross flow there): u = (p_in / (2 mu L)) y (H - y), p = p_in (1 - x/L);
//  - Poiseuille driven by the inflow: the same walls, the parabola u = 4 U y (H - y) / H^2
//    held on the inlet, p = 0 on the outlet: the pressure drop is 8 mu U L / H^2;
//  - Couette: the top wall moves at U, the bottom wall is still, p = 0 at both ends: u = U y/H.
// Every node matches to 1e-4 of the largest speed and pressure (float storage): the least-
// squares form with centre-evaluated pressure and vorticity is exact at the nodes for these
// flows, on the coarse and on the fine mesh. The stress reaches the nodes: at the quarter
// height y = H/4 (a node row) every node has the shear stress mu du/dy (H/4) within 0.1 % and
// the rate of deformation du/dy / 2 as its strain eps_xy (on a uniform mesh the nodes' lumped
// projection of the elements' constant du/dy is exact for these linear shear profiles).
struct PlateFlow {
    const char* name;
    double pIn;   // inlet pressure held (pressure-driven), else < 0
    double uIn;   // centre-line inflow speed held (inflow-driven), else 0
    double uTop;  // top wall speed (Couette), else 0
};

class FlowBetweenPlates : public ::testing::TestWithParam<PlateFlow> {};

TEST_P(FlowBetweenPlates, MatchesTheClosedFormAtEveryNode) {
    const PlateFlow f = GetParam();
    const double mu = 1.0;
    fs::path root = fs::temp_directory_path() / ("qx_plates_" + std::to_string(getpid()));
    for (int ny : {4, 8}) {
        Channel c;
        c.ny = ny;
        c.nx = 2 * ny;
        // Closed form.
        auto uOf = [&](double y) {
            if (f.uTop != 0.0)
                return f.uTop * y / c.H;
            if (f.uIn != 0.0)
                return 4 * f.uIn * y * (c.H - y) / (c.H * c.H);
            return f.pIn / (2 * mu * c.L) * y * (c.H - y);
        };
        const double drop = f.uTop != 0.0 ? 0.0
                            : f.uIn != 0.0 ? 8 * mu * f.uIn * c.L / (c.H * c.H)
                                           : f.pIn;
        auto pOf = [&](double x) { return drop * (1 - x / c.L); };
        std::vector<Fixed> fixed = {{c.Row(0), "velx vely", "0 0"},
                                    {c.Row(c.ny), "velx vely", Number(f.uTop) + " 0"},
                                    {c.Column(c.nx), "pressure vely", "0 0"}};
        if (f.uIn != 0.0) {
            for (int j = 1; j < c.ny; ++j)
                fixed.push_back({{c.Node(0, j)}, "velx vely", Number(uOf(c.Y(j))) + " 0"});
        } else {
            fixed.push_back({c.Column(0), "pressure vely", Number(pOf(0.0)) + " 0"});
        }
        const std::string name = std::string(f.name) + "_" + std::to_string(ny);
        c.Write(root, name, "flow_field",
                "prop_viscosity 1 " + Number(mu) + " 0\nprop_mass_density 1 1 0\n", fixed);
        ModelRun run(name, {}, "", root);
        verify::ResultFile r;
        ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
        const verify::Step& s = r.steps.back();
        const int u = r.Item("velx"), v = r.Item("vely"), p = r.Item("pressure");
        const int sxy = r.Item("sig_xy"), exy = r.Item("eps_xy");
        ASSERT_GE(u, 0);
        ASSERT_GE(v, 0);
        ASSERT_GE(p, 0);
        ASSERT_GE(sxy, 0);
        ASSERT_GE(exy, 0);
        const double speed = std::max(uOf(c.H / 2), uOf(c.H));
        for (int j = 0; j <= c.ny; ++j)
            for (int i = 0; i <= c.nx; ++i) {
                const int node = c.Node(i, j);
                ASSERT_TRUE(s.present[static_cast<size_t>(node)]) << node;
                EXPECT_NEAR(At(s, node)[u], uOf(c.Y(j)), 1e-4 * speed) << name << " " << node;
                EXPECT_NEAR(At(s, node)[v], 0.0, 1e-4 * speed) << name << " " << node;
                EXPECT_NEAR(At(s, node)[p], pOf(c.X(i)), 1e-4 * std::max(drop, 1.0))
                    << name << " " << node;
            }
        // du/dy at the quarter height by a central difference of the (quadratic or linear)
        // closed-form profile, which is exact for it.
        const double quarter = c.H / 4, d = 1e-3;
        const double shear = mu * (uOf(quarter + d) - uOf(quarter - d)) / (2 * d);
        for (int i = 0; i <= c.nx; ++i) {
            const int node = c.Node(i, c.ny / 4);
            EXPECT_NEAR(At(s, node)[sxy], shear, 1e-3 * std::fabs(shear)) << name << " " << node;
            EXPECT_NEAR(At(s, node)[exy], shear / (2 * mu), 1e-3 * std::fabs(shear / mu))
                << name << " " << node;
        }
    }
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowBetweenPlates,
                         ::testing::Values(PlateFlow{"poiseuille_pressure", 32.0, 0.0, 0.0},
                                           PlateFlow{"poiseuille_inflow", -1.0, 1.5, 0.0},
                                           PlateFlow{"couette", -1.0, 0.0, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Steady convection and conduction along a channel 1 x 0.25 of nx x 1 quad4 elements: the
// flow enters at x = 0 with the uniform speed U = 1 between slip walls (no cross flow) and
// leaves at x = 1 against p = 0; the temperature is held at 0 on the inlet and 1 on the outlet.
// The flow field is uniform, and the temperature follows
// T = (exp(Pe x) - 1) / (exp(Pe) - 1), Pe = rho c U L / k (rho = k = U = L = 1, c = Pe).
// Returns the nodal temperatures of the bottom row in x order.
std::vector<double> ConvectionChannel(const std::string& name, int nx, double peclet,
                                      std::vector<double>* xs, const std::string& extra = "") {
    fs::path root = fs::temp_directory_path() / ("qx_convection_" + std::to_string(getpid()));
    Channel c;
    c.nx = nx;
    c.ny = 1;
    c.L = 1.0;
    c.H = 0.25;
    std::vector<int> walls = c.Row(0), top = c.Row(1);
    walls.insert(walls.end(), top.begin(), top.end());
    c.Write(root, name, "flow_field thermal_field",
            "prop_viscosity 1 1 0\nprop_mass_density 1 1 0\nprop_thermal_conductivity 1 1 0\n"
            "prop_thermal_capacity 1 " +
                Number(peclet) + " 0\n",
            {{walls, "vely", "0"},
             {c.Column(0), "velx vely temp", "1 0 0"},
             {c.Column(nx), "pressure vely temp", "0 0 1"}},
            80, 1e-8);
    ModelRun run(name, {}, extra, root);
    fs::remove_all(root);
    std::vector<double> T;
    if (run.NotAvailable()) {
        ADD_FAILURE() << run.Why();
        return T;
    }
    EXPECT_EQ(run.status, 0) << run.log;
    verify::ResultFile r = run.Results();
    EXPECT_TRUE(r.ok) << r.error;
    const int temp = r.Item("temp"), u = r.Item("velx");
    if (!r.ok || r.steps.empty() || temp < 0 || u < 0)
        return T;
    const verify::Step& s = r.steps.back();
    for (int i = 0; i <= nx; ++i) {
        // The flow is uniform: the convecting speed is the one of the closed form (the
        // least-squares heat rows couple back into the velocity by a few 1e-5).
        EXPECT_NEAR(At(s, c.Node(i, 0))[u], 1.0, 1e-4) << name << " " << i;
        EXPECT_NEAR(At(s, c.Node(i, 1))[temp], At(s, c.Node(i, 0))[temp], 1e-5) << i;
        T.push_back(At(s, c.Node(i, 0))[temp]);
        if (xs)
            xs->push_back(c.X(i));
    }
    return T;
}

double ExactConvection(double x, double peclet) {
    return std::expm1(peclet * x) / std::expm1(peclet);
}

// Runs the channel at Pe = 3 on each mesh of `meshes` elements (models prefix + count, with
// `extra` appended to each) and appends to `errors` the largest nodal difference from the
// exponential profile, mesh by mesh.
void ConvectionErrors(const std::string& prefix, const std::vector<int>& meshes,
                      const std::string& extra, std::vector<double>& errors) {
    const double peclet = 3.0;
    for (int nx : meshes) {
        std::vector<double> xs;
        const std::vector<double> T =
            ConvectionChannel(prefix + std::to_string(nx), nx, peclet, &xs, extra);
        ASSERT_EQ(T.size(), xs.size());
        ASSERT_FALSE(T.empty());
        double worst = 0.0;
        for (size_t i = 0; i < T.size(); ++i)
            worst = std::max(worst, std::fabs(T[i] - ExactConvection(xs[i], peclet)));
        errors.push_back(worst);
    }
}

} // namespace

// Pe = 3 (cell Peclet numbers 0.3 to 0.075): the largest nodal error falls with refinement
// and is below 2e-4 on every mesh (float storage limits the finest). The equation solvers
// take the symmetric part of the convection matrix, so the iterations converge linearly at a
// rate set by the global Peclet number; the residual is the whole operator.
TEST(FlowVerification, ConvectionDiffusionMatchesTheExponentialProfile) {
    const std::vector<int> meshes = {5, 10, 20};
    std::vector<double> errors;
    ASSERT_NO_FATAL_FAILURE(ConvectionErrors("convection_", meshes, "", errors));
    for (size_t m = 0; m < errors.size(); ++m)
        EXPECT_LT(errors[m], 2e-4) << meshes[m];
    EXPECT_LE(errors[1], errors[0] + 1e-6);
    EXPECT_LE(errors[2], errors[1] + 1e-6);
    EXPECT_LT(errors[2], errors[0]);
}
// The same channel with the heat equation solved inside the flow's least-squares system
// (opt_flow_lsthermal: temperature and heat flux unknowns). Pe = 3: the largest nodal error
// falls with refinement (about 1e-2, 4e-4, 8e-5 on 10, 20, 40 elements), below 2e-4 on the
// finest mesh.
TEST(FlowVerification, LeastSquaresHeatConvergesToTheExponentialProfile) {
    std::vector<double> errors;
    ASSERT_NO_FATAL_FAILURE(
        ConvectionErrors("lsheat_", {10, 20, 40}, "opt_flow_lsthermal\n", errors));
    EXPECT_LT(errors[1], errors[0]);
    EXPECT_LT(errors[2], errors[1]);
    EXPECT_LT(errors[2], 2e-4) << errors[0] << " " << errors[1];
}

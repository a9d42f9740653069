// Hyperelastic materials in complete runs of a unit cube (one hexa8, total Lagrangian):
// small-strain agreement with the linear material, and finite strain against the closed forms
// of the energies: force-controlled uniaxial tension to a stretch of 1.5 and simple shear.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

// One node-set condition of the cube: `kind` bc_nodefixed or bc_nodeapplied, the nodes, the
// variables and their values; `ramp` makes the value grow linearly over the step time 0 .. 1.
struct Condition {
    std::vector<int> nodes;
    std::string kind, variables, values;
    bool ramp = false;
};

// Unit cube of tests/models/unit_cube (nodes 1-4 at z = 0 counter-clockwise from the origin,
// 5-8 above) as the model `name` in `root`: static steps of 1/steps up to time 1, the error
// norm tolerance 1e-8, the given material lines of material 1 and conditions.
void WriteCube(const fs::path& root, const std::string& name, int steps,
               const std::string& material, const std::vector<Condition>& conditions) {
    ModelBuilder model;
    model.fe << ReadText(fs::path(QX_MODELS_DIR) / "unit_cube" / "unit_cube.fe");
    model.vmd.precision(17);
    model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
                 "sys_analysis_type static\nsys_timestep 0 1 0 "
              << 1.0 / steps
              << "\nsys_timestep_controls 1e-8 30\nsys_timestep_solver frontal\n"
                 "opt_geometry_formulation total_lagrangian\nmaterial_type 1 continuum_field\n"
              << material << "bodymaterial 0 1\n";
    for (size_t k = 0; k < conditions.size(); ++k) {
        const Condition& c = conditions[k];
        model.Condition(static_cast<int>(k), ModelBuilder::NodeItems(c.nodes), c.kind,
                        c.variables, c.values, c.ramp ? "1 0 0 0 1 1" : "1 0 0 1 1 1");
    }
    model.Write(root, name);
}

std::string Number(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// Uniaxial tension along x: the face x = 0 held in x, node 1 in y and z, node 4 in z; the
// face x = 1 (nodes 2, 3, 6, 7) pulled by the total force `force` (dead load), a quarter at
// each node.
std::vector<Condition> Tension(double force) {
    return {{{1, 4, 5, 8}, "bc_nodefixed", "dispx", "0"},
            {{1}, "bc_nodefixed", "dispy dispz", "0 0"},
            {{4}, "bc_nodefixed", "dispz", "0"},
            {{2, 3, 6, 7}, "bc_nodeapplied", "dispx", Number(force / 4), true}};
}

// Simple shear x = X + gamma Y: every node held at u = (gamma Y, 0, 0).
std::vector<Condition> SimpleShear(double gamma) {
    return {{{1, 2, 5, 6}, "bc_nodefixed", "dispx dispy dispz", "0 0 0"},
            {{3, 4, 7, 8}, "bc_nodefixed", "dispx dispy dispz", Number(gamma) + " 0 0", true}};
}

constexpr double kBlatzMu = 100.0, kBlatzNu = 0.25;
constexpr double kC10 = 80.0, kC01 = 20.0, kKappa = 1e-3;
const std::string kBlatzKo = "prop_blatz_ko 1 100 0 0\nprop_poisson_ratio 1 0.25 0\n";
const std::string kMooneyRivlin = "prop_mooney_rivlin 1 80 20\nprop_compressibility 1 0.001 0\n";

// Principal Cauchy stresses of the deformation diag(a, b, c).
// Blatz-Ko, W = mu/2 ((I1 - 3) + (2/m)(J^-m - 1)), m = 2 nu / (1 - 2 nu):
// sigma = (mu / J) (B - J^-m I).
double BlatzKoStress(double a, double J) {
    const double m = 2 * kBlatzNu / (1 - 2 * kBlatzNu);
    return kBlatzMu / J * (a * a - std::pow(J, -m));
}
// Mooney-Rivlin W = C10 (I1b - 3) + C01 (I2b - 3) with the pressure penalty (J - 1)/kappa:
// sigma = (2/J) dev[(C10 + C01 I1b) Bb - C01 Bb^2] + (J - 1)/kappa I, Bb = J^(-2/3) B.
void MooneyRivlinStresses(double a, double b, double c, double* sigma) {
    const double J = a * b * c, s = std::pow(J, -2.0 / 3);
    const double Bb[3] = {s * a * a, s * b * b, s * c * c};
    const double I1b = Bb[0] + Bb[1] + Bb[2];
    double t[3], mean = 0;
    for (int k = 0; k < 3; ++k) {
        t[k] = (kC10 + kC01 * I1b) * Bb[k] - kC01 * Bb[k] * Bb[k];
        mean += t[k] / 3;
    }
    for (int k = 0; k < 3; ++k)
        sigma[k] = 2 / J * (t[k] - mean) + (J - 1) / kKappa;
}

// The uniaxial state at the stretch `lambda`: the lateral stretch that frees the lateral
// stress and the axial Cauchy stress.
struct Uniaxial {
    double lateral, axial;
};
Uniaxial BlatzKoUniaxial(double lambda) {
    // sigma_yy = 0: t^2 = J^-m with J = lambda t^2, so t = lambda^(-m / (2 + 2m)).
    const double m = 2 * kBlatzNu / (1 - 2 * kBlatzNu);
    const double t = std::pow(lambda, -m / (2 + 2 * m));
    return {t, BlatzKoStress(lambda, lambda * t * t)};
}
Uniaxial MooneyRivlinUniaxial(double lambda) {
    // sigma_yy rises with t: bisection on (0.5, 1).
    double low = 0.5, high = 1.0, sigma[3];
    for (int k = 0; k < 100; ++k) {
        const double t = (low + high) / 2;
        MooneyRivlinStresses(lambda, t, t, sigma);
        (sigma[1] > 0 ? high : low) = t;
    }
    MooneyRivlinStresses(lambda, low, low, sigma);
    return {low, sigma[0]};
}

} // namespace

TEST(Verification, BlatzKoBlockUnderSmallStretchIsLinearElastic) {
    fs::path root = fs::temp_directory_path() / ("qx_hyper_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "block");
    fs::copy_file(fs::path(QX_MODELS_DIR) / "unit_cube" / "unit_cube.fe",
                  root / "block" / "block.fe");
    // Unit cube (nodes 1-4 at z = 0 counter-clockwise from the origin, 5-8 above): the face
    // x = 0 held in x, node 1 held in y and z, node 4 in z; the face x = 1 pulled to
    // u = 0.004 in four load steps, total Lagrangian. The stress comes from numerical
    // derivatives of the energy, whose round-off keeps the error norm near 1e-9: the tolerance
    // is 1e-7.
    std::ofstream(root / "block" / "block.vmd")
        << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
           "sys_analysis_type static\nsys_timestep 0 1 0 0.25\nsys_timestep_controls 1e-7 30\n"
           "sys_timestep_solver frontal\nopt_geometry_formulation total_lagrangian\n"
           "material_type 1 continuum_field\nprop_blatz_ko 1 2 0 0\n"
           "prop_poisson_ratio 1 0.3 0\nbodymaterial 0 1\n"
           "bc_condition 0 1\nbc_geometry 0 3 1 3 4 3 5 3 8\nbc_type 0 bc_nodefixed\n"
           "bc_type_variables 0 dispx\nbc_type_values 0 0\nbc_time 0 1 0 0 1 1 1\n"
           "bc_condition 1 1\nbc_geometry 1 3 1\nbc_type 1 bc_nodefixed\n"
           "bc_type_variables 1 dispy dispz\nbc_type_values 1 0 0\nbc_time 1 1 0 0 1 1 1\n"
           "bc_condition 2 1\nbc_geometry 2 3 4\nbc_type 2 bc_nodefixed\n"
           "bc_type_variables 2 dispz\nbc_type_values 2 0\nbc_time 2 1 0 0 1 1 1\n"
           "bc_condition 3 1\nbc_geometry 3 3 2 3 3 3 6 3 7\nbc_type 3 bc_nodefixed\n"
           "bc_type_variables 3 dispx\nbc_type_values 3 0.004\nbc_time 3 1 0 0 0 1 1\n";
    ModelRun run("block", {}, "", root);
    fs::remove_all(root);
    QX_RUN_OK(run);
    verify::ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    const verify::Step& s = r.steps.back();
    const int sxx = r.Item("sig_xx"), syy = r.Item("sig_yy"), uy = r.Item("dispy");
    ASSERT_GE(sxx, 0);
    // mu = 2, nu = 0.3: E = 5.2, sigma = 0.0208 at strain 0.004; the lateral contraction of
    // node 3 (y = 1) is nu x 0.004. At this strain the finite-strain terms are below 1 %.
    const double strain = 0.004, E = 2 * 2.0 * 1.3;
    for (int n = 1; n <= 8; ++n) {
        EXPECT_NEAR(s.values[n][static_cast<size_t>(sxx)], E * strain, 0.01 * E * strain) << n;
        EXPECT_NEAR(s.values[n][static_cast<size_t>(syy)], 0.0, 0.001 * E * strain) << n;
    }
    EXPECT_NEAR(s.values[3][static_cast<size_t>(uy)], -0.3 * strain, 0.01 * 0.3 * strain);
}

// Uniaxial tension to a stretch of 1.5 under the dead load that the closed form gives for it
// (the force is the axial Cauchy stress times the current section t^2), in one step and in
// ten: Blatz-Ko (mu = 100, nu = 0.25: t = lambda^(-1/4)) and Mooney-Rivlin (C10 = 80,
// C01 = 20 with the pressure penalty kappa = 0.001: t from sigma_yy = 0 by bisection). The
// elongation, the lateral contraction and the axial stress within 0.5 %; the answers of one
// and of ten steps agree within 1e-6 (a static answer does not depend on the step size).
TEST(Verification, HyperelasticCubesInUniaxialTensionToAStretchOfOneAndAHalf) {
    const fs::path root = fs::temp_directory_path() / ("qx_hyper_tension_" + std::to_string(getpid()));
    const double lambda = 1.5;
    struct Case {
        const char* name;
        const std::string& material;
        Uniaxial expected;
    } cases[] = {{"blatz_ko", kBlatzKo, BlatzKoUniaxial(lambda)},
                 {"mooney_rivlin", kMooneyRivlin, MooneyRivlinUniaxial(lambda)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double force = c.expected.axial * c.expected.lateral * c.expected.lateral;
        double stretch[2] = {};
        for (int steps : {1, 10}) {
            const std::string name = std::string(c.name) + "_" + std::to_string(steps);
            WriteCube(root, name, steps, c.material, Tension(force));
            ModelRun run(name, {}, "", root);
            QX_RUN_OK(run);
            const ResultFile r = run.Results();
            ASSERT_TRUE(r.ok) << r.error;
            const Step& s = r.steps.back();
            const int ux = r.Item("dispx"), uy = r.Item("dispy"), sxx = r.Item("sig_xx");
            ASSERT_GE(sxx, 0);
            // Node 3 at (1, 1, 0): its x and y displacements are the two elongations.
            const std::vector<float>& v = s.values[3];
            stretch[steps == 1 ? 0 : 1] = 1 + v[ux];
            EXPECT_NEAR(v[ux], lambda - 1, 0.005 * (lambda - 1)) << steps;
            EXPECT_NEAR(v[uy], c.expected.lateral - 1, 0.005 * (1 - c.expected.lateral))
                << steps;
            for (int n = 1; n <= 8; ++n)
                EXPECT_NEAR(s.values[n][sxx], c.expected.axial, 0.005 * c.expected.axial)
                    << steps << " node " << n;
        }
        EXPECT_NEAR(stretch[0], stretch[1], 1e-6);
    }
    fs::remove_all(root);
}

// Simple shear x = X + gamma Y, gamma = 0.5 (J = 1, B = [[1 + g^2, g, 0], [g, 1, 0], [0, 0, 1]]):
// Blatz-Ko sigma = mu (B - I): sigma_xy = mu g, sigma_xx = mu g^2, the others 0; Mooney-Rivlin
// sigma = 2 (C10 + I1 C01) B - 2 C01 B^2 - (2/3)(C10 I1 + 2 C01 I2) I, I1 = I2 = 3 + g^2:
// sigma_xy = 2 g (C10 + C01) = 100, sigma_xx = 30, sigma_yy = -20, sigma_zz = -10. Each within
// 0.5 % of the shear stress.
TEST(Verification, HyperelasticCubesInSimpleShear) {
    const fs::path root = fs::temp_directory_path() / ("qx_hyper_shear_" + std::to_string(getpid()));
    const double g = 0.5;
    struct Case {
        const char* name;
        const std::string& material;
        double xx, yy, zz, xy;
    } cases[] = {
        {"shear_blatz_ko", kBlatzKo, kBlatzMu * g * g, 0, 0, kBlatzMu * g},
        {"shear_mooney_rivlin", kMooneyRivlin, 0, 0, 0, 2 * g * (kC10 + kC01)},
    };
    {
        // The Mooney-Rivlin normal stresses from the formula above.
        const double I1 = 3 + g * g, q = 2.0 / 3 * (kC10 * I1 + 2 * kC01 * I1);
        const double B[3] = {1 + g * g, 1, 1}, B2[3] = {(1 + g * g) * (1 + g * g) + g * g, 1 + g * g, 1};
        double* normal[3] = {&cases[1].xx, &cases[1].yy, &cases[1].zz};
        for (int k = 0; k < 3; ++k)
            *normal[k] = 2 * (kC10 + I1 * kC01) * B[k] - 2 * kC01 * B2[k] - q;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCube(root, c.name, 1, c.material, SimpleShear(g));
        ModelRun run(c.name, {}, "", root);
        QX_RUN_OK(run);
        const ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        const Step& s = r.steps.back();
        const int items[4] = {r.Item("sig_xx"), r.Item("sig_yy"), r.Item("sig_zz"), r.Item("sig_xy")};
        const double expected[4] = {c.xx, c.yy, c.zz, c.xy};
        for (int n = 1; n <= 8; ++n)
            for (int k = 0; k < 4; ++k) {
                ASSERT_GE(items[k], 0);
                EXPECT_NEAR(s.values[n][items[k]], expected[k], 0.005 * c.xy) << k << " node " << n;
            }
    }
    fs::remove_all(root);
}

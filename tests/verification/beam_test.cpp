// Beam models run through Quarnex64 against the closed forms of beam theory: cantilevers of
// several elements under a tip force, a tip moment and a tip torque (user-defined and
// rectangular sections), and the limit moment of an elasto-plastic rectangular cantilever.
// Two-node Hermite beams reproduce the end values of these load cases exactly, so the
// tolerance is that of the float result files (1e-5 relative).
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

// A straight cantilever along x from the origin, `elements` beams, clamped at node 1; the tip
// (last node) carries `tipLoads` (variable name, value) applied over `steps` equal steps.
struct Cantilever {
    std::string name;
    double length = 2.0;
    int elements = 4;
    std::string section;  // the values of prop_section after the material number
    std::string material; // extra material lines (material number 1)
    std::vector<std::pair<std::string, double>> tipLoads;
    std::string tipKind = "bc_nodeapplied";
    int steps = 1;
};

void WriteCantilever(const fs::path& root, const Cantilever& c) {
    fs::create_directories(root / c.name);
    std::ofstream fe(root / c.name / (c.name + ".fe")), geo(root / c.name / (c.name + ".geo")),
        vmd(root / c.name / (c.name + ".vmd"));
    fe.precision(17);
    vmd.precision(17);
    const int tip = c.elements + 1;
    for (int i = 0; i <= c.elements; ++i)
        fe << "node " << i + 1 << " " << c.length * i / c.elements << " 0 0\n";
    geo << "bodyelement 0 = Beam\nbodyelement 0";
    for (int i = 1; i <= c.elements; ++i) {
        fe << "beam " << i << " 1 " << i << " " << i + 1 << "\n";
        geo << " " << i;
    }
    geo << "\n";
    vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
           "sys_analysis_type static\nsys_timestep 0 1 0 "
        << 1.0 / c.steps
        << "\nsys_timestep_controls 1e-10 40\nsys_timestep_solver frontal\n"
           "material_type 1 continuum_field\n"
        << (c.section.empty() ? "" : "prop_section 1 " + c.section + "\n")
        << "prop_section_dir 1 0 1 0\n"
        << c.material << "bodymaterial 0 1\n"
        << "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
           "bc_type_variables 0 dispx dispy dispz rotx roty rotz\n"
           "bc_type_values 0 0 0 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n";
    int k = 1;
    for (const auto& [variable, value] : c.tipLoads) {
        vmd << "bc_condition " << k << " 1\nbc_geometry " << k << " 3 " << tip << "\nbc_type "
            << k << " " << c.tipKind << "\nbc_type_variables " << k << " " << variable
            << "\nbc_type_values " << k << " " << value << "\nbc_time " << k
            << (c.steps > 1 ? " 1 0 0 0 1 1\n" : " 1 0 0 1 1 1\n");
        ++k;
    }
}

constexpr double kE = 200000.0, kNu = 0.3;
const std::string kElastic = "prop_young_modulus 1 200000 0\nprop_poisson_ratio 1 0.3 0\n";

struct Expect {
    std::string item; // node result item at the tip
    double value;
};

} // namespace

// Cantilever load cases against beam theory, L = 2 in four elements, E = 200000, nu = 0.3.
// User-defined section A = 3, J = 0.5, I2 = 0.4, I3 = 0.25 (no shear areas: Euler-Bernoulli);
// rectangle b = 1, h = 2 (I3 = b h^3 / 12 = 2/3, integrated over the section).
//   tip force P along y: v = P L^3 / (3 E I3), rotation P L^2 / (2 E I3), root moment P L (history value 5 of element 1:
//   moment about e3 at its first node), P L / 4 at the first node of the last element;
//   tip moment M about z: v = M L^2 / (2 E I3), rotation M L / (E I3), moment M in every
//   element; tip force along z: w = P L^3 / (3 E I2), rotation about y -P L^2 / (2 E I2).
TEST(BeamVerification, CantileverTipLoadsMatchBeamTheory) {
    const fs::path root = fs::temp_directory_path() / ("qx_beam_" + std::to_string(getpid()));
    const double L = 2.0, P = 3.0, M = 5.0, I2 = 0.4, I3 = 0.25, Ir = 2.0 / 3.0;
    struct Case {
        Cantilever model;
        std::vector<Expect> tip;
        double rootMoment; // expected |moment about e3| at the root, < 0: not checked
    };
    const std::string user = "1 3 0.5 0.4 0.25";
    const Case cases[] = {
        {{"tip_force", L, 4, user, kElastic, {{"dispy", P}}},
         {{"dispy", P * L * L * L / (3 * kE * I3)}, {"rotz", P * L * L / (2 * kE * I3)}},
         P * L},
        {{"tip_moment", L, 4, user, kElastic, {{"rotz", M}}},
         {{"dispy", M * L * L / (2 * kE * I3)}, {"rotz", M * L / (kE * I3)}},
         M},
        {{"tip_force_z", L, 4, user, kElastic, {{"dispz", P}}},
         {{"dispz", P * L * L * L / (3 * kE * I2)}, {"roty", -P * L * L / (2 * kE * I2)}},
         -1},
        {{"rectangle_force", L, 4, "2 1 2", kElastic, {{"dispy", P}}},
         {{"dispy", P * L * L * L / (3 * kE * Ir)}},
         P * L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.name);
        WriteCantilever(root, c.model);
        ModelRun run(c.model.name, {}, "", root);
        verify::ResultFile r;
        ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
        const std::vector<float>& v = r.steps.back().values[c.model.elements + 1];
        double scale = 0.0;
        for (const Expect& e : c.tip)
            scale = std::max(scale, std::fabs(e.value));
        for (const Expect& e : c.tip) {
            ASSERT_GE(r.Item(e.item), 0) << e.item << " among " << ::testing::PrintToString(r.nodeItems);
            EXPECT_NEAR(v[r.Item(e.item)], e.value, 1e-5 * scale) << e.item;
        }
        if (c.rootMoment > 0) {
            auto forces = LastStepElementValues((run.folder / (c.model.name + ".oub")).string());
            ASSERT_EQ(forces[1].size(), 12u);
            EXPECT_NEAR(std::fabs(forces[1][5]), c.rootMoment, 1e-5 * c.rootMoment);
            // Equilibrium of the element: the moment at its far end balances the rest.
            EXPECT_NEAR(std::fabs(forces[c.model.elements][5]),
                        c.model.tipLoads[0].first == "rotz" ? M : P * L / c.model.elements,
                        1e-5 * c.rootMoment);
        }
    }
    fs::remove_all(root);
}

// A space frame: member 1 (two elements) along x from the clamped origin to (L1, 0, 0), member
// 2 (two elements) along y from there to (L1, L2, 0), a force P along z at the free end. The
// free end moves w = P L2^3 / (3 E I2) + P L1^3 / (3 E I2) + (P L2 / (G J)) L1 L2: bending of
// both members about their axis 2 and the twist T L1 / (G J) of member 1 under the torque
// T = P L2 swinging member 2. Member 2's first direction vector lies along it and is skipped.
// The torque P L2 is the twisting moment (history value 3) of member 1. Tolerance 1e-5.
TEST(BeamVerification, SpaceFrameTwistMatchesTorsionTheory) {
    const fs::path root = fs::temp_directory_path() / ("qx_frame_" + std::to_string(getpid()));
    const std::string name = "beam_frame";
    fs::create_directories(root / name);
    const double L1 = 2.0, L2 = 1.5, P = 2.0, I2 = 0.4, J = 0.5;
    const double G = kE / (2.0 * (1.0 + kNu));
    {
        std::ofstream fe(root / name / (name + ".fe")), geo(root / name / (name + ".geo")),
            vmd(root / name / (name + ".vmd"));
        fe << "node 1 0 0 0\nnode 2 1 0 0\nnode 3 2 0 0\nnode 4 2 0.75 0\nnode 5 2 1.5 0\n"
              "beam 1 1 1 2\nbeam 2 1 2 3\nbeam 3 1 3 4\nbeam 4 1 4 5\n";
        geo << "bodyelement 0 = Frame\nbodyelement 0 1 2 3 4\n";
        vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
               "sys_analysis_type static\nsys_timestep 0 1 0 1\n"
               "sys_timestep_controls 1e-10 40\nsys_timestep_solver frontal\n"
               "material_type 1 continuum_field\nprop_section 1 1 3 0.5 0.4 0.25\n"
               "prop_section_dir 1 0 1 0 1 0 0\n"
            << kElastic
            << "bodymaterial 0 1\nbc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
               "bc_type_variables 0 dispx dispy dispz rotx roty rotz\n"
               "bc_type_values 0 0 0 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n"
               "bc_condition 1 1\nbc_geometry 1 3 5\nbc_type 1 bc_nodeapplied\n"
               "bc_type_variables 1 dispz\nbc_type_values 1 "
            << P << "\nbc_time 1 1 0 0 1 1 1\n";
    }
    ModelRun run(name, {}, "", root);
    verify::ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const double w = P * L2 * L2 * L2 / (3 * kE * I2) + P * L1 * L1 * L1 / (3 * kE * I2) +
                     P * L2 * L1 * L2 / (G * J);
    ASSERT_GE(r.Item("dispz"), 0);
    EXPECT_NEAR(r.steps.back().values[5][r.Item("dispz")], w, 1e-5 * w);
    auto forces = LastStepElementValues((run.folder / (name + ".oub")).string());
    ASSERT_EQ(forces[1].size(), 12u);
    EXPECT_NEAR(std::fabs(forces[1][3]), P * L2, 1e-5 * P * L2);
    fs::remove_all(root);
}

// Elasto-plastic rectangular cantilever (b = 1, h = 2, E = 200000, yield 100, no hardening)
// under a tip moment, which bends it uniformly. The section is integrated with three points
// across the depth (y = -h/2, 0, h/2, Simpson weights), so its limit moment is
// sigma_y b h^2 / 6 = 66.67: the outer points carry sigma_y at the arm h/2 with the weight
// h/6, the middle point carries none. Below it the cantilever stays elastic (tip deflection
// M L^2 / (2 E I), 1e-5 relative); 3% above it no equilibrium exists and the run must not
// report a converged end of the load.
TEST(BeamVerification, ElastoPlasticCantileverReachesTheSectionLimitMoment) {
    const fs::path root = fs::temp_directory_path() / ("qx_beamep_" + std::to_string(getpid()));
    const double L = 2.0, b = 1.0, h = 2.0, sy = 100.0, I = b * h * h * h / 12.0;
    const double limit = sy * b * h * h / 6.0;
    const std::string material =
        kElastic + "prop_vonmises_yield 1 100 0\nprop_isotropic_hardening 1 0 0\n";
    {
        const double M = 0.97 * limit;
        Cantilever c{"plastic_below", L, 4, "2 1 2", material, {{"rotz", M}}};
        WriteCantilever(root, c);
        ModelRun run(c.name, {}, "", root);
        verify::ResultFile r;
        ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
        EXPECT_NEAR(r.steps.back().time, 1.0, 1e-12);
        const double v = M * L * L / (2 * kE * I);
        EXPECT_NEAR(r.steps.back().values[5][r.Item("dispy")], v, 1e-5 * v);
        auto forces = LastStepElementValues((run.folder / (c.name + ".oub")).string());
        EXPECT_NEAR(std::fabs(forces[1][5]), M, 1e-5 * M);
    }
    {
        Cantilever c{"plastic_above", L, 4, "2 1 2", material, {{"rotz", 1.03 * limit}}};
        WriteCantilever(root, c);
        ModelRun run(c.name, {}, "", root);
        verify::ResultFile r = run.Results();
        const bool reachedEnd = run.status == 0 && r.ok && !r.steps.empty() &&
                                std::fabs(r.steps.back().time - 1.0) < 1e-12;
        EXPECT_FALSE(reachedEnd) << run.log;
    }
    fs::remove_all(root);
}

// Beam models the element refuses: each run fails with its message and reports no result.
TEST(BeamVerification, RefusedBeamModelsStopWithTheirMessage) {
    const fs::path root = fs::temp_directory_path() / ("qx_beambad_" + std::to_string(getpid()));
    const struct {
        const char* name;
        std::string section, material, message;
    } cases[] = {
        {"no_section", "", kElastic, "Error! Beam section property data is not defined!"},
        {"plastic_user_section", "1 3 0.5 0.4 0.25", kElastic + "prop_vonmises_yield 1 100 0\n",
         "Elasto-plastic beam property can not be used with a user defined cross section "
         "property - no history storage in such mode!"},
        {"bad_section_type", "7 1 2", kElastic, "Error ! Invalid beam/rod corss section type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cantilever model{c.name, 2.0, 2, c.section, c.material, {{"dispy", 1.0}}};
        WriteCantilever(root, model);
        ModelRun run(c.name, {}, "", root);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.log.find(c.message), std::string::npos) << run.log;
    }
    fs::remove_all(root);
}

// Free vibration of a slender beam cantilever (L = 2 in 16 elements, A = 0.01, I2 = 1.5e-5,
// I3 = 1e-5, rho = 1, E = 200000): the bending frequencies of Euler-Bernoulli theory,
// f = (beta L)^2 / (2 pi) sqrt(E I / (rho A L^4)) with beta L = 1.875104 and 4.694091, in both
// planes. The radius of gyration is 1/63 of the length, so rotary inertia lowers them by less
// than 0.05%; 0.3% for the first modes and 1% for the second (discretisation).
TEST(BeamVerification, SlenderCantileverBendingFrequencies) {
    const fs::path root = fs::temp_directory_path() / ("qx_beam_modal_" + std::to_string(getpid()));
    const std::string name = "beam_modal";
    const double L = 2.0, A = 0.01, I2 = 1.5e-5, I3 = 1e-5;
    const int n = 16;
    fs::create_directories(root / name);
    {
        std::ofstream fe(root / name / (name + ".fe")), geo(root / name / (name + ".geo")),
            vmd(root / name / (name + ".vmd"));
        for (int i = 0; i <= n; ++i)
            fe << "node " << i + 1 << " " << L * i / n << " 0 0\n";
        geo << "bodyelement 0 = Beam\nbodyelement 0";
        for (int i = 1; i <= n; ++i) {
            fe << "beam " << i << " 1 " << i << " " << i + 1 << "\n";
            geo << " " << i;
        }
        geo << "\n";
        vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
               "sys_analysis_type modal\nsys_analysis_eigen 4 subspace\n"
               "sys_timestep 0 1 0 1\nsys_timestep_controls 1e-10 40\n"
               "sys_timestep_solver frontal\nmaterial_type 1 continuum_field\n"
               "prop_section 1 1 "
            << A << " 2e-5 " << I2 << " " << I3
            << "\nprop_section_dir 1 0 1 0\n"
            << kElastic
            << "prop_mass_density 1 1 0\nbodymaterial 0 1\n"
               "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
               "bc_type_variables 0 dispx dispy dispz rotx roty rotz\n"
               "bc_type_values 0 0 0 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n";
    }
    ModelRun run(name, {}, "", root);
    fs::remove_all(root);
    QX_RUN_OK(run);
    const verify::ResultFile r =
        verify::ReadResultFile((run.folder / (name + ".eib")).string());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.steps.size(), 4u);
    auto f = [&](double betaL, double I) {
        return betaL * betaL / (2 * M_PI) * std::sqrt(kE * I / (A * L * L * L * L));
    };
    // Modes in ascending order: first bending about z (I3), then about y (I2), then the
    // second bending modes in the same order.
    const double expected[4] = {f(1.875104, I3), f(1.875104, I2), f(4.694091, I3),
                                f(4.694091, I2)};
    const double tolerance[4] = {0.003, 0.003, 0.01, 0.01};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r.steps[k].time, expected[k], tolerance[k] * expected[k]) << k + 1;
}

namespace {

// A cantilever beam column along x (L = 2 in 8 elements, E = 200000, A = 0.01, J = 2e-5,
// I2 = 4e-5, I3 = 1e-5) clamped at node 1, with the force `P` along x at the tip: a buckling
// run by subspace iteration (frontal solver) or by the solver library's Lanczos route (one
// value in sys_analysis_eigen, direct solver), asking for `modes` modes.
void WriteBeamColumn(const fs::path& root, const std::string& name, bool lanczos, int modes,
                     double P, int threads) {
    const int n = 8;
    const double L = 2.0;
    fs::create_directories(root / name);
    std::ofstream fe(root / name / (name + ".fe")), geo(root / name / (name + ".geo")),
        vmd(root / name / (name + ".vmd"));
    for (int i = 0; i <= n; ++i)
        fe << "node " << i + 1 << " " << L * i / n << " 0 0\n";
    geo << "bodyelement 0 = Column\nbodyelement 0";
    for (int i = 1; i <= n; ++i) {
        fe << "beam " << i << " 1 " << i << " " << i + 1 << "\n";
        geo << " " << i;
    }
    geo << "\n";
    vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
           "sys_analysis_type buckling\nsys_analysis_eigen "
        << modes << (lanczos ? "" : " subspace")
        << "\nsys_timestep 0 1 0 1\nsys_timestep_controls 1e-10 40\nsys_timestep_solver "
        << (lanczos ? "direct" : "frontal")
        << "\nopt_multithread " << threads
        << "\nmaterial_type 1 continuum_field\nprop_section 1 1 0.01 2e-5 4e-5 1e-5\n"
           "prop_section_dir 1 0 1 0\n"
        << kElastic
        << "bodymaterial 0 1\n"
           "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
           "bc_type_variables 0 dispx dispy dispz rotx roty rotz\n"
           "bc_type_values 0 0 0 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n"
           "bc_condition 1 1\nbc_geometry 1 3 "
        << n + 1
        << "\nbc_type 1 bc_nodeapplied\nbc_type_variables 1 dispx\nbc_type_values 1 " << P
        << "\nbc_time 1 1 0 0 1 1 1\n";
}

} // namespace

// Euler buckling of the beam column under P = 1 in compression: the factors are
// pi^2 E I / (4 L^2) for I3 = 1e-5 (1.2337) and, second, for I2 = 4 I3 (4.9348), within
// 1e-4 (eight cubic elements with the consistent geometric stiffness are within 1e-5). Both
// routes, one and two modes, at 1, 2, 4 and 8 threads; the factors of every thread count
// equal the one-thread ones within 1e-8.
TEST(BeamVerification, EulerBucklingOfABeamColumnOnBothRoutes) {
    const fs::path root = fs::temp_directory_path() / ("qx_beam_buckling_" + std::to_string(getpid()));
    const double L = 2.0;
    const double expected[2] = {M_PI * M_PI * kE * 1e-5 / (4 * L * L),
                                M_PI * M_PI * kE * 4e-5 / (4 * L * L)};
    for (bool lanczos : {false, true})
        for (int modes : {1, 2}) {
            const int counts[4] = {1, 2, 4, 8};
            std::vector<double> factors[4];
            for (int t = 0; t < 4; ++t) {
                const int threads = counts[t];
                const std::string name = std::string(lanczos ? "lanczos" : "subspace") + "_" +
                                         std::to_string(modes) + "_" + std::to_string(threads);
                SCOPED_TRACE(name);
                WriteBeamColumn(root, name, lanczos, modes, -1.0, threads);
                ModelRun run(name, {{"NUMBER_OF_PROCESSORS", "8"}}, "", root);
                QX_RUN_OK(run);
                const verify::ResultFile r =
                    verify::ReadResultFile((run.folder / (name + ".eib")).string());
                ASSERT_TRUE(r.ok) << r.error;
                ASSERT_EQ(r.steps.size(), static_cast<size_t>(modes)) << run.log;
                for (int k = 0; k < modes; ++k) {
                    factors[t].push_back(r.steps[k].time);
                    EXPECT_NEAR(r.steps[k].time, expected[k], 1e-4 * expected[k]) << k + 1;
                }
            }
            for (int t = 1; t < 4; ++t) {
                ASSERT_EQ(factors[t].size(), factors[0].size());
                for (size_t k = 0; k < factors[0].size(); ++k)
                    EXPECT_NEAR(factors[t][k], factors[0][k], 1e-8 * expected[k])
                        << counts[t] << " threads, mode " << k + 1;
            }
        }
    fs::remove_all(root);
}

// The same column pulled (P = +1): no load factor of the load applied is positive, so neither
// route has a buckling result; the run fails with the message and exit status 1.
TEST(BeamVerification, BeamColumnInTensionHasNoBucklingFactor) {
    const fs::path root = fs::temp_directory_path() / ("qx_beam_tension_" + std::to_string(getpid()));
    for (bool lanczos : {false, true}) {
        const std::string name = lanczos ? "tension_lanczos" : "tension_subspace";
        SCOPED_TRACE(name);
        WriteBeamColumn(root, name, lanczos, 2, 1.0, 1);
        ModelRun run(name, {}, "", root);
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_NE(run.log.find("no positive buckling factor"), std::string::npos) << run.log;
    }
    fs::remove_all(root);
}

namespace {

// Tip values of a cantilever run: dispx, dispy and rotz at the last node.
struct Tip {
    double u = 0, v = 0, rotation = 0, twist = 0;
    bool ok = false;
};

Tip RunTip(const fs::path& root, const Cantilever& c,
           const std::map<std::string, std::string>& env = {}) {
    WriteCantilever(root, c);
    ModelRun run(c.name, env, "", root);
    Tip t;
    EXPECT_EQ(run.status, 0) << run.log;
    verify::ResultFile r = run.Results();
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok || r.steps.empty() || r.Item("dispy") < 0 || r.Item("rotz") < 0)
        return t;
    EXPECT_NEAR(r.steps.back().time, 1.0, 1e-9);
    const std::vector<float>& v = r.steps.back().values[c.elements + 1];
    t.u = v[r.Item("dispx")], t.v = v[r.Item("dispy")], t.rotation = v[r.Item("rotz")];
    t.twist = r.Item("rotx") >= 0 ? v[r.Item("rotx")] : 0.0;
    t.ok = true;
    return t;
}

// A slender square section (b = h = 0.05, L = 2): P / (E A) stays below 1e-4, so the
// member is as good as inextensible; E = 200000.
const double kSide = 0.05, kSquareI = kSide * kSide * kSide * kSide / 12.0;
const std::string kSquare = "2 0.05 0.05 0";

} // namespace

// Large displacements: a cantilever of 20 co-rotational beams under a tip force of fixed
// direction (along y) applied over equal steps, against the elastica (inextensible
// Euler-Bernoulli rod): with k = P L^2 / (E I) = 1 the tip moves 0.30172 L across, shortens by
// 0.05643 L and turns 0.46135 rad; with k = 2, 0.49346 L, 0.16064 L and 0.78175 rad (the
// closed-form values from the complete elliptic integrals). Tolerance 2% (discretisation).
// Both nonlinear formulations; the first case also at 1, 2, 4 and 8 threads, which agree to
// 1e-10 relative (the float result files keep 7 digits, so equality of the floats).
TEST(BeamVerification, CoRotationalCantileverFollowsTheElastica) {
    const fs::path root = fs::temp_directory_path() / ("qx_elastica_" + std::to_string(getpid()));
    const double L = 2.0, EI = kE * kSquareI;
    const struct {
        const char* name;
        double k, v, u, rotation;
        int steps;
        const char* formulation;
    } cases[] = {
        {"elastica_1", 1.0, 0.30172, 0.05643, 0.46135, 10, "total_lagrangian"},
        {"elastica_1u", 1.0, 0.30172, 0.05643, 0.46135, 10, "updated_lagrangian"},
        {"elastica_2", 2.0, 0.49346, 0.16064, 0.78175, 20, "total_lagrangian"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double P = c.k * EI / (L * L);
        Cantilever model{c.name, L, 20, kSquare,
                         kElastic + "opt_geometry_formulation " + c.formulation + "\n",
                         {{"dispy", P}}, "bc_nodeapplied", c.steps};
        const Tip t = RunTip(root, model);
        ASSERT_TRUE(t.ok);
        EXPECT_NEAR(t.v, c.v * L, 0.02 * c.v * L);
        EXPECT_NEAR(-t.u, c.u * L, 0.02 * c.u * L);
        EXPECT_NEAR(t.rotation, c.rotation, 0.02 * c.rotation);
    }
    {
        const double P = EI / (L * L);
        Tip first;
        for (int threads : {1, 2, 4, 8}) {
            SCOPED_TRACE(threads);
            const std::string name = "elastica_threads_" + std::to_string(threads);
            Cantilever model{name, L, 20, kSquare,
                             kElastic + "opt_geometry_formulation total_lagrangian\n"
                                        "opt_multithread " + std::to_string(threads) + "\n",
                             {{"dispy", P}}, "bc_nodeapplied", 10};
            const Tip t = RunTip(root, model, {{"NUMBER_OF_PROCESSORS", "8"}});
            ASSERT_TRUE(t.ok);
            if (threads == 1) {
                first = t;
                continue;
            }
            EXPECT_NEAR(t.u, first.u, 1e-10 * std::fabs(first.u));
            EXPECT_NEAR(t.v, first.v, 1e-10 * std::fabs(first.v));
            EXPECT_NEAR(t.rotation, first.rotation, 1e-10 * std::fabs(first.rotation));
        }
    }
    fs::remove_all(root);
}

// Under a small tip force (k = 1e-4) the co-rotational cantilever gives the linear result:
// tip deflection and rotation equal to those of the -linear run within 1e-4 relative.
TEST(BeamVerification, CoRotationalCantileverUnderASmallLoadIsLinear) {
    const fs::path root = fs::temp_directory_path() / ("qx_small_" + std::to_string(getpid()));
    const double L = 2.0, P = 1e-4 * kE * kSquareI / (L * L);
    Cantilever linear{"small_linear", L, 20, kSquare, kElastic, {{"dispy", P}}};
    Cantilever large{"small_large", L, 20, kSquare,
                     kElastic + "opt_geometry_formulation total_lagrangian\n", {{"dispy", P}}};
    const Tip a = RunTip(root, linear), b = RunTip(root, large);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_NEAR(b.v, a.v, 1e-4 * std::fabs(a.v));
    EXPECT_NEAR(b.rotation, a.rotation, 1e-4 * std::fabs(a.rotation));
    // The linear run itself: P L^3 / (3 E I), 1e-5.
    const double v = P * L * L * L / (3 * kE * kSquareI);
    EXPECT_NEAR(a.v, v, 1e-5 * v);
    fs::remove_all(root);
}

// A user-defined section under the co-rotational form is integrated on a grid fitted to its
// own area, moments of inertia, torsion constant and shear factor: under a small tip force
// along y and a small tip torque the cantilever gives the -linear (closed-form) deflection,
// rotation and twist within 1e-4 relative, with and without a shear factor (p5 = 1.2, the
// closed form then with the shear area A / 1.2). I3 = 1e-5 is far from the circle of the same
// area (A^2 / (4 pi) = 8e-6), J = 2e-5 from I2 + I3 = 5e-5.
TEST(BeamVerification, CoRotationalUserSectionKeepsItsOwnProperties) {
    const fs::path root = fs::temp_directory_path() / ("qx_usersec_" + std::to_string(getpid()));
    const double L = 2.0, P = 1e-3, T = 1e-3;
    for (const std::string section : {"1 0.01 2e-5 4e-5 1e-5", "1 0.01 2e-5 4e-5 1e-5 1.2"}) {
        SCOPED_TRACE(section);
        const std::string tag = section.size() > 24 ? "k" : "";
        Cantilever linear{"user_linear" + tag, L, 8, section, kElastic,
                          {{"dispy", P}, {"rotx", T}}};
        Cantilever large{"user_large" + tag, L, 8, section,
                         kElastic + "opt_geometry_formulation total_lagrangian\n",
                         {{"dispy", P}, {"rotx", T}}};
        const Tip a = RunTip(root, linear), b = RunTip(root, large);
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_NEAR(b.v, a.v, 1e-4 * std::fabs(a.v));
        EXPECT_NEAR(b.rotation, a.rotation, 1e-4 * std::fabs(a.rotation));
        EXPECT_NEAR(b.twist, a.twist, 1e-4 * std::fabs(a.twist));
        // The closed form itself: P L^3 / (3 E I3) (+ P L / (G A / 1.2)) and T L / (G J).
        const double G = kE / (2.0 * (1.0 + kNu));
        const double v =
            P * L * L * L / (3 * kE * 1e-5) + (tag.empty() ? 0.0 : P * L * 1.2 / (G * 0.01));
        EXPECT_NEAR(a.v, v, 1e-5 * v);
        EXPECT_NEAR(a.twist, T * L / (G * 2e-5), 1e-5 * T * L / (G * 2e-5));
    }
    fs::remove_all(root);
}

// Section shear: rectangular cantilevers (b = h, 8 elements) under a tip force P along y with
// the shear switch on (p3 = 1). The two condensed shear variables carry a uniform shear strain
// over the section, so the tip deflection is P L^3 / (3 E I) + P L / (G A) (shear area A):
// within 2% for the short cantilever L / h = 2; for the slender one (L / h = 50) within 0.1%
// of the run without shear, which matches P L^3 / (3 E I) to 1e-5.
TEST(BeamVerification, SectionShearAddsTheTimoshenkoDeflection) {
    const fs::path root = fs::temp_directory_path() / ("qx_shear_" + std::to_string(getpid()));
    const double L = 2.0, P = 3.0, G = kE / (2.0 * (1.0 + kNu));
    {
        const double h = 1.0, A = h * h, I = h * h * h * h / 12.0;
        Cantilever model{"shear_short", L, 8, "2 1 1 1", kElastic, {{"dispy", P}}};
        const Tip t = RunTip(root, model);
        ASSERT_TRUE(t.ok);
        const double v = P * L * L * L / (3 * kE * I) + P * L / (G * A);
        EXPECT_NEAR(t.v, v, 0.02 * v);
        // The shear part is large enough for the check to see it: 14% of the total.
        EXPECT_GT(std::fabs(t.v - P * L * L * L / (3 * kE * I)), 0.1 * v);
    }
    {
        const double h = L / 50.0, I = h * h * h * h / 12.0;
        const std::string side = std::to_string(h);
        Cantilever with{"shear_slender", L, 8, "2 " + side + " " + side + " 1", kElastic,
                        {{"dispy", P * 1e-4}}};
        Cantilever without{"noshear_slender", L, 8, "2 " + side + " " + side + " 0", kElastic,
                           {{"dispy", P * 1e-4}}};
        const Tip a = RunTip(root, with), b = RunTip(root, without);
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_NEAR(a.v, b.v, 1e-3 * std::fabs(b.v));
        const double v = P * 1e-4 * L * L * L / (3 * kE * I);
        EXPECT_NEAR(b.v, v, 1e-5 * v);
    }
    fs::remove_all(root);
}

// Three- and four-node beams have no element kernel: the set-up refuses a model holding one
// with a message naming the element and its type, exit status 1, before any step.
TEST(BeamVerification, ThreeAndFourNodeBeamsAreRefusedAtSetUp) {
    const fs::path root = fs::temp_directory_path() / ("qx_beam34_" + std::to_string(getpid()));
    for (const char* type : {"beam3", "beam4"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string("refused_") + type;
        fs::create_directories(root / name);
        {
            std::ofstream fe(root / name / (name + ".fe")), vmd(root / name / (name + ".vmd"));
            fe << "node 1 0 0 0\nnode 2 1 0 0\nnode 3 2 0 0\nnode 4 3 0 0\nnode 5 4 0 0\n"
               << "beam 1 1 1 2\n"
               << type << " 2 1 2 3 4" << (std::string(type) == "beam4" ? " 5" : "") << "\n";
            vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
                   "sys_analysis_type static\nsys_timestep 0 1 0 1\n"
                   "sys_timestep_solver frontal\nmaterial_type 1 continuum_field\n"
                   "prop_section 1 1 3 0.5 0.4 0.25\nprop_section_dir 1 0 1 0\n"
                << kElastic
                << "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
                   "bc_type_variables 0 dispx dispy dispz rotx roty rotz\n"
                   "bc_type_values 0 0 0 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n";
        }
        ModelRun run(name, {}, "", root);
        if (run.NotAvailable())
            GTEST_SKIP() << run.Why();
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_NE(run.log.find(std::string("Error! Element 2 is a ") + type +
                               " element: this element type is not supported."),
                  std::string::npos)
            << run.log;
        EXPECT_EQ(run.log.find("Time/Step="), std::string::npos) << run.log;
    }
    fs::remove_all(root);
}

// Rod (truss) models run through Quarnex64: statically determinate trusses against the hand
// calculation (bar forces from the equilibrium of the loaded node, its displacement from the
// bars' elongations N L / (E A)), and conduction along a chain of rods against the linear
// temperature and the conducted heat k A dT / L.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

using Vec3 = std::array<double, 3>;

double Length(const Vec3& a, const Vec3& b) {
    return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                     (b[2] - a[2]) * (b[2] - a[2]));
}

// Solves the 3 x 3 system M x = r (rows of M given) by Cramer's rule.
Vec3 Solve3(const std::array<Vec3, 3>& M, const Vec3& r) {
    auto det = [](const std::array<Vec3, 3>& A) {
        return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
               A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
               A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    };
    const double d = det(M);
    Vec3 x{};
    for (int c = 0; c < 3; ++c) {
        std::array<Vec3, 3> A = M;
        for (int i = 0; i < 3; ++i)
            A[i][c] = r[i];
        x[c] = det(A) / d;
    }
    return x;
}

// A chain of `rods` rods of material 1 from `start` in steps of `step`: nodes 1 .. rods + 1,
// rod i from node i to node i + 1, all in the body "Chain".
void AddRodChain(ModelBuilder& model, const Vec3& start, const Vec3& step, int rods) {
    for (int i = 0; i <= rods; ++i)
        model.Node(i + 1, start[0] + i * step[0], start[1] + i * step[1], start[2] + i * step[2]);
    std::vector<int> elements;
    for (int i = 1; i <= rods; ++i) {
        model.Element("rod", i, 1, {i, i + 1});
        elements.push_back(i);
    }
    model.Body(0, elements, "Chain");
}

// A truss of bars from fixed supports to one loaded apex node (the last node). Bar i runs
// from support i + 1 to the apex and has area areas[i].
struct Truss {
    std::string name;
    int dimension;
    std::vector<Vec3> supports;
    Vec3 apex;
    std::vector<double> areas;
    Vec3 load;
    int steps = 1; // the load grows linearly over this many equal steps
};

constexpr double kE = 200000.0;

void WriteTruss(const fs::path& root, const Truss& t) {
    fs::create_directories(root / t.name);
    std::ofstream fe(root / t.name / (t.name + ".fe")), geo(root / t.name / (t.name + ".geo")),
        vmd(root / t.name / (t.name + ".vmd"));
    fe.precision(17);
    const int bars = static_cast<int>(t.supports.size()), apex = bars + 1;
    auto node = [&](int index, const Vec3& x) {
        fe << "node " << index;
        for (int d = 0; d < t.dimension; ++d)
            fe << " " << x[d];
        fe << "\n";
    };
    for (int i = 0; i < bars; ++i)
        node(i + 1, t.supports[i]);
    node(apex, t.apex);
    for (int i = 0; i < bars; ++i) {
        fe << "rod " << i + 1 << " " << i + 1 << " " << i + 1 << " " << apex << "\n";
        geo << "bodyelement " << i << " = Bar " << i + 1 << "\nbodyelement " << i << " " << i + 1
            << "\n";
    }
    const char* names[] = {"dispx", "dispy", "dispz"};
    vmd.precision(17);
    vmd << "data_version 6.9\nfield_dimension " << t.dimension
        << "\nsys_analysis_field continuum_field\nsys_analysis_type static\n"
           "sys_timestep 0 1 0 "
        << 1.0 / t.steps << "\nsys_timestep_controls 1e-10 10\nsys_timestep_solver frontal\n";
    for (int i = 0; i < bars; ++i) {
        const int m = i + 1;
        vmd << "material_type " << m << " continuum_field\nprop_young_modulus " << m << " " << kE
            << " 0\nprop_section " << m << " 1 " << t.areas[i] << "\nbodymaterial " << i << " "
            << m << "\n";
    }
    vmd << "bc_condition 0 1\nbc_geometry 0";
    for (int i = 0; i < bars; ++i)
        vmd << " 3 " << i + 1;
    vmd << "\nbc_type 0 bc_nodefixed\nbc_type_variables 0";
    for (int d = 0; d < t.dimension; ++d)
        vmd << " " << names[d];
    vmd << "\nbc_type_values 0";
    for (int d = 0; d < t.dimension; ++d)
        vmd << " 0";
    vmd << "\nbc_time 0 1 0 0 1 1 1\n";
    for (int d = 0; d < t.dimension; ++d) {
        const int c = d + 1;
        vmd << "bc_condition " << c << " 1\nbc_geometry " << c << " 3 " << apex << "\nbc_type "
            << c << " bc_nodeapplied\nbc_type_variables " << c << " " << names[d]
            << "\nbc_type_values " << c << " " << t.load[d] << "\nbc_time " << c
            << (t.steps > 1 ? " 1 0 0 0 1 1\n" : " 1 0 0 1 1 1\n");
    }
}

} // namespace

// Statically determinate trusses: a plane two-bar truss and a space tripod, each bar with its
// own area; the tripod once more with its load applied in four steps (the force is carried
// over from step to step, so the end state is the same). The hand calculation: the apex is in equilibrium, sum_i N_i u_i + F = 0 with u_i
// the unit vector from the apex towards support i (a plane truss adds the row z: N_3 = 0),
// and the apex displacement d satisfies e_i . d = N_i L_i / (E A_i) with e_i = -u_i. The bar
// forces and the displacement agree within 1e-6 relative (results are stored as floats,
// good to about 6e-8).
TEST(RodVerification, DeterminateTrussesMatchTheHandCalculation) {
    const fs::path root = fs::temp_directory_path() / ("qx_truss_" + std::to_string(getpid()));
    const Truss cases[] = {
        {"truss_plane", 2, {{0, 0, 0}, {8, 0, 0}}, {4, 3, 0}, {2.0, 1.0}, {300, -1000, 0}},
        {"truss_space", 3, {{0, 0, 0}, {6, 1, 0}, {2, 5, 0.5}}, {2.5, 2, 4}, {1.5, 0.75, 1.0},
         {120, -80, -900}},
        {"truss_ramped", 3, {{0, 0, 0}, {6, 1, 0}, {2, 5, 0.5}}, {2.5, 2, 4}, {1.5, 0.75, 1.0},
         {120, -80, -900}, 4},
    };
    for (const Truss& t : cases) {
        SCOPED_TRACE(t.name);
        WriteTruss(root, t);
        ModelRun run(t.name, {}, "", root);
        QX_RUN_OK(run);
        const int bars = static_cast<int>(t.supports.size());
        // Unit vectors from the apex towards the supports; the missing third bar of a plane
        // truss is the z row.
        std::array<Vec3, 3> u{};
        std::vector<double> L(bars);
        for (int i = 0; i < bars; ++i) {
            L[i] = Length(t.apex, t.supports[i]);
            for (int d = 0; d < 3; ++d)
                u[i][d] = (t.supports[i][d] - t.apex[d]) / L[i];
        }
        if (bars == 2)
            u[2] = {0, 0, 1};
        std::array<Vec3, 3> equilibrium{}; // rows: directions, columns: bars
        for (int d = 0; d < 3; ++d)
            for (int i = 0; i < 3; ++i)
                equilibrium[d][i] = u[i][d];
        const Vec3 N = Solve3(equilibrium, {-t.load[0], -t.load[1], -t.load[2]});
        std::array<Vec3, 3> compatibility{};
        Vec3 elongation{};
        for (int i = 0; i < 3; ++i)
            for (int d = 0; d < 3; ++d)
                compatibility[i][d] = -u[i][d];
        for (int i = 0; i < bars; ++i)
            elongation[i] = N[i] * L[i] / (kE * t.areas[i]);
        const Vec3 d = Solve3(compatibility, elongation);

        // The axial force is the first value of each rod's element record.
        std::vector<std::pair<int, float>> forces;
        for (const auto& [element, values] :
             verify::LastStepElementValues((run.folder / (t.name + ".oub")).string()))
            forces.emplace_back(element, values.empty() ? 0.0f : values[0]);
        ASSERT_EQ(static_cast<int>(forces.size()), bars);
        for (const auto& [element, force] : forces) {
            ASSERT_GE(element, 1);
            ASSERT_LE(element, bars);
            EXPECT_NEAR(force, N[element - 1], 1e-6 * std::fabs(N[element - 1])) << element;
        }
        verify::ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_GE(static_cast<int>(r.steps.size()), t.steps);
        EXPECT_NEAR(r.steps.back().time, 1.0, 1e-12);
        const std::vector<float>& v = r.steps.back().values[bars + 1];
        const double size = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const char* names[] = {"dispx", "dispy", "dispz"};
        for (int k = 0; k < t.dimension; ++k) {
            ASSERT_GE(r.Item(names[k]), 0);
            EXPECT_NEAR(v[r.Item(names[k])], d[k], 1e-6 * size) << names[k];
        }
    }
    fs::remove_all(root);
}

// Steady conduction along a chain of four rods on a skew line in space (a solid circular
// section of diameter 0.5, conductivity 45), the ends held at 20 and 120: the temperature is
// linear along the chain and the heat conducted through it, which the fixed ends take up as
// reactions, is k A dT / L. Tolerance 1e-6 relative (float results).
TEST(RodVerification, ConductionAlongARodChainIsLinear) {
    const fs::path root = ScratchRoot("rodheat");
    const std::string name = "rod_conduction";
    const Vec3 start{0.5, -1, 2}, step{0.75, 0.5, -0.25};
    const int rods = 4;
    const double k = 45.0, D = 0.5, T0 = 20.0, T1 = 120.0;
    {
        ModelBuilder model;
        model.fe.precision(17);
        AddRodChain(model, start, step, rods);
        model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field thermal_field\n"
                     "sys_analysis_type static\nsys_timestep 0 1 1 1\n"
                     "sys_timestep_controls 1e-10 10\nsys_timestep_solver frontal\n"
                     "material_type 1 thermal_field\nprop_thermal_conductivity 1 "
                  << k << " 0\nprop_section 1 3 " << D << "\nbodymaterial 0 1\n";
        model.Condition(0, "3 1", "bc_nodefixed", "temp", ModelBuilder::Text(T0));
        model.Condition(1, ModelBuilder::NodeItems({rods + 1}), "bc_nodefixed", "temp",
                        ModelBuilder::Text(T1));
        model.Write(root, name);
    }
    ModelRun run(name, {}, "", root);
    verify::ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const verify::Step& s = r.steps.back();
    const int temp = r.Item("temp"), sum = r.Item("sum_t");
    ASSERT_GE(temp, 0);
    ASSERT_GE(sum, 0);
    for (int i = 0; i <= rods; ++i)
        EXPECT_NEAR(s.values[i + 1][temp], T0 + (T1 - T0) * i / rods, 1e-6 * T1) << i + 1;
    const double L = rods * Length({0, 0, 0}, step);
    const double A = 3.141592653589793 * D * D / 4;
    const double heat = k * A * (T1 - T0) / L;
    EXPECT_NEAR(std::fabs(s.values[1][sum]), heat, 1e-6 * heat);
    EXPECT_NEAR(std::fabs(s.values[rods + 1][sum]), heat, 1e-6 * heat);
    // The reactions balance: what enters at the hot end leaves at the cold end.
    EXPECT_NEAR(s.values[1][sum] + s.values[rods + 1][sum], 0.0, 1e-6 * heat);
    fs::remove_all(root);
}

// Joule heating of a rod chain on a skew line (square section 0.2, electric conductivity 40,
// heat conductivity 5, Joule factor 0.5): voltage held at 0 and 3 at the ends and both ends at
// temperature 0. The voltage is linear; the heat density q = j sigma (V / L)^2 is uniform, and
// half of each rod's heat on each of its nodes makes the nodal temperatures exact:
// T = q s (L - s) / (2 k) at arc length s. The ends carry away the power j sigma A V^2 / L.
// Tolerance 1e-5 relative (float results).
TEST(RodVerification, JouleHeatedRodChainHasTheParabolicTemperature) {
    const fs::path root = ScratchRoot("rodjoule");
    const std::string name = "rod_joule";
    const Vec3 start{1, 0.5, -0.5}, step{0.5, -0.25, 0.5};
    const int rods = 6;
    const double sigma = 40.0, k = 5.0, j = 0.5, V = 3.0, b = 0.2;
    {
        ModelBuilder model;
        model.fe.precision(17);
        AddRodChain(model, start, step, rods);
        model.vmd << "data_version 6.9\nfield_dimension 3\n"
                     "sys_analysis_field electric_field thermal_field\n"
                     "sys_analysis_type static\nsys_timestep 0 1 1 1\n"
                     "sys_timestep_controls 1e-10 10\nsys_timestep_solver frontal\n"
                     "material_type 1 electric_field thermal_field\nprop_electric_conductivity 1 "
                  << sigma << " 0\nprop_thermal_conductivity 1 " << k
                  << " 0\nprop_electric_jouletothermal 1 " << j << "\nprop_section 1 2 " << b << " "
                  << b << "\nbodymaterial 0 1\n";
        int condition = 0;
        auto fix = [&](int node, const char* variable, double value) {
            model.Condition(condition++, ModelBuilder::NodeItems({node}), "bc_nodefixed", variable,
                            ModelBuilder::Text(value));
        };
        fix(1, "voltage", 0.0);
        fix(rods + 1, "voltage", V);
        fix(1, "temp", 0.0);
        fix(rods + 1, "temp", 0.0);
        model.Write(root, name);
    }
    ModelRun run(name, {}, "", root);
    verify::ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const verify::Step& s = r.steps.back();
    const int temp = r.Item("temp"), volt = r.Item("voltage"), sum = r.Item("sum_t");
    ASSERT_GE(temp, 0);
    ASSERT_GE(volt, 0);
    ASSERT_GE(sum, 0);
    const double l = Length({0, 0, 0}, step), L = rods * l, A = b * b;
    const double q = j * sigma * (V / L) * (V / L);
    const double peak = q * L * L / (8 * k);
    for (int i = 0; i <= rods; ++i) {
        const double arc = i * l;
        EXPECT_NEAR(s.values[i + 1][volt], V * i / rods, 1e-6 * V) << i + 1;
        EXPECT_NEAR(s.values[i + 1][temp], q * arc * (L - arc) / (2 * k), 1e-5 * peak) << i + 1;
    }
    const double power = j * sigma * A * V * V / L;
    EXPECT_NEAR(std::fabs(s.values[1][sum] + s.values[rods + 1][sum]), power, 1e-5 * power);
    fs::remove_all(root);
}

// Axial vibration of a fixed-free chain of n = 20 rods (L = 10, A = 0.5, E = 200000, rho = 2,
// the lateral motion held) with lumped masses (rho A h at the inner nodes, half at the free
// end): the chain's spectrum is omega_k = (2c/h) sin((2k - 1) pi / (4n)), c = sqrt(E / rho),
// h = L / n (a fixed-fixed chain of 2n springs, of which these are the symmetric modes), and
// tends to f_k = (2k - 1) c / (4L). The three lowest frequencies within 1e-5 of the chain's and
// 0.7 % of the continuous ones, by subspace iteration and by the Lanczos route, at the time
// increments 1 and 0.1: the increment is no part of a frequency.
TEST(RodVerification, RodChainAxialFrequenciesDoNotDependOnTheIncrement) {
    const fs::path root = fs::temp_directory_path() / ("qx_rod_modal_" + std::to_string(getpid()));
    const int n = 20;
    const double L = 10.0, c = std::sqrt(kE / 2.0), h = L / n;
    for (bool lanczos : {false, true})
        for (double dt : {1.0, 0.1}) {
            const std::string name =
                std::string(lanczos ? "chain_lanczos_" : "chain_subspace_") + (dt == 1.0 ? "1" : "01");
            SCOPED_TRACE(name);
            {
                ModelBuilder model;
                AddRodChain(model, {0, 0, 0}, {L / n, 0, 0}, n);
                std::ostringstream& vmd = model.vmd;
                vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
                       "sys_analysis_type modal\nsys_analysis_eigen 3"
                    << (lanczos ? "" : " subspace") << "\nsys_timestep 0 " << dt << " 0 " << dt
                    << "\nsys_timestep_controls 1e-10 40\nsys_timestep_solver "
                    << (lanczos ? "direct" : "frontal")
                    << "\nmaterial_type 1 continuum_field\nprop_section 1 1 0.5\n"
                       "prop_young_modulus 1 200000 0\nprop_mass_density 1 2 0\nbodymaterial 0 1\n"
                       "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
                       "bc_type_variables 0 dispx\nbc_type_values 0 0\nbc_time 0 1 0 0 1 1 1\n"
                       "bc_condition 1 1\nbc_geometry 1";
                for (int i = 1; i <= n + 1; ++i)
                    vmd << " 3 " << i;
                vmd << "\nbc_type 1 bc_nodefixed\nbc_type_variables 1 dispy dispz\n"
                       "bc_type_values 1 0 0\nbc_time 1 1 0 0 1 1 1\n";
                model.Write(root, name);
            }
            ModelRun run(name, {}, "", root);
            QX_RUN_OK(run);
            const ResultFile r = ReadResultFile((run.folder / (name + ".eib")).string());
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_EQ(r.steps.size(), 3u) << run.log;
            for (int k = 1; k <= 3; ++k) {
                const double chain = 2 * c / h * std::sin((2 * k - 1) * M_PI / (4 * n)) / (2 * M_PI);
                const double continuous = (2 * k - 1) * c / (4 * L);
                EXPECT_NEAR(r.steps[k - 1].time, chain, 1e-5 * chain) << k;
                EXPECT_NEAR(r.steps[k - 1].time, continuous, 7e-3 * continuous) << k;
            }
        }
    fs::remove_all(root);
}

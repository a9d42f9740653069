// Modal and buckling analyses run through Quarnex64 and checked against closed forms: the
// eigen file ".eib" is read back through the independent result reader (the eigenvalue of
// each mode is its step's time value, the mode shape its node block).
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

constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 200000.0, kRho = 1.0;

// A prismatic bar [0, L] x [0, 1] x [0, 1] of nx cells along x, one cell across, of 8-node
// (quadratic = false) or 27-node bricks; elements are numbered along x so that the frontal
// eigen solver's front stays one section wide. Lattice node (i, j, k) lies at (X(i), j / m,
// k / m), m the lattice steps per cell.
struct Bar {
    int nx = 1;
    double length = 1.0;
    bool quadratic = false;
    int Steps() const { return quadratic ? 2 : 1; } // lattice steps per cell
    int Node(int i, int j, int k) const {
        const int m = Steps();
        return 1 + i + (nx * m + 1) * (j + (m + 1) * k);
    }
    std::vector<int> Section(int i) const {
        std::vector<int> nodes;
        for (int k = 0; k <= Steps(); ++k)
            for (int j = 0; j <= Steps(); ++j)
                nodes.push_back(Node(i, j, k));
        return nodes;
    }
    int LastSection() const { return nx * Steps(); }
    double X(int i) const { return length * i / (nx * Steps()); }
    void Write(const fs::path& folder, const std::string& name, const std::string& data) const {
        fs::create_directories(folder / name);
        std::ofstream fe(folder / name / (name + ".fe")), geo(folder / name / (name + ".geo")),
            vmd(folder / name / (name + ".vmd"));
        const int m = Steps();
        for (int k = 0; k <= m; ++k)
            for (int j = 0; j <= m; ++j)
                for (int i = 0; i <= nx * m; ++i)
                    fe << "node " << Node(i, j, k) << " " << X(i) << " " << double(j) / m << " "
                       << double(k) / m << "\n";
        geo << "bodyelement 0 = Bar\nbodyelement 0";
        for (int e = 0; e < nx; ++e) {
            // Nodes in tensor order: x fastest, then y, then z.
            fe << (quadratic ? "hexa27 " : "hexa8 ") << e + 1 << " 1";
            for (int c = 0; c <= m; ++c)
                for (int b = 0; b <= m; ++b)
                    for (int a = 0; a <= m; ++a)
                        fe << " " << Node(e * m + a, b, c);
            fe << "\n";
            geo << " " << e + 1;
        }
        geo << "\n";
        vmd << data;
    }
};

std::string Header(const std::string& type, int modes, double poisson) {
    std::ostringstream s;
    s << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
         "sys_analysis_type "
      << type << "\nsys_analysis_eigen " << modes
      << " subspace\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-8 10\n"
         "sys_timestep_solver frontal\nmaterial_type 1 continuum_field\n"
         "prop_young_modulus 1 "
      << kE << " 0\nprop_poisson_ratio 1 " << poisson << " 0\nprop_mass_density 1 " << kRho
      << " 0\nbodymaterial 0 1\n";
    return s.str();
}

// A boundary condition `index` on the nodes: fixed variables, or a nodal load.
std::string Condition(int index, const std::vector<int>& nodes, const std::string& type,
                      const std::string& variables, const std::string& values) {
    std::ostringstream s;
    s << "bc_condition " << index << " 1\nbc_geometry " << index;
    for (int n : nodes)
        s << " 3 " << n;
    s << "\nbc_type " << index << " " << type << "\nbc_type_variables " << index << " " << variables
      << "\nbc_type_values " << index << " " << values << "\nbc_time " << index << " 1 0 0 1 1 1\n";
    return s.str();
}

// The eigenvalues (step times) of the run's eigen file.
std::vector<double> Eigenvalues(const ResultFile& r) {
    std::vector<double> values;
    for (const Step& s : r.steps)
        values.push_back(s.time);
    return values;
}

ResultFile EigenResults(const ModelRun& run) {
    return ReadResultFile((run.folder / (run.base + ".eib")).string());
}

// Runs the modal model `name` written in `root` (the folder is removed once the run has
// copied it): the run must end cleanly with a passed Sturm sequence check; `r` receives its
// eigen file, which must hold `count` frequencies, and `f` those frequencies.
void RunModal(const fs::path& root, const std::string& name, size_t count, ResultFile& r,
              std::vector<double>& f) {
    ModelRun run(name, {}, "", root);
    fs::remove_all(root);
    QX_RUN_OK(run);
    EXPECT_NE(run.log.find("No error found in Sturm Sequence Check!"), std::string::npos)
        << run.log;
    r = EigenResults(run);
    ASSERT_TRUE(r.ok) << r.error;
    f = Eigenvalues(r);
    ASSERT_EQ(f.size(), count);
}

} // namespace

// Axial vibration of a fixed-free bar (L = 10, E = 200000, rho = 1, nu = 0, the lateral
// motion held): f_n = (2n - 1) c / (4L), c = sqrt(E / rho). 40 linear elements with
// consistent mass give exactly the discrete spectrum omega^2 = (6 c^2 / h^2)(1 - cos t) /
// (2 + cos t), t = (2n - 1) pi / (2 * 40): the run is held to it within 1e-5 (the subspace
// convergence tolerance), and to the continuous one within 0.5% (the discretisation error,
// about t^2 / 24, is 0.3% for the fourth mode). Mode n is sin((2n - 1) pi x / (2L)) along
// the bar, normalised to unit length over the free DOFs (3e-3: mode accuracy of the
// iteration).
TEST(EigenVerification, FixedFreeBarAxialFrequencies) {
    const fs::path root = fs::temp_directory_path() / ("qx_eigen_bar_" + std::to_string(getpid()));
    Bar bar;
    bar.nx = 40;
    bar.length = 10.0;
    std::vector<int> all;
    for (int i = 0; i <= bar.LastSection(); ++i)
        for (int n : bar.Section(i))
            all.push_back(n);
    const std::string data = Header("modal", 4, 0.0) +
                             Condition(0, bar.Section(0), "bc_nodefixed", "dispx", "0") +
                             Condition(1, all, "bc_nodefixed", "dispy dispz", "0 0");
    bar.Write(root, "eigen_bar", data);
    ResultFile r;
    std::vector<double> f;
    ASSERT_NO_FATAL_FAILURE(RunModal(root, "eigen_bar", 4, r, f));
    const double c = std::sqrt(kE / kRho), h = bar.length / bar.nx;
    const int ux = r.Item("dispx");
    ASSERT_GE(ux, 0);
    for (int n = 1; n <= 4; ++n) {
        const double t = (2 * n - 1) * kPi / (2 * bar.nx);
        const double discrete =
            std::sqrt(6 * c * c / (h * h) * (1 - std::cos(t)) / (2 + std::cos(t))) / (2 * kPi);
        const double continuous = (2 * n - 1) * c / (4 * bar.length);
        EXPECT_NEAR(f[(size_t)n - 1], discrete, 1e-5 * discrete) << n;
        EXPECT_NEAR(f[(size_t)n - 1], continuous, 5e-3 * continuous) << n;
        // The shape: the sampled sine, normalised over the 4 x 40 free axial DOFs.
        const Step& s = r.steps[(size_t)n - 1];
        double sumSquares = 0;
        for (int i = 0; i <= bar.LastSection(); ++i)
            for (int node : bar.Section(i))
                sumSquares += std::pow(s.values[(size_t)node][(size_t)ux], 2);
        const double k = (2 * n - 1) * kPi / (2 * bar.length);
        double sineSquares = 0;
        for (int i = 1; i <= bar.LastSection(); ++i)
            sineSquares += 4 * std::pow(std::sin(k * bar.X(i)), 2);
        const int tip = bar.Section(bar.LastSection())[0];
        const double sign =
            s.values[(size_t)tip][(size_t)ux] * std::sin(k * bar.length) > 0 ? 1 : -1;
        EXPECT_NEAR(sumSquares, 1.0, 1e-5) << n;
        for (int i = 0; i <= bar.LastSection(); ++i)
            for (int node : bar.Section(i))
                EXPECT_NEAR(sign * s.values[(size_t)node][(size_t)ux],
                            std::sin(k * bar.X(i)) / std::sqrt(sineSquares), 3e-3)
                    << n << " " << node;
    }
}

// Bending vibration of a cantilever (L = 20, square section 1 x 1, E = 200000, rho = 1,
// nu = 0.3) of 20 quadratic bricks: beam theory gives f_n = (beta_n L)^2 / (2 pi L^2)
// sqrt(E I / (rho A)) with beta_1 L = 1.875104, beta_2 L = 4.694091, each twice (bending
// about y and z). Mode 1 within 1%; mode 2 within 2%: shear deformation and rotary inertia,
// which beam theory leaves out, lower it by about 1% at this slenderness. The first mode's
// deflection follows the beam's mode shape along the centre line within 2% of the tip value.
TEST(EigenVerification, CantileverBendingFrequencies) {
    const fs::path root = fs::temp_directory_path() / ("qx_eigen_beam_" + std::to_string(getpid()));
    Bar bar;
    bar.nx = 20;
    bar.length = 20.0;
    bar.quadratic = true;
    bar.Write(root, "eigen_beam",
              Header("modal", 4, 0.3) +
                  Condition(0, bar.Section(0), "bc_nodefixed", "dispx dispy dispz", "0 0 0"));
    ResultFile r;
    std::vector<double> f;
    ASSERT_NO_FATAL_FAILURE(RunModal(root, "eigen_beam", 4, r, f));
    const double scale = std::sqrt(kE * (1.0 / 12) / kRho) / (2 * kPi * bar.length * bar.length);
    const double f1 = 1.875104 * 1.875104 * scale, f2 = 4.694091 * 4.694091 * scale;
    EXPECT_NEAR(f[0], f1, 0.01 * f1);
    EXPECT_NEAR(f[1], f1, 0.01 * f1);
    EXPECT_NEAR(f[2], f2, 0.02 * f2);
    EXPECT_NEAR(f[3], f2, 0.02 * f2);

    // Mode 1 along the centre line (the pair shares one frequency, so the bending direction
    // in the section is arbitrary: compare the transverse magnitude).
    const Step& s = r.steps[0];
    const int uy = r.Item("dispy"), uz = r.Item("dispz");
    ASSERT_GE(uy, 0);
    ASSERT_GE(uz, 0);
    auto transverse = [&](int i) {
        const std::vector<float>& v = s.values[(size_t)bar.Node(i, 1, 1)];
        return std::hypot((double)v[(size_t)uy], (double)v[(size_t)uz]);
    };
    const double b = 1.875104 / bar.length;
    const double ratio =
        (std::cosh(1.875104) + std::cos(1.875104)) / (std::sinh(1.875104) + std::sin(1.875104));
    auto shape = [&](double x) {
        return std::cosh(b * x) - std::cos(b * x) - ratio * (std::sinh(b * x) - std::sin(b * x));
    };
    const double tip = transverse(bar.LastSection());
    ASSERT_GT(tip, 0.0);
    for (int i = 0; i <= bar.LastSection(); ++i)
        EXPECT_NEAR(transverse(i) / tip, shape(bar.X(i)) / shape(bar.length), 0.02) << bar.X(i);
}

// Euler buckling of a fixed-free column (the same cantilever, compressed by P = 1 at its
// free end as consistent nodal loads of the end face): the buckling load factor is
// pi^2 E I / (4 L^2 P) = 102.81, within 1% (shear deformation lowers it by 0.2% at this
// slenderness, the mesh raises it by less). The two section axes buckle alike. Eight element
// and factorisation threads give the one-thread factors to 1e-6.
TEST(EigenVerification, EulerBucklingOfAFixedFreeColumn) {
    const fs::path root =
        fs::temp_directory_path() / ("qx_eigen_column_" + std::to_string(getpid()));
    Bar bar;
    bar.nx = 20;
    bar.length = 20.0;
    bar.quadratic = true;
    // Consistent loads of a 9-node face: the products of the 1-D weights 1/6, 4/6, 1/6.
    const double weight[3] = {1.0 / 6, 4.0 / 6, 1.0 / 6};
    std::string data = Header("buckling", 2, 0.3) +
                       Condition(0, bar.Section(0), "bc_nodefixed", "dispx dispy dispz", "0 0 0");
    int index = 1;
    for (int k = 0; k <= 2; ++k)
        for (int j = 0; j <= 2; ++j)
            data += Condition(index++, {bar.Node(bar.LastSection(), j, k)}, "bc_nodeapplied",
                              "dispx", std::to_string(-weight[j] * weight[k]));
    bar.Write(root, "eigen_column", data);
    const double expected = kPi * kPi * kE * (1.0 / 12) / (4 * bar.length * bar.length);
    std::vector<double> factors[2];
    const char* threads[2] = {"opt_multithread 1\n", "opt_multithread 8\n"};
    for (int t = 0; t < 2; ++t) {
        ModelRun run("eigen_column", {{"NUMBER_OF_PROCESSORS", "8"}}, threads[t], root);
        QX_RUN_OK(run);
        EXPECT_NE(run.log.find("Mode  Eigenvalue/Multiplier"), std::string::npos) << run.log;
        const ResultFile r = EigenResults(run);
        ASSERT_TRUE(r.ok) << r.error;
        factors[t] = Eigenvalues(r);
        ASSERT_EQ(factors[t].size(), 2u);
        EXPECT_NEAR(factors[t][0], expected, 0.01 * expected);
        EXPECT_NEAR(factors[t][1], expected, 0.01 * expected);
    }
    fs::remove_all(root);
    for (int l = 0; l < 2; ++l)
        EXPECT_NEAR(factors[1][(size_t)l], factors[0][(size_t)l], 1e-6 * expected) << l;
}

// The same cantilever by both eigen methods: subspace iteration and the solver library's
// Lanczos route (one value in sys_analysis_eigen) agree on the four lowest frequencies within
// 2e-5 relative (the subspace iteration stops at changes below 1e-5 in the eigenvalues).
TEST(EigenVerification, SubspaceAndLanczosAgree) {
    const fs::path root = fs::temp_directory_path() / ("qx_eigen_both_" + std::to_string(getpid()));
    Bar bar;
    bar.nx = 20;
    bar.length = 20.0;
    bar.quadratic = true;
    const std::string clamp =
        Condition(0, bar.Section(0), "bc_nodefixed", "dispx dispy dispz", "0 0 0");
    std::vector<double> f[2];
    for (int method = 0; method < 2; ++method) {
        std::string data = Header("modal", 4, 0.3) + clamp;
        if (method == 1) {
            const std::string from = "sys_analysis_eigen 4 subspace\n";
            data.replace(data.find(from), from.size(), "sys_analysis_eigen 4\n");
        }
        fs::remove_all(root);
        bar.Write(root, "eigen_both", data);
        ModelRun run("eigen_both", {}, "", root);
        QX_RUN_OK(run);
        const ResultFile r = EigenResults(run);
        ASSERT_TRUE(r.ok) << r.error << run.log;
        f[method] = Eigenvalues(r);
        ASSERT_EQ(f[method].size(), 4u) << run.log;
    }
    fs::remove_all(root);
    for (size_t l = 0; l < 4; ++l)
        EXPECT_NEAR(f[0][l], f[1][l], 2e-5 * f[1][l]) << l;
}

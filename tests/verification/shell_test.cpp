// Shells run through Quarnex64 as a user would: the simply supported plates of tests/models
// (section shell4 and shell9) under pressure, in free vibration and in buckling against
// plate theory; thermal strips of shells without rotations on the three equation solvers;
// agreement between thread counts; and the shell types that cannot be integrated.
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cfloat>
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

// The plates of tests/models/shell_plate4 and shell_plate9: a = 10, t = 0.05, E = 2e11,
// nu = 0.3, rho = 8000, pressure q = 1000, edge compression N = 1000; node 145 is the centre
// of both meshes.
constexpr double kA = 10.0, kT = 0.05, kE = 2e11, kNu = 0.3, kRho = 8000.0, kQ = 1000.0,
                 kN = 1000.0;
constexpr int kCentre = 145;
const double kD = kE * kT * kT * kT / (12 * (1 - kNu * kNu));

// A stored plate's data file `variant` ("" for the pressure model) with the plate's mesh, as
// a model of its own in a fresh folder under `root`; returns the model's name.
std::string PreparePlate(const fs::path& root, const std::string& plate,
                         const std::string& variant) {
    const std::string name = variant.empty() ? plate : plate + "_" + variant;
    const fs::path from = fs::path(QX_MODELS_DIR) / plate;
    fs::create_directories(root / name);
    fs::copy_file(from / (name + ".vmd"), root / name / (name + ".vmd"),
                  fs::copy_options::overwrite_existing);
    for (const char* ext : {".fe", ".geo"})
        fs::copy_file(from / (plate + ext), root / name / (name + ext),
                      fs::copy_options::overwrite_existing);
    return name;
}

fs::path TempRoot(const std::string& what) {
    return fs::temp_directory_path() / ("qx_shell_" + what + "_" + std::to_string(getpid()));
}

ResultFile EigenResults(const ModelRun& run) {
    return ReadResultFile((run.folder / (run.base + ".eib")).string());
}

// The eigenvalue of each mode of an eigen file (its step's time value).
std::vector<double> Eigenvalues(const ResultFile& r) {
    std::vector<double> values;
    for (const Step& s : r.steps)
        values.push_back(s.time);
    return values;
}

const char* const kPlates[] = {"shell_plate4", "shell_plate9"};

} // namespace

// Centre deflection of the simply supported plate under uniform pressure within 2% of
// 0.00406 q a^4 / D (the series solution for nu = 0.3); the support reactions carry the whole
// load q a^2 (1e-6: the result file holds 4-byte floats).
TEST(ShellVerification, SimplySupportedPlateUnderPressure) {
    const double expected = 0.00406 * kQ * std::pow(kA, 4) / kD;
    for (const char* plate : kPlates) {
        SCOPED_TRACE(plate);
        const fs::path root = TempRoot("pressure");
        const std::string name = PreparePlate(root, plate, "");
        ModelRun run(name, {}, "", root);
        fs::remove_all(root);
        QX_RUN_OK(run);
        const ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        const Step& s = r.steps.back();
        const int w = r.Item("dispz"), sum = r.Item("sum_z");
        ASSERT_GE(w, 0);
        ASSERT_GE(sum, 0);
        ASSERT_TRUE(s.present[kCentre]);
        EXPECT_NEAR(s.values[kCentre][w], expected, 0.02 * expected);
        double reaction = 0.0;
        for (size_t node = 0; node < s.values.size(); ++node)
            if (s.present[node])
                reaction += s.values[node][sum];
        EXPECT_NEAR(reaction, kQ * kA * kA, 1e-6 * kQ * kA * kA);
    }
}

// The lowest natural frequency f11 = (pi / a^2) sqrt(D / (rho t)) = 2.3767 Hz within 2%, by
// subspace iteration and by the Lanczos route.
TEST(ShellVerification, PlateFrequencyBySubspaceAndLanczos) {
    const double f11 = kPi / (kA * kA) * std::sqrt(kD / (kRho * kT));
    ASSERT_NEAR(f11, 2.3767, 1e-4);
    for (const char* plate : kPlates)
        for (const char* method : {"modal_subspace", "modal_lanczos"}) {
            SCOPED_TRACE(std::string(plate) + " " + method);
            const fs::path root = TempRoot(method);
            const std::string name = PreparePlate(root, plate, method);
            ModelRun run(name, {}, "", root);
            fs::remove_all(root);
            QX_RUN_OK(run);
            const ResultFile r = EigenResults(run);
            ASSERT_TRUE(r.ok) << r.error;
            const std::vector<double> f = Eigenvalues(r);
            ASSERT_FALSE(f.empty());
            EXPECT_NEAR(f[0], f11, 0.02 * f11);
        }
}

// Uniaxial edge compression: the buckling load factor within 2% of 4 pi^2 D / (b^2 N).
TEST(ShellVerification, PlateBucklingUnderEdgeCompression) {
    const double expected = 4 * kPi * kPi * kD / (kA * kA * kN);
    for (const char* plate : kPlates) {
        SCOPED_TRACE(plate);
        const fs::path root = TempRoot("buckling");
        const std::string name = PreparePlate(root, plate, "buckling");
        ModelRun run(name, {}, "", root);
        fs::remove_all(root);
        QX_RUN_OK(run);
        const ResultFile r = EigenResults(run);
        ASSERT_TRUE(r.ok) << r.error;
        const std::vector<double> factor = Eigenvalues(r);
        ASSERT_FALSE(factor.empty());
        EXPECT_NEAR(factor[0], expected, 0.02 * expected);
    }
}

// 1, 2, 4 and 8 element threads, and a second 8-thread run, give the same results: the
// eigenvalues (doubles in the eigen file) to 1e-10 relative, the nodal values of the result
// files (4-byte floats) to 1e-10 of the largest value or to their own last place.
TEST(ShellVerification, ThreadCountsAgree) {
    const std::map<std::string, std::string> env = {{"NUMBER_OF_PROCESSORS", "8"}};
    const int threads[] = {1, 2, 4, 8, 8};
    for (const char* plate : kPlates)
        for (const char* variant : {"", "modal_subspace", "buckling"}) {
            SCOPED_TRACE(std::string(plate) + " " + variant);
            const bool eigen = variant[0] != '\0';
            std::vector<ResultFile> results;
            for (int t : threads) {
                const fs::path root = TempRoot("threads");
                const std::string name = PreparePlate(root, plate, variant);
                ModelRun run(name, env, "opt_multithread " + std::to_string(t) + "\n", root);
                fs::remove_all(root);
                QX_RUN_OK(run);
                results.push_back(eigen ? EigenResults(run) : run.Results());
                ASSERT_TRUE(results.back().ok) << results.back().error;
            }
            const ResultFile& one = results.front();
            for (size_t k = 1; k < results.size(); ++k) {
                SCOPED_TRACE(testing::Message() << threads[k] << " threads, run " << k);
                const ResultFile& other = results[k];
                ASSERT_EQ(other.steps.size(), one.steps.size());
                for (size_t s = 0; s < one.steps.size(); ++s) {
                    const Step &a = one.steps[s], &b = other.steps[s];
                    EXPECT_NEAR(b.time, a.time, 1e-10 * std::fabs(a.time));
                    ASSERT_EQ(a.values.size(), b.values.size());
                    float largest = 0.0f;
                    for (const auto& v : a.values)
                        for (float x : v)
                            largest = std::max(largest, std::fabs(x));
                    for (size_t node = 0; node < a.values.size(); ++node)
                        for (size_t i = 0; i < a.values[node].size(); ++i) {
                            const float x = a.values[node][i], y = b.values[node][i];
                            const double last = std::fabs(x) * FLT_EPSILON;
                            ASSERT_LE(std::fabs(x - y), std::max(1e-10 * largest, last))
                                << "node " << node << " value " << i;
                        }
                }
            }
        }
}

namespace {

// A thermal strip L x W of shells (thickness t, conductivity k) without rotational unknowns,
// nx elements along x; its end x = 0 held at T0 and either its end x = L held at T1
// (`flux` false) or its face heated by the flux q over its whole length.
struct Strip {
    std::string type = "shell4"; // or shell9
    int nx = 4;
    double L = 4.0, W = 1.0, t = 0.1, k = 50.0, T0 = 10.0, T1 = 110.0, q = 200.0;
    bool flux = false;
    std::string solver = "frontal";
    int Steps() const { return type == "shell4" ? 1 : 2; }
    int Node(int i, int j) const { return 1 + i + (nx * Steps() + 1) * j; }
    double X(int i) const { return L * i / (nx * Steps()); }
    void Write(const fs::path& folder, const std::string& name) const {
        fs::create_directories(folder / name);
        std::ofstream fe(folder / name / (name + ".fe")), geo(folder / name / (name + ".geo")),
            vmd(folder / name / (name + ".vmd"));
        fe.precision(17);
        const int m = Steps(), mx = nx * m;
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= mx; ++i)
                fe << "node " << Node(i, j) << " " << X(i) << " " << W * j / m << " 0\n";
        geo << "bodyelement 0 = Strip\nbodyelement 0";
        for (int e = 0; e < nx; ++e) {
            fe << type << " " << e + 1 << " 1";
            for (int r = 0; r <= m; ++r)
                for (int p = 0; p <= m; ++p)
                    fe << " " << Node(e * m + p, r);
            fe << "\n";
            geo << " " << e + 1;
        }
        geo << "\n";
        vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field thermal_field\n"
               "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-10 10\n"
               "sys_timestep_solver "
            << solver << "\nmaterial_type 1 thermal_field\nprop_thermal_conductivity 1 " << k
            << " 0\nprop_plane_stress 1 " << t << "\nbodymaterial 0 1\n";
        auto held = [&](int index, int i, double T) {
            vmd << "bc_condition " << index << " 1\nbc_geometry " << index;
            for (int j = 0; j <= m; ++j)
                vmd << " 3 " << Node(i, j);
            vmd << "\nbc_type " << index << " bc_nodefixed\nbc_type_variables " << index
                << " temp\nbc_type_values " << index << " " << T << "\nbc_time " << index
                << " 1 0 0 1 1 1\n";
        };
        held(0, 0, T0);
        if (!flux) {
            held(1, mx, T1);
            return;
        }
        vmd << "bc_condition 1 1\nbc_geometry 1";
        for (int e = 0; e < nx; ++e)
            vmd << " 0 " << e + 1;
        vmd << "\nbc_type 1 bc_flux\nbc_type_variables 1 temp\nbc_type_values 1 " << q
            << "\nbc_time 1 1 0 0 1 1 1\n";
    }
};

} // namespace

// Shells of a 3-D model without rotations take the element normal as director: a strip held
// at both ends gives the linear temperature exactly; held at one end and heated by a face
// flux q it gives T(x) = T0 + q (L x - x^2 / 2) / (k t) within 0.5% and a reaction equal to
// the heat input q L W; on the SPOOLES ("frontal"), frontal ("default") and solver-library
// ("direct") routes. Exactness is checked to 1e-5 of the temperature span (4-byte floats).
TEST(ShellVerification, ThermalStripsWithoutRotationsOnEveryRoute) {
    for (const char* type : {"shell4", "shell9"})
        for (const char* solver : {"frontal", "default", "direct"})
            for (bool flux : {false, true}) {
                Strip s;
                s.type = type;
                s.solver = solver;
                s.flux = flux;
                const std::string name = std::string("strip_") + type + "_" + solver +
                                         (flux ? "_flux" : "_ends");
                SCOPED_TRACE(name);
                const fs::path root = TempRoot("strip");
                s.Write(root, name);
                ModelRun run(name, {}, "", root);
                fs::remove_all(root);
                QX_RUN_OK(run);
                const ResultFile r = run.Results();
                ASSERT_TRUE(r.ok) << r.error;
                const Step& step = r.steps.back();
                const int temp = r.Item("temp"), sum = r.Item("sum_t");
                ASSERT_GE(temp, 0);
                ASSERT_GE(sum, 0);
                double reaction = 0.0;
                const int m = s.Steps(), mx = s.nx * m;
                for (int j = 0; j <= m; ++j)
                    for (int i = 0; i <= mx; ++i) {
                        const int node = s.Node(i, j);
                        ASSERT_TRUE(step.present[node]) << node;
                        const double x = s.X(i), T = step.values[node][temp];
                        if (!flux) {
                            const double exact = s.T0 + (s.T1 - s.T0) * x / s.L;
                            EXPECT_NEAR(T, exact, 1e-5 * (s.T1 - s.T0)) << node;
                        } else {
                            const double exact =
                                s.T0 + s.q * (s.L * x - x * x / 2) / (s.k * s.t);
                            EXPECT_NEAR(T, exact, 0.005 * exact) << node;
                        }
                        if (i == 0)
                            reaction += step.values[node][sum];
                    }
                const double input =
                    flux ? s.q * s.L * s.W : s.k * s.t * s.W * (s.T1 - s.T0) / s.L;
                EXPECT_NEAR(std::fabs(reaction), input, 1e-5 * input);
            }
}

// Shell types that cannot be integrated stop with exit status 1: a shell10 names the element
// and its type, a shell16 of a 3-D model reports the integration order.
TEST(ShellVerification, ShellsWithoutARuleStop) {
    struct Case {
        const char* type;
        int nodes;
        const char* message;
    };
    const Case cases[] = {
        {"shell10", 10, "Element 1 is a shell10 element (type 20)"},
        {"shell16", 16, "Error! Integration order too large!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const fs::path root = TempRoot("bad");
        const std::string name = std::string("bad_") + c.type;
        fs::create_directories(root / name);
        {
            std::ofstream fe(root / name / (name + ".fe")), geo(root / name / (name + ".geo")),
                vmd(root / name / (name + ".vmd"));
            for (int a = 0; a < c.nodes; ++a)
                fe << "node " << a + 1 << " " << a % 4 << " " << a / 4 << " 0\n";
            fe << c.type << " 1 1";
            for (int a = 0; a < c.nodes; ++a)
                fe << " " << a + 1;
            fe << "\n";
            geo << "bodyelement 0 = Shell\nbodyelement 0 1\n";
            vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field thermal_field\n"
                   "sys_analysis_type static\nsys_timestep 0 1 1 1\n"
                   "sys_timestep_controls 1e-9 10\nsys_timestep_solver frontal\n"
                   "material_type 1 thermal_field\nprop_thermal_conductivity 1 50 0\n"
                   "bodymaterial 0 1\nbc_condition 0 1\nbc_geometry 0 3 1\n"
                   "bc_type 0 bc_nodefixed\nbc_type_variables 0 temp\nbc_type_values 0 0\n"
                   "bc_time 0 1 0 0 1 1 1\n";
        }
        ModelRun run(name, {}, "", root);
        fs::remove_all(root);
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_NE(run.log.find(c.message), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("Missing or undefined MDB"), std::string::npos) << run.log;
    }
}

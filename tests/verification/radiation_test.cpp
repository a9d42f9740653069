// Thermal radiation run as a user would: radiation to an ambient from a conduction bar, and
// grey-body exchange with view factors inside a cube enclosure of six plates, against the
// closed forms of one-dimensional conduction and of the two-surface enclosure.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <array>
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

constexpr double kSigma = 5.67e-8;

// Sum of one result item over the given nodes of the last step.
double SumOver(const ResultFile& r, const std::string& item, const std::vector<int>& nodes) {
    const int at = r.Item(item);
    EXPECT_GE(at, 0) << item;
    double sum = 0.0;
    if (at < 0 || r.steps.empty())
        return sum;
    const Step& s = r.steps.back();
    for (int n : nodes) {
        EXPECT_TRUE(s.present[static_cast<size_t>(n)]) << n;
        sum += s.values[static_cast<size_t>(n)][static_cast<size_t>(at)];
    }
    return sum;
}

// Names every file under `folder` whose name ends with one of the exchange suffixes.
std::vector<std::string> ExchangeFiles(const fs::path& folder) {
    std::vector<std::string> found;
    if (!fs::exists(folder))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".tvf" || ext == ".to" || ext == ".tf" || ext == ".tro" || ext == ".part")
            found.push_back(entry.path().string());
    }
    return found;
}

// A steady conduction bar L x 1 x 1 (L = 4, four hexa8, conductivity k) held at T0 at x = 0;
// its end x = L radiates to an ambient T_amb (`bc_radiation`: sigma, emissivity, ambient,
// absolute zero 0).
void WriteRadiationBar(const fs::path& root, const std::string& name, double k, double T0,
                       double emissivity, double ambient) {
    const int nx = 4;
    const double length = 4.0;
    const HexaBar bar{nx};
    ModelBuilder model;
    model.Body(0, {1, 2, 3, 4}, "Bar");
    bar.AddTo(model, [&](int i, int, int) { return length * i / nx; });
    model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field thermal_field\n"
                 "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-9 30\n"
                 "sys_timestep_solver frontal\n";
    std::ostringstream radiation;
    radiation << "0 0 " << kSigma << " " << emissivity << " " << ambient << " 0";
    model.Material(1, "thermal_field",
                   {{"prop_thermal_conductivity", ModelBuilder::Text(k) + " 0"}});
    model.vmd << "bodymaterial 0 1\n";
    model.Condition(0, ModelBuilder::NodeItems(bar.EndNodes(0)), "bc_nodefixed", "temp",
                    ModelBuilder::Text(T0));
    // Face 1 of a hexa8 is its +x face.
    model.Condition(1, "1 " + std::to_string(nx) + " 1", "bc_radiation", "temp", radiation.str());
    model.Write(root, name);
}

// The enclosure: the unit cube [0,1]^3 bounded by six separate plates (thickness 0.1, m x m
// hexa8 each, no node shared between plates, conductivity 1e5 so that each is isothermal
// within 0.1%). Plate 0 (z below 0) is the hot plate; plates 1 to 5 the others. The inner
// face of every plate radiates (front side, group 1); the outer face of every plate except
// the hot one is held at T2. The hot plate's outer face is held at T1, or, when `heatFlux`
// is given, heated by that flux and otherwise free.
struct Enclosure {
    int m = 4;
    double T1 = 1000, T2 = 300, e1 = 0.5, e2 = 0.8;
    double eTop = -1;       // emissivity of the plate opposite the hot one (-1: e2)
    double heatFlux = 0;    // > 0: the hot plate is heated instead of held
    double start = -1;      // initial temperature of the hot plate (-1: none given)
    int control = 1;        // control value of the view-radiation definitions
    // More lines for the model data file (one thread: the pool's start-up would dominate).
    std::string extra = "opt_multithread 1\n";
    std::vector<std::vector<int>> outer; // outer-face nodes of every plate

    // The closed form of the two-surface enclosure: the net flux of the hot face.
    double Flux(double hot) const {
        return kSigma * (std::pow(hot, 4) - std::pow(T2, 4)) /
               ((1 - e1) / e1 + 1 + (1 - e2) / (5 * e2));
    }
    // The hot temperature at which the hot face loses `q`.
    double HotTemperature(double q) const {
        return std::pow(q * ((1 - e1) / e1 + 1 + (1 - e2) / (5 * e2)) / kSigma + std::pow(T2, 4),
                        0.25);
    }

    // Writes the model `name` into `folder`.
    void Write(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        std::ofstream fe(folder / (name + ".fe")), vmd(folder / (name + ".vmd")),
            geo(folder / (name + ".geo"));
        const double t = 0.1;
        // Plates: normal axis, side (-1 below 0, +1 above 1), the hexa8 face towards the cube.
        const struct {
            int axis, side, face;
        } plates[6] = {{2, -1, 5}, {2, 1, 4}, {0, -1, 1}, {0, 1, 0}, {1, -1, 3}, {1, 1, 2}};
        int nextNode = 1, nextElement = 1;
        outer.assign(6, {});
        std::vector<std::vector<std::pair<int, int>>> faces(6);
        for (int p = 0; p < 6; ++p) {
            const int a = plates[p].axis, b = (a + 1) % 3, c = (a + 2) % 3;
            std::map<std::array<int, 3>, int> id; // lattice (i along b, j along c, k along a)
            for (int k = 0; k <= 1; ++k)
                for (int j = 0; j <= m; ++j)
                    for (int i = 0; i <= m; ++i) {
                        double x[3];
                        x[b] = static_cast<double>(i) / m;
                        x[c] = static_cast<double>(j) / m;
                        x[a] = plates[p].side < 0 ? -t + t * k : 1 + t * k;
                        id[{i, j, k}] = nextNode;
                        fe << "node " << nextNode << " " << x[0] << " " << x[1] << " " << x[2]
                           << "\n";
                        const bool isOuter = plates[p].side < 0 ? k == 0 : k == 1;
                        if (isOuter)
                            outer[static_cast<size_t>(p)].push_back(nextNode);
                        ++nextNode;
                    }
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < m; ++i) {
                    // hexa8 lattice order: x fastest, then y, then z.
                    fe << "hexa8 " << nextElement << " 1";
                    for (int cz = 0; cz <= 1; ++cz)
                        for (int cy = 0; cy <= 1; ++cy)
                            for (int cx = 0; cx <= 1; ++cx) {
                                const int d[3] = {cx, cy, cz};
                                fe << " " << id[{i + d[b], j + d[c], d[a]}];
                            }
                    fe << "\n";
                    faces[static_cast<size_t>(p)].push_back({nextElement, plates[p].face});
                    ++nextElement;
                }
        }
        vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field thermal_field\n"
               "sys_analysis_type static\nsys_timestep 0 1 1 1\n"
               "sys_timestep_controls 1e-9 60\nsys_timestep_solver frontal\n"
               "material_type 1 thermal_field\nprop_thermal_conductivity 1 1e5 0\n"
               "bodymaterial 0 1\n"
            << extra;
        geo << "bodyelement 0 = Plates\nbodyelement 0";
        for (int e = 1; e < nextElement; ++e)
            geo << " " << e;
        geo << "\n";
        int def = 0;
        auto fixed = [&](const std::vector<int>& plateList, double T, int timeType) {
            vmd << "bc_condition " << def << " 1\nbc_geometry " << def;
            for (int p : plateList)
                for (int n : outer[static_cast<size_t>(p)])
                    vmd << " 3 " << n;
            vmd << "\nbc_type " << def << " bc_nodefixed\nbc_type_variables " << def
                << " temp\nbc_type_values " << def << " " << T << "\nbc_time " << def
                << (timeType == 0 ? " 0 0 1\n" : " 1 0 0 1 1 1\n");
            ++def;
        };
        auto radiation = [&](const std::vector<int>& plateList, double emissivity) {
            vmd << "bc_condition " << def << " 1\nbc_geometry " << def;
            for (int p : plateList)
                for (const auto& [e, f] : faces[static_cast<size_t>(p)])
                    vmd << " 1 " << e << " " << f;
            vmd << "\nbc_type " << def << " bc_view_radiation\nbc_type_variables " << def
                << " temp\nbc_type_values " << def << " " << control << " 0 " << kSigma << " "
                << emissivity << " 0 1 0 0 0 0 0\nbc_time " << def << " 1 0 0 1 1 1\n";
            ++def;
        };
        if (heatFlux > 0) {
            vmd << "bc_condition " << def << " 1\nbc_geometry " << def;
            for (const auto& [e, f] : faces[0])
                vmd << " 1 " << e << " " << 4; // the outer (-z) face of the hot plate
            vmd << "\nbc_type " << def << " bc_flux\nbc_type_variables " << def
                << " temp\nbc_type_values " << def << " " << heatFlux << "\nbc_time " << def
                << " 1 0 0 1 1 1\n";
            ++def;
        } else {
            fixed({0}, T1, 1);
        }
        if (start >= 0) {
            // Initial temperatures: the hot plate at `start`, the others at T2.
            vmd << "bc_condition " << def << " 1\nbc_geometry " << def;
            for (int n = 1; n < nextNode; ++n)
                vmd << " 3 " << n;
            vmd << "\nbc_type " << def << " bc_nodefixed\nbc_type_variables " << def
                << " temp\nbc_type_values " << def << " " << T2 << "\nbc_time " << def
                << " 0 0 1\n";
            ++def;
            fixed({0}, start, 0);
        }
        fixed({1, 2, 3, 4, 5}, T2, 1);
        radiation({0}, e1);
        if (eTop >= 0) {
            radiation({1}, eTop);
            radiation({2, 3, 4, 5}, e2);
        } else {
            radiation({1, 2, 3, 4, 5}, e2);
        }
    }
    std::vector<int> Outer(const std::vector<int>& plateList) const {
        std::vector<int> nodes;
        for (int p : plateList)
            nodes.insert(nodes.end(), outer[static_cast<size_t>(p)].begin(),
                         outer[static_cast<size_t>(p)].end());
        return nodes;
    }
};

fs::path Root(const std::string& what) {
    return fs::temp_directory_path() / ("qx_radiation_" + what + "_" + std::to_string(getpid()));
}

// Writes the enclosure as the model "enclosure", runs it as a user would and reads its
// results (r.ok false when the run failed; the log is printed then).
ResultFile RunEnclosure(Enclosure& model, const std::string& tag) {
    const fs::path root = Root(tag);
    model.Write(root / "enclosure", "enclosure");
    ModelRun run("enclosure", {}, "", root);
    fs::remove_all(root);
    EXPECT_EQ(run.status, 0) << run.log;
    ResultFile r = run.Results();
    if (run.status != 0)
        r.ok = false;
    return r;
}

} // namespace

// A conduction bar (k = 1000, L = 4) held at 1000 at x = 0 whose end face radiates to an
// ambient of 300 (emissivity 0.8): the end temperature T_L satisfies the balance
// k (T0 - T_L) / L = eps sigma (T_L^4 - T_amb^4); the field is linear, so within 0.5% of
// the conducted flux.
TEST(Verification, ConductionBarRadiatingToAnAmbientReachesTheBalance) {
    const double k = 1000, T0 = 1000, eps = 0.8, ambient = 300, L = 4;
    const fs::path root = Root("bar");
    WriteRadiationBar(root, "radiation_bar", k, T0, eps, ambient);
    ModelRun run("radiation_bar", {}, "", root);
    fs::remove_all(root);
    ASSERT_EQ(run.status, 0) << run.log;
    ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    // End nodes: x = 4 (node 1 + 4 + 5 (j + 2 k)).
    const double TL = SumOver(r, "temp", {5, 10, 15, 20}) / 4.0;
    const double conducted = k * (T0 - TL) / L;
    EXPECT_NEAR(conducted, eps * kSigma * (std::pow(TL, 4) - std::pow(ambient, 4)),
                0.005 * conducted)
        << "T_L = " << TL;
    EXPECT_GT(TL, ambient);
    EXPECT_LT(TL, T0);
}

// The enclosure with its faces held: the hot face's net flux (the heat its plate conducts
// in, the sum of its reactions) is within 1% of the two-surface closed form, and the other
// five plates take up what it gives (closed enclosure). The closed form takes the radiosity
// of the five faces as uniform; the finer facets show how it varies, which matters less the
// closer their emissivity is to 1 (black faces: 0.03%, the conduction drop in the plate).
TEST(Verification, CubeEnclosureHotFaceFluxMatchesTheTwoSurfaceFormula) {
    const struct {
        double e1, e2;
    } cases[] = {{0.5, 0.8}, {1.0, 1.0}, {0.3, 0.9}};
    for (const auto& c : cases) {
        Enclosure model;
        model.e1 = c.e1;
        model.e2 = c.e2;
        const ResultFile r = RunEnclosure(model, "held");
        ASSERT_TRUE(r.ok) << r.error;
        const double hot = SumOver(r, "sum_t", model.Outer({0}));
        const double others = SumOver(r, "sum_t", model.Outer({1, 2, 3, 4, 5}));
        const double expected = model.Flux(model.T1);
        EXPECT_NEAR(std::fabs(hot), expected, 0.01 * expected) << c.e1 << " " << c.e2;
        EXPECT_NEAR(hot + others, 0.0, 1e-3 * expected);
    }
}

// A face of emissivity 0 (the plate opposite the hot one) reflects all it receives: its
// plate conducts no heat; the four side plates then take all the hot face gives.
TEST(Verification, CubeEnclosureFaceOfEmissivityZeroHasNoFlux) {
    Enclosure model;
    model.eTop = 0.0;
    const ResultFile r = RunEnclosure(model, "reflector");
    ASSERT_TRUE(r.ok) << r.error;
    const double hot = SumOver(r, "sum_t", model.Outer({0}));
    EXPECT_GT(std::fabs(hot), 1000.0);
    EXPECT_NEAR(SumOver(r, "sum_t", model.Outer({1})), 0.0, 1e-6 * std::fabs(hot));
    EXPECT_NEAR(hot + SumOver(r, "sum_t", model.Outer({2, 3, 4, 5})), 0.0, 1e-3 * std::fabs(hot));
}

// The hot plate free and heated by q = 20000 on its outer face: it settles at the T1 the
// closed form gives for q, within 1%, whether it starts at T2 or at twice that T1; the
// plate is isothermal within 0.1%.
TEST(Verification, CubeEnclosureHeatedPlateReachesTheBalanceTemperature) {
    for (double startFactor : {0.0, 2.0}) {
        Enclosure model;
        model.heatFlux = 20000;
        const double expected = model.HotTemperature(model.heatFlux);
        model.start = startFactor == 0.0 ? model.T2 : startFactor * expected;
        const ResultFile r = RunEnclosure(model, "heated");
        ASSERT_TRUE(r.ok) << r.error;
        const int temp = r.Item("temp");
        ASSERT_GE(temp, 0);
        const Step& s = r.steps.back();
        // The hot plate's nodes are the first 2 (m + 1)^2.
        double low = 1e300, high = -1e300;
        for (int n = 1; n <= 2 * (model.m + 1) * (model.m + 1); ++n) {
            ASSERT_TRUE(s.present[static_cast<size_t>(n)]) << n;
            low = std::min<double>(low, s.values[static_cast<size_t>(n)][static_cast<size_t>(temp)]);
            high = std::max<double>(high, s.values[static_cast<size_t>(n)][static_cast<size_t>(temp)]);
        }
        EXPECT_NEAR(low, expected, 0.01 * expected) << "start " << model.start;
        EXPECT_NEAR(high, expected, 0.01 * expected) << "start " << model.start;
        EXPECT_LT(high - low, 1e-3 * expected);
    }
}

// Reusing the ".rvf" of an earlier run (control bit 8) gives the same answer without
// computing view factors again; a stale ".rvf" (another model's rows) stops the run.
TEST(Verification, CubeEnclosureReusesItsViewFactorFile) {
    Enclosure model;
    const fs::path root = Root("reuse");
    model.Write(root / "enclosure", "enclosure");
    ModelRun first("enclosure", {}, "", root);
    ASSERT_EQ(first.status, 0) << first.log;
    ASSERT_TRUE(fs::exists(first.folder / "enclosure.rvf"));
    EXPECT_NE(first.log.find("Computing Radiation View factor group 1 ...View factor computing done!"),
              std::string::npos)
        << first.log;

    Enclosure reuse = model;
    reuse.control = 1 + 8;
    reuse.Write(root / "reuse", "reuse");
    fs::copy_file(first.folder / "enclosure.rvf", root / "reuse" / "reuse.rvf");
    ModelRun second("reuse", {}, "", root);
    ASSERT_EQ(second.status, 0) << second.log;
    EXPECT_NE(second.log.find("Using the existing radiation viw factor matrix generated previously!"),
              std::string::npos)
        << second.log;
    EXPECT_EQ(second.log.find("Computing Radiation View factor"), std::string::npos);
    ResultFile a = first.Results(), b = second.Results();
    ASSERT_TRUE(a.ok && b.ok);
    const double hotA = SumOver(a, "sum_t", model.Outer({0}));
    EXPECT_NEAR(SumOver(b, "sum_t", model.Outer({0})), hotA, 1e-9 * std::fabs(hotA));

    // A model of other facets (finer plates) cannot use those rows.
    Enclosure finer = reuse;
    finer.m = 5;
    finer.Write(root / "stale", "stale");
    fs::copy_file(first.folder / "enclosure.rvf", root / "stale" / "stale.rvf");
    ModelRun stale("stale", {}, "", root);
    fs::remove_all(root);
    EXPECT_EQ(stale.status, 1);
    EXPECT_NE(stale.log.find("Error!, Radiation matrix is bad or not for this model... row="),
              std::string::npos)
        << stale.log;
    EXPECT_NE(stale.log.find("Try not to re-use the existing radiation view factor matrix!"),
              std::string::npos);
}

// Two runs of different models started together in one folder, with one scratch folder,
// both give their right answers and leave no exchange file behind; the first model run
// with 1 and with 8 threads (a third run at the same time) gives the same numbers.
TEST(Verification, EnclosureRunsStartedTogetherInOneFolderDoNotMix) {
    const fs::path folder = Root("together");
    const fs::path scratch = folder / "scratch";
    fs::remove_all(folder);
    fs::create_directories(scratch);
    Enclosure a, a8, b;
    a.extra = "opt_multithread 1\n";
    a8.extra = "opt_multithread 8\n";
    b.e1 = 0.3;
    b.e2 = 0.9;
    b.m = 5;
    a.Write(folder, "a");
    a8.Write(folder, "a8");
    b.Write(folder, "b");
    const std::map<std::string, std::string> env = {{"VESK_TEMP", scratch.string()}};
    const char* names[3] = {"a", "a8", "b"};
    pid_t runs[3];
    for (int k = 0; k < 3; ++k)
        runs[k] = StartQuarnex(folder, names[k], env);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(WaitQuarnex(runs[k]), 0) << ReadText(folder / (std::string(names[k]) + ".log"));
    const ResultFile ra = ReadResultFile((folder / "a.oub").string()),
                     ra8 = ReadResultFile((folder / "a8.oub").string()),
                     rb = ReadResultFile((folder / "b.oub").string());
    ASSERT_TRUE(ra.ok && ra8.ok && rb.ok) << ra.error << ra8.error << rb.error;
    EXPECT_NEAR(std::fabs(SumOver(ra, "sum_t", a.Outer({0}))), a.Flux(a.T1), 0.01 * a.Flux(a.T1));
    EXPECT_NEAR(std::fabs(SumOver(rb, "sum_t", b.Outer({0}))), b.Flux(b.T1), 0.01 * b.Flux(b.T1));
    EXPECT_TRUE(ExchangeFiles(folder).empty()) << ExchangeFiles(folder).front();
    EXPECT_TRUE(fs::is_empty(scratch));
    // 1 and 8 threads: every value of every node agrees to 1e-10 (relative to the largest).
    ASSERT_EQ(ra.steps.size(), ra8.steps.size());
    const Step &s1 = ra.steps.back(), &s8 = ra8.steps.back();
    ASSERT_EQ(s1.values.size(), s8.values.size());
    double largest = 0.0;
    for (const auto& node : s1.values)
        for (double v : node)
            largest = std::max(largest, std::fabs(v));
    for (size_t n = 0; n < s1.values.size(); ++n)
        for (size_t i = 0; i < s1.values[n].size(); ++i)
            EXPECT_NEAR(s1.values[n][i], s8.values[n][i], 1e-10 * largest) << n << " " << i;
    fs::remove_all(folder);
}

// Restart: a transient conduction run continued from its restart file ends where one
// uninterrupted run ends.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

// A 10 x 1 x 1 bar of hexa8 (conductivity 1, density 1, capacity 1), at T = 0, its end x = 0
// held at T = 100 from t = 0: heat diffuses along the bar over the times [start, finish]
// in steps of 0.1. `init` names the restart file to start from ("" for none).
void WriteTransientBar(const fs::path& root, const std::string& name, double start,
                       double finish, const std::string& init) {
    ModelBuilder model;
    model.vmd << "data_version 6.9\n";
    if (!init.empty())
        model.vmd << "initialization_file " << init << "\n";
    model.vmd << "field_dimension 3\nsys_analysis_field thermal_field\nsys_analysis_type dynamic\n"
              << "sys_timestep " << start << " " << finish << " " << start << " 0.1\n"
              << "sys_timestep_controls 1e-9 10\nsys_timestep_solver frontal\n";
    model.Material(1, "thermal_field",
                   {{"prop_thermal_conductivity", "1 0"},
                    {"prop_thermal_density", "1 0"},
                    {"prop_thermal_capacity", "1 0"}});
    model.vmd << "bodymaterial 0 1\n";
    const HexaBar bar{10};
    std::vector<int> end;
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k)
            end.push_back(bar.Node(0, j, k));
    model.Condition(0, ModelBuilder::NodeItems(end), "bc_nodefixed", "temp", "100",
                    "1 0 0 1 100 1");
    bar.AddTo(model, [](int i, int, int) { return i; });
    model.Write(root, name);
}

TEST(Verification, RestartedTransientRunEndsWhereTheWholeRunEnds) {
    fs::path root = fs::temp_directory_path() / ("qx_restart_" + std::to_string(getpid()));
    fs::remove_all(root);
    WriteTransientBar(root, "whole", 0.0, 1.0, "");
    ModelRun whole("whole", {}, "", root);
    QX_RUN_OK(whole);
    // The first half writes its restart file beside its results; the second half starts
    // from a copy of it (named by its full path) at t = 0.5.
    WriteTransientBar(root, "first", 0.0, 0.5, "");
    const fs::path saved = root / "first.rs";
    WriteTransientBar(root, "second", 0.5, 1.0, saved.string());
    {
        ModelRun first("first", {}, "", root);
        QX_RUN_OK(first);
        ASSERT_TRUE(fs::exists(first.folder / "first.rs")) << first.log;
        EXPECT_FALSE(fs::exists(first.folder / "first.rs.part"));
        fs::copy_file(first.folder / "first.rs", saved);
    }
    ModelRun secondRun("second", {}, "", root);
    QX_RUN_OK(secondRun);
    EXPECT_NE(secondRun.log.find("Reading restart initilization data from file"),
              std::string::npos)
        << secondRun.log;
    verify::ResultFile second = secondRun.Results();
    fs::remove_all(root);
    verify::ResultFile all = whole.Results();
    ASSERT_TRUE(all.ok) << all.error;
    ASSERT_TRUE(second.ok) << second.error;
    const verify::Step &a = all.steps.back(), &b = second.steps.back();
    EXPECT_NEAR(a.time, 1.0, 1e-9);
    EXPECT_NEAR(b.time, 1.0, 1e-9);
    const int ta = all.Item("temp"), tb = second.Item("temp");
    ASSERT_GE(ta, 0);
    ASSERT_GE(tb, 0);
    // At x = 2 the temperature is near 100 erfc(x / (2 sqrt(t))) = 15.7 of the semi-infinite
    // bar: far from both 0 and 100, so a restart that lost the state (starting again from
    // T = 0 at t = 0.5) would differ by several degrees there.
    double near = a.values[3][static_cast<size_t>(ta)];
    EXPECT_GT(near, 5.0);
    EXPECT_LT(near, 30.0);
    for (size_t n = 0; n < a.values.size(); ++n) {
        if (!a.present[n])
            continue;
        ASSERT_TRUE(b.present[n]) << n;
        // Float storage of the result file: 1e-5 of the largest temperature.
        EXPECT_NEAR(a.values[n][static_cast<size_t>(ta)], b.values[n][static_cast<size_t>(tb)],
                    1e-3)
            << n;
    }
}

} // namespace

namespace {

// Bad restart files: a missing file and an older version stop the run with their messages;
// a truncated file keeps what it held and the run goes on; a record count larger than the
// file is not trusted.
TEST(Verification, BadRestartFilesAreReportedOrReadAsFarAsTheyGo) {
    fs::path root = fs::temp_directory_path() / ("qx_restart_bad_" + std::to_string(getpid()));
    fs::remove_all(root);
    WriteTransientBar(root, "first", 0.0, 0.2, "");
    std::string good;
    {
        ModelRun first("first", {}, "", root);
        QX_RUN_OK(first);
        std::ifstream in(first.folder / "first.rs", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 200u);
    std::string old = good;
    const float oldVersion = 1.0f;
    old.replace(0, 4, reinterpret_cast<const char*>(&oldVersion), 4);
    std::string huge = good;
    const int32_t count = 0x7fffffff; // the first node record claims 2^31 - 1 doubles
    huge.replace(4 + 8 + 8 + 4, 4, reinterpret_cast<const char*>(&count), 4);
    const struct {
        const char* name;
        std::string bytes; // empty: no file
        int status;
        const char* text;
    } cases[] = {
        {"missing", "", 1, "Cannot read restart initilization data from file"},
        {"old", old, 1,
         "Sorry! Incompatible restart file is generated from an older version of VESK!"},
        {"cut", good.substr(0, good.size() / 2), 0, "Reading restart initilization data"},
        {"huge", huge, 0, "Reading restart initilization data"},
    };
    for (const auto& c : cases) {
        const fs::path file = root / (std::string(c.name) + ".rs");
        if (!c.bytes.empty())
            std::ofstream(file, std::ios::binary) << c.bytes;
        const std::string model = std::string("second_") + c.name;
        WriteTransientBar(root, model, 0.2, 0.4, file.string());
        ModelRun run(model, {}, "", root);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.log;
        EXPECT_NE(run.log.find(c.text), std::string::npos) << c.name << "\n" << run.log;
    }
    fs::remove_all(root);
}

} // namespace

// Element failure: of two bars side by side pulled together, the one whose material has a
// low tension limit fails and is removed; the other then carries the load alone.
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

// Two unit cubes side by side in y (element 1 at 0 <= y <= 1 of material 1, element 2 at
// 1 <= y <= 2 of material 2; E = 200000, nu = 0), held at x = 0 and pulled at x = 1 by a
// prescribed dispx growing as 0.001 t over two steps. Material 2 fails in tension above
// sigma = 50 with no ramp: after the first step (sigma = 200 in both) element 2 goes.
void WriteBars(const fs::path& root, const std::string& name) {
    auto node = [](int i, int j, int k) { return 1 + i + 2 * (j + 3 * k); };
    ModelBuilder model;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 2; ++i)
                model.Node(node(i, j, k), i, j, k);
    for (int e = 0; e < 2; ++e) {
        std::vector<int> nodes;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    nodes.push_back(node(i, e + j, k));
        model.Element("hexa8", e + 1, e + 1, nodes);
    }
    model.Body(0, {1}, "Strong");
    model.Body(1, {2}, "Weak");
    model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
                 "sys_analysis_type static\nsys_timestep 0 2 0 1\nsys_timestep_controls 1e-8 20\n"
                 "sys_timestep_solver frontal\n";
    for (int m = 1; m <= 2; ++m)
        model.Material(m, "continuum_field",
                       {{"prop_young_modulus", "200000 0"}, {"prop_poisson_ratio", "0 0"}});
    model.vmd << "prop_failure_tension 2 50\nbodymaterial 0 1\nbodymaterial 1 2\n";
    // The face x = 0 (i = 0) or x = 1 (i = 1) of both elements.
    auto face = [&](int i) {
        std::vector<int> nodes;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                nodes.push_back(node(i, j, k));
        return ModelBuilder::NodeItems(nodes);
    };
    // Held: x = 0 in x (all six nodes), one node fully, one more of element 1 in z.
    model.Condition(0, face(0), "bc_nodefixed", "dispx", "0");
    model.Condition(1, ModelBuilder::NodeItems({node(0, 0, 0)}), "bc_nodefixed", "dispy dispz",
                    "0 0");
    model.Condition(2, ModelBuilder::NodeItems({node(0, 1, 0)}), "bc_nodefixed", "dispz", "0");
    // Pulled: the face x = 1 of both elements.
    model.Condition(3, face(1), "bc_nodefixed", "dispx", "0.001", "1 0 0 0 2 2");
    model.Write(root, name);
}

TEST(Verification, ElementOverItsTensionLimitIsRemoved) {
    fs::path root = fs::temp_directory_path() / ("qx_failure_" + std::to_string(getpid()));
    fs::remove_all(root);
    WriteBars(root, "bars");
    ModelRun run("bars", {}, "", root);
    fs::remove_all(root);
    QX_RUN_OK(run);
    EXPECT_NE(run.log.find("Total elements failed = 1\n"), std::string::npos) << run.log;
    verify::ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.steps.size(), 2u);
    const int sxx = r.Item("sig_xx");
    ASSERT_GE(sxx, 0);
    // Step 1 (strain 0.001): sigma_xx = 200 in both elements; step 2 (strain 0.002): 400 in
    // the strong one, whose own nodes (y = 0) carry it alone. Float storage: 1e-3.
    EXPECT_NEAR(r.steps[0].values[1][static_cast<size_t>(sxx)], 200.0, 1e-3);
    EXPECT_NEAR(r.steps[0].values[5][static_cast<size_t>(sxx)], 200.0, 1e-3);
    EXPECT_NEAR(r.steps[1].values[1][static_cast<size_t>(sxx)], 400.0, 1e-3);
}

} // namespace

// Hyperelastic material in a complete run: a Blatz-Ko block under a small uniaxial stretch
// behaves as the linear material it linearises to, E = 2 mu (1 + nu) with Poisson ratio nu.
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

using namespace verify;
namespace fs = std::filesystem;

namespace {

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
    QX_RUN_OR_SKIP(run);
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

} // namespace

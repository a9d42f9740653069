// Models whose set-up creates interface definitions run through Quarnex64: a fluid cube
// pressing on a solid cube through the created fluid-structure interface, against the
// uniaxial closed form; and models with a least-squares free boundary or a magnetic
// interface with duplicated nodes, whose set-up completes and whose run either finishes or
// stops with a message naming the part of the solver it lacks, never with a crash or a
// missing-record report.
#include "model_builder.h"
#include "model_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace verify;
namespace fs = std::filesystem;

namespace {

// Two unit cubes side by side in x (elements 1 and 2, bodies 0 and 1) sharing the face
// x = 1; body 0 is fixed at x = 0.
void WriteTwoCubes(const fs::path& root, const std::string& name, const std::string& data) {
    ModelBuilder model;
    model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_type static\n"
                 "sys_timestep 0 1 1 1\nsys_timestep_controls 0.001 10\n"
                 "sys_timestep_solver frontal\nbodymaterial 0 1\nbodymaterial 1 2\n"
              << data;
    int n = 1;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                model.Node(n++, i, j, k);
    // Node (i, j, k) is 1 + i + 3 j + 6 k.
    model.Element("hexa8", 1, 1, {1, 2, 4, 5, 7, 8, 10, 11});
    model.Element("hexa8", 2, 1, {2, 3, 5, 6, 8, 9, 11, 12});
    model.Body(0, {1});
    model.Body(1, {2});
    model.Write(root, name);
}

} // namespace

TEST(Verification, ModelsWithCreatedInterfacesSetUpCleanly) {
    const std::string solid = "material_type 1 continuum_field\nprop_young_modulus 1 1000 0\n"
                              "prop_poisson_ratio 1 0.3 0\n";
    const std::string fixed = "bc_condition 0 1\nbc_geometry 0 3 1 3 4 3 7 3 10\n"
                              "bc_type 0 bc_nodefixed\nbc_type_variables 0 dispx dispy dispz\n"
                              "bc_type_values 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n";
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"least_squares", "sys_analysis_field continuum_field\nopt_fem 2\n" + solid +
                              "material_type 2 continuum_field\nprop_young_modulus 2 1000 0\n"
                              "prop_poisson_ratio 2 0.3 0\n" + fixed},
        {"magnetic", "sys_analysis_field magnetic_field\nmaterial_type 1 magnetic_field\n"
                     "material_type 2 magnetic_field\nprop_magnetic_permeability 1 1 0\n"
                     "prop_magnetic_permeability 2 2 0\n"
                     // H and E held on both end faces: without them the field is only
                     // fixed up to a constant and the system is singular.
                     "bc_condition 0 1\nbc_geometry 0 3 1 3 4 3 7 3 10 3 3 3 6 3 9 3 12\n"
                     "bc_type 0 bc_nodefixed\nbc_type_variables 0 mintensity_x mintensity_y "
                     "mintensity_z eintensity_x eintensity_y eintensity_z\n"
                     "bc_type_values 0 1 0 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n"},
    };
    const fs::path root = fs::temp_directory_path() / ("qx_interfaces_" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTwoCubes(root, c.name, c.data);
        ModelRun run(c.name, {}, "", root);
        EXPECT_GE(run.status, 0) << "the run did not end normally\n" << run.log;
        EXPECT_EQ(run.log.find("Missing or undefined MDB"), std::string::npos) << run.log;
        // The step line follows the model set-up.
        EXPECT_NE(run.log.find("Time/Step="), std::string::npos) << run.log;
        const bool stopped = run.NotAvailable() ||
                             run.log.find("not available in this version") != std::string::npos;
        if (!stopped) {
            EXPECT_EQ(run.status, 0) << run.log;
        }
    }
    fs::remove_all(root);
}

// A solid cube (E = 1000, nu = 0) fixed at x = 0 beside a fluid cube whose pressure is held
// at p = 10 and whose far face x = 2 does not move: the fluid presses on the shared face
// x = 1 through the interface the set-up creates, so the solid is in uniaxial compression,
// sigma_xx = -p and u_x = -p x / E = -0.01 x exactly (one hexa8 in a constant-stress state).
// The fluid's viscosity (1e-6) adds a resistance some 1e-9 of the solid's. Tolerance 1e-5
// relative: the values are stored as 4-byte floats.
TEST(Verification, FluidPressureLoadsTheSolidThroughTheInterface) {
    const std::string data =
        "sys_analysis_field continuum_field flow_field\n"
        "material_type 1 continuum_field\nprop_young_modulus 1 1000 0\n"
        "prop_poisson_ratio 1 0 0\nmaterial_type 2 flow_field\nprop_viscosity 2 1e-6 0\n"
        // Solid base x = 0 fixed; fluid far face x = 2 at rest; fluid pressure 10 at every
        // fluid node; the shared face slides in x only.
        "bc_condition 0 1\nbc_geometry 0 3 1 3 4 3 7 3 10\nbc_type 0 bc_nodefixed\n"
        "bc_type_variables 0 dispx dispy dispz\nbc_type_values 0 0 0 0\n"
        "bc_time 0 1 0 0 1 1 1\n"
        "bc_condition 1 1\nbc_geometry 1 3 3 3 6 3 9 3 12\nbc_type 1 bc_nodefixed\n"
        "bc_type_variables 1 velx vely velz\nbc_type_values 1 0 0 0\n"
        "bc_time 1 1 0 0 1 1 1\n"
        "bc_condition 2 1\nbc_geometry 2 3 2 3 3 3 5 3 6 3 8 3 9 3 11 3 12\n"
        "bc_type 2 bc_nodefixed\nbc_type_variables 2 pressure\nbc_type_values 2 10\n"
        "bc_time 2 1 0 0 1 1 1\n"
        "bc_condition 3 1\nbc_geometry 3 3 2 3 5 3 8 3 11\nbc_type 3 bc_nodefixed\n"
        "bc_type_variables 3 dispy dispz\nbc_type_values 3 0 0\nbc_time 3 1 0 0 1 1 1\n";
    const fs::path root = fs::temp_directory_path() / ("qx_fsi_" + std::to_string(getpid()));
    WriteTwoCubes(root, "fluid_on_solid", data);
    ModelRun run("fluid_on_solid", {}, "", root);
    verify::ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const verify::Step& s = r.steps.back();
    const int ux = r.Item("dispx"), sxx = r.Item("sig_xx");
    ASSERT_GE(ux, 0);
    for (int node : {2, 5, 8, 11}) { // the shared face x = 1
        ASSERT_LE(node, s.lastNode);
        EXPECT_NEAR(s.values[node][ux], -0.01, 1e-7) << node;
        if (sxx >= 0) {
            EXPECT_NEAR(s.values[node][sxx], -10.0, 1e-4) << node;
        }
    }
    fs::remove_all(root);
}

// Model switches and the node variable layout, through whole models.
#include "inp_test_support.h"

#include "core/inp_layout.h"

using inptest::kHeader2d;
using inptest::kHeader3d;
using inptest::LogCapture;

namespace {

// An element line gives the element index, the material and then the nodes. The second tetrahedron
// shares nodes 2, 3 and 4 with the first.
const char* kTets = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 0 1 0\nnode 4 0 0 1\nnode 5 1 1 1\n"
                    "tetra4 1 1 1 2 3 4\ntetra4 2 1 2 3 4 5\n";
const char* kShell = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 1 1 0\nnode 4 0 1 0\n"
                     "shell4 1 1 1 2 3 4\n";
const char* kTri = "node 1 0 0\nnode 2 1 0\nnode 3 0 1\ntri3 1 1 1 2 3\n";
// Both hexahedra use the same eight nodes; the formulation test needs them for their element type,
// not for a meaningful shape.
const char* kHexas = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 1 1 0\nnode 4 0 1 0\n"
                     "node 5 0 0 1\nnode 6 1 0 1\nnode 7 1 1 1\nnode 8 0 1 1\n"
                     "hexa8 1 1 1 2 3 4 5 6 7 8\nhexa8 2 1 1 2 3 4 5 6 7 8\n";

const char* kContinuum = "sys_analysis_field continuum_field\n"
                         "material_type 1 continuum_field\n";

// Pairs a layout block with the place in the node's variables where it is expected to start.
struct Block {
    LayoutBlock block;
    int offset;
};

using LayoutTest = inptest::ModelFiles;

} // namespace

// Reads a whole model per case and compares the resulting node layout. The totals add up block by
// block: a 3-D continuum has 3 displacements, 3 velocities, 7 stresses, 6 strains and 1 residual,
// which makes 20. Adding the thermal field inserts 1 temperature and 3 heat fluxes, which makes
// 24.
TEST_F(LayoutTest, BlocksByPhysics) {
    struct Case {
        const char* name;
        const char* header;
        std::string data;
        const char* mesh;
        // Expected number of variables per node, and how many of them are unknowns that are solved
        // for. In the 2-D flow case the 4 unknowns are two velocities, the pressure and the
        // vorticity.
        int nv, ndof;
        // A case lists the blocks that matter to it, so a block left out here is not checked by
        // offset.
        std::vector<Block> offsets;
    } cases[] = {
        {"3-D continuum", kHeader3d, kContinuum, kTets, 20, 3,
         {{BlkDisplacement, 0}, {BlkVelocity, 3}, {BlkStress, 6}, {BlkTotalStrain, 13},
          {BlkResidual, 19}}},
        {"shells bring rotations", kHeader3d, kContinuum, kShell, 26, 6,
         {{BlkRotation, 3}, {BlkVelocity, 6}, {BlkRotVelocity, 9}, {BlkStress, 12}}},
        {"2-D flow", kHeader2d,
         "sys_analysis_field flow_field\nmaterial_type 1 flow_field\n", kTri, 18, 4,
         {{BlkVelocity, 0}, {BlkPressure, 2}, {BlkVorticity, 3}, {BlkStress, 4},
          {BlkResidual, 17}}},
        {"arc length", kHeader3d, std::string(kContinuum) + "bc_arclength 0 1 2\n", kTets, 26,
         3, {{BlkResidual, 19}, {BlkArcLength, 20}}},
        {"thermal with continuum", kHeader3d,
         "sys_analysis_field continuum_field thermal_field\n"
         "material_type 1 continuum_field thermal_field\n",
         kTets, 24, 4,
         {{BlkTemperature, 6}, {BlkStress, 7}, {BlkHeatFlux, 14}, {BlkTotalStrain, 17}}},
        {"dynamic", kHeader3d, std::string(kContinuum) + "sys_analysis_type dynamic\n", kTets,
         23, 3, {{BlkAcceleration, 6}, {BlkStress, 9}}},
        {"frequency domain", kHeader3d,
         std::string(kContinuum) + "sys_analysis_type frequencydomain\n", kTets, 26, 3,
         {{BlkDisplacementPhase, 6}, {BlkDisplacementPhase2, 9}, {BlkStress, 12}}},
        {"2-D thermal only", kHeader2d,
         "sys_analysis_field thermal_field\nmaterial_type 1 thermal_field\n", kTri, 4, 1,
         {{BlkTemperature, 0}, {BlkHeatFlux, 1}, {BlkResidual, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The header comes first because it sets the dimension by which the following data and
        // mesh lines are judged.
        Model(std::string(c.header) + c.data, c.mesh);
        ASSERT_EQ(Read(), 1) << log.Text();
        EXPECT_EQ(NV, c.nv);
        EXPECT_EQ(NVT, c.nv);
        EXPECT_EQ(NDOF, c.ndof);
        for (const Block& b : c.offsets)
            EXPECT_EQ(LayoutOffsets[b.block], b.offset) << b.block;
        // Every place of databases 221 to 223 is laid out; unknowns run 0..NDOF-1.
        int length = 0;
        // Database 222 has one entry per variable: the number of the unknown, or a negative code
        // where the variable is not solved for.
        const int* unknowns = MdbGetIntsLen(222, 0, 0, &length);
        ASSERT_EQ(length, c.nv);
        // Counts the unknowns in storage order, so a gap, a repeat or a swapped pair in the
        // numbering fails at the place where it occurs.
        int next = 0;
        for (int j = 0; j < length; ++j) {
            if (unknowns[j] >= 0) {
                EXPECT_EQ(unknowns[j], next++);
            }
        }
        EXPECT_EQ(next, c.ndof);
        EXPECT_EQ(UnknownCount, c.ndof);
        // The cases share one process and one fixture, so the database is released before the next
        // model is read.
        MdbFreeAll();
    }
}

// The arc length adds 6 places after the 20 of the plain continuum, giving 26. Place 20 is the
// first of them and carries the keyword none rather than the name of a physical variable.
TEST_F(LayoutTest, ArcLengthPlacesFollowTheUnknowns) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum + "bc_arclength 0 1 2\n", kTets);
    ASSERT_EQ(Read(), 1) << log.Text();
    EXPECT_EQ(ArcLengthActive, 1);
    EXPECT_EQ(ArcLengthCount, 6);
    int length = 0;
    const int* codes = MdbGetIntsLen(221, 0, 0, &length);
    ASSERT_EQ(length, 26);
    EXPECT_STREQ(MdbKeywordName(codes[20]), "none");
}

// Material 2 asks for a thermal field that the system fields do not list. The read is refused with
// -1, and the 20 variables show that the layout follows the system fields, without a place for
// temperature.
TEST_F(LayoutTest, MaterialFieldMissingFromTheSystemFields) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum + "material_type 2 continuum_field thermal_field\n",
          kTets);
    EXPECT_EQ(Read(), -1);
    EXPECT_NE(log.Text().find("Material 2 used a non-existing system field => thermal_field. "
                              "Please expand the system fields or remove the material field."),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(NV, 20); // the layout is built all the same
}

// The reverse mismatch: the system lists a thermal field that no material has. Although the text
// calls itself a warning, the read still returns -1.
TEST_F(LayoutTest, SystemFieldWithoutMaterial) {
    LogCapture log;
    Model(std::string(kHeader3d) + "sys_analysis_field continuum_field thermal_field\n"
                                   "material_type 1 continuum_field\n",
          kTets);
    EXPECT_EQ(Read(), -1);
    EXPECT_NE(log.Text().find("Warning! There is no associated material property with the "
                              "system analysis field =>  thermal_field"),
              std::string::npos)
        << log.Text();
}

// The list is gathered in order of first appearance and without duplicates. Material 1 gives
// thermal, material 2 repeats it and adds continuum, so two entries remain with thermal first.
TEST_F(LayoutTest, SystemFieldsFromTheMaterialsWhenNoneAreGiven) {
    LogCapture log;
    Model(std::string(kHeader3d) + "material_type 1 thermal_field\n"
                                   "material_type 2 continuum_field thermal_field\n",
          kTets);
    ASSERT_EQ(Read(), 1) << log.Text();
    int length = 0;
    const int* fields = MdbGetIntsLen(191, 0, 0, &length);
    ASSERT_EQ(length, 2);
    EXPECT_STREQ(MdbKeywordName(fields[0]), "thermal_field");
    EXPECT_STREQ(MdbKeywordName(fields[1]), "continuum_field");
    EXPECT_EQ(FieldThermal, 1);
    EXPECT_EQ(FieldContinuum, 1);
}

// Four fields, shell rotations, dynamics and creep together ask for more variables than a node can
// hold. The missing record in database 221 shows that no partial layout is left behind.
TEST_F(LayoutTest, TooManyVariablesStoreNothing) {
    LogCapture log;
    Model(std::string(kHeader3d) +
              "sys_analysis_field continuum_field thermal_field electric_field magnetic_field\n"
              "material_type 1 continuum_field thermal_field electric_field magnetic_field\n"
              "sys_analysis_type dynamic\nprop_visco_powercreep 1 1 2 3 4\n",
          kShell);
    EXPECT_EQ(Read(), -1);
    EXPECT_NE(log.Text().find("Error! Maximum variables exceeding reserved system capacity!"),
              std::string::npos);
    EXPECT_FALSE(MdbHasRecord(221, 0, 0));
}

// Value 1 of opt_fem asks for strain enrichment, 2 for least squares and 3 for both. Enrichment
// depends on the mesh too: the same value 1 gives the plain formulation on hexahedra.
TEST_F(LayoutTest, FormulationFromOptFem) {
    struct Case {
        const char* mesh;
        const char* fem;
        const char* printed;
        int strainEnriched, leastSquares;
    } cases[] = {
        {kTets, "opt_fem 1\n", "Strain-Enriched Finite Element Analysis activated.\n", 1, 0},
        {kHexas, "opt_fem 1\n", "\nFinite Element Analysis activated.\n", 0, 0},
        {kTets, "opt_fem 2\n", "Least-Squares Finite Element Analysis activated.\n", 0, 1},
        {kTets, "opt_fem 3\n",
         "Strain-Enriched Least-Squares Finite Element Analysis activated.\n", 1, 1},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Model(std::string(kHeader3d) + kContinuum + c.fem, c.mesh);
        ASSERT_EQ(Read(), 1) << log.Text();
        std::string text = log.Text();
        EXPECT_NE(text.find(c.printed), std::string::npos) << text;
        // Finding the expected text is not enough here. The least-squares message is also the tail
        // of the strain-enriched least-squares one, so the longer message has to be ruled out
        // separately.
        if (!c.strainEnriched) {
            EXPECT_EQ(text.find("Strain-Enriched"), std::string::npos) << text;
        }
        EXPECT_EQ(StrainEnriched, c.strainEnriched) << c.fem;
        EXPECT_EQ(LeastSquares, c.leastSquares) << c.fem;
        MdbFreeAll();
    }
}

// Calls the keyword check directly, without a model. Switches and element counts build up from
// call to call, so the order of the calls matters until the next reset.
TEST_F(LayoutTest, SwitchesImpliedWhileReading) {
    InpResetSwitches();
    ModelDimension = 3;
    // One beam keyword turns on rotations and also the displacements and velocities that go with
    // them, and it counts the element.
    EXPECT_EQ(InpCheckCommandDimension(3, kInpModeReading), 1); // beam
    EXPECT_EQ(ModelSwitchOf(SwRotation), 1);
    EXPECT_EQ(SwRotVelocity, 1);
    EXPECT_EQ(ModelSwitchOf(SwDisplacement), 1);
    EXPECT_EQ(ModelSwitchOf(SwVelocity), 1);
    EXPECT_EQ(ElementFamilyCounts.beams, 1);
    EXPECT_EQ(InpCheckCommandDimension(-89, kInpModeReading), 1); // prop_failure_plastic_strain
    EXPECT_EQ(HasFailureProperty, 1);
    EXPECT_EQ(ModelSwitchOf(SwPlasticStrainTensor), 1);
    EXPECT_EQ(InpCheckCommandDimension(283, kInpModeReading), 1);
    // This switch holds a number, here 5, so a switch must not be taken for a plain 0 or 1.
    EXPECT_EQ(ModelSwitchOf(SwUserVariables), 5);
    // Checking mode sets nothing and does not pass a keyword that sets switches.
    InpResetSwitches();
    EXPECT_EQ(InpCheckCommandDimension(99, kInpModeChecking), 0);
    EXPECT_EQ(ModelSwitchOf(SwStress), 0);
    // The keyword suits the dimension and passes, yet the element count below stays at 0 because
    // checking mode leaves the state alone.
    EXPECT_EQ(InpCheckCommandDimension(12, kInpModeChecking), 1); // tetra4 in 3-D
    EXPECT_EQ(ElementFamilyCounts.tet4, 0);
    // The keyword accepted a moment ago is now refused, which shows that the answer depends on the
    // current dimension.
    ModelDimension = 2;
    EXPECT_EQ(InpCheckCommandDimension(12, kInpModeChecking), 0); // refused, no stop
}

// The model is read first because the check compares a keyword with the fields that are active.
// Temperature needs the thermal field, which this continuum model lacks, while the continuum
// keyword itself passes.
TEST_F(LayoutTest, FieldWarningsInCheckingMode) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum, kTets);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(InpCheckCommandDimension(0x40000071, kInpModeChecking), 0); // temp
    EXPECT_NE(log.Text().find("Warning! System setting needs thermal_field activated or remove "
                              "related thermal_field Conditions!"),
              std::string::npos);
    EXPECT_EQ(InpCheckCommandDimension(0x4000001E, kInpModeChecking), 1); // continuum_field
}

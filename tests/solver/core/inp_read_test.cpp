// The model-file reader over whole models: records, errors, header checks, layout.
#include "inp_test_support.h"

#include "analysis/entry.h" // the run as a whole
#include "core/inp_layout.h"

#include <filesystem>
#include <vector>

using inptest::kHeader2d;
using inptest::kHeader3d;
using inptest::LogCapture;

namespace {

// The pattern is negative when taken as a signed 32-bit number: 0x100000000 minus 0xBFFFFF17 is
// 0x400000E9, so the constant equals -0x400000E9.
constexpr int kOffCode = static_cast<int>(0xBFFFFF17u); // minus the code of off

// A unit cube with the nodes numbered around the bottom (z = 0) and then around the top in the
// same order. The element line holds the element index 1, the material 1 and the eight nodes.
const char* kCubeMesh = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 1 1 0\nnode 4 0 1 0\n"
                        "node 5 0 0 1\nnode 6 1 0 1\nnode 7 1 1 1\nnode 8 0 1 1\n"
                        "hexa8 1 1 1 2 3 4 5 6 7 8\n";

const char* kContinuum = "sys_analysis_field continuum_field\n"
                         "material_type 1 continuum_field\n"
                         "prop_young_modulus 1 200000 0\nprop_poisson_ratio 1 0.3 0\n";

// A missing record gives an empty vector, so a failed lookup shows up as a mismatch in the
// comparison and not as a crash.
std::vector<int> Ints(int db, int index) {
    int length = 0;
    const int* values = MdbGetIntsLen(db, index, 0, &length);
    return values ? std::vector<int>(values, values + length) : std::vector<int>();
}

std::vector<double> Doubles(int db, int index) {
    int length = 0;
    const double* values = MdbGetDoublesLen(db, index, 0, &length);
    return values ? std::vector<double>(values, values + length) : std::vector<double>();
}

using ReadTest = inptest::ModelFiles;

} // namespace

// Follows one small model from its text to the stored records, the layout globals and the code
// lists, which must agree with each other.
TEST_F(ReadTest, HexaCubeReadsWithTheContinuumLayout) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum, kCubeMesh);
    ASSERT_EQ(Read(), 1) << log.Text();
    EXPECT_EQ(NV, 20);
    EXPECT_EQ(NVT, 20);
    EXPECT_EQ(NDOF, 3);
    EXPECT_EQ(LayoutOffsets[BlkDisplacement], 0);
    EXPECT_EQ(LayoutOffsets[BlkVelocity], 3);
    EXPECT_EQ(LayoutOffsets[BlkStress], 6);
    EXPECT_EQ(LayoutOffsets[BlkTotalStrain], 13);
    EXPECT_EQ(LayoutOffsets[BlkResidual], 19);
    EXPECT_EQ(UnknownCount, 3);
    // The list maps an unknown to its place among the node's variables. The velocities start at
    // place 3, so unknowns 0 and 2 are found at places 3 and 5.
    EXPECT_EQ(UnknownList[0], 3);
    EXPECT_EQ(UnknownList[2], 5);
    EXPECT_EQ(InpLastNode, 8);
    EXPECT_EQ(InpLastElement, 1);
    EXPECT_EQ(ElementFamilyCounts.hex8, 1);
    EXPECT_EQ(Doubles(1, 7), (std::vector<double>{1, 1, 1}));
    // An element record starts with the type code, 15 for hexa8, followed by the nodes. The
    // material is taken out of the line and kept in database 66.
    EXPECT_EQ(Ints(25, 1), (std::vector<int>{15, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Ints(66, 1), (std::vector<int>{1}));
    // The three code lists of the layout.
    std::vector<int> codes = Ints(221, 0), unknowns = Ints(222, 0), kinds = Ints(223, 0);
    ASSERT_EQ(codes.size(), 20u);
    ASSERT_EQ(unknowns.size(), 20u);
    ASSERT_EQ(kinds.size(), 20u);
    EXPECT_STREQ(MdbKeywordName(codes[0]), "dispx");
    EXPECT_STREQ(MdbKeywordName(codes[5]), "velz");
    EXPECT_STREQ(MdbKeywordName(codes[12]), "sig_max");
    EXPECT_STREQ(MdbKeywordName(codes[13]), "eps_xx");
    EXPECT_STREQ(MdbKeywordName(codes[19]), "residual");
    // The kind of a variable is stored as the negated switch constant of its block, the same for
    // all the components of that block.
    EXPECT_EQ(kinds[0], -SwDisplacement);
    EXPECT_EQ(kinds[3], -SwVelocity);
    EXPECT_EQ(kinds[19], -SwResidual);
    // Places 3 to 5 hold the unknowns 0 to 2, and the other 17 places hold the off code.
    for (int j = 0; j < 20; ++j)
        EXPECT_EQ(unknowns[static_cast<size_t>(j)], j >= 3 && j < 6 ? j - 3 : kOffCode) << j;
    EXPECT_EQ(MdbGetRecordSize(250), 20);
    // The fixture's failure text is filled when a run is stopped, so it must still be empty after
    // a good read.
    EXPECT_TRUE(failure.empty());
}

// Keywords are accepted in either case, and node and element numbers need not start at 1. Giving
// material_type 2 twice, first with a name and then with values, keeps both.
TEST_F(ReadTest, ElementsNodesTextsAndCase) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum +
              "bc_type 3 = My Load Case\nBC_TYPE 4 bc_force\n"
              "material_type 2 = Steel\nmaterial_type 2 continuum_field\n",
          "NODE 11 0 0 0\nnode 12 1 0 0\nnode 13 0 1 0 \nnode 14 0 0 1\n"
          "tetra4 7 2 11 12 13 14\n");
    ASSERT_EQ(Read(), 1) << log.Text();
    EXPECT_EQ(Ints(66, 7), (std::vector<int>{2}));
    EXPECT_EQ(Ints(25, 7), (std::vector<int>{12, 11, 12, 13, 14}));
    EXPECT_EQ(Doubles(1, 13), (std::vector<double>{0, 1, 0}));
    EXPECT_STREQ(MdbGetText(46, 3), nullptr); // a name alone makes no record
    EXPECT_FALSE(MdbHasRecord(46, 3, 0));
    EXPECT_EQ(Ints(46, 4), (std::vector<int>{0x40000001}));
    EXPECT_STREQ(MdbGetText(65, 2), "Steel");
    EXPECT_EQ(ElementFamilyCounts.tet4, 1);
}

// Nodes 5 and 6 carry a third coordinate that a 2-D model has no use for. It must be dropped
// without being taken for the next command, and node 7, which has two coordinates, must read just
// as well.
TEST_F(ReadTest, TwoDimensionalNodeTakesTwoCoordinates) {
    LogCapture log;
    Model(std::string(kHeader2d) + kContinuum,
          "node 5 1.5 2.5 3.5\nnode 6 4 5 6\nnode 7 7 8\ntri3 1 1 5 6 7\n");
    ASSERT_EQ(Read(), 1) << log.Text();
    EXPECT_EQ(Doubles(1, 5), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(Doubles(1, 6), (std::vector<double>{4, 5}));
    EXPECT_EQ(Ints(25, 1), (std::vector<int>{9, 5, 6, 7}));
    // 2-D continuum: displacement 2, velocity 2, stress 7, total strain 6, residual 1.
    EXPECT_EQ(NV, 18);
    EXPECT_EQ(NDOF, 2);
}

// Bad and good lines are mixed on purpose: a malformed number, an unknown keyword, a negative
// index, an index too large for an int and an unknown name among the values. The result -2 comes
// at the end, after the rest of the file has been read.
TEST_F(ReadTest, EveryBadLineOfTheDataFileIsReportedAndReadingGoesOn) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum +
              "prop_thermal_expansion 1 1.5x 0\n"
              "nosuchkeyword 3 4 5\n"
              "prop_mass_density 1 7800 0\n"
              "material_type -1 continuum_field\n"
              "bodymaterial 99999999999 1\n"
              "bc_type 2 notakeyword\n"
              "unit_gc 2.5\n",
          kCubeMesh);
    EXPECT_EQ(Read(), -2);
    std::string text = log.Text();
    EXPECT_NE(text.find("\nError encounterred in data file, last input -> 1.5x\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Read error in data file, last input -> nosuchkeyword\n"),
              std::string::npos);
    EXPECT_NE(text.find("Bad record index of 'material_type' (0 to 50000000 expected)"),
              std::string::npos);
    EXPECT_NE(text.find("last input -> 99999999999"), std::string::npos);
    EXPECT_NE(text.find("\nError encounterred in data file, last input -> notakeyword\n"),
              std::string::npos);
    // The bad record is not stored; the lines after each bad line are.
    EXPECT_FALSE(MdbHasRecord(83, 1, 0));
    // This line follows both the bad number and the unknown keyword, so its values prove that the
    // reader found its place again.
    EXPECT_EQ(Doubles(73, 1), (std::vector<double>{7800, 0}));
    EXPECT_FALSE(MdbHasRecord(46, 2, 0));
    // This value stands on the last line of the file and shows that reading got past the last bad
    // line.
    EXPECT_EQ(UnitGc, 2.5);
}

// Goes through the entry point of the whole run instead of calling the reader, to check that a
// read error ends the run with 1 before any processing starts.
TEST_F(ReadTest, ReadErrorsStopTheAnalysisBeforeItStarts) {
    Write("bad.vmd", std::string(kHeader3d) + kContinuum + "prop_poisson_ratio 1 1.5x\n");
    Write("bad.fe", kCubeMesh);
    LogCapture log;
    std::string path = (dir_ / "bad.vmd").string();
    // The arguments are laid out as on a command line, with the program name first and the model
    // path second.
    const char* argv[2] = {"Quarnex64", path.c_str()};
    EXPECT_EQ(AnaRunAnalysis(2, argv, nullptr, nullptr), 1);
    std::string logText;
    // The run writes its log beside the model under the same base name, so the messages are read
    // from that file and not from the capture.
    std::ifstream in(dir_ / "bad.log");
    logText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("\nError encounterred in data file, last input -> 1.5x"),
              std::string::npos)
        << logText;
    EXPECT_EQ(logText.find("Start Processing"), std::string::npos);
}

// Three outcomes are told apart. A missing or out-of-range dimension gives 0, an outdated or
// absent version stops with -99, and a version newer than the program gives a warning but still
// reads.
TEST_F(ReadTest, HeaderChecks) {
    struct Case {
        std::string vmd;
        int result;
        const char* message;
    } cases[] = {
        {"data_version 6.9\nsys_analysis_field continuum_field\n", 0,
         "Error! field_dimension is not specified or out of ranges 1 to 3 !\n"},
        {"data_version 6.9\nfield_dimension 4\n", 0,
         "Error! field_dimension is not specified or out of ranges 1 to 3 !\n"},
        {"data_version 6.9\nfield_dimension 0\n", 0,
         "Error! field_dimension is not specified or out of ranges 1 to 3 !\n"},
        {std::string("field_dimension 3\n") + kContinuum, -99,
         "The input model contains outdated definition and must be converted!\nPlease run "
         "Orlent to convert the model to the latest version!"},
        {std::string("data_version 5.1\nfield_dimension 3\n") + kContinuum, -99,
         "The input model contains outdated definition"},
        {std::string("data_version 7.5\nfield_dimension 3\n") + kContinuum, 1,
         "Warning! The input data version is newer than the program version!\nProgram may "
         "not work properly!\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The fixture lives through the whole loop, so a failure text from an earlier case would
        // otherwise be mistaken for one of this case.
        failure.clear();
        Model(c.vmd, kCubeMesh);
        EXPECT_EQ(Read(), c.result) << c.vmd;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        if (c.result == -99) {
            EXPECT_EQ(failure, "Process error encounterred!\n");
        }
        MdbFreeAll();
    }
}

// An element keyword that does not fit the dimension stops the run with -99, unlike ordinary bad
// lines, which are collected and reported at the end. A solid in 2-D and a plane triangle in 3-D
// are both covered.
TEST_F(ReadTest, ElementsThatDoNotSuitTheDimensionStopTheRun) {
    struct Case {
        const char* header;
        const char* mesh;
        const char* message;
    } cases[] = {
        {kHeader2d, "node 1 0 0\nnode 2 1 0\nnode 3 0 1\nnode 4 1 1\ntetra4 1 1 1 2 3 4\n",
         "\nThe input command 'tetra4' can not be used with the System Dimension "
         "specified!\n"},
        {kHeader3d, "node 1 0 0 0\nnode 2 1 0 0\nnode 3 0 1 0\ntri3 1 1 1 2 3\n",
         "The input command 'tri3' can not be used"},
        {kHeader2d, "node 1 0 0\nnode 2 1 0\nnode 3 0 1\nnode 4 1 1\nquad4 1 1 1 2 3 4\n"
                    "shell4 2 1 1 2 3 4\n",
         "The input command 'shell3' can not be used"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        failure.clear();
        Model(std::string(c.header) + kContinuum, c.mesh);
        EXPECT_EQ(Read(), -99);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        MdbFreeAll();
    }
    // A keyword of the data file that does not suit the dimension.
    LogCapture log;
    // The mesh is valid here, so the stop can come only from the plane-stress option, which has no
    // place in a 3-D model.
    Model(std::string(kHeader3d) + kContinuum + "opt_planestress\n", kCubeMesh);
    EXPECT_EQ(Read(), -99);
    EXPECT_NE(log.Text().find("The input command 'opt_planestress' can not be used"),
              std::string::npos);
}

// The mesh gives the three elements material 1. Body 0 then sets all of them to 2, face 0 changes
// element 3 to 3, and the direct assignment returns element 2 to 1. The result depends on that
// order.
TEST_F(ReadTest, MaterialsAssignedFromGroupsAfterReading) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum + "material_type 2 continuum_field\n"
              "material_type 3 continuum_field\nbodymaterial 0 2\nfacematerial 0 3\n"
              "elementmaterial 2 1\n",
          "node 1 0 0 0\nnode 2 1 0 0\nnode 3 0 1 0\nnode 4 0 0 1\n"
          "tetra4 1 1 1 2 3 4\ntetra4 2 1 1 2 3 4\ntetra4 3 1 1 2 3 4\n",
          "bodyelement 0 1 2 3\nfaceelement 0 3\n");
    ASSERT_EQ(Read(), 1) << log.Text();
    // Groups are not applied by the read itself; this step has to follow it, once the materials
    // and the geometry are stored.
    InpPostReadModel();
    EXPECT_EQ(Ints(66, 1), (std::vector<int>{2}));
    EXPECT_EQ(Ints(66, 2), (std::vector<int>{1})); // elementmaterial wins
    EXPECT_EQ(Ints(66, 3), (std::vector<int>{3})); // faces after bodies
}

// No geometry text is passed to the model here. The mesh and the data are enough for a successful
// read.
TEST_F(ReadTest, MissingGeometryFileIsOnlyAWarning) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum, kCubeMesh);
    EXPECT_EQ(Read(), 1);
    EXPECT_NE(log.Text().find("Warning ! can not open geometry dbase file"), std::string::npos);
}

// A return of 0 does not mean that nothing was touched: the dimension goes back to 3 and the
// database is ready for use.
TEST_F(ReadTest, EmptyModelPathResetsTheDatabaseAndReturnsZero) {
    ModelPath.clear();
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(ModelDimension, 3);
    EXPECT_EQ(MdbIsInitialized(), 1);
}

// There is deliberately no release of the database between the two reads. The second read itself
// has to clear the formulation switch and the stored option of the first, since its model does not
// mention them.
TEST_F(ReadTest, SecondModelInOneProcessStartsClean) {
    LogCapture log;
    Model(std::string(kHeader3d) + kContinuum + "opt_fem 1\n", kCubeMesh);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(FemMode, 1);
    Model(std::string(kHeader3d) + kContinuum, kCubeMesh, nullptr, "second");
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(FemMode, 0);
    EXPECT_FALSE(MdbHasRecord(174, 0, 0));
    EXPECT_EQ(NV, 20);
}

// The bad-input corpus: every file gives a clear message and a refusal, never a crash.
TEST_F(ReadTest, BadInputCorpus) {
    namespace fs = std::filesystem;
    // The models directory is a macro set by the build, so the test does not depend on the
    // directory it is started from.
    const fs::path corpus = fs::path(QX_MODELS_DIR) / "bad";
    struct Case {
        const char* name;
        // Problems in the mesh or the header give 0, errors collected in the data file give -2,
        // and an unclosed comment stops the run with -99.
        int result;
        const char* message;
    } cases[] = {
        {"missing_mesh", 0, "Error ! can not open data file "}, // the path follows, no "%s"
        {"truncated_mesh", 0, "Error! Record 3 of 'node' holds 1 of its 3 values"},
        {"mesh_keyword_no_database", 0, "Read error in .fe file, last input -> on"},
        {"mesh_bad_real", 0, "Read error in .fe file, last input -> 1.5x"},
        {"mesh_stray_word", 0, "Read error in .fe file, last input -> abc"},
        {"mesh_huge_index", 0, "Error! Bad record index of 'node'"},
        {"mesh_negative_index", 0, "Error! Bad record index of 'hexa8'"},
        {"mesh_empty", 0, "Error! The mesh file could not be read:"},
        {"mesh_index_missing", 0, "Error! Input ends inside the command 'node'"},
        {"truncated_data", -2, "Error! Input ends inside the command 'material_type'"},
        {"data_many_errors", -2, "Read error in data file, last input -> 12"},
        {"data_unclosed_comment", -99, "Miss-mathing comment controls"},
        {"no_dimension", 0, "Error! field_dimension is not specified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = corpus / c.name;
        // Some cases expect a file that cannot be opened, so a corpus folder that has gone missing
        // must be told apart from a model that was refused.
        ASSERT_TRUE(fs::exists(dir / "model.vmd")) << dir;
        // The base path has no extension; the reader's companion files share it, and the model
        // path adds .vmd to it.
        JobBasePath = (dir / "model").string();
        ModelPath = JobBasePath + ".vmd";
        LogCapture log;
        failure.clear();
        EXPECT_EQ(Read(), c.result);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("%s"), std::string::npos) << log.Text(); // no bare format
        // The next case opens another folder, so the input is closed and the database is released
        // first, even when this read was refused partway.
        InpCloseInputStream();
        MdbFreeAll();
    }
}

// Feeds 50000 arbitrary bytes to the reader, once as the mesh and once as the data behind a good
// header. It must come back with an error and a message.
TEST_F(ReadTest, BinaryGarbageMeshAndDataFiles) {
    std::string garbage;
    unsigned state = 777;
    for (int i = 0; i < 50000; ++i) {
        // A linear congruential generator with a fixed seed gives the same bytes on each run, so a
        // failure can be repeated. Unsigned arithmetic wraps around by definition, and the shift
        // skips the low bits, which repeat after short periods.
        state = state * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(state >> 16));
    }
    for (int target = 0; target < 2; ++target) {
        LogCapture log;
        failure.clear();
        if (target == 0) {
            // The model is written without a mesh, and the next line puts the garbage in the mesh
            // file's place.
            Model(std::string(kHeader3d) + kContinuum, nullptr);
            Write("model.fe", garbage);
        } else {
            // The header stays valid so that the reader gets past the version and dimension checks
            // and really meets the garbage.
            Model(std::string(kHeader3d) + garbage, kCubeMesh);
        }
        int result = Read();
        // Which error comes first depends on the bytes, so any result below 1 counts as a refusal.
        EXPECT_LT(result, 1);
        EXPECT_FALSE(log.Text().empty());
        MdbFreeAll();
    }
}

// The stored unit-cube model that the verification runs use.
TEST_F(ReadTest, StoredUnitCubeModel) {
    namespace fs = std::filesystem;
    LogCapture log;
    JobBasePath = (fs::path(QX_MODELS_DIR) / "unit_cube/unit_cube").string();
    ModelPath = JobBasePath + ".vmd";
    ASSERT_EQ(Read(), 1) << log.Text();
    // Other tests accept a read that gives warnings; this stored model must read without a single
    // one.
    EXPECT_EQ(log.Text().find("Warning"), std::string::npos) << log.Text();
    EXPECT_EQ(NV, 20);
    EXPECT_EQ(NDOF, 3);
    // Start places of the five blocks listed below, the same as for the cube that the tests write
    // themselves.
    const int expected[] = {0, 3, 6, 13, 19};
    const LayoutBlock blocks[] = {BlkDisplacement, BlkVelocity, BlkStress, BlkTotalStrain,
                                  BlkResidual};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(LayoutOffsets[blocks[b]], expected[b]);
    EXPECT_STREQ(InpModelTitle, "Unit cube, one hexa8 element");
    EXPECT_STREQ(MdbGetText(58, 1), "Top load");
    // The record is a run of pairs, the value 3 followed by a node number, so it names the nodes 5
    // to 8.
    EXPECT_EQ(Ints(45, 1), (std::vector<int>{3, 5, 3, 6, 3, 7, 3, 8}));
    EXPECT_EQ(Ints(47, 0), (std::vector<int>{0x40000042, 0x40000043, 0x40000044}));
    EXPECT_STREQ(MdbGetText(27, 0), "Block");
}

// The limit of 1023 characters is exceeded in two ways, and the read has to fail rather than carry
// on with a shortened text. The data file gives -2 and the mesh file gives 0, as for other errors
// in those files.
TEST_F(ReadTest, OverlongInputFailsTheRead) {
    const std::string longText(1200, 'w');
    {
        LogCapture log;
        Model(std::string(kHeader3d) + kContinuum + "bc_type 1 = " + longText + "\n", kCubeMesh);
        EXPECT_EQ(Read(), -2);
        EXPECT_NE(log.Text().find("Error! Text of 1200 characters (at most 1023) in file"),
                  std::string::npos)
            << log.Text();
        MdbFreeAll();
    }
    {
        LogCapture log;
        // The joined mesh text is a temporary, and its character pointer stays valid until the end
        // of this statement, which is long enough for the call.
        Model(std::string(kHeader3d) + kContinuum,
              (std::string(kCubeMesh) + "node 9 0 0 0 " + longText + "\n").c_str());
        EXPECT_EQ(Read(), 0);
        // The whole line has 1213 characters. The 1201 in the message matches what is left after
        // the third coordinate: one space and the 1200 letters.
        EXPECT_NE(log.Text().find("Error! Line of 1201 characters (at most 1023)"),
                  std::string::npos)
            << log.Text();
    }
}

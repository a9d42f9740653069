// Bolt connections built while a model is read: the switch, the model records of each bolt
// (end nodes at the side centroids, bolt and spider beams, two materials, two opposite
// preloads each with its time ramp), shared and repeated nodes, the preload kinds, the result
// file's header and records, and the refusal of damaged bolt files and degenerate bolts.
#include "analysis/bolt.h"
#include "core/fdb.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "solver/core/inp_test_support.h"
#include "support/bolt_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using boltfiles::Bolt;
using boltfiles::NodeSet;

// Two unit cubes stacked along z (nodes 1-4 at z = 0, 5-8 at z = 1, 9-12 at z = 2).
const char* kMesh = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 1 1 0\nnode 4 0 1 0\n"
                    "node 5 0 0 1\nnode 6 1 0 1\nnode 7 1 1 1\nnode 8 0 1 1\n"
                    "node 9 0 0 2\nnode 10 1 0 2\nnode 11 1 1 2\nnode 12 0 1 2\n"
                    "hexa8 1 1 1 2 3 4 5 6 7 8\nhexa8 2 1 5 6 7 8 9 10 11 12\n";
const std::string kData = std::string(inptest::kHeader3d) +
                          "sys_analysis_field continuum_field\nsys_analysis_type static\n"
                          "sys_timestep 0 2 0 1\nmaterial_type 1 continuum_field\n"
                          "prop_young_modulus 1 1000 0\nprop_poisson_ratio 1 0.3 0\n"
                          "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
                          "bc_type_variables 0 dispx dispy dispz\nbc_type_values 0 0 0 0\n";

class BoltTest : public inptest::ModelFiles {
  protected:
    void SetUp() override {
        inptest::ModelFiles::SetUp();
        ResResetBolts();
        unsetenv("VESK_SW");
        // As the program does at the start of a run: the reader merges the bolt files.
        InpModelFilesHook = ResMergeBoltModelFiles;
    }
    void TearDown() override {
        InpModelFilesHook = nullptr;
        unsetenv("VESK_SW");
        ResResetBolts();
        inptest::ModelFiles::TearDown();
    }
    // Writes the model with the two bolt files and reads it under VESK_SW = sw (null: unset).
    int ReadWith(const char* sw, const std::vector<unsigned char>& sl1,
                 const std::vector<unsigned char>& sl2) {
        Model(kData, kMesh);
        boltfiles::Write(JobBasePath + ".SL1", sl1);
        boltfiles::Write(JobBasePath + ".SL2", sl2);
        if (sw)
            setenv("VESK_SW", sw, 1);
        return Read();
    }
    std::vector<int> Ints(int db, int index) {
        int n = 0;
        const int* v = MdbGetIntsLen(db, index, 0, &n);
        return v ? std::vector<int>(v, v + n) : std::vector<int>{};
    }
    std::vector<double> Doubles(int db, int index) {
        int n = 0;
        const double* v = MdbGetDoublesLen(db, index, 0, &n);
        return v ? std::vector<double>(v, v + n) : std::vector<double>{};
    }
    std::vector<unsigned char> Cnt() {
        std::ifstream in(JobBasePath + ".CNT", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static int32_t I32(const std::vector<unsigned char>& b, size_t at) {
        return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                    static_cast<uint32_t>(b[at + 3]) << 24);
    }
    static float F32(const std::vector<unsigned char>& b, size_t at) {
        const uint32_t u = static_cast<uint32_t>(I32(b, at));
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
};

// Side A: the top face (set 1), side B: the bottom face (set 2).
std::vector<NodeSet> Faces() {
    return {{1, {9, 10, 11, 12}}, {2, {1, 2, 3, 4}}};
}

} // namespace

// VESK_SW unset, empty, 0 or negative builds nothing and leaves no result file; 1 to 5
// build the bolt and print the count.
TEST_F(BoltTest, TheSwitchDecidesWhetherBoltsAreBuilt) {
    Bolt bolt;
    bolt.sideA = {1};
    bolt.sideB = {2};
    const struct {
        const char* sw;
        int bolts;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"-3", 0}, {"1", 1}, {"5", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw ? c.sw : "unset");
        LogCapture capture;
        ASSERT_EQ(ReadWith(c.sw, boltfiles::BoltDefinitions({bolt}), boltfiles::NodeSets(Faces())),
                  1)
            << failure << capture.Text();
        EXPECT_EQ(ResBoltCount(), c.bolts);
        EXPECT_EQ(fs::exists(JobBasePath + ".CNT"), c.bolts > 0);
        EXPECT_EQ(capture.Text().find("Total number of bolt connection created =  1") !=
                      std::string::npos,
                  c.bolts > 0)
            << capture.Text();
        TearDown();
        SetUp();
    }
}

// One bolt of preload kind 0 (P = 1000): end nodes 13 and 14 at the face centroids, the bolt
// beam 3 between them with material 2, spiders from node 13 to the four top nodes and from
// node 14 to the four bottom ones with material 3, both materials a circle of diameter 2 r
// with the bolt's E and nu; the loads +P K at node 13 and -P K at node 14, K = (0, 0, -1)
// from side A's centroid to side B's, each with the ramp {1, 0, 0, 0, 2, 1} over the step
// time; the ".CNT" header holds M, 1, the bolt count and 0. Exact (float inputs).
TEST_F(BoltTest, ABoltBecomesNodesBeamsMaterialsAndTwoPreloads) {
    Bolt bolt;
    bolt.sideA = {1};
    bolt.sideB = {2};
    bolt.radius = 0.125f;
    LogCapture capture;
    ASSERT_EQ(ReadWith("1", boltfiles::BoltDefinitions({bolt}, 0), boltfiles::NodeSets(Faces())), 1)
        << failure << capture.Text();
    ASSERT_EQ(ResBoltCount(), 1);
    EXPECT_EQ(Doubles(1, 13), (std::vector<double>{0.5, 0.5, 2}));
    EXPECT_EQ(Doubles(1, 14), (std::vector<double>{0.5, 0.5, 0}));
    EXPECT_EQ(Ints(25, 3), (std::vector<int>{3, 13, 14}));
    EXPECT_EQ(Ints(66, 3), (std::vector<int>{2}));
    for (int e = 4; e <= 11; e++) {
        const std::vector<int> spider = Ints(25, e);
        ASSERT_EQ(spider.size(), 3u);
        EXPECT_EQ(spider[1], e <= 7 ? 13 : 14);
        EXPECT_EQ(spider[2], e <= 7 ? 9 + (e - 4) : 1 + (e - 8));
        EXPECT_EQ(Ints(66, e), (std::vector<int>{3}));
    }
    EXPECT_FALSE(MdbHasRecord(25, 12, 0));
    for (int m : {2, 3}) {
        EXPECT_EQ(Doubles(75, m)[0], 200000.0);
        EXPECT_NEAR(Doubles(74, m)[0], 0.3, 1e-7);
        EXPECT_EQ(Doubles(115, m), (std::vector<double>{3, 0.25, 0, 0}));
        EXPECT_EQ(Doubles(114, m), (std::vector<double>{0, 0, 1, 0, 1, 0}));
        EXPECT_EQ(Ints(65, m), (std::vector<int>{kw_continuum_field}));
    }
    EXPECT_EQ(Doubles(48, 1), (std::vector<double>{0, 0, -1000}));
    EXPECT_EQ(Doubles(48, 2), (std::vector<double>{0, 0, 1000}));
    for (int l : {1, 2}) {
        EXPECT_EQ(Ints(45, l), (std::vector<int>{3, l == 1 ? 13 : 14}));
        EXPECT_EQ(Ints(46, l), (std::vector<int>{kw_bc_nodeapplied}));
        EXPECT_EQ(Ints(47, l), (std::vector<int>{kw_dispx, kw_dispx + 1, kw_dispx + 2}));
        EXPECT_EQ(Ints(58, l), (std::vector<int>{1}));
        EXPECT_EQ(Doubles(53, l), (std::vector<double>{1, 0, 0, 0, 2, 1})) << l;
    }
    const std::vector<unsigned char> cnt = Cnt();
    ASSERT_EQ(cnt.size(), 80u);
    EXPECT_EQ(I32(cnt, 0), 2); // index entries: the bolt and a zero entry
    EXPECT_EQ(I32(cnt, 4), 1);
    EXPECT_EQ(I32(cnt, 8), 1);
    EXPECT_EQ(I32(cnt, 12), 0);
}

// Two bolts sharing the bottom set, a set spread over two records with a node listed twice,
// and the preload kinds: kind 1 turns P into P E r^2 pi / (2 L), kind 2 gives zero vectors.
// Each bolt has its own end nodes, bolt beam and two materials; the shared bottom nodes get
// spiders from both bolts; the repeated node one spider per bolt. 1e-6 relative.
TEST_F(BoltTest, SharedSetsRepeatedNodesAndPreloadKinds) {
    Bolt first, second;
    first.sideA = {1};
    first.sideB = {2};
    first.preloadKind = 1;
    first.preload = 0.002f;
    second.sideA = {3};
    second.sideB = {2};
    second.preloadKind = 2;
    const std::vector<NodeSet> sets = {
        {1, {9, 10}}, {1, {10, 11, 12}}, {2, {1, 2, 3, 4}}, {3, {5, 6}}, {4, {7}, 3}};
    LogCapture capture;
    ASSERT_EQ(ReadWith("2", boltfiles::BoltDefinitions({first, second}), boltfiles::NodeSets(sets)),
              1)
        << failure << capture.Text();
    ASSERT_EQ(ResBoltCount(), 2);
    // Bolt 1: nodes 13, 14, element 3 and eight spiders (4 to 11); bolt 2: nodes 15, 16,
    // element 12, spiders 13-14 (top: nodes 5, 6) and 15-18 (bottom).
    EXPECT_EQ(Ints(25, 3), (std::vector<int>{3, 13, 14}));
    EXPECT_EQ(Ints(25, 12), (std::vector<int>{3, 15, 16}));
    EXPECT_EQ(Doubles(1, 15), (std::vector<double>{0.5, 0, 1}));
    EXPECT_EQ(Ints(66, 3), (std::vector<int>{2}));
    EXPECT_EQ(Ints(66, 12), (std::vector<int>{4}));
    EXPECT_EQ(Ints(66, 13), (std::vector<int>{5}));
    int spidersToNode10 = 0, spidersToNode1 = 0;
    for (int e = 4; e <= 18; e++) {
        const std::vector<int> r = Ints(25, e);
        ASSERT_EQ(r.size(), 3u) << e;
        spidersToNode10 += r[2] == 10;
        spidersToNode1 += r[2] == 1;
    }
    EXPECT_EQ(spidersToNode10, 1);
    EXPECT_EQ(spidersToNode1, 2);
    EXPECT_FALSE(MdbHasRecord(25, 19, 0));
    const double L = 2.0, r = 0.1, E = 200000.0;
    const double magnitude = 0.002 * 0.5 * E * r * r * M_PI / L;
    EXPECT_NEAR(Doubles(48, 1)[2], -magnitude, 1e-6 * magnitude);
    EXPECT_EQ(Doubles(48, 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Doubles(48, 4), (std::vector<double>{0, 0, 0}));
    // Every load has its ramp.
    for (int l = 1; l <= 4; l++)
        EXPECT_TRUE(MdbHasRecord(53, l, 0)) << l;
}

// Result records: the first output (counter 1) writes three records per bolt from byte 80
// (the first form with the ".SL1" fields, a zero record, a zero record with the time at 76),
// a later one appends one record per bolt (zeros, the section values, the axes, the time);
// the header keeps the last counter. The section values are history values 0, 1, 2 and 4.
TEST_F(BoltTest, ResultRecordsTakeTheFirstAndTheLaterForm) {
    Bolt bolt;
    bolt.sideA = {1};
    bolt.sideB = {2};
    LogCapture capture;
    ASSERT_EQ(ReadWith("1", boltfiles::BoltDefinitions({bolt}), boltfiles::NodeSets(Faces())), 1)
        << failure << capture.Text();
    FdbCreateTable(1, 0, 16);
    double history[12] = {-5, 1, 2, 3, 4, 6, 5, -1, -2, -3, -4, -6};
    int count = 12;
    FdbAccessRecord(1, 3, nullptr, history, &count, 0, MdbModePut);
    double time = 0.5;
    int one = 1;
    MdbAccessRecord(241, 0, nullptr, &time, &one, 0, MdbModePut);
    ResWriteBoltOutput(1);
    time = 1.0;
    MdbAccessRecord(241, 0, nullptr, &time, &one, 0, MdbModePut);
    ResWriteBoltOutput(2);
    const std::vector<unsigned char> cnt = Cnt();
    ASSERT_EQ(cnt.size(), 80u + 3 * 80 + 80);
    EXPECT_EQ(I32(cnt, 8), 1);
    EXPECT_EQ(I32(cnt, 12), 2);
    const size_t a = 80;
    EXPECT_EQ(I32(cnt, a), 9);
    EXPECT_EQ(I32(cnt, a + 4), 1);
    EXPECT_EQ(I32(cnt, a + 8), 480);
    EXPECT_EQ(I32(cnt, a + 12), 880);
    EXPECT_EQ(I32(cnt, a + 16), -1);
    EXPECT_EQ(I32(cnt, a + 20), 1);
    EXPECT_EQ(F32(cnt, a + 24), -5.0f);
    EXPECT_EQ(F32(cnt, a + 28), 1.0f);
    EXPECT_EQ(F32(cnt, a + 32), 2.0f);
    EXPECT_EQ(F32(cnt, a + 36), 4.0f);
    // Axis 1 from the top centroid down: (0, 0, -1); axis 3 = axis 1 x (0, 0, 1) is zero, so
    // the second direction (0, 1, 0) is used: axis 3 = (1, 0, 0), axis 2 = (0, -1, 0)... as
    // the frame routine gives them: unit, orthogonal, axis 1 first.
    EXPECT_EQ(F32(cnt, a + 40), 0.0f);
    EXPECT_EQ(F32(cnt, a + 44), 0.0f);
    EXPECT_EQ(F32(cnt, a + 48), -1.0f);
    EXPECT_EQ(I32(cnt, a + 76), 308);
    for (size_t k = a + 80; k < a + 160; k++)
        EXPECT_EQ(cnt[k], 0) << k;
    EXPECT_EQ(F32(cnt, a + 160 + 76), 0.5f);
    const size_t b = a + 240;
    EXPECT_EQ(I32(cnt, b), 9);
    EXPECT_EQ(I32(cnt, b + 4), 1);
    for (size_t k : {8u, 12u, 16u, 20u})
        EXPECT_EQ(I32(cnt, b + k), 0);
    EXPECT_EQ(F32(cnt, b + 24), -5.0f);
    EXPECT_EQ(F32(cnt, b + 76), 1.0f);
}

// A result file on a full device: building and every output print the warning naming the
// file; nothing is lost silently and the run goes on.
TEST_F(BoltTest, AResultFileThatCannotBeWrittenIsReported) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Bolt bolt;
    bolt.sideA = {1};
    bolt.sideB = {2};
    Model(kData, kMesh);
    {
        LogCapture capture;
        ASSERT_EQ(Read(), 1) << failure;
    }
    boltfiles::Write(JobBasePath + ".SL1", boltfiles::BoltDefinitions({bolt}));
    boltfiles::Write(JobBasePath + ".SL2", boltfiles::NodeSets(Faces()));
    BoltFile sl1, sl2;
    ASSERT_EQ(ResReadBoltFile(JobBasePath + ".SL1", 2048, sl1), 1);
    ASSERT_EQ(ResReadBoltFile(JobBasePath + ".SL2", 128, sl2), 1);
    {
        LogCapture capture;
        EXPECT_EQ(ResBuildBoltConnections(sl1, sl2, "/dev/full"), 1);
        EXPECT_NE(capture.Text().find("Warning! The bolt result file could not be written: "
                                      "/dev/full"),
                  std::string::npos)
            << capture.Text();
    }
    LogCapture capture;
    ResWriteBoltOutput(1);
    EXPECT_NE(capture.Text().find("Warning! The bolt result file could not be written: /dev/full"),
              std::string::npos)
        << capture.Text();
}

// Damaged bolt files and degenerate bolts: each is refused with a message naming the file or
// the bolt, the run stopped (never a crash; also under the sanitizers).
TEST_F(BoltTest, DamagedFilesAndDegenerateBoltsAreRefused) {
    Bolt bolt;
    bolt.sideA = {1};
    bolt.sideB = {2};
    const std::vector<unsigned char> goodSl1 = boltfiles::BoltDefinitions({bolt});
    const std::vector<unsigned char> goodSl2 = boltfiles::NodeSets(Faces());
    auto patched = [](std::vector<unsigned char> b, size_t at, int32_t v) {
        boltfiles::PutI32(b, at, v);
        return b;
    };
    Bolt empty = bolt, same = bolt, negative = bolt, many = bolt;
    empty.sideA = {7}; // no such set
    same.sideB = {1};  // both sides the top face
    negative.sideA = {-4};
    many.sideB = std::vector<int32_t>(40, 2); // record of 1024 bytes holds 34
    const struct {
        const char* name;
        std::vector<unsigned char> sl1, sl2;
        std::string message;
    } cases[] = {
        {"short header", std::vector<unsigned char>(20, 0), goodSl2, "header is shorter"},
        {"record size above the limit", patched(goodSl1, 0, 4096), goodSl2,
         "record size 4096 outside 1..2048"},
        {"node set record size above the limit", goodSl1, patched(goodSl2, 0, 256),
         "record size 256 outside 1..128"},
        {"zero record size", patched(goodSl1, 0, 0), goodSl2, "record size 0"},
        {"index count beyond the file", patched(goodSl1, 32, 1000000), goodSl2,
         "index table of 1000000 entries runs past the end"},
        {"negative index count", patched(goodSl1, 32, -2), goodSl2, "index table of -2"},
        {"index entry beyond the file", patched(goodSl1, 3 * 1024, 50), goodSl2,
         "record of index entry 1 runs past the end"},
        {"negative index entry", patched(goodSl1, 3 * 1024, -1), goodSl2,
         "index entry 1 is negative"},
        {"negative side count", patched(goodSl1, 4 * 1024 + 484, -1), goodSl2,
         "-1 node sets on side A"},
        {"side count beyond the record", boltfiles::BoltDefinitions({many}), goodSl2,
         "40 node sets on side B"},
        {"negative set id", boltfiles::BoltDefinitions({negative}), goodSl2,
         "negative node set id -4"},
        {"node count above 9", goodSl1, patched(goodSl2, 4 * 128 + 44, 10),
         "node count 10 of node set 1 outside 0..9"},
        {"negative node", goodSl1, patched(goodSl2, 4 * 128 + 8, -5),
         "node -5 of node set 1 is not a node of the model"},
        {"node without coordinates", goodSl1, patched(goodSl2, 4 * 128 + 8, 99),
         "node 99 of node set 1"},
        {"side without nodes", boltfiles::BoltDefinitions({empty}), goodSl2,
         "Error! Bolt 1 has no nodes on side A"},
        {"sides at one centroid", boltfiles::BoltDefinitions({same}), goodSl2,
         "Error! Bolt 1 has both sides at the same centroid (length 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        EXPECT_EQ(ReadWith("1", c.sl1, c.sl2), -99);
        EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
        const bool namesFile = capture.Text().find(JobBasePath + ".SL") != std::string::npos;
        EXPECT_TRUE(namesFile) << capture.Text();
        TearDown();
        SetUp();
    }
}

// Bolts in a 2-D model are refused naming the bolt file.
TEST_F(BoltTest, BoltsInATwoDimensionalModelAreRefused) {
    Model(std::string(inptest::kHeader2d) +
              "sys_analysis_field continuum_field\nsys_analysis_type static\n"
              "sys_timestep 0 1 0 1\nmaterial_type 1 continuum_field\n",
          "node 1 0 0\nnode 2 1 0\nnode 3 1 1\nnode 4 0 1\nquad4 1 1 1 2 3 4\n");
    Bolt bolt;
    bolt.sideA = {1};
    bolt.sideB = {2};
    boltfiles::Write(JobBasePath + ".SL1", boltfiles::BoltDefinitions({bolt}));
    boltfiles::Write(JobBasePath + ".SL2", boltfiles::NodeSets({{1, {1, 2}}, {2, {3, 4}}}));
    setenv("VESK_SW", "1", 1);
    LogCapture capture;
    EXPECT_EQ(Read(), -99);
    EXPECT_NE(capture.Text().find("Error! Bolt connections need a three-dimensional model: " +
                                  JobBasePath + ".SL1"),
              std::string::npos)
        << capture.Text();
}

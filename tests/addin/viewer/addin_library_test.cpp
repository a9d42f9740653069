// The add-in's own build of the model-database library where it differs from the solver's:
// outdated models converted in memory, commands unsuited to the dimension reported and
// accepted, one slot per field database, the scratch file beside the model, and messages that
// go to the viewer's sink (which shows nothing).
#include "case_fixture.h"

#include "addin/viewer/beam_axes.h"

#include "core/buf.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"

namespace {

namespace fs = std::filesystem;
using AddinLibraryTest = viewer_test::CaseViewTest;

std::vector<int> Ints(int db, int index) {
    int length = 0;
    const int* values = MdbGetIntsLen(db, index, 0, &length);
    return values ? std::vector<int>(values, values + length) : std::vector<int>();
}

std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(AddinLibraryTest, AnOutdatedModelOpensWithItsCombinedSetsConverted) {
    // Set 0 used the records of condition 1 (the hot end) and set 1 those of condition 0.
    const std::string path =
        Model("", "", "bc_combined_set 0 1 1 1 1 1\nbc_combined_set 1 0 0 0 0 0\n");
    std::string vmd = Bytes(path);
    ASSERT_EQ(vmd.rfind("data_version 6.9", 0), 0u);
    vmd.replace(0, 16, "data_version 5.1");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << vmd;
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Ints(45, 0), (std::vector<int>{3, 5, 3, 10, 3, 15, 3, 20}));
    EXPECT_EQ(Ints(45, 1), (std::vector<int>{3, 1, 3, 6, 3, 11, 3, 16}));
    EXPECT_EQ(MdbLastIndex(57, nullptr, 0), -1); // the combined sets are gone
    // The files: the model as it was, and its byte copy beside it.
    EXPECT_EQ(Bytes(path), vmd);
    EXPECT_EQ(Bytes(folder / "model.VMDold"), vmd);
}

// Before version 2.6 a multiplier reference d meant multiplier d for every value: each
// existing multiplier gets the one-entry list naming itself (replacing a list the file had);
// from 2.6 on the lists are the file's own.
TEST_F(AddinLibraryTest, MultipliersOfModelsBefore26NameThemselves) {
    struct Case {
        const char* version;
        std::vector<int> list3, list7, list5;
    } cases[] = {
        {"2.5", {3}, {7}, {}},
        {"2.0", {3}, {7}, {}},
        {"2.6", {}, {4}, {}},
        {"5.1", {}, {4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string path = Model("", "",
                                       "prop_multiplier 3 temp 2 0\n"
                                       "prop_multiplier 7 temp 2 0\n"
                                       "prop_multiplier_data 7 4\n"
                                       "prop_multiplier_table 2 1.00 0 4 0 1 10 2\n");
        std::string vmd = Bytes(path);
        ASSERT_EQ(vmd.rfind("data_version 6.9", 0), 0u);
        vmd.replace(0, 16, std::string("data_version ") + c.version);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << vmd;
        ASSERT_TRUE(Open(path));
        ASSERT_TRUE(MdbHasRecord(db_prop_multiplier, 3, 0));
        EXPECT_EQ(Ints(db_prop_multiplier_data, 3), c.list3);
        EXPECT_EQ(Ints(db_prop_multiplier_data, 7), c.list7);
        EXPECT_EQ(Ints(db_prop_multiplier_data, 5), c.list5); // no multiplier 5: no list
        doc->ClearResults(0);
    }
}

TEST_F(AddinLibraryTest, ACommandUnsuitedToTheDimensionIsReportedAndTheModelOpens) {
    const std::string path = Model();
    std::string vmd = Bytes(path);
    const size_t at = vmd.find("field_dimension 3");
    ASSERT_NE(at, std::string::npos);
    vmd.replace(at, 17, "field_dimension 2");
    std::ofstream(path, std::ios::trunc) << vmd;
    // The sink shows the report only while message display is on; the add-in never turns it
    // on: with it on here, the report shows that reading went on after it.
    ASSERT_EQ(MsgTextHook, &ViewerMessageSink);
    g_ShowLibraryMessages = true;
    const bool opened = Open(path);
    g_ShowLibraryMessages = false;
    EXPECT_TRUE(opened);
    bool reported = false;
    for (const auto& box : ui::TheDriver().BoxTexts())
        reported = reported || box == "\nThe input command 'hexa8' can not be used with the System "
                                      "Dimension specified!\n";
    EXPECT_TRUE(reported);
    EXPECT_EQ(gfx::ShellFaceCount(doc->mesh.meshShell), 24);
}

// The member frame on float end points: the unit member axis, axis 3 = member x the first
// direction not along it, axis 2 = axis 3 x axis 1 (closed forms; float precision, 1e-6).
TEST_F(AddinLibraryTest, BeamFramesOnSinglePrecisionEndPoints) {
    struct Case {
        const char* name;
        int dimension;
        float x1[3], x2[3];
        std::vector<double> dirs;
        float frame[9];
    } cases[] = {
        {"along x, section z", 3, {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {"first direction along the member is skipped",
         3,
         {1, 1, 1},
         {4, 1, 1},
         {-2, 0, 0, 0, 1, 0},
         {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"2-D: the z difference counts as 0",
         2,
         {0, 0, 0},
         {3, 4, 5},
         {0, 0, 1},
         {0.6f, 0.8f, 0, 0, 0, 1, 0.8f, -0.6f, 0}},
        {"vertical member far from the origin",
         3,
         {1000.5f, -250.25f, 10},
         {1000.5f, -250.25f, 12},
         {1, 0, 0},
         {0, 0, 1, 1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDimension = c.dimension;
        float frame[9];
        std::fill(frame, frame + 9, -7.0f);
        BeamLocalAxes(5, c.x1, c.x2, c.dirs.data(), int(c.dirs.size()), frame);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(frame[i], c.frame[i], 1e-6) << i;
    }
    // Any member: orthonormal and right-handed.
    ModelDimension = 3;
    const float a[3] = {1.5f, -2, 0.25f}, b[3] = {4, 1, 3};
    const double dir[3] = {0, 0, 1};
    float f[9];
    BeamLocalAxes(9, a, b, dir, 3, f);
    auto dot = [&](int p, int q) {
        return f[p] * f[q] + f[p + 1] * f[q + 1] + f[p + 2] * f[q + 2];
    };
    for (int p : {0, 3, 6})
        for (int q : {0, 3, 6})
            EXPECT_NEAR(dot(p, q), p == q ? 1.0 : 0.0, 1e-6) << p << " " << q;
    const double det = f[0] * (f[4] * f[8] - f[5] * f[7]) - f[1] * (f[3] * f[8] - f[5] * f[6]) +
                       f[2] * (f[3] * f[7] - f[4] * f[6]);
    EXPECT_NEAR(det, 1.0, 1e-6);
    const double len = std::sqrt(2.5 * 2.5 + 3.0 * 3.0 + 2.75 * 2.75);
    EXPECT_NEAR(f[0], 2.5 / len, 1e-6);
    EXPECT_NEAR(f[1], 3.0 / len, 1e-6);
    EXPECT_NEAR(f[2], 2.75 / len, 1e-6);
}

// A member too short and a direction too short stop with their messages; directions that all
// lie along the member are reported and leave the frame as it was.
TEST_F(AddinLibraryTest, BeamFramesReportUnusableMembers) {
    ModelDimension = 3;
    struct Case {
        const char* message;
        float x2[3];
        std::vector<double> dirs;
        bool stops;
    } cases[] = {
        {"Error: Beam/Rod element 12 length is too small or zero!\n",
         {0, 0, 1e-12f},
         {0, 0, 1},
         true},
        {"Error: Beam element 12 cross section direction vectors is too small or zero!\n",
         {1, 0, 0},
         {0, 0, 1e-12},
         true},
        {"Error: Beam/Rod element 12 cross section direction vectors are along the beam/rod "
         "direction!\n",
         {1, 0, 0},
         {1, 0, 0, -3, 0, 0},
         false},
    };
    const float origin[3] = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        float frame[9];
        std::fill(frame, frame + 9, -7.0f);
        const size_t before = ui::TheDriver().BoxTexts().size();
        g_ShowLibraryMessages = true;
        bool stopped = false;
        try {
            BeamLocalAxes(12, origin, c.x2, c.dirs.data(), int(c.dirs.size()), frame);
        } catch (const FailureText&) {
            stopped = true;
        }
        g_ShowLibraryMessages = false;
        EXPECT_EQ(stopped, c.stops);
        const auto boxes = ui::TheDriver().BoxTexts();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back(), c.message);
        for (float v : frame)
            EXPECT_EQ(v, -7.0f);
    }
}

TEST_F(AddinLibraryTest, LibraryMessagesShowNothing) {
    const size_t before = ui::TheDriver().BoxTexts().size();
    MsgPrint("a message of the library\n");
    MsgPrintInt("a count", 3);
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), before);
}

TEST_F(AddinLibraryTest, FieldDatabasesKeepOneSlot) {
    ASSERT_TRUE(Open(Model()));
    for (int fdb = 0; fdb < 8; ++fdb) {
        EXPECT_EQ(FdbUsesSlot(fdb, 0), 1) << fdb;
        EXPECT_EQ(FdbUsesSlot(fdb, 1), 0) << fdb;
        EXPECT_EQ(FdbUsesSlot(fdb, 2), 0) << fdb;
    }
}

TEST_F(AddinLibraryTest, TheScratchFileLiesBesideTheModelAndSparesAnOldOne) {
    ASSERT_TRUE(Open(Model()));
    ASSERT_EQ(std::getenv("VESK_TEMP"), nullptr);
    std::ofstream(folder / "model.t1v") << "left by another reader";
    BufShutdown();
    BufOpenScratchFile();
    // The old file stays; the new one took the next free name.
    EXPECT_EQ(Bytes(folder / "model.t1v"), "left by another reader");
    int scratch = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".t1v" && entry.path().filename() != "model.t1v") {
            ++scratch;
            EXPECT_EQ(entry.path().stem().string().rfind("mode", 0), 0u) << entry.path();
        }
    EXPECT_EQ(scratch, 1);
    BufShutdown();
}

} // namespace

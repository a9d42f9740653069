// The add-in's own build of the model-database library where it differs from the solver's:
// outdated models converted in memory, commands unsuited to the dimension reported and
// accepted, one slot per field database, the scratch file beside the model, and messages that
// go to the viewer's sink (which shows nothing).
#include "case_fixture.h"

#include "core/buf.h"
#include "core/fdb.h"
#include "core/mdb.h"
#include "core/msg.h"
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

// Resource tables compiled from data files: look-ups, the current table, the resource
// library, and the build-time refusal of bad data files.
#include "resources/table.h"
#include "win/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

extern "C" const ResTable ResourceFixture;
extern "C" const ResTable TollenOwnResources;

namespace {
std::filesystem::path tempFolder() {
    auto dir = std::filesystem::temp_directory_path() /
               ("qx_res_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    return dir;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(ResTable, LooksUpEveryKindById) {
    res::Table t(&ResourceFixture);
    ASSERT_TRUE(t.Valid());
    EXPECT_STREQ(t.FindString(30), "thirty");
    EXPECT_EQ(t.LoadString(7), "seven\nlines \"quoted\" \\ and ?? no trigraph");
    EXPECT_EQ(t.LoadString(12), "Grüß UTF-8 text: Grüß");
    EXPECT_EQ(t.FindString(8), nullptr);
    EXPECT_EQ(t.LoadString(8), "");

    const ResDialog* d = t.FindDialog(900);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "Probe");
    EXPECT_EQ(d->cx, 200);
    EXPECT_EQ(d->style, RES_SYSMENU);
    ASSERT_EQ(d->controlCount, 7);
    EXPECT_EQ(d->controls[0].id, -1);
    EXPECT_STREQ(d->controls[2].cls, "combo");
    EXPECT_EQ(d->controls[2].style, RES_DROPDOWNLIST | RES_SORTED);
    ASSERT_EQ(d->controls[2].itemCount, 3);
    EXPECT_STREQ(d->controls[2].items[2], "C");
    EXPECT_EQ(d->controls[3].style, RES_GROUP | RES_AUTOCHECK);
    EXPECT_EQ(d->controls[5].style, RES_DEFAULT);
    ASSERT_NE(t.FindDialog(5), nullptr);
    EXPECT_EQ(t.FindDialog(5)->controlCount, 0);
    EXPECT_EQ(t.FindDialog(6), nullptr);

    const ResMenu* m = t.FindMenu(2201);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->itemCount, 5);
    EXPECT_EQ(m->items[0].flags, RES_MENU_POPUP);
    EXPECT_EQ(m->items[1].id, 32817);
    EXPECT_EQ(m->items[1].depth, 1);
    EXPECT_EQ(m->items[2].flags, RES_MENU_SEPARATOR);
    EXPECT_EQ(m->items[4].id, 32984);
    EXPECT_EQ(m->items[4].depth, 2);

    ASSERT_NE(t.FindBitmap(2331), nullptr);
    EXPECT_EQ(t.FindBitmap(2331)->height, 15);
    EXPECT_EQ(res::Table().FindString(30), nullptr);
}

TEST(ResTable, DataOfAnotherLayoutGiveAnEmptyTable) {
    ResTable wrong = ResourceFixture;
    wrong.version = RES_TABLE_VERSION + 1;
    EXPECT_FALSE(res::Table(&wrong).Valid());
    EXPECT_EQ(res::Table(&wrong).FindString(30), nullptr);
    wrong = ResourceFixture;
    wrong.magic = 0;
    EXPECT_FALSE(res::Table(&wrong).Valid());
    EXPECT_FALSE(res::Table(nullptr).Valid());
}

TEST(ResScope, SwitchesTheCurrentTableAndRestoresInReverseOrder) {
    res::Table fixture(&ResourceFixture), own(&TollenOwnResources);
    const res::Table* before = res::Current();
    {
        res::Scope a(&fixture);
        EXPECT_EQ(res::Current(), &fixture);
        EXPECT_EQ(res::LoadString(30), "thirty");
        {
            res::Scope b(&own);
            EXPECT_EQ(res::Current(), &own);
            EXPECT_EQ(res::LoadString(2015), "Tollen: built-in resources");
            EXPECT_EQ(res::LoadString(30), "");
        }
        EXPECT_EQ(res::Current(), &fixture);
        try {
            res::Scope c(&own);
            throw 1;
        } catch (int) {
        }
        EXPECT_EQ(res::Current(), &fixture);
    }
    EXPECT_EQ(res::Current(), before);
}

TEST(ResLibrary, LoadsTheTableOfTheResourceLibraryAndForgetsItWhenFreed) {
    res::ResourceLibrary library;
    ASSERT_TRUE(library.Load(QX_RESOURCE_LIBRARY_PATH)) << library.ErrorText();
    const res::Table* table = library.GetTable();
    ASSERT_TRUE(table->Valid());
    EXPECT_EQ(table->LoadString(2015), "Tollen: resource library TollenResx64");
    EXPECT_NE(table->FindDialog(221), nullptr);
    res::SetCurrent(table);
    library.Free();
    // Nothing refers to the unloaded module any more.
    EXPECT_EQ(res::Current(), nullptr);
    EXPECT_FALSE(library.GetTable()->Valid());
    EXPECT_EQ(library.GetTable()->FindString(2015), nullptr);
}

TEST(ResLibrary, RefusesFilesThatHoldNoTable) {
    auto dir = tempFolder();
    std::string garbage = (dir / res::kLibraryFileName).string();
    std::ofstream(garbage) << "garbage";
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c : {Case{garbage, win::kErrorBadExeFormat},
                          Case{(dir / "missing.so").string(), 2},
                          Case{QX_PLATFORM_WIN_PATH, win::kErrorBadExeFormat}}) {
        res::ResourceLibrary library;
        EXPECT_FALSE(library.Load(c.path)) << c.path;
        EXPECT_EQ(library.Error(), c.error) << c.path;
        EXPECT_FALSE(library.ErrorText().empty());
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_FALSE(library.GetTable()->Valid());
    }
    std::filesystem::remove_all(dir);
}

TEST(ResCompiler, BadDataFilesStopTheBuildNamingFileAndLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"string 1 \"a\"\nstring 1 \"b\"\n", 2, "string 1 is defined twice (first at"},
        {"dialog 3 \"x\" 10 10\nend\ndialog 3 \"y\" 10 10\nend\n", 3, "dialog 3 is defined twice"},
        {"string 1 \"unclosed\n", 1, "text not closed"},
        {"string x \"a\"\n", 1, "expected an id"},
        {"string 0 \"a\"\n", 1, "ids are positive"},
        {"dialog 4 \"x\" 10 10\n  wheel 5 \"\" 0 0 1 1\nend\n", 2, "unknown control class wheel"},
        {"dialog 4 \"x\" 10 10\n  edit 5 \"\" 0 0 1 1 sparkly\nend\n", 2, "unknown style word"},
        {"dialog 4 \"x\" 10 10\n  edit 5 \"\" 0 0 1 1\n  edit 5 \"\" 0 0 1 1\nend\n", 3,
         "control 5 stands twice"},
        {"dialog 4 \"x\" 10 10\n  edit 5 \"\" 0 0 1\nend\n", 2, "too few words"},
        {"dialog 4 \"x\" 10 10\n  edit 5 \"\" 0 0 1 1 items \"a\"\nend\n", 2, "only combo and list"},
        {"\n\ndialog 4 \"x\" 10 10\n", 3, "has no \"end\""},
        {"menu 9\n  popup \"a\"\n    item 1 \"b\"\n  end\n", 1, "has no \"end\""},
        {"bitmap 8 0 4\n", 1, "size must be positive"},
        {"colour 8\n", 1, "unknown statement"},
        {"string 2 \"bad \\q escape\"\n", 1, "unknown escape"},
    };
    auto dir = tempFolder();
    int n = 0;
    for (const Case& c : cases) {
        std::filesystem::path file = dir / ("bad" + std::to_string(n++) + ".res");
        std::ofstream(file) << c.text;
        win::ProcessOptions options;
        options.stderrPath = (dir / "err.txt").string();
        win::Process p;
        ASSERT_TRUE(p.Start({QX_RESCOMPILE_PATH, "--out", (dir / "out.c").string(), "--symbol", "X",
                             "--name", "x", file.string()},
                            options));
        ASSERT_TRUE(p.Wait(10000));
        EXPECT_EQ(p.ExitCode(), 1) << c.text;
        std::string err = readFile(dir / "err.txt");
        std::string where = file.string() + ":" + std::to_string(c.line) + ": error: ";
        EXPECT_NE(err.find(where), std::string::npos) << err << " wanted " << where;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.c")) << c.text;
    }
    std::filesystem::remove_all(dir);
}

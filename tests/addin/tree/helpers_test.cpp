// The helpers of the panes (decimal entries, tokens, paths), the case files' names, the case
// list's encoding and its reader over well-formed and damaged lists, and the numeric-locale
// guard against a decimal-comma locale used by another thread at the same time.
#include "addin/host/addin_support.h"
#include "addin/tree/tree_support.h"

#include "addin/tree/case_files.h"
#include "addin/tree/helpers.h"
#include "addin/tree/settings.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the NUL bytes and line ends of UTF-16 input exactly as given, and truncation
// means a second write to the same path leaves nothing of the longer text before it.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(TreeHelpers, DecimalEntriesAreReadAndWrittenAsTheFieldsDo) {
    struct Case {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {{"0", true, 0},      {".0", true, 0},     {"", true, 0},
                 {" 1.5 ", true, 1.5}, {"abc", false, 0},  {"1.5x", false, 0},
                 {".5x", true, 0.5},   {"2e", true, 2},    {"\t-3.25e2", true, -325},
                 {"  ", true, 0},      {"0x", false, 0}};
    for (const Case& c : cases) {
        // 99 is a marker that no entry in the table produces. A refused entry such as "abc" must
        // leave it in place, while an empty or blank entry is accepted and must overwrite it with
        // 0. The unfinished exponent in "2e" is dropped and reads as 2.
        double value = 99;
        EXPECT_EQ(ParseDecimalEntry(c.text, value), c.accepted) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(value, c.accepted ? c.value : 99) << '"' << c.text << '"';
    }
    // Fifteen significant digits are written, and a very small number switches to exponent form
    // instead of rounding to 0.
    EXPECT_EQ(FormatDecimalEntry(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FormatDecimalEntry(1e-20), "1e-20");
}

TEST(TreeHelpers, TokensAndPaths) {
    // NextToken trims blanks and skips empty fields, so the four fields between these commas give
    // only three tokens.
    CsvTokenizer tokens(" a, b ,,c ");
    std::vector<std::string> got;
    for (std::string token; tokens.NextToken(token);)
        got.push_back(token);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
    std::string token;
    // An exhausted tokenizer keeps answering false, so a caller may ask again after the end.
    EXPECT_FALSE(tokens.NextToken(token));

    std::string comma = ",";
    // The separators are passed by address, so they sit in a named string that lives as long as
    // the tokenizer. The raw call keeps the empty field that NextToken would skip, which matters
    // where a column's position carries meaning.
    CsvTokenizer raw("a,,b", &comma);
    got.clear();
    while (raw.NextTokenRaw(token))
        got.push_back(token);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_FALSE(raw.NextTokenRaw(token));

    fixtures::TempFolder folder("tree_paths");
    fs::create_directories(folder.path / "data");
    std::string data = (folder.path / "data").string();
    // Starting from -1 shows that both calls really set the flag: 1 when a file name follows the
    // folder, 0 when the path ends at the folder. The folder exists on disk but model.vmd does
    // not, so the file need not be there.
    int flag = -1;
    EXPECT_EQ(GetFolderOfPath(data + "/model.vmd", flag), data);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(GetFolderOfPath(data + "/", flag), data);
    EXPECT_EQ(flag, 0);
    // The new extension may come with or without its dot; neither form yields a doubled or a lost
    // one.
    EXPECT_EQ(ReplaceExtension("/m/part.scene", "vmd"), "/m/part.vmd");
    EXPECT_EQ(ReplaceExtension("/m/part.scene", ".ZSims"), "/m/part.ZSims");

    writeBytes(folder / "semi.csv", "a;b\n1,2\n");
    // The semicolon sits on the second line here, so it must not count. A file that cannot be
    // opened also answers false.
    writeBytes(folder / "plain.csv", "a,b\n1;2\n");
    EXPECT_TRUE(FileFirstLineHasSemicolon(folder / "semi.csv"));
    EXPECT_FALSE(FileFirstLineHasSemicolon(folder / "plain.csv"));
    EXPECT_FALSE(FileFirstLineHasSemicolon(folder / "missing.csv"));
}

TEST(TreeCaseFiles, NamesFollowTheCaseKey) {
    EXPECT_EQ(CaseFilePath("/m/part.scene", "1S", "vmd"), "/m/part.1S.vmd");
    // The blank inside the case key becomes a dot, so "2 F" gives part.2.F. An empty extension
    // adds no trailing dot, and an empty model path gives an empty name instead of a bare
    // ".1S.vmd".
    EXPECT_EQ(CaseFilePath("/m/part.scene", "2 F", ".ZData"), "/m/part.2.F.ZData");
    EXPECT_EQ(CaseFilePath("/m/part.scene", "1S", ""), "/m/part.1S");
    EXPECT_EQ(CaseFilePath("", "1S", "vmd"), "");
}

TEST(TreeCaseFiles, TheListIsUtf16WithCrLfAndReplacesTheOldOneOnlyWhenComplete) {
    fixtures::TempFolder folder("tree_list_write");
    std::string list = folder / "part.ZSims";
    ASSERT_TRUE(WriteUtf16Lines(list, {"13, 4", "x:.1S.ZData", "x:.2F.ZData"}));
    // Bytes are compared before the list is read back, because a reader and a writer sharing one
    // mistake would still agree with each other. The last line ends in CR LF too.
    EXPECT_EQ(treetest::ReadBytes(list), treetest::Utf16("13, 4\r\nx:.1S.ZData\r\nx:.2F.ZData\r\n"));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(list, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"13, 4", "x:.1S.ZData", "x:.2F.ZData"}));

    // A list that cannot be completed (its temporary file cannot be made) leaves the old one.
    fs::create_directories(list + ".tmp");
    // A folder standing at the temporary name blocks the write even for a root user, whom file
    // permissions would not stop.
    EXPECT_FALSE(WriteUtf16Lines(list, {"13, 5"}));
    EXPECT_EQ(treetest::ReadBytes(list), treetest::Utf16("13, 4\r\nx:.1S.ZData\r\nx:.2F.ZData\r\n"));
}

TEST(TreeCaseFiles, ListHeadersAndDamagedListsReadAsTheyMayOrNotAtAll) {
    fixtures::TempFolder folder("tree_list_read");
    std::string model = folder / "part.scene";
    std::string list = folder / "part.ZSims";
    CFeaManager& manager = CFeaManager::Instance();
    // Entries after "x:" are endings added to the model's base name, so ".1S.ZData" becomes
    // part.1S.ZData, while an "f:" entry keeps its own full path. Lines starting with // are
    // skipped.
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
        int counter; // -1: unchanged
        std::vector<std::string> names;
    } cases[] = {
        {"version only", treetest::Utf16("7\r\nx:.1S.ZData\r\n"), true, 7, {"part.1S.ZData"}},
        {"leading comma", treetest::Utf16(",5\r\nx:.1S.ZData\r\n"), true, -1, {"part.1S.ZData"}},
        {"newer version", treetest::Utf16("14, 0\r\nx:.1S.ZData\r\n"), true, 0, {"part.1S.ZData"}},
        {"LF lines, comments, full paths",
         treetest::Utf16("// made by hand\n13, 3\nf:/else/where.ZData\n// x:.9S.ZData\nx:.2D.ZData\n"),
         true, 3, {"/else/where.ZData", "part.2D.ZData"}},
        {"narrow text", "13, 2\nx:.1S.ZData\n", true, 2, {"part.1S.ZData"}},
        {"header only", treetest::Utf16("13, 1\r\n"), false, 1, {}},
        {"binary garbage", std::string("\xFF\xFE\x00\xD8\x41\x00\x0A\x00\xFF", 9), false, 0, {}},
        {"one long line", treetest::Utf16("13, 0\r\nx:" + std::string(1 << 20, 'a') + "\r\n"), true, 0,
         {"part" + std::string(1 << 20, 'a')}},
        {"odd byte count", treetest::Utf16("13, 0\r\nx:.1S.ZData\r\n") + "\x41", true, 0,
         {"part.1S.ZData"}},
    };
    for (const Case& c : cases) {
        writeBytes(list, c.bytes);
        ui::TheDriver().Reset();
        // -7 appears in no header of the table, so a counter that the reader left alone can be
        // told from one set to 0. The driver is reset as well, so that boxes of an earlier case
        // are not counted again.
        manager.listCounter = -7;
        std::vector<std::string> names;
        std::string dir;
        EXPECT_EQ(ReadCaseListOf(manager, model, names, dir), c.read) << c.name;
        // The folder is filled in even when the list itself is refused.
        EXPECT_EQ(dir, folder.path.string() + "/") << c.name;
        // The counter is taken from the header before any entry is found: "13, 1" with nothing
        // after it sets 1 although the read returns false. A lone "7" serves as the counter
        // itself.
        EXPECT_EQ(manager.listCounter, c.counter == -1 ? -7 : c.counter) << c.name;
        EXPECT_EQ(names, c.names) << c.name;
        auto boxes = ui::TheDriver().BoxTexts();
        // A header version of 14 only warns; the entries are still read. Version 13 and lower
        // raise no box.
        if (std::string(c.name) == "newer version")
            EXPECT_EQ(boxes, (std::vector<std::string>{
                                 ".ZSims file is newer than current version.\nFEA Sims may "
                                 "not be read."}));
        else
            EXPECT_TRUE(boxes.empty()) << c.name;
    }
    fs::remove(list);
    std::vector<std::string> names;
    std::string dir;
    EXPECT_FALSE(ReadCaseListOf(manager, model, names, dir));
    EXPECT_FALSE(ReadCaseListOf(manager, "", names, dir));
}

TEST(TreeCaseFiles, AnOldListIsConvertedAndRemovedWhenItNamedACase) {
    fixtures::TempFolder folder("tree_list_old");
    writeBytes(folder / "part.ZeSims", treetest::Utf16("11, 0\r\nx:.1S.ZeData\r\n"));
    writeBytes(folder / "part.1S.ZeData", "settings");
    writeBytes(folder / "part.1S.ZeSync", "sync");
    std::vector<std::string> names;
    std::string dir;
    // The read itself does the conversion: with no part.ZSims present it falls back to
    // part.ZeSims, so the checks on the files below must come after it. The names returned already
    // carry the new extension.
    ASSERT_TRUE(ReadCaseListOf(CFeaManager::Instance(), folder / "part.scene", names, dir));
    EXPECT_EQ(names, (std::vector<std::string>{"part.1S.ZData"}));
    EXPECT_EQ(treetest::ReadBytes(folder / "part.1S.ZData"), "settings");
    EXPECT_EQ(treetest::ReadBytes(folder / "part.1S.ZSync"), "sync");
    EXPECT_FALSE(fs::exists(folder / "part.ZeSims"));
}

TEST(TreeCaseFiles, TheSyncFileAndAnAnalysisTypeLetter) {
    fixtures::TempFolder folder("tree_sync");
    SyncState sync;
    sync.geometrySync = 2;
    sync.meshSync = 3;
    sync.analysisSync = 4;
    sync.analysisMeshSync = 3;
    sync.meshNodes = 120;
    sync.meshElements = 300;
    sync.meshSize = 0.0025;
    ASSERT_TRUE(sync.Write(folder / "part.1S.ZSync"));
    // Unlike the case list, this file is narrow text with LF line ends. The counters come out as
    // 2,3,4,3, then nodes, elements and size share one line.
    EXPECT_EQ(treetest::ReadBytes(folder / "part.1S.ZSync"),
              "OsSync: 1\nSyncOMF: 2,3,4,3\nMesh: 120,300,0.0025\n");
    // Write does not create missing folders; it reports false.
    EXPECT_FALSE(sync.Write(folder / "no/such/folder/part.1S.ZSync"));
    const char letters[] = "SDMBFU";
    for (int type = 0; type <= 5; type++) {
        AnalysisSettings settings;
        settings.type = type;
        EXPECT_EQ(GetAnalysisTypeLetter(settings), letters[type]);
    }
}

// A private German locale made by localedef: numbers print with a decimal comma on one thread
// while the guarded writers on another print a point.
TEST(TreeLocale, GuardedFilesCarryAPointWhileAnotherThreadWritesAComma) {
    fixtures::TempFolder folder("tree_locale");
    std::string command = "localedef -i de_DE -f UTF-8 " + (folder / "de_DE.UTF-8") +
                          " >/dev/null 2>&1";
    // The exit code and the folder are both checked, since without the locale the comma checks
    // below could not hold.
    if (std::system(command.c_str()) != 0 || !fs::exists(folder / "de_DE.UTF-8"))
        GTEST_SKIP() << "localedef cannot make the test locale here";
    // The C library looks in LOCPATH when setlocale is called, so this has to come first.
    setenv("LOCPATH", folder.path.c_str(), 1);
    // The name is copied because a later setlocale call may overwrite the buffer it points to.
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    DetectDecimalComma();
    EXPECT_TRUE(IsDecimalComma());

    std::atomic<bool> stop{false};
    std::atomic<int> points{0}, commas{0};
    // This thread follows the process-wide locale. If a guard switched that instead of its own
    // thread's, some rounds here would print "1.5", and text[1] would be a point.
    std::thread other([&] {
        while (!stop) {
            char text[16];
            std::snprintf(text, sizeof text, "%g", 1.5);
            (text[1] == ',' ? commas : points)++;
        }
    });
    SyncState sync;
    sync.meshSize = 1.5;
    for (int i = 0; i < 200; i++) {
        ASSERT_TRUE(sync.Write(folder / "part.1S.ZSync"));
        ASSERT_EQ(treetest::ReadBytes(folder / "part.1S.ZSync"), "OsSync: 1\nSyncOMF: 0,0,0,0\nMesh: 0,0,1.5\n");
        // PopCLocale needs the string returned here, and the number must be formatted between the
        // two calls.
        std::string saved = PushCLocale();
        char text[16];
        std::snprintf(text, sizeof text, "%g", 2.5);
        PopCLocale(saved);
        ASSERT_STREQ(text, "2.5");
    }
    // The flag must be set before the join, or the loop would never end.
    stop = true;
    other.join();
    EXPECT_EQ(points, 0);
    // Without this, a thread that never ran would also satisfy the check for zero points.
    EXPECT_GT(commas, 0);
    char after[16];
    std::snprintf(after, sizeof after, "%g", 1.5);
    EXPECT_STREQ(after, "1,5"); // the guard gave the thread its locale back

    std::setlocale(LC_NUMERIC, before.c_str());
    unsetenv("LOCPATH");
    // Detection runs again once the old locale is back, so later tests in this process do not
    // inherit the comma.
    DetectDecimalComma();
    EXPECT_FALSE(IsDecimalComma());
}

// The material library file: separators, decimal commas, encodings, short lines, categories,
// and reloading.
#include "addin/features/material_library.h"

#include "platform/host/host_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Puts a zero after each char, giving UTF-16 with the low byte first: "a;" becomes 61 00 3B 00.
// This holds for plain ASCII text only. Without `mark` the loader has no byte order mark to go by
// and must tell the encoding from the bytes.
std::string utf16(const std::string& text, bool mark) {
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A fresh library loaded from `bytes`.
MaterialLibrary& loaded(const std::string& bytes, const std::string& name = "lib.csv") {
    // Static, so the folder is made once and the file is still there after the return; the reload
    // test reads it again through library.path.
    static fixtures::TempFolder folder("material_library");
    std::string path = (folder.path / name).string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load opens it. Binary mode keeps the zero bytes and line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
    MaterialLibrary& library = MaterialLibrary::Instance();
    // Load keeps rows that were added as stored ones, so only Clear gives a fresh start. The
    // library is one shared object: a second call also changes what an earlier returned reference
    // shows.
    library.Clear();
    EXPECT_TRUE(library.Load(path));
    return library;
}

} // namespace

TEST(MaterialLibrary, ASwitchLineMakesSemicolonsAndDecimalCommas) {
    MaterialLibrary& library = loaded(utf16("//L;\r\na;b;2,1E11;0,3\r\n", true));
    LibraryMaterial row;
    ASSERT_TRUE(library.Lookup("a", "b", row));
    EXPECT_DOUBLE_EQ(row.values[0], 2.1e11);
    EXPECT_DOUBLE_EQ(row.values[1], 0.3);
    for (int i = 2; i < kStandardValueCount; i++)
        EXPECT_EQ(row.values[i], 0) << i;
    // Without the switch the line splits at its commas into three fields: ignored.
    EXPECT_TRUE(loaded(utf16("a;b;2,1E11;0,3\r\n", true)).categories.empty());
}

TEST(MaterialLibrary, LinesNeedACategoryANameAndTwoNumbers) {
    // "One" has a single number and is dropped. An empty name or text in place of a number does
    // not drop a line, so Steel keeps three rows and "Q" makes the second category.
    MaterialLibrary& library = loaded(utf16("Steel,One,5\r\nSteel,Two,7,0.25\r\n"
                                            "Steel,,1,2\r\n\"Q\",\"N\",3,4\r\n"
                                            "Steel,Text,abc,2x\r\n",
                                            false));
    ASSERT_EQ(library.categories.size(), 2u);
    const LibraryCategory& steel = library.categories[0];
    ASSERT_EQ(steel.materials.size(), 3u);
    EXPECT_EQ(steel.materials[0].name, "Two");
    EXPECT_EQ(steel.materials[0].values[0], 7);
    EXPECT_EQ(steel.materials[0].values[1], 0.25);
    EXPECT_EQ(steel.materials[1].name, "");         // adjacent commas: an empty name
    EXPECT_EQ(steel.materials[2].values[0], 0);     // text reads 0
    EXPECT_EQ(steel.materials[2].values[1], 2);     // a leading number is taken
    EXPECT_EQ(library.categories[1].name, "\"Q\""); // quotes are kept
    EXPECT_EQ(library.categories[1].materials[0].name, "\"N\"");
}

TEST(MaterialLibrary, ColumnsFillTheStandardValues) {
    MaterialLibrary& library = loaded("\xEF\xBB\xBF"
                                      "C,M,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n");
    LibraryMaterial row;
    ASSERT_TRUE(library.Lookup("c", "m", row)); // names ignore case
    // Each cell holds its own column number, so this list shows where each value comes from:
    // values[2] is read from column 4, values[4] from column 10 and values[9] from column 3.
    // Columns 16 and 17 appear nowhere.
    const StandardValues expected = {1, 2, 4, 5, 10, 7, 6, 8, 9, 3, 13, 11, 12, 14, 15};
    EXPECT_EQ(row.values, expected);
}

TEST(MaterialLibrary, EncodingsAndSwitchesReadAlike) {
    // The first line still splits at commas, since a switch acts only on the lines after it. X and
    // Y alternate, so rows must join their category by name and not by position.
    const std::string text = "X,first,1,2\r\n//L a;\r\nY;second;3,5;4\r\n//L again;\r\n"
                             "Y;third;5,5;6\r\nX;fourth;7;8\r\n";
    const std::vector<std::string> files = {utf16(text, true), utf16(text, false),
                                            "\xEF\xBB\xBF" + text};
    for (const std::string& bytes : files) {
        MaterialLibrary& library = loaded(bytes);
        ASSERT_EQ(library.categories.size(), 2u);
        EXPECT_EQ(library.categories[0].name, "X"); // order of first appearance
        EXPECT_EQ(library.categories[1].name, "Y");
        ASSERT_EQ(library.categories[0].materials.size(), 2u);
        EXPECT_EQ(library.categories[0].materials[1].name, "fourth");
        ASSERT_EQ(library.categories[1].materials.size(), 2u);
        EXPECT_DOUBLE_EQ(library.categories[1].materials[0].values[0], 3.5);
        // A second switch line changes nothing: still semicolons and decimal commas.
        EXPECT_DOUBLE_EQ(library.categories[1].materials[1].values[0], 5.5);
    }
}

TEST(MaterialLibrary, AReloadReplacesTheFileRowsAndKeepsStoredOnes) {
    MaterialLibrary& library = loaded("A,a,1,2\n");
    library.AddMaterial("Stored", "s", StandardValues{9, 0.1}, 1);
    // Goes in behind the file's "a". The reload takes "a" out and appends it again, which is why
    // "kept" comes first afterwards.
    library.AddMaterial("A", "kept", StandardValues{8, 0.2}, 1);
    ASSERT_TRUE(library.Load(library.path));
    ASSERT_EQ(library.categories.size(), 2u);
    EXPECT_EQ(library.categories[0].name, "A");
    ASSERT_EQ(library.categories[0].materials.size(), 2u); // "kept", then the file's "a" once
    EXPECT_EQ(library.categories[0].materials[0].name, "kept");
    EXPECT_EQ(library.categories[0].materials[1].name, "a");
    EXPECT_EQ(library.categories[1].materials.size(), 1u);

    // A missing file: the rows stay and the missing flag is set.
    EXPECT_FALSE(library.Load(library.path + ".none"));
    EXPECT_EQ(library.missing, 1);
    EXPECT_EQ(library.categories.size(), 2u);
    // The instance outlives the test, and its rows would still be there for whichever test runs
    // next.
    library.Clear();
}

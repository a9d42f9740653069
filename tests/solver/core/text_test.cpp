// Path and name rules of the text utilities.
#include "core/text.h"

#include <gtest/gtest.h>

// Runs the path and text helpers on fixed inputs and compares the results with exact values or
// ranges. Several helpers edit the caller's string or buffer in place, so the tests pass
// modifiable copies and check the argument as well as the return value. The tests do not depend on
// each other. The last one works on real files in a temporary directory, which it removes at the
// end.
TEST(PathIncrementName, CountsTheBaseNameUp) {
    // The count carries leftwards: in job09 the 9 wraps to 0 and the 0 before it becomes 1; z
    // wraps to a likewise. A carry out of the first character is dropped, so ZZ becomes AA. An
    // empty base gets a default name, and a path without an extension gains a dot.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"job09.log", "job10.log"}, {"jobz.log", "joca.log"}, {"ZZ.dat", "AA.dat"},
        {"99.dat", "00.dat"},       {".log", "vesk02.log"},   {"dir/name", "dir/namf."},
    };
    for (const Case& c : cases) {
        std::string path = c.in;
        EXPECT_EQ(PathIncrementName(path), 1);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(PathSplit, SplitsFolderBaseAndExtension) {
    std::string folder, base, extension;
    PathSplit(folder, base, extension, "dir/a.b.c", true);
    EXPECT_EQ(folder, "dir/");
    EXPECT_EQ(base, "a.b");
    EXPECT_EQ(extension, "c");
    // Without extension splitting the dot stays in the base, and the "c" left by the previous call
    // must be cleared.
    PathSplit(folder, base, extension, "dir/a.b.c", false);
    EXPECT_EQ(base, "a.b.c");
    EXPECT_EQ(extension, "");
    // A dot inside the folder part does not start an extension.
    PathSplit(folder, base, extension, "my.dir/name", true);
    EXPECT_EQ(folder, "my.dir/");
    EXPECT_EQ(base, "name");
    EXPECT_EQ(extension, "");
}

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

TEST(TxtNumeric, TokenClasses) {
    struct Case {
        const char* text;
        int looksNumeric;
        int numericToken;
    } cases[] = {{"1.5", 0, 1}, {"", 0, 0}, {"-2e5", 1, 1}, {"1,5", 0, 0}, {"12", 1, 1},
                 {"abc", 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TxtLooksNumeric(c.text), c.looksNumeric) << c.text;
        EXPECT_EQ(TxtIsNumericToken(c.text), c.numericToken) << c.text;
    }
}

TEST(TxtSmallRoutines, EdgeCases) {
    const char* text = "L, F";
    EXPECT_EQ(TxtSkipPast(text, ','), text + 1); // stops at the comma, not behind it
    EXPECT_EQ(TxtSkipPast(text, ' '), text + 3); // past the blanks after it
    EXPECT_EQ(*TxtSkipPast(text, 'x'), '\0');
    char buffer[16];
    EXPECT_STREQ(TxtFromInt(-305, buffer), "-305");
    EXPECT_STREQ(TxtFromInt(0, buffer), "0");
    char word[] = "abc";
    TxtReverse(word);
    EXPECT_STREQ(word, "cba");
    char spaced[] = " a\tb c\n";
    EXPECT_STREQ(TxtRemoveSpace(spaced), "abc");
    EXPECT_EQ(TxtRemoveSpace(nullptr), nullptr);
    char longer[] = "abcdef";
    EXPECT_EQ(TxtTruncate(longer, 10), 0);
    EXPECT_EQ(TxtTruncate(longer, 3), 3);
    EXPECT_STREQ(longer, "abc");
    char overlap[] = "xxhello";
    TxtCopyDown(overlap, overlap + 2);
    EXPECT_STREQ(overlap, "hello");
    // Only the low four bits count: 0x1B gives the digit for 0xB.
    EXPECT_EQ(TxtHexDigit(0x1B), 'B');
}

TEST(TxtFormatReal, FixedWidthFields) {
    char buffer[32];
    TxtFormatReal(1234.5, buffer, 14);
    EXPECT_EQ(std::strlen(buffer), 14u);
    EXPECT_STREQ(buffer, "1.234500e+03  ");
    // The mantissa is cut, not rounded, to fit: 1.23456789 keeps 1.2345, which with sign and
    // exponent fills all 12 characters.
    TxtFormatReal(-1.23456789e-100, buffer, 12); // the exponent stays whole
    EXPECT_STREQ(buffer, "-1.2345e-100");
    TxtFormatReal(1.0, buffer, 300); // wide fields stop at 15 characters
    EXPECT_EQ(std::strlen(buffer), 15u);
}

TEST(TxtWideNarrow, RoundTripUtf8) {
    std::wstring wide;
    ASSERT_TRUE(TxtNarrowToWide("caf\xc3\xa9 \xe2\x82\xac", wide));
    EXPECT_EQ(wide, L"caf\u00e9 \u20ac");
    std::string narrow;
    // The text takes 3 + 2 + 1 + 3 = 9 bytes, so the returned 10 includes the terminator.
    EXPECT_EQ(TxtWideToNarrow(wide.c_str(), narrow), 10);
    EXPECT_EQ(narrow, "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_FALSE(TxtNarrowToWide("\xff", wide));
}

TEST(TimeStamp, DateAndTimeNumbers) {
    int date = 0, time = 0;
    const char* text = TimeStamp(&date, &time);
    EXPECT_GT(date, 20000101);
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 240000);
    EXPECT_LT(time % 100, 60);
    EXPECT_EQ(text[std::strlen(text) - 1], '\n');
}

TEST(PathCreateUnique, NeverReusesAnExistingFile) {
    auto dir = std::filesystem::temp_directory_path() / ("qx_unique_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string first = (dir / "job01.t1").string();
    std::string second = first;
    int a = PathCreateUnique(first);
    // Starts from the same name as the first call; job01.t1 now exists, so the number is counted
    // up.
    int b = PathCreateUnique(second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(first, (dir / "job01.t1").string());
    EXPECT_EQ(second, (dir / "job02.t1").string());
    struct stat st {};
    ASSERT_EQ(stat(second.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(a);
    close(b);
    std::string existing = first;
    // Both job01.t1 and job02.t1 are taken, so the search has to step twice.
    PathMakeUnique(existing);
    EXPECT_EQ(existing, (dir / "job03.t1").string());
    std::filesystem::remove_all(dir);
}

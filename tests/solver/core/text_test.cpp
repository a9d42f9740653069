// Path and name rules of the text utilities.
#include "core/text.h"

#include <gtest/gtest.h>

TEST(PathIncrementName, CountsTheBaseNameUp) {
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
    PathSplit(folder, base, extension, "dir/a.b.c", false);
    EXPECT_EQ(base, "a.b.c");
    EXPECT_EQ(extension, "");
    PathSplit(folder, base, extension, "my.dir/name", true);
    EXPECT_EQ(folder, "my.dir/");
    EXPECT_EQ(base, "name");
    EXPECT_EQ(extension, "");
}

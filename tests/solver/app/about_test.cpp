// About box: version texts, the processor table and the memory probe.
#include "app/about.h"

#include <gtest/gtest.h>

TEST(About, VersionAndBuildTexts) {
    // The build text comes from the version record alone; a null record gives an empty text, not a
    // failure. The line below puts platform, version and build number in front of it.
    EXPECT_EQ(AppBuildText(&AppOwnVersion()), "12-9-2015:276.136");
    EXPECT_EQ(AppBuildText(nullptr), "");
    EXPECT_EQ(AboutVersionLine(AppBuildText(&AppOwnVersion())),
              "(x64)6.900 Build 280.137 12-9-2015:276.136");
    // 5 << 30 bytes divided by 1024 is 5 * 1048576 = 5242880. A byte count cut to 32 bits would
    // wrap to 1 GB and show 1048576.
    EXPECT_EQ(AboutKbytes(5ULL << 30), "5242880 Kbytes"); // above 4 GB: the true amount
}

TEST(About, ProcessorTable) {
    // Architecture 0 is told apart by level, while 6 and 9 are recognised without level or type.
    // For 5 and 12 the type decides, and a type of 0 ends in the fallback text.
    struct Case {
        int architecture, level, type;
        const char* text;
    } cases[] = {
        {0, 3, 0, "Intel 80386 or Compatible"},   {0, 4, 0, "Intel 80486 or Compatible"},
        {0, 5, 0, "Intel Pentium or Compatible"}, {0, 6, 0, "Intel Pentium, Xeon, or Compatible"},
        {0, 7, 0, "Unkonwn"},                     {6, 0, 0, "Intel Itanium 64"},
        {9, 0, 0, "X64/AMD64 64-bit CPU"},        {5, 0, 386, "Intel 80386 or Compatible"},
        {5, 0, 486, "Intel 80486 or Compatible"}, {12, 0, 586, "Intel Pentium, Xeon, or Compatible"},
        {12, 0, 8664, "X64/EM64"},                {12, 0, 0, "Unkonwn"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AboutProcessorText(c.architecture, c.level, c.type), c.text)
            << c.architecture << "/" << c.level << "/" << c.type;
}

TEST(About, MemoryProbeFindsTheLargestBlockWithin1024Bytes) {
    for (uint64_t limit : {100000ULL, 123456789ULL, 999999999ULL}) {
        // The callback stands in for the allocator and grants every request up to limit, so the
        // right answer is known and no memory is taken.
        uint64_t largest = AboutProbeLargestBlock(UINT64_MAX, [&](uint64_t n) { return n <= limit; });
        EXPECT_LE(largest, limit + 1024) << limit;
        // The 1024 is added on this side because the values are unsigned: a difference such as
        // largest - limit would wrap when the search ends below the limit.
        EXPECT_GE(largest + 1024, limit) << limit;
    }
    // 64-bit: starts from 1,024,000,000 bytes, reports at most about 1,000,000 KB.
    uint64_t all = AboutProbeLargestBlock(UINT64_MAX, [](uint64_t) { return true; });
    EXPECT_LE(all / 1024, 1000000u);
    EXPECT_GT(all / 1024, 999000u);
    // Nothing can be had: the search ends at the lower end instead of looping.
    EXPECT_LE(AboutProbeLargestBlock(UINT64_MAX, [](uint64_t) { return false; }), 65533u);
}

// The values depend on the machine, so only their form is checked; stoi throws, and so fails the
// test, if the processor count is not a number.
TEST(About, ThisMachinesReport) {
    CAboutDlg about;
    EXPECT_NE(about.memoryLine.find(" Kbytes"), std::string::npos);
    EXPECT_GE(std::stoi(about.processorCount), 1);
    EXPECT_FALSE(about.osLine.empty());
    std::string text = about.Text();
    EXPECT_NE(text.find("Version No: (x64)6.900 Build 280.137"), std::string::npos);
    // The memory line is already filled by the constructor; this separate call rewrites it with
    // the probe's result, after a slash.
    about.ProbeMemory();
    EXPECT_NE(about.memoryLine.find("/"), std::string::npos);
}

// Unit lists: parsing of the registered lists and the key ranges.
#include "core/unit.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the entries registered under a key into strings, so that the tests can compare whole
// lists. A key without a list gives an empty vector, whereas an empty list text gives one empty
// entry. The lists live outside the test objects, so the fixture frees them after each test.
std::vector<std::string> Entries(int key) {
    std::vector<std::string> entries;
    if (const UnitDimension* list = UnitListOf(key))
        for (int i = 0; i < list->count; ++i)
            entries.emplace_back(list->units[i]);
    return entries;
}

class UnitLists : public ::testing::Test {
protected:
    void TearDown() override { UnitFreeAll(); }
};

TEST_F(UnitLists, ParsesCommaSeparatedEntries) {
    // Blanks after a comma are dropped but blanks before it are kept, as in "Q/S/L^2 ". A trailing
    // comma adds an empty last entry.
    struct Case {
        const char* list;
        std::vector<std::string> entries;
    } cases[] = {
        {"L,L,L,1,1,1,1,1,1", {"L", "L", "L", "1", "1", "1", "1", "1", "1"}},
        {"F/L^2, L", {"F/L^2", "L"}},
        {"F,Q,EA,", {"F", "Q", "EA", ""}},
        {"Q/S/L^2 ,  TEMP", {"Q/S/L^2 ", "TEMP"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        UnitRegister(300, c.list, 2.0);
        EXPECT_EQ(Entries(300), c.entries) << c.list;
        // The last entry must carry the scale too; each case has at least one entry, so the index
        // is valid.
        EXPECT_EQ(UnitListOf(300)->scales[c.entries.size() - 1], 2.0);
    }
}

TEST_F(UnitLists, KeyRanges) {
    UnitRegister(0x40000151, "S", 1.0);
    UnitRegister(304, "M", 1.0);
    EXPECT_EQ(Entries(-0x40000151), std::vector<std::string>{"S"});
    EXPECT_EQ(Entries(304), std::vector<std::string>{"M"});
    EXPECT_EQ(UnitListOf(305), nullptr);
    EXPECT_EQ(UnitListOf(0x40000152), nullptr);
    // This is the smallest int, which has no positive counterpart, so the lookup cannot simply
    // negate it.
    EXPECT_EQ(UnitListOf(-0x7FFFFFFF - 1), nullptr);
    MessageCapture log;
    UnitRegister(400, "L", 1.0);
    UnitRegister(-5, "L", 1.0);
    EXPECT_EQ(log.Text(), "cunit key outside range! 400\ncunit key outside range! -5\n");
    EXPECT_EQ(UnitListOf(400), nullptr);
    // Lookup accepts a negated key but registration does not: -5 must not end up stored under 5.
    EXPECT_EQ(UnitListOf(5), nullptr);
}

TEST_F(UnitLists, RegisteringAgainReplacesAndFreeAllClears) {
    UnitRegister(10, "L", 1.0);
    UnitRegister(10, "F,M", 1.0);
    EXPECT_EQ(Entries(10), (std::vector<std::string>{"F", "M"}));
    UnitFreeAll();
    EXPECT_EQ(UnitListOf(10), nullptr);
}

} // namespace

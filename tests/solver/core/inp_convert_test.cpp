// Conversion of the combined boundary-condition sets of outdated models.
#include "inp_test_support.h"

#include <vector>

namespace {

// A record that is not there comes back as an empty vector, so a comparison with expected values
// fails cleanly instead of reading through a null pointer.
std::vector<int> Ints(int db, int index) {
    int length = 0;
    const int* values = MdbGetIntsLen(db, index, 0, &length);
    return values ? std::vector<int>(values, values + length) : std::vector<int>();
}

std::vector<double> Doubles(int db, int index) {
    int length = 0;
    const double* values = MdbGetDoublesLen(db, index, 0, &length);
    return values ? std::vector<double>(values, values + length) : std::vector<double>();
}

class ConvertTest : public inptest::ModelFiles {
protected:
    void SetUp() override {
        ModelFiles::SetUp();
        ModelDimension = 3;
        MdbReset();
    }
    // Stores combined set j as one record of database 57: four record indices followed by the
    // index of its time table.
    void Set(int j, std::vector<int> values) {
        MdbSetInts(57, j, values.data(), static_cast<int>(values.size()));
    }
};

} // namespace

TEST_F(ConvertTest, EverySetGetsItsOwnRecordsAtItsOwnIndex) {
    // Set 0 uses the records at index 1 and time table 0; set 1 those at 0 and table 1.
    Set(0, {1, 1, 1, 1, 0});
    // The two sets refer to each other's index, so the conversion has to swap the records. Moving
    // one straight onto the other would destroy data that is still needed.
    Set(1, {0, 0, 0, 0, 1});
    for (int i = 0; i < 2; ++i) {
        // The values carry their index of origin (geometry 10 or 11, value 100 or 101), so the
        // checks below can tell which record ended up where.
        int geometry[] = {3, 10 + i}, kind[] = {0x40000007 + i}, variable[] = {0x40000042 + i};
        double value[] = {100.0 + i};
        MdbSetInts(45, i, geometry, 2);
        MdbSetInts(46, i, kind, 1);
        MdbSetInts(47, i, variable, 1);
        MdbSetDoubles(48, i, value, 1);
    }
    // Text is attached at index 1 alone; finding it at index 0 afterwards shows that names travel
    // with their records.
    MdbSetText(45, 1, "geometry one");
    double stepTable[] = {0, 0, 0, 5}, rampTable[] = {1, 0, 2, 3, 4};
    MdbSetDoubles(51, 0, stepTable, 4);
    MdbSetDoubles(51, 1, rampTable, 5);
    double arc[] = {7};
    MdbSetDoubles(49, 0, arc, 1);

    InpConvertCombinedSets();

    // Set 0 now has the former records of index 1 at index 0, and set 1 those of index 0.
    EXPECT_EQ(Ints(45, 0), (std::vector<int>{3, 11}));
    EXPECT_EQ(Ints(45, 1), (std::vector<int>{3, 10}));
    EXPECT_EQ(Ints(46, 0), (std::vector<int>{0x40000008}));
    EXPECT_EQ(Ints(47, 1), (std::vector<int>{0x40000042}));
    EXPECT_EQ(Doubles(48, 0), (std::vector<double>{101}));
    EXPECT_STREQ(MdbGetText(45, 0), "geometry one");
    EXPECT_EQ(Ints(58, 0), (std::vector<int>{1}));
    EXPECT_EQ(Ints(58, 1), (std::vector<int>{1}));
    // The table that starts with 0 shrinks from four values to three, while the one that starts
    // with 1 keeps its five values behind a new leading 1, 0.
    EXPECT_EQ(Doubles(53, 0), (std::vector<double>{0, 0, 5}));
    EXPECT_EQ(Doubles(53, 1), (std::vector<double>{1, 0, 1, 0, 2, 3, 4}));
    EXPECT_EQ(Doubles(49, 1), (std::vector<double>{7})); // follows set 1's bc_type index 0
    EXPECT_FALSE(MdbHasRecord(49, 0, 0));
    // Nothing is left above the converted sets; the old tables are gone.
    EXPECT_EQ(MdbLastIndex(45, nullptr, 0), 1);
    EXPECT_EQ(MdbLastIndex(48, nullptr, 0), 1);
    // A last index of -1 means that the database holds no records.
    EXPECT_EQ(MdbLastIndex(57, nullptr, 0), -1);
    EXPECT_EQ(MdbLastIndex(51, nullptr, 0), -1);
}

// The missing record in database 58 is the sign that no conversion took place, since a converted
// set gets one there.
TEST_F(ConvertTest, SetsAlreadyInOrderAreLeftAlone) {
    Set(0, {0, 1, 2, 3, 4});
    int geometry[] = {3, 1};
    MdbSetInts(45, 0, geometry, 2);
    InpConvertCombinedSets();
    EXPECT_EQ(Ints(57, 0), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Ints(45, 0), (std::vector<int>{3, 1}));
    EXPECT_FALSE(MdbHasRecord(58, 0, 0));
}

// The refused set stays in database 57 exactly as it was given, and the message names the
// offending index.
TEST_F(ConvertTest, SetsWithBadIndicesAreRefused) {
    inptest::LogCapture log;
    Set(0, {1, -5, 1, 1, 0});
    InpConvertCombinedSets();
    EXPECT_NE(log.Text().find("Error! Boundary condition set refers to a bad index: -5"),
              std::string::npos);
    EXPECT_EQ(Ints(57, 0), (std::vector<int>{1, -5, 1, 1, 0}));
}

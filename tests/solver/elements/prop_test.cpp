// Element property lookup with multipliers over a model database built in the test.
#include "core/runtime.h"
#include "elements/prop.h"
#include "../core/mdb_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PropertyLookup : public MdbFixture {
protected:
    void SetUp() override {
        MdbFixture::SetUp();
        // Node variable list: temperature at place 2, stresses from 3, strains from 9.
        std::vector<int> codes = {0x40000120, 0x40000121, kw_temp};
        for (int c = kw_sig_xx; c <= kw_sig_zz; c++)
            codes.push_back(c);
        for (int c = kw_eps_xx; c <= kw_eps_zz; c++)
            codes.push_back(c);
        MdbSetInts(221, 0, codes.data(), static_cast<int>(codes.size()));
        point.assign(codes.size(), 0.0);
    }
    void doubles(int db, int index, std::initializer_list<double> v) {
        MdbSetDoubles(db, index, v.begin(), static_cast<int>(v.size()));
    }
    void ints(int db, int index, std::initializer_list<int> v) {
        MdbSetInts(db, index, v.begin(), static_cast<int>(v.size()));
    }
    // Looks the young modulus of material 1 up at the current point values.
    double young() {
        double out[2] = {-1, -1};
        int count = -1;
        EXPECT_EQ(ElemLookupProperty(db_prop_young_modulus, 1, 0, point.data(), out, &count), 1);
        EXPECT_EQ(count, 1);
        return out[0];
    }
    std::vector<double> point;
};

} // namespace

TEST_F(PropertyLookup, RecordsWithoutMultiplier) {
    double out[4] = {-1, -1, -1, -1};
    int count = -1;
    EXPECT_EQ(ElemLookupProperty(db_prop_young_modulus, 1, 0, point.data(), out, &count), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(out[0], -1.0);

    doubles(db_prop_young_modulus, 1, {200e9});
    EXPECT_EQ(young(), 200e9);
    doubles(db_prop_young_modulus, 1, {200e9, 0});
    EXPECT_EQ(young(), 200e9);
    EXPECT_EQ(ElemPropertyMultiplierRef(db_prop_young_modulus, 1), 0);
    doubles(db_prop_young_modulus, 2, {1.0, 99});
    EXPECT_EQ(ElemPropertyMultiplierRef(db_prop_young_modulus, 2), 99);
    EXPECT_EQ(ElemPropertyMultiplierRef(db_prop_young_modulus, 7), 0);
}

TEST_F(PropertyLookup, TemperatureTableAtAndBetweenPoints) {
    ints(db_prop_multiplier, 1, {kw_temp, 1, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 0, 4, 0, 1, 100, 0.5});
    doubles(db_prop_young_modulus, 1, {100, 1}); // no multiplier list: reference 1 is used
    struct Case {
        double temperature, value;
    } cases[] = {{50, 75}, {-10, 100}, {150, 50}, {0, 100}, {100, 50}, {25, 87.5}};
    for (const Case& c : cases) {
        point[2] = c.temperature;
        EXPECT_DOUBLE_EQ(young(), c.value) << c.temperature;
    }
}

TEST_F(PropertyLookup, ListOfOneScalesEveryValue) {
    ints(db_prop_multiplier, 3, {kw_temp, 1, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 1, 2, 1, 0.01}); // 1 + 0.01 T
    ints(db_prop_multiplier_data, 5, {3});
    doubles(db_prop_anisotropic_young, 1, {10, 20, 30, 5});
    point[2] = 100;
    double out[4];
    int count;
    ASSERT_EQ(ElemLookupProperty(db_prop_anisotropic_young, 1, 0, point.data(), out, &count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(out[0], 20);
    EXPECT_DOUBLE_EQ(out[1], 40);
    EXPECT_DOUBLE_EQ(out[2], 60);
    // A list of two: the last entry serves the rest; multiplier 0 leaves a value unscaled.
    ints(db_prop_multiplier_data, 5, {0, 3});
    ASSERT_EQ(ElemLookupProperty(db_prop_anisotropic_young, 1, 0, point.data(), out, &count), 1);
    EXPECT_DOUBLE_EQ(out[0], 10);
    EXPECT_DOUBLE_EQ(out[1], 40);
    EXPECT_DOUBLE_EQ(out[2], 60);
}

TEST_F(PropertyLookup, MappedTablesAndBase) {
    // Table in degrees C, variable in degrees F: x -> (x - 32) / 1.8.
    ints(db_prop_multiplier, 1, {kw_temp, 1, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 100, 1 / 1.8, -32 / 1.8, 0, 4, 0, 1, 100, 0.5});
    doubles(db_prop_young_modulus, 1, {100, 1});
    point[2] = 122; // 50 C
    EXPECT_DOUBLE_EQ(young(), 75);
    // Base 20 and factor 0.5: 100 becomes 60.
    doubles(db_prop_multiplier_table, 1, {1.0, 101, 1, 0, 20, 1, 0.5});
    EXPECT_DOUBLE_EQ(young(), 60);
    // Power law c x^p.
    doubles(db_prop_multiplier_table, 1, {1.0, 2, 2, 3, 0.5});
    point[2] = 16;
    EXPECT_DOUBLE_EQ(young(), 1200);
    // Absent table or unknown type: unscaled.
    doubles(db_prop_multiplier_table, 1, {1.0, 7, 2, 3, 0.5});
    EXPECT_EQ(young(), 100);
    ints(db_prop_multiplier, 1, {kw_temp, 4, 0});
    EXPECT_EQ(young(), 100);
    ints(db_prop_multiplier, 1, {kw_temp, -1, 0});
    EXPECT_EQ(young(), 100);
}

TEST_F(PropertyLookup, ChainsAndTime) {
    // Multiplier 1 (time, x2 constant) chains to 2 (temperature, x3 constant).
    ints(db_prop_multiplier, 1, {kw_time, 1, 2});
    ints(db_prop_multiplier, 2, {kw_temp, 2, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 0, 4, 0, 0, 10, 20}); // f = 2 t
    doubles(db_prop_multiplier_table, 2, {1.0, 1, 1, 3});
    doubles(db_prop_young_modulus, 1, {10, 1});
    const double t = 1.0, dt = 0.5;
    MdbSetDoubles(241, 0, &t, 1);
    int n = 1;
    MdbAccessRecord(244, 0, nullptr, const_cast<double*>(&dt), &n, 1, MdbModePut);
    EXPECT_DOUBLE_EQ(young(), 10 * 3.0 * 3); // time 1.5 gives 3; then 3
    // A chain whose next number is the multiplier itself stops.
    ints(db_prop_multiplier, 2, {kw_temp, 2, 2});
    ints(db_prop_multiplier, 1, {kw_temp, 2, 2});
    EXPECT_DOUBLE_EQ(young(), 10 * 3.0 * 3);
}

TEST_F(PropertyLookup, EquivalentStressIsVonMises) {
    ints(db_prop_multiplier, 1, {kw_sig_equiv, 1, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 1, 2, 0, 0.01}); // f = 0.01 x
    doubles(db_prop_young_modulus, 1, {1, 1});
    point[3] = 100; // uniaxial sig_xx
    EXPECT_DOUBLE_EQ(young(), 1.0);
    ints(db_prop_multiplier, 1, {kw_eps_equiv, 1, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 1, 2, 0, 1000.0});
    point[9] = 0.002, point[12] = -0.001, point[14] = -0.001; // incompressible pull
    EXPECT_DOUBLE_EQ(young(), 2.0);
}

TEST_F(PropertyLookup, InputErrorsStopTheRun) {
    MessageCapture log;
    doubles(db_prop_young_modulus, 1, {10, 1});
    // A variable the model does not keep.
    ints(db_prop_multiplier, 1, {0x40000130, 1, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 1, 1, 3});
    EXPECT_THROW(young(), FailureText);
    // Abscissae that do not increase.
    ints(db_prop_multiplier, 1, {kw_temp, 1, 0});
    doubles(db_prop_multiplier_table, 1, {1.0, 0, 8, 0, 1, 5, 2, 3, 3, 8, 4});
    point[2] = 6; // the scan reaches the falling interval 5 -> 3
    EXPECT_THROW(young(), FailureText);
    // More values announced than the record holds.
    doubles(db_prop_multiplier_table, 1, {1.0, 1, 5, 1});
    EXPECT_THROW(young(), FailureText);
    // A loop of two links that contribute nothing.
    ints(db_prop_multiplier, 1, {kw_temp, -1, 2});
    ints(db_prop_multiplier, 2, {kw_temp, -1, 1});
    EXPECT_THROW(young(), FailureText);
    EXPECT_NE(log.Text().find("loops"), std::string::npos);
}

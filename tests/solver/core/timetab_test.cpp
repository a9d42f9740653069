// Time tables and body loads over a model database built in the test.
#include "core/runtime.h"
#include "core/timetab.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

class TimeTable : public MdbFixture {
protected:
    void SetUp() override {
        MdbFixture::SetUp();
        BodyAccelReset();
    }
    void TearDown() override {
        BodyAccelReset();
        MdbFixture::TearDown();
    }
    // The committed time and the current increment.
    void setTime(double t, double dt) {
        MdbSetDoubles(241, 0, &t, 1);
        int n = 1;
        MdbAccessRecord(244, 0, nullptr, &dt, &n, 1, MdbModePut);
    }
    void put(int db, std::initializer_list<double> values) {
        MdbSetDoubles(db, 0, values.begin(), static_cast<int>(values.size()));
    }
};

} // namespace

TEST_F(TimeTable, KindsAtAndBetweenPoints) {
    struct Case {
        std::vector<double> table; // with header
        double t;
        int rc;
        double value;
    } cases[] = {
        {{0, 0}, 3.0, 1, 1.0},                          // constant without a value
        {{0, 0, 7.5}, 3.0, 1, 7.5},                     // constant
        {{1, 0, 0, 0, 1, 10}, 0.25, 1, 2.5},            // linear between points
        {{1, 0, 0, 0, 1, 10}, 1.0, 1, 10},              // at a point
        {{1, 0, 0, 0, 1, 10}, -1.0, 1, 0},              // before the first point
        {{1, 0, 0, 0, 1, 10}, 5.0, 1, 10},              // beyond the last point
        {{2, 0, 0, 1, 1, 3}, 0.5, 1, 1},                // steps
        {{2, 0, 0, 1, 1, 3}, 1.0, 1, 3},                // a step at its point
        {{3, 0, 2, 4, 90}, 0.0, 1, 2},                  // sine, phase 90 degrees
        {{3, 0, 2, 4, 0, 1}, 1.0, 1, 3},                // sine with offset at a quarter period
        {{3, 0, 2, 4, 0}, 2.0, 1, 2 * std::sin(kPi)},   // half a period
        {{1, 0, 5}, 0.5, 0, 1.0},                       // no complete pair
    };
    for (const Case& c : cases) {
        setTime(c.t, 0.0);
        double v = -99;
        EXPECT_EQ(TimeTableEval(c.table.data(), static_cast<int>(c.table.size()), &v, true,
                                false),
                  c.rc)
            << c.table[0] << " at " << c.t;
        EXPECT_NEAR(v, c.value, 1e-12) << c.table[0] << " at " << c.t;
    }
    // A kind outside 0..3 leaves the value untouched.
    const double bad[4] = {4, 0, 0, 1};
    double v = -99;
    EXPECT_EQ(TimeTableEval(bad, 4, &v, true, false), 0);
    EXPECT_EQ(v, -99.0);
}

TEST_F(TimeTable, StepEndAddsTheIncrementAndNoHeaderIsLinear) {
    const double table[4] = {0, 0, 1, 10}; // without header
    setTime(0.25, 0.5);
    double v;
    EXPECT_EQ(TimeTableEval(table, 4, &v, false, false), 1);
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_EQ(TimeTableEval(table, 4, &v, false, true), 1);
    EXPECT_DOUBLE_EQ(v, 7.5);
    // Without time records the time is 0.
    MdbFreeTable(241, 0);
    EXPECT_EQ(TimeTableEval(table, 4, &v, false, true), 1);
    EXPECT_DOUBLE_EQ(v, 5.0);
}

TEST_F(TimeTable, SineWithoutPeriodIsInactive) {
    MessageCapture log;
    setTime(1.0, 0.0);
    const double zeroPeriod[5] = {3, 0, 2, 0, 0};
    const double tooShort[3] = {3, 0, 2};
    double v = -99;
    EXPECT_EQ(TimeTableEval(zeroPeriod, 5, &v, true, false), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(TimeTableEval(tooShort, 3, &v, true, false), 0);
    std::string text = log.Text();
    EXPECT_NE(text.find("sine time table"), std::string::npos);
    EXPECT_EQ(text.find("sine time table"), text.rfind("sine time table")); // once
}

TEST_F(TimeTable, UniformAccelerationScaledByTableAndGc) {
    put(db_opt_acceleration, {0, 0, -9.81});
    put(db_opt_acceleration_timetable, {0, 0, 1, 2});
    put(db_unit_gc, {2.0});
    setTime(0.25, 0.25); // read at step end: t = 0.5, factor 1
    BodyAccelUpdate();
    const double point[3] = {5, 5, 5};
    double a[3];
    EXPECT_EQ(BodyAccelVector(a, point), 1);
    EXPECT_DOUBLE_EQ(a[2], -9.81 / 2.0);
    EXPECT_EQ(a[0], 0.0);
    double f[3] = {1, 2, 3};
    const double vel[3] = {1, 1, 1};
    EXPECT_EQ(RotatingFrameForce(f, vel), 0);
    EXPECT_EQ(f[0], 1.0);
}

TEST_F(TimeTable, RotatingFrameTerms) {
    // Axis along z through (1, 0, 0), stored unnormalised; 60 rev/min; both switches on.
    put(db_opt_rotatingframe, {1, 0, 0, 0, 0, 2, 60, 1, 1});
    BodyAccelUpdate();
    const double* frame = MdbGetDoubles(db_opt_rotatingframe, 0, 0);
    EXPECT_EQ(frame[5], 1.0); // normalised in the record
    const double w = 2 * kPi;
    double a[3];
    const double onAxis[3] = {1, 0, 4};
    EXPECT_EQ(BodyAccelVector(a, onAxis), 2);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[1], 0.0);
    const double atR[3] = {1, 3, -2};
    BodyAccelVector(a, atR);
    EXPECT_DOUBLE_EQ(a[1], w * w * 3.0); // outwards
    EXPECT_DOUBLE_EQ(a[2], 0.0);

    double f[3] = {0, 0, 0};
    const double vel[3] = {1, 0, 0};
    EXPECT_EQ(RotatingFrameForce(f, vel), 4);
    EXPECT_DOUBLE_EQ(f[1], 2 * w); // 2 omega (z x x) = 2 omega y

    // Output components: a purely axial vector, and a position on the axis.
    double radial = -1, tangential = -1, axial = -1;
    const double up[3] = {0, 0, 5};
    RotatingFrameOutput(up, atR, &radial, &tangential, &axial);
    EXPECT_EQ(radial, 0.0);
    EXPECT_EQ(tangential, 0.0);
    EXPECT_EQ(axial, 5.0);
    const double v[3] = {3, 4, 1};
    RotatingFrameOutput(v, onAxis, &radial, &tangential, &axial);
    EXPECT_EQ(radial, 0.0);
    EXPECT_DOUBLE_EQ(tangential, 5.0);
    EXPECT_EQ(axial, 1.0);
    RotatingFrameOutput(v, atR, &radial, &tangential, &axial); // radial direction is +y
    EXPECT_DOUBLE_EQ(radial, 4.0);
    EXPECT_DOUBLE_EQ(tangential, 3.0);
}

TEST_F(TimeTable, RotatingFrameTableAndTwoDimensions) {
    ModelDimension = 2;
    put(db_opt_rotatingframe, {0, 0, 0, 0, 0, 1, 60, 1, 0});
    put(db_opt_rotatingframe_timetable, {0, 0.5, 10, 0.5});
    setTime(0, 0);
    BodyAccelUpdate();
    const double w = 2 * kPi;
    double a[2];
    const double p[2] = {2, 0};
    EXPECT_EQ(BodyAccelVector(a, p), 2);
    EXPECT_DOUBLE_EQ(a[0], 0.5 * w * w * 2.0); // the factor is halved, not quartered
    double f[3] = {0, 0, 0};
    const double vel[2] = {1, 0};
    EXPECT_EQ(RotatingFrameForce(f, vel), 4); // Coriolis off: nothing added
    EXPECT_EQ(f[1], 0.0);
    ModelDimension = 3;
}

TEST_F(TimeTable, BadBodyLoadInputStopsTheRun) {
    MessageCapture log;
    put(db_opt_acceleration, {1, 0, 0});
    put(db_opt_acceleration_timetable, {0, 1, 1});
    EXPECT_THROW(BodyAccelUpdate(), FailureText);
    MdbFreeTable(db_opt_acceleration_timetable, 0);
    put(db_opt_rotatingframe, {0, 0, 0, 0, 0, 0, 60, 1, 1});
    EXPECT_THROW(BodyAccelUpdate(), FailureText);
    EXPECT_NE(log.Text().find("opt_rotatingframe"), std::string::npos);
}

TEST_F(TimeTable, ZeroGcIsReplaced) {
    MessageCapture log;
    put(db_opt_acceleration, {0, 0, -9.81});
    put(db_unit_gc, {0.0});
    BodyAccelUpdate();
    double a[3];
    const double p[3] = {0, 0, 0};
    BodyAccelVector(a, p);
    EXPECT_DOUBLE_EQ(a[2], -9.81);
    EXPECT_NE(log.Text().find("unit_gc"), std::string::npos);
}

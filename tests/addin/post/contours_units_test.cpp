// Result units: the unit label, scale and offset from stored to displayed values, the 4-byte
// arithmetic of ScaleAndOffset, and the model unit conversion of result items.
#include "contours_fixture.h"

#include "addin/host/unit_tables.h"
#include "addin/post/result_units.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"

#include "core/mdb.h"
#include "core/mdb_keywords.h"

namespace {

using contours_test::ResultCaseTest;

TEST(ResultUnits, ScaleAndOffsetUsesFourByteRealsOnlyWithAnOffset) {
    // 0.1 x 3 in 8-byte reals is not 0.3 exactly; in 4-byte reals it rounds as floats do.
    EXPECT_EQ(ScaleAndOffset(0.1, 3.0, 0.0), 0.1 * 3.0);
    const float f = float(0.1f * 3.0f) + 1.0f;
    EXPECT_EQ(ScaleAndOffset(0.1, 3.0, 1.0), double(f));
    EXPECT_NE(ScaleAndOffset(0.1, 3.0, 1.0), 0.1 * 3.0 + 1.0);
}

TEST(ResultUnits, EveryUnitKindHasPowersAndVorticityAddsNone) {
    ASSERT_EQ(kUnitKindPowerCount, 24);
    EXPECT_EQ(g_UnitKindPowers[5].time, 2);
    EXPECT_EQ(g_UnitKindPowers[8].length, -1);
    EXPECT_EQ(g_UnitKindPowers[23].time, 0);
    EXPECT_EQ(g_UnitKindPowers[23].length, 0);
}

class ResultUnitCase : public ResultCaseTest {
  protected:
    void SetUp() override {
        ResultCaseTest::SetUp();
        ASSERT_TRUE(SolveAndOpen("conduction_bar"));
        // The model's units: metres, newtons and kelvin.
        MdbSetTextW(db_unit_length, 0, L"m");
        MdbSetTextW(db_unit_force, 0, L"N");
        MdbSetTextW(db_unit_temperature, 0, L"K");
        const double one[2] = {1.0, 0.0};
        for (int db : {db_unit_length, db_unit_force, db_unit_temperature})
            MdbSetDoubles(db, 0, one, 2);
        tree->settings.resultUnitSystem = 0;
        tree->siKelvin = 0;
    }
    ResultQuantity Row(int resultClass) const {
        ResultQuantity row = *FindResultQuantityRow("temp");
        row.resultClass = resultClass;
        return row;
    }
};

// Custom units per unit kind: the time power appends "/s" or "/s^2", the length power -1
// appends the second unit and multiplies the divisor by its scale.
TEST_F(ResultUnitCase, QuantityLabelsFollowThePowerTable) {
    struct Case {
        int kind, unit, perLength;
        const char* label;
        double scale;
    } cases[] = {
        {5, kUnitMeter, 0, "meter/s^2", 1.0},
        {4, kUnitInch, 0, "inch/s", 1 / 0.0254},
        {8, 11, kUnitInch, "N inch", 1 / 0.0254},        // a moment: N x inch
        {6, 11, kUnitInch, "N/inch^2", 0.0254 * 0.0254}, // a stress: N / inch^2
        {23, kUnitMeter, 0, "meter", 1.0},               // vorticity: no further powers
    };
    for (const Case& c : cases) {
        tree->settings.resultUnits[c.kind] = {1, c.unit, c.perLength};
        std::string label;
        double scale = 0, offset = 1;
        BuildQuantityUnitLabel(*tree, Row(c.kind), &label, &scale, &offset);
        EXPECT_EQ(label, c.label) << c.kind;
        EXPECT_NEAR(scale, c.scale, 1e-9 * c.scale) << c.kind;
        EXPECT_EQ(offset, 0.0) << c.kind;
    }
}

// A temperature stored in kelvin and shown in degrees Fahrenheit is shifted, not only scaled:
// 273.15 K shows as 32 F, 373.15 K as 212 F.
TEST_F(ResultUnitCase, KelvinShownInFahrenheitIsShifted) {
    tree->settings.secondUnit = kUnitFahrenheit;
    std::string label;
    double scale = 0, offset = 0;
    BuildResultUnitLabel("temp", tree, &label, &scale, &offset);
    EXPECT_EQ(label, GetUnitName(kUnitFahrenheit));
    EXPECT_NEAR(ScaleAndOffset(273.15, scale, offset), 32.0, 1e-4);
    EXPECT_NEAR(ScaleAndOffset(373.15, scale, offset), 212.0, 1e-4);
    // FEA units show the model's own unit unconverted.
    tree->settings.resultUnitSystem = 1;
    BuildResultUnitLabel("temp", tree, &label, &scale, &offset);
    EXPECT_EQ(label, "K");
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(offset, 0.0);
}

TEST_F(ResultUnitCase, ModelTemperatureTextsConvertToKelvin) {
    struct Case {
        const wchar_t* text;
        int result;
        double shown, kelvin; // a value shown in the unit and its value in kelvin
    } cases[] = {
        {L"K", 1, 300, 300},
        {L"C", 1, 100, 373.15},
        {L"F", 1, 212, 373.15},
        {L"R", 0, 1, 1},
    };
    for (const Case& c : cases) {
        MdbSetTextW(db_unit_temperature, 0, c.text);
        std::string unit;
        double scale = 0, offset = 0;
        EXPECT_EQ(GetResultUnitConversion("temp", &unit, &scale, &offset), c.result);
        EXPECT_NEAR(c.shown * scale + offset, c.kelvin, 1e-9 * c.kelvin);
    }
    const auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "R not recognized as temperature.");
}

TEST_F(ResultUnitCase, UnitExpressionsTakeTheModelRecords) {
    EXPECT_EQ(FormatUnitExpression("F/L^2"), "N/m^2");
    EXPECT_EQ(FormatUnitExpression("A*L"), "rad*m");
    EXPECT_EQ(FormatUnitExpression("XY/L"), "?/m");
    const double mm[2] = {0.001, 0.0};
    MdbSetDoubles(db_unit_length, 0, mm, 2);
    MdbSetTextW(db_unit_length, 0, L"mm");
    std::string unit;
    double scale = 0, offset = 1;
    ASSERT_EQ(GetResultUnitConversion("dispx", &unit, &scale, &offset), 1) << unit;
    EXPECT_EQ(unit, "mm");
    EXPECT_NEAR(scale, 0.001, 1e-15);
    EXPECT_EQ(offset, 0.0);
    // Unknown items have no unit.
    EXPECT_EQ(GetResultUnitConversion("no_such_item", &unit, &scale, &offset), 0);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(GetResultUnitName("no_such_item"), "");
}

} // namespace

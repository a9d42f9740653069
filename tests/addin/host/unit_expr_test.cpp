// Unit expressions over a bound unit system, the unit system written into the model database,
// and the user expressions read from it. Scales are checked against the exact factors of the
// units (1 lbf = 4.4482216152605 N, 1 lbm = 0.45359237 kg, 1 in = 0.0254 m).
#include "addin_support.h"

#include "addin/host/unit_expr.h"
#include "addin/host/unit_system.h"
#include "addin/host/user_expr.h"
#include "core/expr.h"
#include "core/mdb.h"
#include "core/unit.h"
#include "ui/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

ui::Driver& driver() {
    return ui::TheDriver();
}

struct UnitExprTest : ::testing::Test {
    UnitExprTest() {
        driver().Reset();
        driver().SetStrict(false); // boxes take their default answer and are recorded
        CloseMathToken();
        g_TemperatureUnitSymbol = "K";
    }
    ~UnitExprTest() override {
        CloseMathToken();
        g_TemperatureUnitSymbol = "K";
        driver().Reset();
    }
    // Scale and offset of `text`, preset to the values callers use (1 and 0).
    struct Result {
        int ok;
        double scale;
        double offset;
    };
    static Result Convert(const char* text) {
        Result r{0, 1.0, 0.0};
        r.ok = UnitExprToScale(text, &r.scale, &r.offset);
        return r;
    }
    static UnitSystem Mm() {
        UnitSystem u;
        u.SetStandard(4); // Metric-mMKS: mm, μN, gm
        u.scale[kSlotForce] = 1.0;
        u.name[kSlotForce] = "N";
        return u;
    }
};

using Boxes = std::vector<std::string>;

TEST_F(UnitExprTest, TokensTakeTheFactorsOfTheBoundSystem) {
    UnitSystem u = Mm();
    u.scale[kSlotCurrent] = 0.001; // mA
    OpenMathToken(u);
    ASSERT_TRUE(MathTokensOpen());
    struct Case {
        const char* text;
        double scale;
    };
    const Case cases[] = {
        {"F/L^2", 1e6},     // N/mm^2 is MPa
        {"A", 1.0},         // dimensionless
        {"EA", 0.001},      // the current factor
        {"M/L^3", 1e6},     // g/mm^3 is 1e6 kg/m^3
        {"F*L", 0.001},     // N mm
        {"L/S^2", 0.001},   // mm/s^2
        {"Q/S/L^2", 1e6},   // W/mm^2
    };
    for (const Case& c : cases) {
        const Result r = Convert(c.text);
        EXPECT_EQ(r.ok, 1) << c.text;
        EXPECT_NEAR(r.scale, c.scale, 1e-12 * c.scale) << c.text;
        EXPECT_EQ(r.offset, 0.0) << c.text;
    }
    EXPECT_TRUE(driver().BoxTexts().empty());
}

TEST_F(UnitExprTest, UsGravitationalConstant) {
    UnitSystem us;
    us.SetStandard(2);
    OpenMathToken(us);
    const Result r = Convert("M*L/(F*S^2)");
    ASSERT_EQ(r.ok, 1);
    // lbm * in / (lbf * s^2) in SI: 0.45359237 * 0.0254 / 4.4482216152605.
    EXPECT_DOUBLE_EQ(r.scale, 0.002590079180963938);
    // The model file's gravitational constant (1 - offset) / scale: 386.088... lbm in/(lbf s^2).
    EXPECT_DOUBLE_EQ((1.0 - r.offset) / r.scale, 386.0885826771653);
}

TEST_F(UnitExprTest, TemperatureFormAnswersFromTheBoundSymbol) {
    struct Case {
        const char* symbol;
        int ok;
        double scale;
        double offset;
        const char* box;
    };
    const Case cases[] = {
        {"K", 1, 1.0, 0.0, ""},
        {"C", 1, 1.0, 273.15, ""},
        {"c", 1, 1.0, 273.15, ""},
        {"F", 1, 0.5555555555555556, 255.3722222222222, ""},
        {"f", 1, 0.5555555555555556, 255.3722222222222, ""},
        {"R", 0, 1.0, 0.0, "R not recognized as temperature."},
        {"degF", 0, 1.0, 0.0, "degF not recognized as temperature."},
    };
    for (const Case& c : cases) {
        driver().Reset();
        UnitSystem u;
        u.name[kSlotTemperature] = c.symbol;
        OpenMathToken(u);
        const Result r = Convert("TEMP");
        EXPECT_EQ(r.ok, c.ok) << c.symbol;
        EXPECT_EQ(r.scale, c.scale) << c.symbol; // exact: the factors are written out
        EXPECT_EQ(r.offset, c.offset) << c.symbol;
        EXPECT_EQ(driver().BoxTexts(), *c.box ? Boxes{c.box} : Boxes{}) << c.symbol;
        CloseMathToken();
    }
    // 68 F is 293.15 K exactly through the form's scale and offset.
    g_TemperatureUnitSymbol = "F";
    const Result f = Convert("TEMP");
    EXPECT_EQ(68.0 * f.scale + f.offset, 293.15);
}

TEST_F(UnitExprTest, LowerCaseTempIsNoTemperatureForm) {
    UnitSystem u;
    u.name[kSlotTemperature] = "F";
    OpenMathToken(u);
    // Evaluated as an expression: no variable of that name, so it fails, values untouched.
    const Result r = Convert("temp");
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.scale, 1.0);
    EXPECT_EQ(r.offset, 0.0);
    // A failing expression keeps the preset scale as well; the evaluator's own message shows.
    const Result zero = Convert("F/(L-L)");
    EXPECT_EQ(zero.ok, 0);
    EXPECT_EQ(zero.scale, 1.0);
    EXPECT_EQ(driver().BoxTexts(),
              (Boxes{"Can not understand this expression-> temp",
                     "The expression resulted in a floating point error (e.g. division by zero)."}));
}

TEST_F(UnitExprTest, ExpressionsNeedBoundTokens) {
    const Result r = Convert("F/L^2");
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.scale, 1.0);
    EXPECT_EQ(driver().BoxTexts(), Boxes{"OpenMathToken should have been called"});
    // After closing, the variables are gone again, but "TEMP" keeps the last bound symbol.
    UnitSystem u;
    u.name[kSlotTemperature] = "C";
    OpenMathToken(u);
    CloseMathToken();
    EXPECT_FALSE(MathTokensOpen());
    driver().Reset();
    double scale = 1.0, offset = 0.0;
    EXPECT_EQ(UnitExprToScale("L", &scale, &offset), 0);
    EXPECT_EQ(driver().BoxTexts(), Boxes{"OpenMathToken should have been called"});
    ExprVar* found = nullptr;
    EXPECT_FALSE(VarFind("L", &found, nullptr));
    EXPECT_EQ(g_TemperatureUnitSymbol, "C");
    EXPECT_EQ(Convert("TEMP").offset, 273.15);
}

TEST_F(UnitExprTest, SecondBindingKeepsTheFirstSystem) {
    OpenMathToken(Mm());
    UnitSystem us;
    us.SetStandard(2);
    OpenMathToken(us);
    EXPECT_EQ(driver().BoxTexts(), Boxes{"Math Tokens already set"});
    EXPECT_EQ(Convert("L").scale, 0.001);
    EXPECT_EQ(g_TemperatureUnitSymbol, "C");
    // One close ends the binding.
    CloseMathToken();
    EXPECT_FALSE(MathTokensOpen());
}

TEST_F(UnitExprTest, ScopeClosesItsBindingOnEveryWayOut) {
    try {
        MathTokenBinding binding(Mm());
        EXPECT_TRUE(MathTokensOpen());
        throw std::runtime_error("writer abandoned");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(MathTokensOpen());
    // Inside an open binding a scope complains as a second open does and leaves it open.
    OpenMathToken(Mm());
    {
        UnitSystem us;
        us.SetStandard(2);
        MathTokenBinding inner(us);
    }
    EXPECT_TRUE(MathTokensOpen());
    EXPECT_EQ(Convert("L").scale, 0.001);
    EXPECT_EQ(driver().BoxTexts(), Boxes{"Math Tokens already set"});
}

TEST_F(UnitExprTest, KeywordScaleFromTheFirstUnitOfItsList) {
    // Binding registers the keyword unit lists afresh, also after they were released.
    UnitFreeAll();
    UnitSystem u = Mm();
    u.name[kSlotTemperature] = "F";
    OpenMathToken(u);
    double scale = -5.0, offset = -5.0;
    EXPECT_EQ(KeywordUnitScale(db_prop_young_modulus, &scale, &offset), 1); // "F/L^2"
    EXPECT_NEAR(scale, 1e6, 1e-6);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(KeywordUnitScale(84, &scale, &offset), 1); // prop_thermal_expansion_ref: "TEMP"
    EXPECT_EQ(scale, 0.5555555555555556);
    EXPECT_EQ(offset, 255.3722222222222);
    // A keyword without unit list: failure with scale 1 and offset 0.
    scale = -5.0;
    offset = -5.0;
    EXPECT_EQ(KeywordUnitScale(kw_frontal, &scale, &offset), 0);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(offset, 0.0);
    EXPECT_TRUE(driver().BoxTexts().empty());
}

// The unit system in the model database -----------------------------------------------------

struct ModelUnitsTest : UnitExprTest {
    ModelUnitsTest() { MdbReset(); }
    ~ModelUnitsTest() override {
        MdbFreeAll();
        ClearUserExpressions();
        SetBaseResults({});
    }
    // A record of database 214 as the model reader leaves it for the lines
    // "name_user_result i = text" and "name_user_result i": the text and an empty int record.
    static void UserText(int index, const char* text) {
        const int none = 0;
        MdbSetInts(db_name_user_result, index, &none, 1);
        if (text)
            MdbSetText(db_name_user_result, index, text);
    }
    static std::vector<double> Values(int db) {
        int length = 0;
        const double* v = MdbGetDoublesLen(db, 0, 0, &length);
        return v ? std::vector<double>(v, v + length) : std::vector<double>{};
    }
};

TEST_F(ModelUnitsTest, UsSystemWrittenIntoItsRecords) {
    UnitSystem us;
    us.SetStandard(2);
    us.WriteToModel();
    const int* type = MdbGetInts(db_unit_system_type, 0, 0);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(*type, 1);
    struct Row {
        int db;
        const char* symbol;
        double factor;
        double code;
    };
    const Row rows[] = {
        {183, "in", 0.0254, 10},  {184, "lbf", 4.4482216152605, 121},
        {185, "lbm", 0.45359237, 221}, {186, "BTU", 1055.056, 322},
        {187, "s", 1.0, 401},     {190, "F", 0.5555555555555556, 521},
        {188, "V", 1.0, 601},     {189, "A", 1.0, 701},
    };
    for (const Row& r : rows) {
        ASSERT_NE(MdbGetText(r.db, 0), nullptr) << r.db;
        EXPECT_STREQ(MdbGetText(r.db, 0), r.symbol) << r.db;
        EXPECT_EQ(Values(r.db), (std::vector<double>{r.factor, r.code})) << r.db;
        EXPECT_EQ(GetModelScalar(r.db), r.factor) << r.db;
    }
    EXPECT_EQ(Values(db_unit_length_scaling), (std::vector<double>{39.37007874015748, 0.0}));
    EXPECT_DOUBLE_EQ(ApplyLengthScale(0.0254), 1.0); // one inch in model units
}

TEST_F(ModelUnitsTest, ReadersWithoutRecordsAndZeroLength) {
    EXPECT_EQ(ApplyLengthScale(2.5), 2.5);
    EXPECT_EQ(GetModelScalar(db_unit_mass), 1.0);
    UnitSystem u = Mm();
    u.scale[kSlotLength] = 0.0; // never divided by
    u.WriteToModel();
    EXPECT_EQ(Values(db_unit_length_scaling), (std::vector<double>{1.0, 0.0}));
    // The symbols are stored as UTF-8 text ("μN" keeps its Greek letter).
    u.SetStandard(4);
    u.WriteToModel();
    EXPECT_STREQ(MdbGetText(db_unit_force, 0), "μN");
    EXPECT_STREQ(MdbGetText(db_unit_length, 0), "mm");
    EXPECT_DOUBLE_EQ(ApplyLengthScale(0.002), 2.0); // 2 mm
}

TEST_F(ModelUnitsTest, WritingIntoAStoreNeverSetUpSetsItUp) {
    MdbFreeAll();
    ASSERT_FALSE(MdbIsInitialized());
    UnitSystem u;
    u.WriteToModel();
    EXPECT_TRUE(MdbIsInitialized());
    EXPECT_EQ(Values(db_unit_length), (std::vector<double>{1.0, 1.0}));
}

// User expressions from the model database ---------------------------------------------------

TEST_F(ModelUnitsTest, UserExpressionsFromTextPairs) {
    SetBaseResults({"sig_xx", "temp"});
    // Texts at 0, 1 and 3: the pair (2, 3) misses its name and is skipped.
    UserText(0, "twice");
    UserText(1, "2*SIG_XX");
    UserText(2, nullptr);
    UserText(3, "temp+1");
    RebuildUserExpressions();
    ASSERT_EQ(g_UserExpressionCount, 1);
    EXPECT_EQ(ResultItemName(2), "twice");
    const double values[] = {21.0, 300.0};
    EXPECT_EQ(EvalUserExpression(values, 2), 42.0);
    // A rebuild empties the table first.
    MdbFreeAll();
    MdbReset();
    RebuildUserExpressions();
    EXPECT_EQ(g_UserExpressionCount, 0);
    EXPECT_TRUE(driver().BoxTexts().empty());
}

TEST_F(ModelUnitsTest, MoreThanTheTableHoldsIsReportedOnce) {
    for (int i = 0; i < 130; i++) {
        UserText(2 * i, ("u" + std::to_string(i)).c_str());
        UserText(2 * i + 1, std::to_string(i).c_str());
    }
    RebuildUserExpressions();
    EXPECT_EQ(g_UserExpressionCount, kMaxUserExpressions);
    EXPECT_EQ(ResultItemName(kMaxUserExpressions - 1), "u124");
    EXPECT_EQ(driver().BoxTexts(),
              Boxes{"Only the first 125 user result expressions are used; 5 more were left out."});
}

} // namespace

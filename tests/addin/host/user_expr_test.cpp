// User result expressions: the evaluator's precedences and tokens, the stress projections,
// the item list and its names, and the failure boxes (one per expression).
#include "addin_support.h"

#include "addin/host/user_expr.h"
#include "addin/host/unit_tables.h"
#include "ui/driver.h"
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

ui::Driver& driver() {
    return ui::TheDriver();
}

// Base results: sig_xx .. sig_zz = 1 .. 6 at positions 2 .. 7, temp 300 at 0, dispx -0.5 at 1.
const std::vector<std::string> kNames = {"temp",   "dispx",  "sig_xx", "sig_xy",    "sig_xz",
                                         "sig_yy", "sig_yz", "sig_zz", "edensity_y"};
const double kValues[] = {300.0, -0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};

struct UserExprTest : ::testing::Test {
    UserExprTest() {
        driver().Reset();
        driver().SetStrict(false); // boxes take their default answer and are recorded
        ClearUserExpressions();
        SetBaseResults(kNames);
    }
    ~UserExprTest() override {
        ClearUserExpressions();
        SetBaseResults({});
        driver().Reset();
    }
    // Evaluates `text` as a new user expression: status and value.
    static std::pair<bool, double> Eval(const std::string& text) {
        AddUserExpression(-1, "e", text);
        double value = -99.0;
        const bool ok = EvalUserExpressionValue(&value, kValues, ResultItemCount() - 1);
        return {ok, value};
    }
};

TEST_F(UserExprTest, PrecedenceTokensAndNames) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"2+3*4", 14.0},
        {"2^3^2", 64.0},
        {"10-4-3", 3.0},
        {"-sig_xx", -1.0},
        {"1e-3*temp", 0.3},
        {"1E-3", -2.0},
        {"2abc", 2.0},
        {"0", 0.0},
        {"0.0", 0.0},
        {"SIG_XX", 1.0},
        {"sqrt(sig_xx^2+sig_yy^2)", std::sqrt(17.0)},
        {"-2^2", 4.0},
        {"3*-2", -6.0},
        {"(2+3)*4", 20.0},
        {"abs(dispx)", 0.5},
        {"SIN(pi/2)", 1.0},
        {"7%4", 3.0},
        {"ln(exp(2))", 2.0},
        {"atan(1)*4", M_PI},
        {"2*(3+(4-1))", 12.0},
    };
    for (const Case& c : cases) {
        auto [ok, value] = Eval(c.text);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_NEAR(value, c.value, 1e-12) << c.text;
    }
    EXPECT_TRUE(driver().BoxTexts().empty());
}

TEST_F(UserExprTest, SyntaxFailuresAndTheirBoxes) {
    struct Case {
        const char* text;
        const char* box;
    };
    const Case cases[] = {
        {"sig_vm", "Cannot understand this expression-> sig_vm "},
        {"2*foo", "Cannot understand this expression-> foo "},
        {"(2+3", ""},
        {"2+3)", ""},
        {"2+", ""},
        {"", ""},
        {"sqrt(4", ""},
        {"pixel", ""}, // "pi" is read first, "xel" is no operator
        {"*Normal (1,0", "Cannot understand this expression-> Normal  "}, // an ordinary failure
    };
    for (const Case& c : cases) {
        driver().Reset();
        auto [ok, value] = Eval(c.text);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(value, 0.0) << c.text;
        std::vector<std::string> boxes;
        if (*c.box)
            boxes.push_back(c.box);
        EXPECT_EQ(driver().BoxTexts(), boxes) << c.text;
    }
}

TEST_F(UserExprTest, ArithmeticFailuresShowOneBoxPerExpression) {
    const char* const texts[] = {"1/0", "5%(2-2)", "ln(0)", "sqrt(-1)", "temp/(dispx+0.5)"};
    for (const char* text : texts) {
        driver().Reset();
        AddUserExpression(-1, "bad", text);
        const int item = ResultItemCount() - 1;
        double value = 1.0;
        EXPECT_FALSE(EvalUserExpressionValue(&value, kValues, item)) << text;
        EXPECT_EQ(value, 0.0);
        EXPECT_FALSE(EvalUserExpressionValue(&value, kValues, item)) << text;
        EXPECT_EQ(driver().BoxTexts(),
                  std::vector<std::string>{
                      "The expression resulted in a floating point error (e.g. division by zero)."})
            << text;
    }
}

TEST_F(UserExprTest, StressProjections) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"*Normal (1,0,0)", 1.0},
        {"*normal (0,0,1)", 6.0},
        {"*Normal (0.6,0.8,0)", 0.36 * 1 + 0.96 * 2 + 0.64 * 4},
        {"*Shear (1,0,0)(0,1,0)", 2.0},
        {"*SHEAR (0,1,0)(0,0,1)", 5.0},
    };
    for (const Case& c : cases) {
        auto [ok, value] = Eval(c.text);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_NEAR(value, c.value, 1e-12) << c.text;
        EXPECT_EQ(g_UserExpressions.back().tensor, 1) << c.text;
    }
    // Without stress results a projection fails with 0.
    SetBaseResults({"temp", "dispx"});
    auto [ok, value] = Eval("*Normal (1,0,0)");
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(GetVectorPositions().stress, -1);
}

TEST_F(UserExprTest, ItemListNamesAndReplacement) {
    EXPECT_EQ(ResultItemCount(), 9);
    EXPECT_EQ(g_StressIndex, 2);
    EXPECT_EQ(GetVectorPositions().displacement, 1);
    EXPECT_TRUE(AddUserExpression(-1, "twice", "2*temp"));
    EXPECT_TRUE(AddUserExpression(7, "half", "temp/2"));
    EXPECT_EQ(ResultItemCount(), 11);
    EXPECT_EQ(ResultItemName(9), "twice");
    EXPECT_EQ(ResultItemName(10), "half");
    EXPECT_EQ(ResultItemName(11), "????");
    EXPECT_EQ(ResultItemName(-1), "????");
    EXPECT_EQ(EvalUserExpression(kValues, 10), 150.0);
    EXPECT_TRUE(AddUserExpression(1, "third", "temp/3"));
    EXPECT_EQ(ResultItemCount(), 11);
    EXPECT_EQ(EvalUserExpression(kValues, 10), 100.0);
    // A base result is no user expression.
    double value = 5.0;
    EXPECT_FALSE(EvalUserExpressionValue(&value, kValues, 0));
    EXPECT_EQ(value, 0.0);
    const float floats[] = {300.f, -0.5f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f};
    float f = 0;
    EXPECT_TRUE(EvalUserExpressionFloat(&f, floats, 9));
    EXPECT_EQ(f, 600.f);
    // The table holds 125 entries.
    ClearUserExpressions();
    for (int i = 0; i < kMaxUserExpressions; i++)
        EXPECT_TRUE(AddUserExpression(-1, "u", "1"));
    EXPECT_FALSE(AddUserExpression(-1, "u", "1"));
    EXPECT_EQ(g_UserExpressionCount, kMaxUserExpressions);
}

TEST_F(UserExprTest, LongExpressionsHaveNoFixedLimit) {
    std::string text = "1";
    for (int i = 0; i < 2000; i++)
        text = "(" + text + "+1)";
    auto [ok, value] = Eval(text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 2001.0);
}

TEST_F(UserExprTest, DielectricCasesListElectricDisplacement) {
    EXPECT_EQ(ResultItemName(8), "edensity_y"); // no case: not dielectric
    support::AddinSession s("unit m\n" + support::PartLine(1, support::BlockBrep()),
                            "dielectric.scene");
    CFeaTreeDlg* tree = s.NewAnalysis();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ResultItemName(8), "edensity_y");
    tree->settings.dielectric = 1;
    EXPECT_EQ(ResultItemName(8), "edisplace_y");
    EXPECT_EQ(ResultItemNameRaw(8), "edensity_y");
    EXPECT_EQ(ResultItemName(2), "sig_xx");
}

} // namespace

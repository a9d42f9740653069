// Expression evaluator: its own precedences, token rules, named values, callbacks and the
// failure results with their messages.
#include "core/expr.h"
#include "support/log_capture.h"
#include "core/msg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using CapturedLog = LogCapture;

// Each test starts with an empty list of named values because the one before it frees its own.
// NamedValuesAndList relies on this when it expects L to be the first node.
struct ExprTest : ::testing::Test {
    void TearDown() override { VarFreeAll(); }
};

const char* const kFloat =
    "The expression resulted in a floating point error (e.g. division by zero).";

} // namespace

TEST_F(ExprTest, ValuesAndPrecedences) {
    // The expected results fix the grammar. Powers group from the left, (2^3)^2 = 64, and % binds
    // tighter than *, so 8*3%5 is 8*(3%5) = 24. A minus before a literal belongs to the number,
    // (-2)^2 = 4, but before a name it acts after the power, -(2^2) = -4. Only "1e-5" is read as
    // an exponent: "1E-5" is 1-5 and "1e+5" is 1+5. Adjoining operands are not multiplied, or 2x
    // would give 4.
    VarSet("x", 2.0);
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2+3*4", 14},         {"2^3^2", 64},     {"10-4+1", 7},        {"2*-3", -6},
        {"-2^2", 4},           {"-x^2", -4},      {"8*3%5", 24},        {"8%3*5", 10},
        {"1e-5", 1e-5},        {"1E-5", -4},      {"1e+5", 6},          {"2 + 3", 5},
        {"0", 0},              {"x0", 0},         {"2x", 2},            {"(2+3)*4", 20},
        {"sqrt(16)+1", 5},     {"SIN(0)", 0},     {"abs(-3)", 3},       {"exp(0)*ln(1)", 0},
        {"atan(1)*4", 3.141592653589793},         {"cos(pi)", -1},      {"tan(0)", 0},
        {"2*(3+sqrt(4))", 10}, {"7%4", 3},        {"x*x*x", 8},         {"-(3)", -3},
    };
    for (const Case& c : cases) {
        // An unlikely start value exposes a call that returns 0 without storing a result.
        double r = -12345;
        ASSERT_EQ(ExprEvaluate(c.text, &r, nullptr), 0) << c.text;
        EXPECT_DOUBLE_EQ(r, c.value) << c.text;
    }
    double r;
    ASSERT_EQ(ExprEvaluate("pi/2", &r, nullptr), 0);
    EXPECT_EQ(r, 1.5707963267948966);
    ASSERT_EQ(ExprEvaluate("PI/2", &r, nullptr), 0);
    EXPECT_EQ(r, 1.5707963267948966);
}

TEST_F(ExprTest, FailuresAndMessages) {
    // x is defined, yet "x + 1" fails: the blank stays in the token, as the logged "x " shows.
    // Between literals blanks do no harm, since "2 + 3" gives 5.
    VarSet("x", 2.0);
    struct Case {
        const char* text;
        int rc;
        const char* message; // the log text, "" for none
    } cases[] = {
        {"pie", -1, ""},
        {"x + 1", -1, "Can not understand this expression-> x \n"},
        {"abc", -1, "Can not understand this expression-> abc\n"},
        {"1/0", -2, kFloat},
        {"5%0", -2, kFloat},
        {"sqrt(-4)", -2, kFloat},
        {"ln(0)", -2, kFloat},
        {"ln(-1)", -2, kFloat},
        {"0^-1", -2, kFloat},
        {"exp(1000)", -2, kFloat},
        {"(2+3", -1, ""},
        {"2)", -1, ""},
        {"", -1, ""},
        {"2+", -1, ""},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        // A failed evaluation must leave the caller's result as it was, so 42 has to survive both
        // -1 and -2.
        double r = 42.0;
        EXPECT_EQ(ExprEvaluate(c.text, &r, nullptr), c.rc) << c.text;
        EXPECT_EQ(r, 42.0) << c.text;
        EXPECT_EQ(log.Text(), c.message) << c.text;
    }
    // A failure leaves nothing behind for the next evaluation.
    double r;
    ASSERT_EQ(ExprEvaluate("1+1", &r, nullptr), 0);
    EXPECT_EQ(r, 2.0);
}

TEST_F(ExprTest, NamedValuesAndList) {
    VarSet("L", 1000.0);
    VarSet("F", 1.0);
    double r;
    ASSERT_EQ(ExprEvaluate("F/L^2", &r, nullptr), 0);
    EXPECT_DOUBLE_EQ(r, 1e-6);
    VarSet("L", 10.0); // replaces, does not append
    ASSERT_EQ(ExprEvaluate("F/L^2", &r, nullptr), 0);
    EXPECT_DOUBLE_EQ(r, 0.01);

    ExprVar *found, *previous;
    ASSERT_TRUE(VarFind("F", &found, &previous));
    EXPECT_EQ(found->value, 1.0);
    ASSERT_NE(previous, nullptr);
    EXPECT_STREQ(previous->name, "L");
    EXPECT_TRUE(VarFind("L", &found, &previous));
    EXPECT_EQ(previous, nullptr);
    EXPECT_FALSE(VarFind("l", &found, &previous)); // case-sensitive
    EXPECT_EQ(found, nullptr);
    EXPECT_STREQ(previous->name, "F"); // the last node

    // Names hold at most 31 characters. A longer one (35 here) is refused outright rather than cut
    // short, while exactly 31 still works in an expression.
    EXPECT_FALSE(VarSet("a_name_that_is_longer_than_31_chars", 1.0));
    EXPECT_TRUE(VarSet("exactly_thirty_one_characters__", 3.0));
    ASSERT_EQ(ExprEvaluate("exactly_thirty_one_characters__*2", &r, nullptr), 0);
    EXPECT_EQ(r, 6.0);

    VarFreeAll();
    EXPECT_FALSE(VarFind("L", &found, &previous));
    EXPECT_EQ(previous, nullptr);
}

TEST_F(ExprTest, Callback) {
    auto units = [](const char* name, double* value) -> bool {
        if (std::string(name) == "S") {
            *value = 4.0;
            return true;
        }
        // Answering "2" as well keeps S^2 at 4^2 = 16 whether or not literals are offered to the
        // callback.
        if (std::string(name) == "2") {
            *value = 2.0;
            return true;
        }
        return false;
    };
    VarSet("L", 3.0);
    double r;
    ASSERT_EQ(ExprEvaluate("L*S", &r, units), 0); // list first, then the callback
    EXPECT_EQ(r, 12.0);
    ASSERT_EQ(ExprEvaluate("S^2", &r, units), 0);
    EXPECT_EQ(r, 16.0);
    CapturedLog log;
    // Q is neither in the list nor known to the callback, which gives a different message from the
    // one logged without a callback.
    EXPECT_EQ(ExprEvaluate("S*Q", &r, units), -1);
    EXPECT_EQ(log.Text(), "user call back don't understand this expression-> Q\n");
}

TEST_F(ExprTest, CapacityLimits) {
    // A token of 300 digits must come back as an ordinary -1.
    std::string longToken(300, '1');
    double r = 7;
    EXPECT_EQ(ExprEvaluate(longToken.c_str(), &r, nullptr), -1);
    std::string deep(300, '(');
    deep += "1";
    EXPECT_EQ(ExprEvaluate(deep.c_str(), &r, nullptr), -1);
    std::string many = "1";
    for (int i = 0; i < 300; i++)
        many += "+1";
    ASSERT_EQ(ExprEvaluate(many.c_str(), &r, nullptr), 0); // left to right keeps stacks short
    EXPECT_EQ(r, 301.0);
    // Each round adds 1*2^1 = 2, so the total is 1 + 300*2 = 601.
    std::string rising = "1";
    for (int i = 0; i < 300; i++)
        rising += "+1*2^1"; // mixed precedences: each "+" applies what is pending
    ASSERT_EQ(ExprEvaluate(rising.c_str(), &r, nullptr), 0);
    EXPECT_EQ(r, 601.0);
}

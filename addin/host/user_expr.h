// User result expressions: result quantities the user defines as formulas over the base
// results the solver wrote ("sig_xx", "temp", ...), stored as name/expression pairs in the text
// records of model database 214. Base results and user expressions form one numbered list of
// result items (base results first, in file order). Two special forms project the stress
// tensor: "*Normal (a,b,c)" the normal stress on the plane with that normal, "*Shear
// (a,b,c)(p,q,r)" the shear stress between two directions. Other expressions are evaluated by
// an operator-precedence evaluator of their own whose variables are the base result names.
//
// The evaluator's precedences: + 2, - 3, * 4, / and % 5, ^ 6; equal precedences apply left to
// right (2^3^2 = 64). Functions sin( cos( tan( abs( ln( exp( atan( sqrt( and the constant pi;
// operators, functions and names match regardless of letter case.
#pragma once

#include <string>
#include <vector>

// One user expression.
struct UserExpression {
    std::string name;
    std::string expression;
    unsigned char tensor = 0;    // 1: a stress projection with `coefficients`
    double coefficients[6] = {}; // weights of sig_xx, sig_xy, sig_xz, sig_yy, sig_yz, sig_zz
    bool failureShown = false;   // a failure box was shown since the last rebuild
};

constexpr int kMaxUserExpressions = 125;
extern std::vector<UserExpression> g_UserExpressions; // at most kMaxUserExpressions
extern int g_UserExpressionCount;

// Base results (the result document sets them when it reads the result names).
constexpr int kMaxBaseResults = 125;
constexpr int kMaxBaseResultNameLength = 60;
extern std::vector<std::string> g_BaseResultNames;
extern int g_BaseResultCount;
// Position of "sig_xx" among the base results (-1 when absent); the five other stress
// components follow it in the order of `UserExpression::coefficients`.
extern int g_StressIndex;
// Sets the base results (at most 125 names of at most 60 characters are kept), the stress
// index and the first-component positions of the vector quantities.
void SetBaseResults(const std::vector<std::string>& names);

// The evaluator's operators: character, text, text length, precedence.
struct UserExprOperator {
    char op;
    const char* text;
    int length;
    int precedence;
};
constexpr int kUserExprOperatorCount = 16;
extern const UserExprOperator g_UserExprOperators[kUserExprOperatorCount];

// Empties the table and refills it from database 214: pairs (name = text i, expression =
// text i + 1) for i = 0, 2, 4 ...; a pair with a missing text is skipped. More than 125 pairs:
// the first 125 are kept and one box says how many were left out.
void RebuildUserExpressions();
// Empties the table (as at load).
void ClearUserExpressions();
// `index` outside 0 .. count - 1 appends (nothing when the table is full; returns false),
// inside replaces that entry. Recognises the projection forms.
bool AddUserExpression(int index, const std::string& name, const std::string& expression);

// Result items: base count + user count.
int ResultItemCount();
// The base name (with the electric-displacement renaming of dielectric cases: "edensity_x"
// reads "edisplace_x"), or the user expression's name; "????" outside the list.
std::string ResultItemName(int item);
// The same without the renaming.
std::string ResultItemNameRaw(int item);

// Evaluates user item `item` over the base values (in base-result order). Returns true with
// the value; false with 0 for an item that is no user expression, a failing expression, or a
// projection without stress results. A failure shows its box once per expression until the
// next rebuild; later failures are silent.
bool EvalUserExpressionValue(double* value, const double* baseValues, int item);
double EvalUserExpression(const double* baseValues, int item);
bool EvalUserExpressionFloat(float* value, const float* baseValues, int item);

// Whether the active analysis case uses the dielectric electric model (the naming above asks
// it); provided by the analysis tree.
bool ActiveCaseIsDielectric();

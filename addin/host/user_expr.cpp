// User result expressions (see user_expr.h).
//
// Tables: the user expressions (at most 125, in item order after the base results) and the
// base result names with the stress index. The evaluator keeps its stacks in a record of one
// evaluation, sized by the text, so an expression read from a file can be of any length.
//
// Evaluation of a text (status 0 success, -1 syntax failure, -2 arithmetic failure):
//  1. Expecting an operand: an operator text (a function, "(" or a leading "-") goes on the
//     operator stack; "pi", a base result name or a number goes on the value stack and an
//     operator is expected next.
//  2. Expecting an operator: ")" applies operators down to its bracket or function; any other
//     operator first applies the stacked ones of no lower precedence, then is stacked.
//  3. At the end the stacked operators are applied; what remains must be one value.
#include "addin/host/user_expr.h"

#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "core/mdb.h"
#include "ui/msgbox.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <strings.h>

// Computes extra results from the base results of a model, either by evaluating a formula text or
// by weighting six stress components. SetBaseResults fixes the base names and with them the order
// of the values a caller must pass in. The stored expressions continue that numbering, so with 10
// base results item 12 is the third expression, and a new base list renumbers them. An expression
// is classified once, when it is added, and evaluation then takes the weighted sum or parses the
// text anew on each call.
std::vector<UserExpression> g_UserExpressions;
int g_UserExpressionCount = 0;
std::vector<std::string> g_BaseResultNames;
int g_BaseResultCount = 0;
int g_StressIndex = -1;

// Columns are the internal character, the text, its length and its precedence. Precedence 0 marks
// what opens a bracket, which includes the functions because their text contains "(". The length
// must equal the text's length, since it drives both the comparison and the advance through the
// input.
const UserExprOperator g_UserExprOperators[kUserExprOperatorCount] = {
    {'+', "+", 1, 2},     {'-', "-", 1, 3},     {'*', "*", 1, 4},     {'/', "/", 1, 5},
    {'%', "%", 1, 5},     {'^', "^", 1, 6},     {'(', "(", 1, 0},     {')', ")", 1, 99},
    {'s', "sin(", 4, 0},  {'c', "cos(", 4, 0},  {'t', "tan(", 4, 0},  {'a', "abs(", 4, 0},
    {'l', "ln(", 3, 0},   {'x', "exp(", 4, 0},  {'n', "atan(", 5, 0}, {'q', "sqrt(", 5, 0},
};

namespace {

constexpr int kFloatingPointMessage = 3447;
constexpr double kPi = 3.141592653589793;

// Compares with exact letter case, unlike the operand lookup in pushOperand. The first match wins,
// and -1 is the value that marks an absent quantity in VectorPositions.
int positionOf(const std::vector<std::string>& names, const char* name) {
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

// The operator row whose text begins `input` (any letter case); null when none.
const UserExprOperator* operatorAt(const char* input) {
    for (const UserExprOperator& row : g_UserExprOperators)
        if (strncasecmp(input, row.text, row.length) == 0)
            return &row;
    return nullptr;
}

const UserExprOperator* operatorOf(char op) {
    for (const UserExprOperator& row : g_UserExprOperators)
        if (row.op == op)
            return &row;
    return nullptr;
}

// One evaluation: stacks, bracket counter, base values, and whether boxes may be shown.
struct Evaluation {
    // Holds one value per base result, in the order of g_BaseResultNames. It is borrowed from the
    // caller and must outlive the evaluation.
    const double* values;
    bool showBoxes;
    std::vector<double> stack;
    std::vector<char> operators;
    // Counts open functions as well as plain brackets, since both are closed by the same ")".
    int openBrackets = 0;

    void box(const std::string& text) {
        if (showBoxes)
            ui::AfxMessageBox(text, ui::MB_OK);
    }
    void floatingPointBox() {
        if (showBoxes)
            AddinMessageBox(kFloatingPointMessage, ui::MB_OK);
    }

    // Reads the token at `input` into `token`; a leading "-" that is no number's sign pushes
    // the value 0 (the left operand of the subtraction it stands for).
    void readToken(const char* input, std::string& token) {
        if (strncasecmp(input, "pi", 2) == 0) {
            token = "pi";
            return;
        }
        token.clear();
        for (const char* p = input; *p; p++) {
            const UserExprOperator* row = operatorAt(p);
            if (row) {
                if (p == input) {
                    // A "-" directly before a digit or a point belongs to the number, so "-3" is
                    // one token. In "-temp" it is an operator instead, and the 0 pushed below
                    // turns it into 0 - temp.
                    if (row->op == '-' && (std::isdigit(static_cast<unsigned char>(p[1])) || p[1] == '.')) {
                        token += *p;
                        continue;
                    }
                    if (row->op == '-')
                        stack.push_back(0.0);
                    token.assign(p, row->length);
                    return;
                }
                if (!(row->op == '-' && p[-1] == 'e'))
                    return;
            }
            token += *p;
        }
    }

    // Applies the top operator: its character, -1 for a syntax failure, -2 for an arithmetic
    // failure (after its box).
    int apply() {
        if (operators.empty())
            return -1;
        const char op = operators.back();
        operators.pop_back();
        const bool arithmetic = std::string("+-*/%^").find(op) != std::string::npos;
        // A "(" needs no value because applying it just removes it from the operator stack.
        // Checking the count first keeps the back() and pop_back() calls below from touching an
        // empty stack.
        const size_t needed = op == '(' ? 0 : arithmetic ? 2 : 1;
        if (stack.size() < needed)
            return -1;
        if (arithmetic) {
            const double y = stack.back();
            stack.pop_back();
            // A reference to the left operand, so the result replaces it in place. Two values go
            // in and one stays: 8 and 2 under "/" leave 4.
            double& x = stack.back();
            if ((op == '/' || op == '%') && y == 0.0) {
                stack.pop_back();
                floatingPointBox();
                return -2;
            }
            switch (op) {
            case '+': x += y; break;
            case '-': x -= y; break;
            case '*': x *= y; break;
            case '/': x /= y; break;
            case '%': x = std::fmod(x, y); break;
            default: x = std::pow(x, y); break;
            }
        } else if (op != '(') {
            double& y = stack.back();
            if ((op == 'l' && y <= 0.0) || (op == 'q' && y < 0.0)) {
                stack.pop_back();
                floatingPointBox();
                return -2;
            }
            switch (op) {
            case 's': y = std::sin(y); break;
            case 'c': y = std::cos(y); break;
            case 't': y = std::tan(y); break;
            case 'a': y = std::fabs(y); break;
            case 'l': y = std::log(y); break;
            case 'x': y = std::exp(y); break;
            case 'n': y = std::atan(y); break;
            case 'q': y = std::sqrt(y); break;
            default: return -1;
            }
        }
        // The operator characters are positive codes, so a caller can tell success from the two
        // failures by testing for a negative number.
        return stack.empty() ? -1 : op;
    }

    // Pushes the value of an operand token; false (after the box) when it is none.
    bool pushOperand(const std::string& token) {
        if (token == "pi") {
            stack.push_back(kPi);
            return true;
        }
        // Names are tried before numbers, in any letter case. The index found also selects the
        // value, which is why names and values must share one order.
        for (int i = 0; i < g_BaseResultCount; i++)
            if (strcasecmp(token.c_str(), g_BaseResultNames[i].c_str()) == 0) {
                stack.push_back(values[i]);
                return true;
            }
        const double number = std::strtod(token.c_str(), nullptr);
        if (number == 0.0 && token.find('0') == std::string::npos) {
            box("Cannot understand this expression-> " + token + " ");
            return false;
        }
        stack.push_back(number);
        return true;
    }

    int run(const char* text, double* result) {
        bool expectOperand = true;
        const char* p = text;
        std::string token;
        while (*p) {
            if (expectOperand) {
                readToken(p, token);
                const UserExprOperator* row = operatorAt(p);
                if (row && token.size() == static_cast<size_t>(row->length) &&
                    strncasecmp(token.c_str(), row->text, row->length) == 0) {
                    operators.push_back(row->op);
                    if (row->precedence == 0)
                        openBrackets++;
                    p += row->length;
                    continue;
                }
                if (!pushOperand(token))
                    return -1;
                p += token.size();
                expectOperand = false;
                continue;
            }
            const UserExprOperator* row = operatorAt(p);
            if (!row)
                return -1;
            // expectOperand stays false after a closing bracket, because the bracket's value is a
            // finished operand and another operator must follow.
            if (row->op == ')') {
                if (openBrackets == 0)
                    return -1;
                openBrackets--;
                for (;;) {
                    // The operator is remembered before apply pops it. Its row is looked up only
                    // after the status test, since an empty stack gives 0 here, which has no row.
                    // For "sin(pi/2)" the first round divides, the second applies the sine and
                    // leaves 1, and the loop stops because "sin(" has precedence 0.
                    const char top = operators.empty() ? 0 : operators.back();
                    const int status = apply();
                    if (status < 0)
                        return status;
                    if (operatorOf(top)->precedence == 0)
                        break;
                }
            } else {
                // Using >= rather than > makes equal operators group from the left: in "8-3-2" the
                // second "-" first applies the stacked one, giving 5 and then 3. In "2+3*4" the
                // "+" has the lower precedence and stays stacked until the product is done.
                while (!operators.empty() &&
                       operatorOf(operators.back())->precedence >= row->precedence) {
                    const int status = apply();
                    if (status < 0)
                        return status;
                }
                operators.push_back(row->op);
                if (row->precedence == 0)
                    openBrackets++;
                expectOperand = true;
            }
            p += row->length;
        }
        while (stack.size() > 1) {
            const int status = apply();
            if (status < 0)
                return status;
        }
        // An empty text fails here because it leaves no value. So does "2*+3": "+" consumes both
        // numbers and "*" remains without operands.
        if (!operators.empty() || stack.empty())
            return -1;
        *result = stack.back();
        return 0;
    }
};

// Reads a number after each of the delimiters "(", ",", "," in turn (characters after a
// number are ignored). False when a delimiter is missing.
bool readTriple(const std::string& text, double triple[3]) {
    // The search position only moves forward, so the three numbers are taken in text order: "(1,
    // 0, 2)" gives 1, 0, 2. On false, triple may already be partly filled and must not be used.
    size_t at = 0;
    const char delimiters[3] = {'(', ',', ','};
    for (int k = 0; k < 3; k++) {
        const size_t found = text.find(delimiters[k], at);
        if (found == std::string::npos)
            return false;
        at = found + 1;
        triple[k] = std::strtod(text.c_str() + at, nullptr);
    }
    return true;
}

// Recognizes the two projection forms and turns them into six weights, in the order xx, xy, xz,
// yy, yz, zz. A text that does not fit leaves the entry untouched.
void setProjection(UserExpression& entry) {
    const std::string& e = entry.expression;
    double* w = entry.coefficients;
    double d[3];
    if (strncasecmp(e.c_str(), "*Normal (", 9) == 0 && readTriple(e, d)) {
        const double a = d[0], b = d[1], c = d[2];
        // Off-diagonal terms are doubled because the symmetric stress tensor stores each of them
        // once. Direction (0, 1, 0) gives the weights 0, 0, 0, 1, 0, 0, which is sig_yy.
        const double normal[6] = {a * a, 2 * a * b, 2 * a * c, b * b, 2 * b * c, c * c};
        std::copy(normal, normal + 6, w);
        entry.tensor = 1;
        return;
    }
    if (strncasecmp(e.c_str(), "*Shear (", 8) != 0 || !readTriple(e, d))
        return;
    // readTriple starts at the beginning of its text, so the second direction is reached by
    // cutting everything up to the first ")".
    const size_t close = e.find(')');
    if (close == std::string::npos || close == 0)
        return;
    double s[3];
    if (!readTriple(e.substr(close + 1), s))
        return;
    const double p = s[0], q = s[1], r = s[2];
    // The same product with two different directions: (1, 0, 0) and (0, 1, 0) leave just the
    // second weight at 1, which is sig_xy.
    const double shear[6] = {p * d[0],          d[1] * p + q * d[0], d[2] * p + r * d[0],
                             d[1] * q,          r * d[1] + d[2] * q, d[2] * r};
    std::copy(shear, shear + 6, w);
    entry.tensor = 1;
}

} // namespace

void SetBaseResults(const std::vector<std::string>& names) {
    g_BaseResultNames.clear();
    for (const std::string& name : names) {
        if (static_cast<int>(g_BaseResultNames.size()) == kMaxBaseResults)
            break;
        // Names are cut before they are stored, so later lookups, including those for the
        // positions below, see the shortened form.
        g_BaseResultNames.push_back(name.substr(0, kMaxBaseResultNameLength));
    }
    g_BaseResultCount = static_cast<int>(g_BaseResultNames.size());
    g_StressIndex = positionOf(g_BaseResultNames, "sig_xx");
    // The current and displacementField positions are not set here and keep their earlier values.
    VectorPositions& v = GetVectorPositions();
    v.velocity = positionOf(g_BaseResultNames, "velx");
    v.heatFlux = positionOf(g_BaseResultNames, "tflux_x");
    v.electricField = positionOf(g_BaseResultNames, "eintensity_x");
    v.stress = g_StressIndex;
    v.displacement = positionOf(g_BaseResultNames, "dispx");
    v.acceleration = positionOf(g_BaseResultNames, "accelx");
}

void RebuildUserExpressions() {
    ClearUserExpressions();
    const int last = MdbLastIndex(db_name_user_result, nullptr, 0);
    int leftOut = 0;
    // Entries come in pairs, name then expression. The test on i + 1 ignores a last name without
    // its expression. With a last index of 251 there are 126 pairs, and if all can be read, one
    // exceeds the limit of 125 and is reported.
    for (int i = 0; i + 1 <= last; i += 2) {
        const char* name = MdbGetText(db_name_user_result, i);
        const char* expression = MdbGetText(db_name_user_result, i + 1);
        if (!name || !expression)
            continue;
        if (!AddUserExpression(-1, name, expression))
            leftOut++;
    }
    if (leftOut > 0)
        ui::AfxMessageBox("Only the first " + std::to_string(kMaxUserExpressions) +
                              " user result expressions are used; " + std::to_string(leftOut) +
                              " more were left out.",
                          ui::MB_OK);
}

void ClearUserExpressions() {
    g_UserExpressions.clear();
    g_UserExpressionCount = 0;
}

bool AddUserExpression(int index, const std::string& name, const std::string& expression) {
    UserExpression entry;
    entry.name = name;
    entry.expression = expression;
    setProjection(entry);
    // An index in use replaces that entry, even when the list is full. Any other index, such as
    // the -1 passed by RebuildUserExpressions, appends.
    if (index >= 0 && index < g_UserExpressionCount) {
        g_UserExpressions[index] = entry;
        return true;
    }
    if (g_UserExpressionCount >= kMaxUserExpressions)
        return false;
    g_UserExpressions.push_back(entry);
    g_UserExpressionCount++;
    return true;
}

int ResultItemCount() {
    return g_BaseResultCount + g_UserExpressionCount;
}

std::string ResultItemNameRaw(int item) {
    if (item >= 0 && item < g_BaseResultCount)
        return g_BaseResultNames[item];
    const int u = item - g_BaseResultCount;
    if (item >= 0 && u < g_UserExpressionCount)
        return g_UserExpressions[u].name;
    return "????";
}

std::string ResultItemName(int item) {
    std::string name = ResultItemNameRaw(item);
    // Position 9 is the character after the separator, so "edensity_x" becomes "edisplace_x" for a
    // dielectric case. The size test guards that access.
    if (item >= 0 && item < g_BaseResultCount && name.compare(0, 8, "edensity") == 0 &&
        name.size() > 9 && ActiveCaseIsDielectric())
        return std::string("edisplace_") + name[9];
    return name;
}

bool EvalUserExpressionValue(double* value, const double* baseValues, int item) {
    *value = 0.0;
    const int u = item - g_BaseResultCount;
    if (u < 0 || u >= g_UserExpressionCount)
        return false;
    UserExpression& entry = g_UserExpressions[u];
    if (entry.tensor) {
        // Without stress results the six components are not there.
        if (g_StressIndex < 0 || g_StressIndex + 6 > g_BaseResultCount)
            return false;
        // The sum relies on the five results after sig_xx being the other components in the order
        // of the weights. The range test above proves only that six values exist.
        double sum = 0.0;
        for (int k = 0; k < 6; k++)
            sum += entry.coefficients[k] * baseValues[g_StressIndex + k];
        *value = sum;
        return true;
    }
    // Boxes are allowed only until this expression has failed once. Evaluated over thousands of
    // nodes, a faulty text is thus reported a single time.
    Evaluation evaluation{baseValues, !entry.failureShown, {}, {}, 0};
    double result = 0.0;
    if (evaluation.run(entry.expression.c_str(), &result) != 0) {
        entry.failureShown = true;
        return false;
    }
    *value = result;
    return true;
}

// A failure gives 0 here, the same as a true zero. Callers that must tell them apart use
// EvalUserExpressionValue.
double EvalUserExpression(const double* baseValues, int item) {
    double value = 0.0;
    EvalUserExpressionValue(&value, baseValues, item);
    return value;
}

bool EvalUserExpressionFloat(float* value, const float* baseValues, int item) {
    // Reads g_BaseResultCount floats, so the caller's array must hold at least that many.
    std::vector<double> wide(baseValues, baseValues + g_BaseResultCount);
    double result = 0.0;
    const bool ok = EvalUserExpressionValue(&result, wide.data(), item);
    *value = static_cast<float>(result);
    return ok;
}

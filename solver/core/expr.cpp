// Expression evaluator.
//
// Process-wide state (`ex` below), unlocked: one evaluation at a time.
// - value stack (256 doubles) and operator stack (256 one-byte codes), reset by every
//   ExprEvaluate and left as they are after a failure;
// - open count: "(" and function operators pushed and not yet closed;
// - expectation: an operand (0) or an operator (1) comes next;
// - token buffer: the current operand token, at most 255 characters;
// - named values: a singly linked list in insertion order, kept across evaluations until
//   VarFreeAll; the list owns its nodes.
//
// Evaluation is the classic two-stack shunting scheme, with the operator table's own
// precedences: before a binary operator is pushed, every pending operator of equal or
// higher precedence is applied; ")" applies operators down to the "(" or function that it
// closes. Operand tokens are read by ExprNextToken, which also turns a leading "-" that is
// not a number's sign into 0 - operand by pushing the 0 itself.
#include "core/expr.h"

#include "core/msg.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

namespace {

struct Operator {
    char code;
    const char* text;
    int length;
    int precedence;
};

// Searched in this order.
const Operator kOperators[] = {
    {'+', "+", 1, 2},     {'-', "-", 1, 3},       {'*', "*", 1, 4},       {'/', "/", 1, 5},
    {'%', "%", 1, 5},     {'^', "^", 1, 6},       {'(', "(", 1, 0},       {')', ")", 1, 99},
    {'s', "sin(", 4, 0},  {'c', "cos(", 4, 0},    {'t', "tan(", 4, 0},    {'a', "abs(", 4, 0},
    {'l', "ln(", 3, 0},   {'x', "exp(", 4, 0},    {'n', "atan(", 5, 0},   {'q', "sqrt(", 5, 0},
};

constexpr int kStackSize = 256;
constexpr int kTokenMax = 255;
constexpr double kPi = 3.141592653589793;

const char* const kFloatError =
    "The expression resulted in a floating point error (e.g. division by zero).";

struct ExprState {
    double values[kStackSize];
    int valueCount = 0;
    char ops[kStackSize];
    int opCount = 0;
    int openCount = 0;
    int expect = 0; // 0 operand, 1 operator
    char token[kTokenMax + 1];
    ExprVar* vars = nullptr; // named values, insertion order
};
ExprState ex;

// Numbers are read in the C conventions whatever the process locale.
double readNumber(const char* text) {
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

} // namespace

// Internal steps ---------------------------------------------------------------------------

// The table row whose text matches the start of text (same number of characters, any case),
// or null.
static const Operator* ExprFindOperator(const char* text) {
    for (const Operator& op : kOperators)
        if (strncasecmp(op.text, text, op.length) == 0)
            return &op;
    return nullptr;
}

// The precedence of an operator code; 0 for a code not in the table.
static int ExprPrecedence(char code) {
    for (const Operator& op : kOperators)
        if (op.code == code)
            return op.precedence;
    return 0;
}

// The precedence of the top operator; 0 for an empty stack.
static int ExprTopPrecedence() { return ex.opCount > 0 ? ExprPrecedence(ex.ops[ex.opCount - 1]) : 0; }

static int ExprPushValue(double v) {
    if (ex.valueCount >= kStackSize)
        return -1;
    ex.values[ex.valueCount++] = v;
    return 0;
}

static int ExprPopValue(double* v) {
    if (ex.valueCount < 1)
        return -1;
    *v = ex.values[--ex.valueCount];
    return 0;
}

// Pushes an operator code; "(" and the functions (precedence 0) raise the open count.
static int ExprPushOperator(char code) {
    if (ex.opCount >= kStackSize)
        return -1;
    if (ExprPrecedence(code) == 0)
        ex.openCount++;
    ex.ops[ex.opCount++] = code;
    return 0;
}

static int ExprPopOperator(char* code) {
    if (ex.opCount < 1)
        return -1;
    *code = ex.ops[--ex.opCount];
    return 0;
}

// Reads the next operand token of text into the token buffer. Returns 0, or -1 for a token
// longer than the buffer or a full value stack.
static int ExprNextToken(const char* text) {
    if (strncasecmp(text, "pi", 2) == 0) {
        std::strcpy(ex.token, "pi");
        return 0;
    }
    int len = 0;
    for (int pos = 0; text[pos]; pos++) {
        const Operator* op = ExprFindOperator(text + pos);
        if (op && op->code != '-') {
            if (pos == 0) {
                std::strcpy(ex.token, op->text);
                return 0;
            }
            break;
        }
        if (op) { // a minus
            if (pos == 0) {
                unsigned char next = text[1];
                if (!std::isdigit(next) && next != '.') {
                    if (ExprPushValue(0.0) < 0)
                        return -1;
                    std::strcpy(ex.token, "-");
                    return 0;
                }
            } else if (text[pos - 1] != 'e') {
                break;
            }
        }
        if (len >= kTokenMax)
            return -1;
        ex.token[len++] = text[pos];
    }
    ex.token[len] = '\0';
    return 0;
}

// True when an operation on finite operands produced an infinite or undefined value.
static bool overflowed(double result, double a, double b) {
    return !std::isfinite(result) && std::isfinite(a) && std::isfinite(b);
}

// Pops the top operator and applies it. Returns its code when the value stack then holds a
// value; -1 for a missing operator or operand or an empty value stack; -2 (message printed)
// for a floating-point error.
static int ExprEvaluateStep() {
    char code;
    if (ExprPopOperator(&code) < 0)
        return -1;
    double r = 0.0;
    switch (code) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^': {
        if (ex.valueCount < 2)
            return -1;
        double right, left;
        ExprPopValue(&right);
        ExprPopValue(&left);
        if ((code == '/' || code == '%') && right == 0.0) {
            MsgPrint(kFloatError);
            return -2;
        }
        switch (code) {
        case '+': r = left + right; break;
        case '-': r = left - right; break;
        case '*': r = left * right; break;
        case '/': r = left / right; break;
        case '%': r = std::fmod(left, right); break;
        default: r = std::pow(left, right); break;
        }
        if (overflowed(r, left, right)) {
            MsgPrint(kFloatError);
            return -2;
        }
        ExprPushValue(r);
        break;
    }
    case 's':
    case 'c':
    case 't':
    case 'a':
    case 'l':
    case 'x':
    case 'n':
    case 'q': {
        double v;
        if (ExprPopValue(&v) < 0)
            return -1;
        if ((code == 'l' && !(v > 0.0)) || (code == 'q' && v < 0.0)) {
            MsgPrint(kFloatError);
            return -2;
        }
        switch (code) {
        case 's': r = std::sin(v); break;
        case 'c': r = std::cos(v); break;
        case 't': r = std::tan(v); break;
        case 'a': r = std::fabs(v); break;
        case 'l': r = std::log(v); break;
        case 'x': r = std::exp(v); break;
        case 'n': r = std::atan(v); break;
        default: r = std::sqrt(v); break;
        }
        if (overflowed(r, v, 0.0)) {
            MsgPrint(kFloatError);
            return -2;
        }
        ExprPushValue(r);
        break;
    }
    case '(':
        break;
    default: // a ")" pushed as an operand token
        return -1;
    }
    return ex.valueCount >= 1 ? code : -1;
}

// Handles ")": applies operators down to the "(" or function it closes and returns that
// code; -1 when nothing is open; a failed step's result.
static int ExprCloseParen() {
    if (ex.openCount < 1)
        return -1;
    ex.openCount--;
    for (;;) {
        int r = ExprEvaluateStep();
        if (r < 0)
            return r;
        if (ExprPrecedence(static_cast<char>(r)) == 0)
            return r;
    }
}

// Evaluation -------------------------------------------------------------------------------

int ExprEvaluate(const char* text, double* result, ExprCallback callback) {
    // Reset.
    ex.valueCount = ex.opCount = ex.openCount = 0;
    ex.expect = 0;
    const char* p = text ? text : "";
    // Operands and operators in turn.
    while (*p) {
        if (ex.expect == 0) {
            if (ExprNextToken(p) < 0)
                return -1;
            const Operator* op = ExprFindOperator(ex.token);
            if (op && static_cast<int>(std::strlen(ex.token)) == op->length) {
                if (ExprPushOperator(op->code) < 0)
                    return -1;
                p += op->length;
                continue;
            }
            double value;
            ExprVar* var;
            if (std::strcmp(ex.token, "pi") == 0) {
                value = kPi;
            } else if (VarFind(ex.token, &var, nullptr)) {
                value = var->value;
            } else if (callback) {
                if (!callback(ex.token, &value)) {
                    MsgPrintText("user call back don't understand this expression->", ex.token);
                    return -1;
                }
            } else {
                value = readNumber(ex.token);
                if (value == 0.0 && !std::strchr(ex.token, '0')) {
                    MsgPrintText("Can not understand this expression->", ex.token);
                    return -1;
                }
            }
            if (ExprPushValue(value) < 0)
                return -1;
            p += std::strlen(ex.token);
            ex.expect = 1;
        } else {
            const Operator* op = ExprFindOperator(p);
            if (!op)
                return -1;
            if (op->code == ')') {
                int r = ExprCloseParen();
                if (r < 0)
                    return r;
                p += 1;
                continue;
            }
            while (ex.opCount > 0 && ExprTopPrecedence() >= op->precedence) {
                int r = ExprEvaluateStep();
                if (r < 0)
                    return r;
            }
            if (ExprPushOperator(op->code) < 0)
                return -1;
            p += op->length;
            ex.expect = 0;
        }
    }
    // Apply what is pending.
    while (ex.valueCount > 1) {
        int r = ExprEvaluateStep();
        if (r < 0)
            return r;
    }
    // Operators left over (an unclosed "(" for one).
    if (ex.opCount > 0)
        return -1;
    // The one value.
    double v;
    if (ExprPopValue(&v) < 0)
        return -1;
    *result = v;
    return 0;
}

// Named values -----------------------------------------------------------------------------

bool VarFind(const char* name, ExprVar** found, ExprVar** previous) {
    ExprVar* before = nullptr;
    for (ExprVar* v = ex.vars; v; v = v->next) {
        if (name && std::strcmp(v->name, name) == 0) {
            if (found)
                *found = v;
            if (previous)
                *previous = before;
            return true;
        }
        before = v;
    }
    if (found)
        *found = nullptr;
    if (previous)
        *previous = before;
    return false;
}

bool VarSet(const char* name, double value) {
    if (!name || std::strlen(name) > sizeof(ExprVar::name) - 1)
        return false;
    ExprVar *found, *last;
    if (VarFind(name, &found, &last)) {
        found->value = value;
        return true;
    }
    ExprVar* v = new ExprVar{};
    std::strcpy(v->name, name);
    v->value = value;
    v->next = nullptr;
    if (last)
        last->next = v;
    else
        ex.vars = v;
    return true;
}

void VarFreeAll() {
    ExprVar* v = ex.vars;
    while (v) {
        ExprVar* next = v->next;
        delete v;
        v = next;
    }
    ex.vars = nullptr;
}

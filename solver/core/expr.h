// Expression evaluator: a small infix evaluator for arithmetic texts such as unit
// expressions ("F/L^2", "Q/S/L^2/T^4"). It reads numbers, named values, the constant pi,
// + - * / % ^, parentheses and the functions sin( cos( tan( abs( ln( exp( atan( sqrt(.
//
// Its own precedences (not the usual ones): + 2, - 3, * 4, / and % 5, ^ 6; operators of
// equal precedence apply left to right (2^3^2 = 64). A "-" in front of a digit or "." is the
// number's sign (-2^2 = 4); any other leading "-" is 0 - operand. Operators and function
// names match regardless of case; named values are case-sensitive. Blanks are ordinary token
// characters (they ride on number tokens, which strtod skips).
//
// The evaluator works on fixed process-wide stacks: one evaluation at a time, on one thread.
#pragma once

// A named value: a node of the process-wide list, in insertion order.
struct ExprVar {
    char name[32]; // at most 31 characters and the terminator
    double value;
    ExprVar* next;
};

// Supplies the value of a name the list does not hold: returns true when it set *value.
using ExprCallback = bool (*)(const char* name, double* value);

// Evaluates text. Returns 0 with *result set; -1 when the text cannot be read (for an
// unknown token after printing "Can not understand this expression->" or, with a callback
// that declines, "user call back don't understand this expression->" with the token);
// -2 after a floating-point error (division or remainder by zero, ln of a non-positive
// value, sqrt of a negative one, or any operation giving an infinite or undefined value from
// finite operands), after printing "The expression resulted in a floating point error (e.g.
// division by zero).". On failure *result is unchanged. The callback may be null; when
// given it is asked for every token that is neither pi nor a named value, numbers included.
// Texts with a token longer than 255 characters or more than 256 pending values or
// operators give -1.
int ExprEvaluate(const char* text, double* result, ExprCallback callback);

// Sets the value of an existing name or appends a new node. Returns true; false (nothing
// stored) for a null name or one longer than 31 characters, which could never be matched.
bool VarSet(const char* name, double value);
// Returns true with *found = the node whose name equals name; *previous receives the node
// before it (null for the first), or the last node of the list when nothing is found
// (*found then null). Either out pointer may be null.
bool VarFind(const char* name, ExprVar** found, ExprVar** previous);
// Frees every node and empties the list.
void VarFreeAll();

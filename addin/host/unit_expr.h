// Unit expressions and their binding to a case's unit system.
//
// Every keyword of the model data file carries, in the model database's keyword registry, a
// list of unit expressions ("F/L^2", "Q/S/L^3", "M/L^3", "TEMP" ...): formulas over one-letter
// unit tokens that state the dimension of each value. While a model file is written the
// tokens are bound, as named variables of the solver core's expression evaluator, to the
// factors of the case's `UnitSystem`; a unit expression then evaluates to the scale that
// takes a value in the case's units to SI: v * scale + offset (the offset is not 0 only for
// the "TEMP" form of Celsius and Fahrenheit).
//
// Use: `OpenMathToken` once per file (or a `MathTokenBinding` scope), the conversions through
// `UnitExprToScale` and `KeywordUnitScale`, `CloseMathToken` at the end. Everything here runs
// on the user-interface thread.
#pragma once

#include <string>

class UnitSystem;

// A unit token: its name and the unit-system slot whose factor it takes (-1: always 1.0).
struct MathToken {
    const char* name;
    int slot;
};
constexpr int kMathTokenCount = 10;
// "L" length, "F" force, "M" mass, "Q" energy, "S" time, "T" temperature, "V" potential,
// "EA" current, "TEMP" temperature, "A" dimensionless. Names match letter case exactly.
extern const MathToken g_MathTokens[kMathTokenCount];

// The temperature symbol of the system last bound ("K" at load); kept after closing, so a
// later "TEMP" conversion still uses it.
extern std::string g_TemperatureUnitSymbol;

// Binds the tokens to `units` (re-registering the keyword unit lists first). A second call
// without `CloseMathToken` shows "Math Tokens already set" and keeps the first binding.
void OpenMathToken(const UnitSystem& units);
// Releases the bound variables when tokens are open; nothing otherwise.
void CloseMathToken();
// Whether tokens are bound.
bool MathTokensOpen();

// Turns a unit expression into a scale (and, for "TEMP", an offset). Returns 1 with *scale
// written (and *offset for "TEMP"); 0 on failure with both untouched, so callers preset 1 and
// 0. "TEMP" (exactly, letter case significant) answers from `g_TemperatureUnitSymbol`: K,
// C or F in any letter case, else a box "<symbol> not recognized as temperature.". Any other
// expression needs open tokens ("OpenMathToken should have been called" otherwise).
int UnitExprToScale(const char* expression, double* scale, double* offset);
// Sets scale 1 and offset 0, then converts the first unit expression registered for the
// keyword code or database number `key`; 0 when the keyword has no unit list.
int KeywordUnitScale(int key, double* scale, double* offset);

// Opens the binding for a scope and closes it on every way out of the scope (exceptions
// included). Inside an open binding it shows "Math Tokens already set" as `OpenMathToken`
// does and leaves the outer binding open at its end.
class MathTokenBinding {
  public:
    explicit MathTokenBinding(const UnitSystem& units);
    ~MathTokenBinding();
    MathTokenBinding(const MathTokenBinding&) = delete;
    MathTokenBinding& operator=(const MathTokenBinding&) = delete;

  private:
    bool opened_ = false;
};

// Unit conversions and unit combos of the panes: values move between a unit of the unit table
// and its base unit (metre, kelvin-sized degrees, ...), and combos list unit names with their
// codes as item data.
#pragma once

#include <string>

namespace ui {
class ComboBox;
}
class CFeaTreeDlg;

// `value` in unit `code` into the base unit: value * scale + offset (`value` for an unknown code).
double ToUserUnit(int code, double value);
// A base value into unit `code`: (value - offset) / scale (`value` for an unknown code).
double FromUserUnit(int code, double value);
// The unit's name from the unit table; "UnKnown" outside 0 to 73.
std::string GetUnitName(int code);
// Empties the combo, adds the name of each code of the 0-terminated list with the code as item
// data, and returns the index of the entry whose code is `selected` (the last one when a code
// stands twice); a code not listed is appended with its own name. The combo's selection is set
// to that index.
int FillComboFromTable(ui::ComboBox& combo, const int* codes, int selected);
// The unit combos of the panes, each with the list of the active case's unit-system kind (the
// US list when the case is US); the selected index. Without an active case the length,
// pressure and temperature combos take their US list, force and mass their metric list.
// Length: 5, 4, 3, 2, 1, 6 (metric) or 8, 9, 10, 7 (US).
int FillUnitCombo1(ui::ComboBox& combo, int code);
// Pressure: 19 .. 25, 27, 28 (metric) or 24, 25, 27, 28 (US).
int FillUnitCombo2(ui::ComboBox& combo, int code);
// Temperature: 37, 38, 39, 40 (metric) or 39, 37, 38, 40 (US).
int FillUnitCombo3(ui::ComboBox& combo, int code);
// Force: 11, 12, 13, 14 (metric) or 14, 11 (US).
int FillUnitCombo4(ui::ComboBox& combo, int code);
// Mass: 15, 16, 17, 18 (metric) or 17, 18, 15, 16 (US).
int FillUnitCombo5(ui::ComboBox& combo, int code);

// The same conversions under the names the model writer uses: a pane value in unit `code`
// into the base (SI) unit, and back. Ids outside 0 to 73 leave the value unchanged.
inline double UnitToBase(int code, double value) {
    return ToUserUnit(code, value);
}
inline double BaseToUnit(int code, double value) {
    return FromUserUnit(code, value);
}
// Whether a length unit id is metric (below 7: nm .. km).
inline bool IsMetricLengthUnit(int code) {
    return code < 7;
}
// The host document's length unit as a unit-table id.
int GetUnitMode();

// Model units. These need the unit tokens bound to the case's unit system (`OpenMathToken`).
// The model's length scaling record applied to 1 (1 when it is absent or not positive).
double GetModelLengthScale();
// A base value in the model's unit of the keyword (`key`: keyword code or database number):
// v / scale of the keyword's first unit expression; v unchanged when the keyword has none,
// the expression fails or the scale is 0.
double ToModelUnitsByKeyword(double value, int key);
// A base value in the model's unit of a unit expression ("F/L^2", "TEMP"): (v - offset) /
// scale; v unchanged when the expression fails or the scale is 0.
double ToModelUnitsByExpr(double value, const char* expression);
// The factor that takes a base value of the expression into model units: (1 - offset) / scale
// (1 when the expression fails or its scale is 0). "L" gives the model length factor.
double ModelFactorOfExpr(const char* expression);
// Three base lengths into model lengths (each times the factor of "L").
void ToModelLength3(float values[3]);
// Three lengths in the case's length unit into metres, in place.
void LengthsToBase3(const CFeaTreeDlg& tree, float values[3]);

// Result quantities by keyword (letter case ignored). The label lookups give the keyword
// itself when no row has it.
struct ResultQuantity;
const ResultQuantity* FindResultQuantity(const std::string& keyword);
std::string GetResultQuantityLabel(const std::string& keyword);
std::string GetResultQuantityLongLabel(const std::string& keyword);

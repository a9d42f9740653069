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
// Temperature units: 37, 38, 39, 40 for a metric case, 39, 37, 38, 40 for a US case (and
// without an active case); the selected index.
int FillUnitCombo3(ui::ComboBox& combo, int code);
// Length units: 5, 4, 3, 2, 1, 6 ("meter" ... "km") for a metric case, 8, 9, 10, 7 ("inch",
// "feet", "yard", "mils") for a US case and without an active case; the selected index.
int FillUnitCombo1(ui::ComboBox& combo, int code);
// Pressure units: 19 to 25, 27, 28 for a metric case, 24, 25, 27, 28 for a US case.
int FillUnitCombo2(ui::ComboBox& combo, int code);
// Force units: 11, 12, 13, 14 for a metric case, 14, 11 for a US case.
int FillUnitCombo4(ui::ComboBox& combo, int code);
// Mass units: 15, 16, 17, 18 for a metric case, 17, 18, 15, 16 for a US case.
int FillUnitCombo5(ui::ComboBox& combo, int code);

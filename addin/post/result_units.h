// Result units: the display unit of a result item and the factors between displayed and
// stored values, under a case's result-unit settings.
//
// Three layers. `GetResultUnitName` and `GetResultUnitConversion` read the item's unit
// expression from the model database's unit registry ("F/L^2", "TEMP") and the model's unit
// records (183-190): they give the model's own unit text and the factors from it to base (SI)
// units. `BuildQuantityUnitLabel` and `BuildResultUnitLabel` turn a result item into the label
// the user sees and the scale and offset from stored values to displayed ones (displayed =
// stored x scale + offset), following the case's FEA-units flag, its custom units per unit
// kind and its unit system. `ScaleAndOffset` applies such a pair the way the legend and the
// contour dialog need it.
#pragma once

#include <string>
#include <vector>

class CFeaTreeDlg;
struct ResultQuantity;
namespace ui {
class ComboBox;
}

// Model unit tokens ---------------------------------------------------------------------------

// The unit text of one upper-case token of a unit expression: "rad" for "A"; for "L", "F",
// "M", "Q", "S", "V", "EA", "T" and "TEMP" the unit-name record of the model (183-190), ""
// when the model has none; "?" for any other letter run.
std::string GetUnitTokenName(const std::string& token);
// The expression with every run of the letters A-Z replaced by its token's unit text; every
// other character is copied ("F/L^2" -> "N/m^2").
std::string FormatUnitExpression(const std::string& expression);
// The first unit expression registered for the item's keyword; "" when the name is no
// keyword or the keyword has no unit list.
std::string ResultItemUnitExpression(const std::string& itemName);

// The display unit text of a result item in the model's units; "" when the item or its unit
// expression is missing.
std::string GetResultUnitName(const std::string& itemName);
// Scale 1 and offset 0 first; then, for an item with a unit expression: `unit` = the
// formatted expression and a value v shown in it is v x scale + offset in base units (kelvin
// for temperatures). Returns 1 on success; 0 for an item without an expression, a "TEMP"
// item whose model temperature text is not K, C or F (after the box "<text> not recognized
// as temperature."), or an expression that does not evaluate (a token without a model record).
int GetResultUnitConversion(const std::string& itemName, std::string* unit, double* scale,
                            double* offset);

// Displayed units ---------------------------------------------------------------------------

// Time and length powers of unit kinds 0 .. 23 (kind 23, vorticity, is "/s" already: 0, 0).
struct UnitKindPowers {
    int time;
    int length;
};
constexpr int kUnitKindPowerCount = 24;
extern const UnitKindPowers g_UnitKindPowers[kUnitKindPowerCount];

// value x scale + offset; in 4-byte reals when the offset is not 0, else in 8-byte reals.
double ScaleAndOffset(double value, double scale, double offset);

// The label, scale and offset of the custom unit the case holds for the quantity's unit kind
// (entry `kind` of the case's result units: unit U, per-length unit V). A kind outside the
// power table counts as powers (0, 0).
void BuildQuantityUnitLabel(const CFeaTreeDlg& tree, const ResultQuantity& row, std::string* label,
                            double* scale, double* offset);
// The label of result item `name` and the scale and offset from stored to displayed values
// (scale 1, offset 0 first). Without a case: the item's own unit text, scale 1, offset 0.
void BuildResultUnitLabel(const std::string& name, const CFeaTreeDlg* tree, std::string* label,
                          double* scale, double* offset);
// BuildResultUnitLabel of result item number `item` (`ResultItemName`).
void ResultUnitLabelById(int item, const CFeaTreeDlg* tree, std::string* label, double* scale,
                         double* offset);

// Result items in lists and titles ------------------------------------------------------------

// The display text of result item number `item`: the long label of its name
// (`ResultItemName`).
std::string GetResultUnitByCode(int item);
// Fills the combo with the result items (base results, then user expressions), each shown as
// its label and its display unit for the case; the item data of an entry is its item number.
// With `preferred` null every item is listed in order and `current` (0 when outside the
// items) is selected. Otherwise only the items whose name equals an entry of `preferred`
// (letter case ignored), in that list's order, and `current` is selected when listed, else
// the first. Returns the item number of the selection; 0 when the combo stays empty.
int FillResultComponentCombo(ui::ComboBox& combo, int current,
                             const std::vector<std::string>* preferred, const CFeaTreeDlg* tree);
// The item data of the selected entry; 0 when nothing is selected.
int GetComboSelData(const ui::ComboBox& combo);

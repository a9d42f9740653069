// Unit conversions and unit combos (see unit_convert.h).
#include "addin/tree/unit_convert.h"

#include "addin/host/unit_tables.h"
#include "addin/tree/tree.h"
#include "ui/controls.h"

double ToUserUnit(int code, double value) {
    // A code outside the table leaves the value as it is, so a bad code never indexes past
    // g_UnitTable.
    if (code < 0 || code >= kUnitTableSize)
        return value;
    // Scale comes before offset, and FromUserUnit undoes the two in reverse. With scale 2 and
    // offset 10, 3 becomes 16, and (16 - 10) / 2 gives 3 again.
    return value * g_UnitTable[code].scale + g_UnitTable[code].offset;
}

double FromUserUnit(int code, double value) {
    // The scale test prevents a division by zero; such a row returns the value unchanged.
    if (code < 0 || code >= kUnitTableSize || g_UnitTable[code].scale == 0)
        return value;
    return (value - g_UnitTable[code].offset) / g_UnitTable[code].scale;
}

std::string GetUnitName(int code) {
    if (code < 0 || code >= kUnitTableSize)
        return "UnKnown";
    return g_UnitTable[code].name;
}

int FillComboFromTable(ui::ComboBox& combo, const int* codes, int selected) {
    combo.ResetContent();
    int index = -1;
    // Code 0 ends the list, so unit 0 can enter a combo only as `selected`, through the append
    // below.
    for (const int* code = codes; *code; code++) {
        int row = combo.AddString(GetUnitName(*code));
        combo.SetItemData(row, static_cast<uintptr_t>(*code));
        if (*code == selected)
            index = row;
    }
    // Example: FillUnitCombo4 with the US list {14, 11} and code 12 finds no match, so 12 is
    // appended and selected. The current unit therefore stays visible even if it belongs to the
    // other family.
    if (index < 0) {
        index = combo.AddString(GetUnitName(selected));
        combo.SetItemData(index, static_cast<uintptr_t>(selected));
    }
    combo.SetCurSel(index);
    return index;
}

int FillUnitCombo3(ui::ComboBox& combo, int code) {
    static const int metric[] = {37, 38, 39, 40, 0};
    static const int us[] = {39, 37, 38, 40, 0};
    CFeaTreeDlg* tree = GetActiveFeaTree();
    return FillComboFromTable(combo, tree && tree->IsMetricUnits() ? metric : us, code);
}

namespace {
// The active case is asked on each call, so a combo follows a change of unit system only when it
// is filled again.
int fillByFamily(ui::ComboBox& combo, const int* metric, const int* us, int code) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    return FillComboFromTable(combo, tree && tree->IsMetricUnits() ? metric : us, code);
}
} // namespace

int FillUnitCombo1(ui::ComboBox& combo, int code) {
    static const int metric[] = {5, 4, 3, 2, 1, 6, 0};
    static const int us[] = {8, 9, 10, 7, 0};
    return fillByFamily(combo, metric, us, code);
}

int FillUnitCombo2(ui::ComboBox& combo, int code) {
    static const int metric[] = {19, 20, 21, 22, 23, 24, 25, 27, 28, 0};
    static const int us[] = {24, 25, 27, 28, 0};
    return fillByFamily(combo, metric, us, code);
}

int FillUnitCombo4(ui::ComboBox& combo, int code) {
    static const int metric[] = {11, 12, 13, 14, 0};
    static const int us[] = {14, 11, 0};
    return fillByFamily(combo, metric, us, code);
}

int FillUnitCombo5(ui::ComboBox& combo, int code) {
    static const int metric[] = {15, 16, 17, 18, 0};
    static const int us[] = {17, 18, 15, 16, 0};
    return fillByFamily(combo, metric, us, code);
}

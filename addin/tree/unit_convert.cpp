// Unit conversions and unit combos (see unit_convert.h).
#include "addin/tree/unit_convert.h"

#include "addin/host/host_access.h"
#include "addin/host/unit_expr.h"
#include "addin/host/unit_system.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/tree.h"
#include "ui/controls.h"

double ToUserUnit(int code, double value) {
    if (code < 0 || code >= kUnitTableSize)
        return value;
    return value * g_UnitTable[code].scale + g_UnitTable[code].offset;
}

double FromUserUnit(int code, double value) {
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
    for (const int* code = codes; *code; code++) {
        int row = combo.AddString(GetUnitName(*code));
        combo.SetItemData(row, static_cast<uintptr_t>(*code));
        if (*code == selected)
            index = row;
    }
    if (index < 0) {
        index = combo.AddString(GetUnitName(selected));
        combo.SetItemData(index, static_cast<uintptr_t>(selected));
    }
    combo.SetCurSel(index);
    return index;
}

namespace {

// The list of the active case's kind: `us` for a US case; without a case `us` when
// `usWithoutCase`, else `metric`.
int fillByCase(ui::ComboBox& combo, int code, const int* metric, const int* us,
               bool usWithoutCase) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    bool useUs = tree ? !tree->IsMetricUnits() : usWithoutCase;
    return FillComboFromTable(combo, useUs ? us : metric, code);
}

} // namespace

int FillUnitCombo1(ui::ComboBox& combo, int code) {
    static const int metric[] = {5, 4, 3, 2, 1, 6, 0};
    static const int us[] = {8, 9, 10, 7, 0};
    return fillByCase(combo, code, metric, us, true);
}

int FillUnitCombo2(ui::ComboBox& combo, int code) {
    static const int metric[] = {19, 20, 21, 22, 23, 24, 25, 27, 28, 0};
    static const int us[] = {24, 25, 27, 28, 0};
    return fillByCase(combo, code, metric, us, true);
}

int FillUnitCombo3(ui::ComboBox& combo, int code) {
    static const int metric[] = {37, 38, 39, 40, 0};
    static const int us[] = {39, 37, 38, 40, 0};
    return fillByCase(combo, code, metric, us, true);
}

int FillUnitCombo4(ui::ComboBox& combo, int code) {
    static const int metric[] = {11, 12, 13, 14, 0};
    static const int us[] = {14, 11, 0};
    return fillByCase(combo, code, metric, us, false);
}

int FillUnitCombo5(ui::ComboBox& combo, int code) {
    static const int metric[] = {15, 16, 17, 18, 0};
    static const int us[] = {17, 18, 15, 16, 0};
    return fillByCase(combo, code, metric, us, false);
}

int GetUnitMode() {
    return GetHostLengthUnitCode();
}

double GetModelLengthScale() {
    return ApplyLengthScale(1.0);
}

double ToModelUnitsByKeyword(double value, int key) {
    double scale = 1, offset = 0;
    if (KeywordUnitScale(key, &scale, &offset) && scale != 0)
        return value / scale;
    return value;
}

double ToModelUnitsByExpr(double value, const char* expression) {
    double scale = 1, offset = 0;
    if (UnitExprToScale(expression, &scale, &offset) && scale != 0)
        return (value - offset) / scale;
    return value;
}

double ModelFactorOfExpr(const char* expression) {
    double scale = 1, offset = 0;
    if (UnitExprToScale(expression, &scale, &offset) && scale != 0)
        return (1 - offset) / scale;
    return 1;
}

void ToModelLength3(float values[3]) {
    double factor = ModelFactorOfExpr("L");
    for (int i = 0; i < 3; i++)
        values[i] = static_cast<float>(values[i] * factor);
}

void LengthsToBase3(const CFeaTreeDlg& tree, float values[3]) {
    for (int i = 0; i < 3; i++)
        values[i] = static_cast<float>(UnitToBase(tree.settings.lengthUnit, values[i]));
}

const ResultQuantity* FindResultQuantity(const std::string& keyword) {
    return FindResultQuantityRow(keyword.c_str());
}

std::string GetResultQuantityLabel(const std::string& keyword) {
    const ResultQuantity* row = FindResultQuantity(keyword);
    return row ? row->shortName : keyword;
}

std::string GetResultQuantityLongLabel(const std::string& keyword) {
    const ResultQuantity* row = FindResultQuantity(keyword);
    return row ? row->longName : keyword;
}

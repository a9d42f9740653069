// Result units of the inquiry windows (minimal form, see inquiry_units.h).
#include "addin/post/inquiry_units.h"

#include "addin/tree/unit_convert.h"
#include "addin/viewer/resultfile.h"
#include "ui/controls.h"

// Both arguments are ignored: the default label has scale 1 and offset 0, so a stored value is
// displayed unchanged.
ResultUnitLabel ResultUnitLabelById(int, CFeaTreeDlg*) {
    return ResultUnitLabel{};
}

ResultUnitLabel BuildResultUnitLabel(const std::string&, CFeaTreeDlg*) {
    return ResultUnitLabel{};
}

int FillResultComponentCombo(ui::ComboBox& combo, int index, CFeaTreeDlg*) {
    combo.ResetContent();
    const ResultTables& tables = GetResultTables();
    for (const std::string& name : tables.nodeNames)
        combo.AddString(GetResultQuantityLongLabel(name));
    if (combo.GetCount() == 0)
        return -1;
    // The empty list has already returned, so falling back to 0 here selects an existing row.
    if (index < 0 || index >= combo.GetCount())
        index = 0;
    combo.SetCurSel(index);
    return index;
}

// The display unit of a result item in the inquiry windows: its label text, and the scale and
// offset that take a stored value to the displayed one (value x scale + offset).
//
// MINIMAL FORM (minimal stand-in until the result-unit labels land): every item is shown in
// the solver's own units ("SI Units", scale 1, offset 0), and the item combo lists the node
// items by their long labels.
#pragma once

#include <string>

class CFeaTreeDlg;
namespace ui {
class ComboBox;
}

struct ResultUnitLabel {
    std::string text = "SI Units";
    double scale = 1, offset = 0;
};

// The unit label of node item `item` for the case.
ResultUnitLabel ResultUnitLabelById(int item, CFeaTreeDlg* tree);
// The unit label of the result item named `name` for the case.
ResultUnitLabel BuildResultUnitLabel(const std::string& name, CFeaTreeDlg* tree);
// Fills the combo with the node result items and selects `index` (0 when it is outside);
// returns the selected index, -1 when there is no item.
int FillResultComponentCombo(ui::ComboBox& combo, int index, CFeaTreeDlg* tree);

// MINIMAL FORM of the feature and folder panes and the analysis-type dialog (see fv_panes.h).
#include "addin/features/fv_panes.h"

#include "addin/tree/tree.h"
#include "ui/msgbox.h"

void CFvaStatic::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (leaf)
        SetDlgItemText(2100, leaf->label);
}

bool CSysAnalysisDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    static const int subTypeIds[] = {2461, 2462, 2463, 2464, 0};
    ShowDlgItems(*this, subTypeIds, typeChangeMode == 0);
    value = 0;
    return true;
}

void CSysAnalysisDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Radio(2110, type);
    dx.Radio(2461, subType);
    if (dx.IsSaving()) {
        if (type < 0)
            type = 0;
        if (subType < 0)
            subType = 0;
        if (subType != 0 && !IsHostViewAxisAligned())
            ui::AfxMessageBox("Warning, 2D analysis requires surfaces in the XY plane.",
                              ui::MB_OK);
    }
}

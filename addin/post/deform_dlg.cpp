// The one-value prompt of the result view.
#include "addin/post/deform_dlg.h"

#include "addin/viewer/number_format.h"

bool CDeformDlg::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    if (!title.empty())
        SetWindowText(title);
    if (ui::Window* edit = GetDlgItem(2005))
        edit->SetWindowText(FormatNumber(value, 7));
    return result;
}

void CDeformDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2005, value);
    dx.Text(2006, prompt);
}

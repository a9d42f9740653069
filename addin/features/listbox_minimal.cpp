// MINIMAL FORM of the piecewise-linear data dialog (see listbox_minimal.h).
#include "addin/features/listbox_minimal.h"

#include "addin/host/resource_dll.h"
#include "addin/viewer/number_format.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cstdio>

glistboxdlg::glistboxdlg() : ui::Dialog(kTemplate) {
    firstTitle = LoadAddinString(3535);
    secondTitle = LoadAddinString(3536);
    Reserve(6);
    ui::MessageMap& map = Map();
    map.Command(2008, [this] { OnAddUpdate(); });
    map.Command(2028, [this] { OnDeleteSelected(); });
    map.Command(2018, [this] { OnDeleteAll(); });
    map.Control(2077, ui::LBN_SELCHANGE, [this] { OnListSelect(); });
    map.Control(2077, ui::LBN_DBLCLK, [this] { OnListSelect(); });
}

void glistboxdlg::Reserve(int n) {
    if (n > static_cast<int>(times.size())) {
        times.resize(static_cast<size_t>(n));
        values.resize(static_cast<size_t>(n));
    }
}

bool glistboxdlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetDlgItemText(2010, caption);
    SetDlgItemText(2007, firstTitle);
    SetDlgItemText(2009, secondTitle);
    RefreshList();
    return true;
}

void glistboxdlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(2077, list_);
    dx.Text(2005, entryTime);
    dx.Text(2006, entryValue);
}

void glistboxdlg::OnOK() {
    if (!UpdateData(true))
        return;
    EndDialog(ui::IDOK);
}

void glistboxdlg::RefreshList() {
    if (!IsWindow() || !list_.IsWindow())
        return;
    list_.ResetContent();
    list_.SetTabStops({0, 1, 2, 3});
    for (int i = 0; i < count; i++) {
        char line[96];
        std::snprintf(line, sizeof line, "\t%g \t \t%g", times[static_cast<size_t>(i)],
                      values[static_cast<size_t>(i)]);
        list_.InsertString(i, line);
    }
    UpdateData(false);
}

void glistboxdlg::OnAddUpdate() {
    if (!UpdateData(true))
        return;
    if (entryTime < timeStart || entryTime > timeEnd) {
        AddinMessageBox(3537, ui::MB_OK);
        return;
    }
    Reserve(count + 1);
    int at = count;
    for (int i = count - 1; i >= 0; i--) {
        if (times[static_cast<size_t>(i)] == entryTime) {
            values[static_cast<size_t>(i)] = entryValue;
            RefreshList();
            return;
        }
        if (times[static_cast<size_t>(i)] > entryTime)
            at = i;
    }
    times.insert(times.begin() + at, entryTime);
    values.insert(values.begin() + at, entryValue);
    times.pop_back();
    values.pop_back();
    count++;
    RefreshList();
}

void glistboxdlg::OnDeleteSelected() {
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= count)
        return;
    times.erase(times.begin() + row);
    values.erase(values.begin() + row);
    times.push_back(0);
    values.push_back(0);
    count--;
    RefreshList();
}

void glistboxdlg::OnDeleteAll() {
    count = 0;
    RefreshList();
}

void glistboxdlg::OnListSelect() {
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= count)
        return;
    entryTime = times[static_cast<size_t>(row)];
    entryValue = FormatSignificant(values[static_cast<size_t>(row)], 7);
    UpdateData(false);
}

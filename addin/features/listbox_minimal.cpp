// MINIMAL FORM of the piecewise-linear data dialog (see listbox_minimal.h).
#include "addin/features/listbox_minimal.h"

#include "addin/host/resource_dll.h"
#include "addin/viewer/number_format.h"
#include "ui/msgbox.h"

#include <cstdio>

void PairTable::Reserve(int n) {
    if (n > static_cast<int>(first.size())) {
        first.resize(static_cast<size_t>(n));
        second.resize(static_cast<size_t>(n));
    }
}

void PairTable::AddOrUpdate(double a, double b) {
    int at = count;
    for (int i = count - 1; i >= 0; i--) {
        if (first[static_cast<size_t>(i)] == a) {
            second[static_cast<size_t>(i)] = b;
            return;
        }
        if (first[static_cast<size_t>(i)] > a)
            at = i;
    }
    Reserve(count + 1);
    for (int i = count; i > at; i--) {
        first[static_cast<size_t>(i)] = first[static_cast<size_t>(i - 1)];
        second[static_cast<size_t>(i)] = second[static_cast<size_t>(i - 1)];
    }
    first[static_cast<size_t>(at)] = a;
    second[static_cast<size_t>(at)] = b;
    count++;
}

void PairTable::Remove(int row) {
    if (row < 0 || row >= count)
        return;
    for (int i = row; i + 1 < count; i++) {
        first[static_cast<size_t>(i)] = first[static_cast<size_t>(i + 1)];
        second[static_cast<size_t>(i)] = second[static_cast<size_t>(i + 1)];
    }
    count--;
}

glistboxdlg::glistboxdlg() : ui::Dialog(kTemplate) {
    firstTitle = LoadAddinString(3535);
    secondTitle = LoadAddinString(3536);
    ui::MessageMap& map = Map();
    map.Command(2008, [this] { OnAddUpdate(); });
    map.Command(2028, [this] { OnDeleteSelected(); });
    map.Command(2018, [this] { OnDeleteAll(); });
    map.Control(2077, ui::LBN_SELCHANGE, [this] { OnListSelect(); });
    map.Control(2077, ui::LBN_DBLCLK, [this] { OnListSelect(); });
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

void glistboxdlg::RefreshList() {
    if (!IsWindow() || !list_.IsWindow())
        return;
    list_.ResetContent();
    list_.SetTabStops({0, 1, 2, 3});
    for (int i = 0; i < table.count; i++) {
        char line[96];
        std::snprintf(line, sizeof line, "\t%g \t \t%g", table.first[static_cast<size_t>(i)],
                      table.second[static_cast<size_t>(i)]);
        list_.InsertString(i, line);
    }
    UpdateData(false);
}

void glistboxdlg::OnAddUpdate() {
    if (!UpdateData(true))
        return;
    if (entryTime < startTime || entryTime > endTime) {
        AddinMessageBox(3537, ui::MB_OK);
        return;
    }
    table.AddOrUpdate(entryTime, entryValue);
    RefreshList();
}

void glistboxdlg::OnDeleteSelected() {
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= table.count)
        return;
    table.Remove(row);
    RefreshList();
}

void glistboxdlg::OnDeleteAll() {
    table.count = 0;
    RefreshList();
}

void glistboxdlg::OnListSelect() {
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= table.count)
        return;
    entryTime = table.first[static_cast<size_t>(row)];
    entryValue = FormatSignificant(table.second[static_cast<size_t>(row)], 7);
    UpdateData(false);
}

// The multiplier editor, the piecewise-linear list dialog and the variable lookups (see
// multiplier_dialogs.h).
//
// Both editors keep their rows in a `PairTable`: rows sorted by the first column, an entry
// with an existing first column updates that row, the arrays grow by doubling.
#include "addin/features/multiplier_dialogs.h"

#include "addin/features/xyplot_minimal.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/number_format.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

const MultiplierVariable kMultiplierVariables[kMultiplierVariableCount] = {
    {"Temperature", "Temp", "temp", 0},   {"Sig Equiv", "Sig", "sig_equiv", 1},
    {"Time", "Time", "time", 5},          {"Voltage", "Volt", "voltage", 3},
    {"Eps Equiv", "Eps", "eps_equiv", 2}, {"Frequency", "Freq", "frequency", 6}};

namespace {

const MultiplierVariable* findVariable(int code) {
    for (const MultiplierVariable& v : kMultiplierVariables)
        if (v.code == code)
            return &v;
    return nullptr;
}

int variableRowOf(int code) {
    for (int i = 0; i < kMultiplierVariableCount; i++)
        if (kMultiplierVariables[i].code == code)
            return i;
    return 0;
}

// The unit codes offered for variable row `row` (0-terminated) and the default.
void unitsOfVariable(int row, int codes[5], int& fallback) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    std::fill(codes, codes + 5, 0);
    switch (row) {
    case 0:
        codes[0] = 37, codes[1] = 39, codes[2] = 38, codes[3] = 40;
        fallback = tree ? tree->settings.secondUnit : 39;
        break;
    case 1:
        if (tree && tree->IsMetricUnits())
            codes[0] = 19, codes[1] = 24, codes[2] = 25, fallback = 19;
        else
            codes[0] = 24, codes[1] = 25, codes[2] = 19, fallback = 24;
        break;
    case 2:
        codes[0] = fallback = 60;
        break;
    case 3:
        codes[0] = fallback = 41;
        break;
    case 4:
        codes[0] = fallback = 53;
        break;
    default:
        codes[0] = 62, codes[1] = 61, fallback = 62;
        break;
    }
}

std::string rowText(double a, double b) {
    char text[120];
    std::snprintf(text, sizeof text, "\t%g \t \t%g", a, b);
    return text;
}

constexpr int kEntryFirst = 2005, kEntrySecond = 2006, kFirstTitle = 2007, kSecondTitle = 2009,
              kAddUpdate = 2008, kDeleteSelected = 2028, kList = 2077;

} // namespace

std::string GetResultItemKeyword(int code) {
    const MultiplierVariable* v = findVariable(code);
    return v ? v->keyword : "";
}

std::string GetMultiplierVariableShortName(int code) {
    const MultiplierVariable* v = findVariable(code);
    return v ? v->shortName : "????";
}

// ---------------------------------------------------------------------------------------------
// The table.

void PairTable::Reserve(int n) {
    if (n <= capacity)
        return;
    capacity = n;
    first.resize(n);
    second.resize(n);
}

void PairTable::AddOrUpdate(double a, double b) {
    if (count == 0) {
        Reserve(1);
        first[0] = a, second[0] = b;
        count = 1;
        return;
    }
    int at = 0;
    for (int i = count - 1; i >= 0; i--) {
        if (first[i] == a) {
            second[i] = b;
            return;
        }
        if (first[i] < a) {
            at = i + 1;
            break;
        }
    }
    if (count + 1 >= capacity)
        Reserve(capacity * 2);
    for (int i = count; i > at; i--)
        first[i] = first[i - 1], second[i] = second[i - 1];
    first[at] = a, second[at] = b;
    count++;
}

void PairTable::Remove(int row) {
    if (row < 0 || row >= count)
        return;
    for (int i = row; i + 1 < count; i++)
        first[i] = first[i + 1], second[i] = second[i + 1];
    count--;
}

// ---------------------------------------------------------------------------------------------
// The multiplier editor.

namespace {
constexpr int kFactorText = 2036, kVariableCombo = 2075, kUnitCombo = 2440, kFormatRadio = 2106,
              kVmin = 2311, kVmax = 2312, kDisable = 2446, kCountText = 2444, kNext = 2333,
              kPrevious = 2160, kClearAll = 2322, kOkButton = 2445, kDeleteRecord = 2159,
              kAddAnother = 2439, kPlotFactor = 2437, kPlotValue = 2438;
constexpr double kLargestFloat = 3.4028234663852886e38;
} // namespace

CDependdlg::CDependdlg() : ui::Dialog(kTemplate) {
    deletedFirst = kLargestFloat;
    deletedSecond = -kLargestFloat;
    ui::MessageMap& map = Map();
    for (int id = kFormatRadio; id <= kFormatRadio + 2; id++)
        map.Command(id, [this] { OnFormatChanged(); });
    map.Control(kVariableCombo, ui::CBN_SELCHANGE, [this] { OnVariableChanged(); });
    map.Control(kList, ui::LBN_SELCHANGE, [this] { OnListSelect(); });
    map.Control(kList, ui::LBN_DBLCLK, [this] { OnListSelect(); });
    map.Command(kAddUpdate, [this] { OnAddUpdate(); });
    map.Command(kDeleteSelected, [this] { OnDeleteSelected(); });
    map.Command(kClearAll, [this] { OnClearAll(); });
    map.Command(kOkButton, [this] { OnOK(); });
    map.Command(kNext, [this] { OnNext(1); });
    map.Command(kPrevious, [this] { OnNext(-1); });
    map.Command(kDeleteRecord, [this] { OnDelete(); });
    map.Command(kAddAnother, [this] { OnAddAnother(); });
    map.Command(kPlotFactor, [this] { PlotMultiplier(false); });
    map.Command(kPlotValue, [this] { PlotMultiplier(true); });
}

bool CDependdlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (GetDlgItem(kList))
        list_.SubclassDlgItem(kList, this);
    if (GetDlgItem(kVariableCombo))
        variables_.SubclassDlgItem(kVariableCombo, this);
    if (GetDlgItem(kUnitCombo))
        units_.SubclassDlgItem(kUnitCombo, this);
    char text[600];
    std::snprintf(text, sizeof text, "Factor for %s: %g %s", propertyName.c_str(), baseValue,
                  baseUnit.c_str());
    SetDlgItemText(kFactorText, text);
    int code = records.empty() ? 0 : records.front().variable;
    if (variables_.IsWindow()) {
        variables_.ResetContent();
        for (const MultiplierVariable& v : kMultiplierVariables)
            variables_.AddString(std::string(IsPhysicsActive(v.code) ? "" : "*u* ") + v.longName);
        variables_.SetCurSel(variableRowOf(code));
    }
    ShowMultiplier(0);
    return true;
}

void CDependdlg::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Text(kEntryFirst, entryFirst);
    dx.Text(kEntrySecond, entrySecond);
    dx.ComboIndex(kVariableCombo, variableRow);
    dx.Radio(kFormatRadio, format);
    dx.Text(kVmin, vmin);
    dx.Text(kVmax, vmax);
    dx.Check(kDisable, disabled);
    dx.Text(kFirstTitle, firstTitle);
    dx.Text(kSecondTitle, secondTitle);
    if (dx.IsSaving() && !dx.Failed() && units_.IsWindow() && units_.GetCurSel() >= 0)
        unitCode = static_cast<int>(units_.GetItemData(units_.GetCurSel()));
}

void CDependdlg::ShowMultiplier(int k) {
    // 1. The record.
    const int n = static_cast<int>(records.size());
    if (n == 0)
        return;
    current = k = std::clamp(k, 0, n - 1);
    const MaterialMultiplier& record = records[k];
    // 2. Its settings.
    disabled = record.disabled;
    format = std::clamp(record.format, 0, 2);
    variableCode = record.variable;
    unitCode = record.unit;
    // 3. The table.
    const std::vector<double>& v = record.values;
    table.count = 0;
    if (format == 0) {
        int pairs = static_cast<int>(v.size() / 2);
        table.Reserve(pairs);
        for (int i = 0; i < pairs; i++)
            table.first[i] = v[2 * i], table.second[i] = v[2 * i + 1];
        table.count = pairs;
    } else {
        int values = static_cast<int>(v.size());
        table.Reserve(values);
        for (int i = 0; i < values; i++)
            table.first[i] = i, table.second[i] = v[i];
        table.count = values;
    }
    // 4. The entry line.
    if (table.count > 0)
        entryFirst = table.first[table.count - 1], entrySecond = table.second[table.count - 1];
    else
        entryFirst = 0, entrySecond = 1;
    // 5. Variable, list, units, format.
    variableRow = variableRowOf(variableCode);
    if (IsWindow()) {
        UpdateData(false);
        int changed = dataChanged;
        RefreshList();
        dataChanged = changed;
        FillUnitCombo();
        OnFormatChanged();
        // 6. Position and the stepping buttons.
        char text[100];
        std::snprintf(text, sizeof text, "Multiplier:  %d  of %d", k + 1, n);
        SetDlgItemText(kCountText, text);
        if (ui::Window* next = GetDlgItem(kNext))
            next->EnableWindow(k + 1 < n);
        if (ui::Window* previous = GetDlgItem(kPrevious))
            previous->EnableWindow(k > 0);
    }
    // 7. Nothing deleted yet.
    deletedFirst = kLargestFloat;
    deletedSecond = -kLargestFloat;
}

void CDependdlg::FillUnitCombo() {
    if (!units_.IsWindow())
        return;
    units_.ResetContent();
    int codes[5], fallback = 0;
    unitsOfVariable(std::clamp(variableRow, 0, kMultiplierVariableCount - 1), codes, fallback);
    int selected = unitCode != 0 ? unitCode : fallback;
    int index = FillComboFromTable(units_, codes, selected);
    units_.SetCurSel(index);
    if (index >= 0)
        unitCode = static_cast<int>(units_.GetItemData(index));
}

void CDependdlg::RefreshList() {
    if (list_.IsWindow()) {
        list_.ResetContent();
        list_.SetTabStops({0, 1, 2, 3});
        for (int i = 0; i < table.count; i++)
            list_.AddString(rowText(table.first[i], table.second[i]));
    }
    if (IsWindow())
        UpdateData(false);
    dataChanged = 1;
}

void CDependdlg::OnFormatChanged() {
    if (IsWindow())
        UpdateData(true);
    static const int titles[3][2] = {{4040, 4041}, {4042, 4043}, {4042, 4044}};
    int f = std::clamp(format, 0, 2);
    firstTitle = LoadAddinString(titles[f][0]);
    secondTitle = LoadAddinString(titles[f][1]);
    if (!IsWindow())
        return;
    UpdateData(false);
    for (int id : {2313, 2314, kVmin, kVmax})
        if (ui::Window* control = GetDlgItem(id))
            control->ShowWindow(f == 0 ? ui::SW_HIDE : ui::SW_SHOW);
}

void CDependdlg::OnVariableChanged() {
    UpdateData(true);
    unitCode = 0;
    FillUnitCombo();
    variableCode = kMultiplierVariables[std::clamp(variableRow, 0, 5)].code;
}

void CDependdlg::OnListSelect() {
    UpdateData(true);
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= table.count)
        return;
    entryFirst = table.first[row];
    entrySecond = table.second[row];
    UpdateData(false);
}

void CDependdlg::OnAddUpdate() {
    if (IsWindow() && !UpdateData(true))
        return;
    table.AddOrUpdate(entryFirst, entrySecond);
    RefreshList();
}

void CDependdlg::OnDeleteSelected() {
    UpdateData(true);
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= table.count)
        return;
    deletedFirst = table.first[row];
    deletedSecond = table.second[row];
    table.Remove(row);
    RefreshList();
}

void CDependdlg::OnClearAll() {
    table.count = 0;
    RefreshList();
}

bool CDependdlg::ConfirmPendingEntry() {
    if (IsWindow() && !UpdateData(true))
        return false;
    if (entryFirst == deletedFirst && entrySecond == deletedSecond)
        return true;
    for (int i = 0; i < table.count; i++)
        if (table.first[i] == entryFirst && table.second[i] == entrySecond)
            return true;
    int answer = ui::AfxMessageBox(
        "Changed values on '<--Add/Update' line were not Added.\nYes to Add, No to discard.",
        ui::MB_YESNOCANCEL);
    if (answer == ui::IDCANCEL)
        return false;
    if (answer == ui::IDYES)
        OnAddUpdate();
    return true;
}

void CDependdlg::StoreMultiplier() {
    if (IsWindow())
        UpdateData(true);
    if (current < 0 || current >= static_cast<int>(records.size()))
        return;
    MaterialMultiplier& record = records[current];
    record.flags = 0;
    record.variable = variableCode;
    record.format = format;
    record.unit = unitCode;
    record.disabled = disabled;
    record.values.clear();
    for (int i = 0; i < table.count; i++) {
        if (format == 0)
            record.values.push_back(table.first[i]);
        record.values.push_back(table.second[i]);
    }
}

void CDependdlg::OnOK() {
    if (!ConfirmPendingEntry())
        return;
    StoreMultiplier();
    EndDialog(ui::IDOK);
}

void CDependdlg::OnNext(int step) {
    if (!ConfirmPendingEntry())
        return;
    StoreMultiplier();
    ShowMultiplier(current + step);
}

void CDependdlg::OnDelete() {
    table.count = 0;
    if (IsWindow())
        UpdateData(true);
    StoreMultiplier();
    EndDialog(ui::IDOK);
}

void CDependdlg::OnAddAnother() {
    if (!ConfirmPendingEntry())
        return;
    StoreMultiplier();
    MaterialMultiplier added;
    added.flags = 0;
    added.index = -1;
    added.next = 0;
    added.slot = records.empty() ? 0 : records.front().slot;
    added.variable = 0;
    added.unit = 39;
    added.format = 0;
    added.disabled = 0;
    added.values = {0.0, 1.0};
    records.push_back(added);
    ShowMultiplier(static_cast<int>(records.size()) - 1);
}

void CDependdlg::OnClose() {
    if (dataChanged && ui::AfxMessageBox("Numerical data may have changed. Discard changes?",
                                         ui::MB_OKCANCEL) != ui::IDOK)
        return;
    EndDialog(ui::IDCANCEL);
}

void CDependdlg::PlotMultiplier(bool value) {
    // 1. Titles.
    if (!UpdateData(true))
        return;
    std::string yTitle = "Factor";
    if (value)
        yTitle = propertyName + " (" + baseUnit + ")";
    std::string xTitle = kMultiplierVariables[std::clamp(variableRow, 0, 5)].longName;
    // 2. Enough data?
    const int needed = format == 2 ? 2 : 1;
    if (table.count < needed) {
        ui::AfxMessageBox("Not enough data points! ", ui::MB_OK);
        return;
    }
    // 3. The points.
    const double scale = value ? baseValue : 1.0;
    std::vector<double> x, y;
    if (format == 0) {
        for (int i = 0; i < table.count; i++) {
            x.push_back(table.first[i]);
            y.push_back(table.second[i] * scale);
        }
        if (table.count == 1) {
            x.push_back(x[0] + 1);
            y.push_back(y[0]);
        }
    } else {
        for (int i = 0; i <= 30; i++) {
            double v = vmin + i * (vmax - vmin) / 30;
            double f = 0;
            if (format == 1)
                for (int c = table.count - 1; c >= 0; c--)
                    f = f * v + table.second[c];
            else
                f = table.second[0] * std::pow(v, table.second[1]);
            x.push_back(v);
            y.push_back(f * scale);
        }
    }
    double xRange[3] = {*std::min_element(x.begin(), x.end()),
                        *std::max_element(x.begin(), x.end()), 0};
    if (format != 0)
        xRange[0] = vmin, xRange[1] = vmax;
    double yRange[3] = {*std::min_element(y.begin(), y.end()),
                        *std::max_element(y.begin(), y.end()), 0};
    // 4. A flat curve gets room around it.
    if (yRange[0] == yRange[1]) {
        double y0 = yRange[0];
        if (y0 != 0)
            yRange[0] = std::min(0.0, 2 * y0), yRange[1] = std::max(0.0, 2 * y0);
        else
            yRange[0] = -1, yRange[1] = 1;
    }
    xRange[2] = (xRange[1] - xRange[0]) / 4;
    yRange[2] = (yRange[1] - yRange[0]) / 4;
    // 5. The plot.
    const double* series[1] = {y.data()};
    const char* names[1] = {yTitle.c_str()};
    const unsigned colours[1] = {0xff0000};
    CPropertyPlot plot(this, x.data(), series, names, 1, static_cast<int>(x.size()), xTitle, yTitle,
                    colours, xRange, yRange);
    plot.DoModal();
}

// ---------------------------------------------------------------------------------------------
// The piecewise-linear list dialog.

namespace {
constexpr int kCaption = 2010, kDeleteAll = 2018;
} // namespace

glistboxdlg::glistboxdlg() : ui::Dialog(kTemplate) {
    ui::MessageMap& map = Map();
    map.Control(kList, ui::LBN_SELCHANGE, [this] { OnListSelect(); });
    map.Control(kList, ui::LBN_DBLCLK, [this] { OnListSelect(); });
    map.Command(kAddUpdate, [this] { OnAddUpdate(); });
    map.Command(kDeleteSelected, [this] { OnDeleteSelected(); });
    map.Command(kDeleteAll, [this] { OnDeleteAll(); });
}

bool glistboxdlg::OnInitDialog() {
    if (firstTitle.empty())
        firstTitle = LoadAddinString(3535);
    if (secondTitle.empty())
        secondTitle = LoadAddinString(3536);
    ui::Dialog::OnInitDialog();
    if (GetDlgItem(kList))
        list_.SubclassDlgItem(kList, this);
    SetDlgItemText(kCaption, caption);
    SetDlgItemText(kFirstTitle, firstTitle);
    SetDlgItemText(kSecondTitle, secondTitle);
    RefreshList();
    return true;
}

void glistboxdlg::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Text(kEntryFirst, entryTime);
    dx.Text(kEntrySecond, entryValue);
}

void glistboxdlg::RefreshList() {
    if (list_.IsWindow()) {
        list_.ResetContent();
        list_.SetTabStops({0, 1, 2, 3});
        for (int i = 0; i < table.count; i++)
            list_.AddString(rowText(table.first[i], table.second[i]));
    }
    if (IsWindow())
        UpdateData(false);
}

void glistboxdlg::OnListSelect() {
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= table.count)
        return;
    entryTime = table.first[row];
    entryValue = FormatSignificant(table.second[row], 7);
    UpdateData(false);
}

void glistboxdlg::OnAddUpdate() {
    if (!UpdateData(true))
        return;
    if (entryTime < startTime || entryTime > endTime) {
        ui::AfxMessageBox(LoadAddinString(3537), ui::MB_OK);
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

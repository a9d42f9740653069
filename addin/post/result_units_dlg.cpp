// The "Result Units" dialog (see result_units_dlg.h).
#include "addin/post/result_units_dlg.h"

#include "addin/host/addin_module.h"
#include "addin/host/addin_profile.h"
#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/post/result_units.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "ui/msgbox.h"

#include <algorithm>

namespace {

constexpr int kUnitCombo = 2169, kPerLabel = 2170, kPerCombo = 2171, kUseDefault = 2456,
              kSquared = 2457, kDefaultText = 2389, kFeaUnits = 2499, kFeaText = 2500;

// Each table ends in 0, which Copy takes as the end, so 0 can't be a unit code here. The Us and
// Metric variants hold the same codes in a different order, and that order matters: the first code
// is the fallback selection for a class without a default code.
const int kLengthUs[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
const int kLengthMetric[] = {6, 5, 4, 3, 2, 1, 10, 9, 8, 7, 0};
const int kForceUs[] = {14, 11, 12, 13, 0};
const int kForceMetric[] = {11, 12, 13, 14, 0};
const int kPressureUs[] = {24, 25, 27, 28, 19, 20, 21, 22, 23, 0};
const int kPressureMetric[] = {19, 20, 21, 22, 23, 24, 25, 27, 28, 0};
const int kTemperatureUs[] = {39, 37, 38, 40, 0};
const int kTemperatureMetric[] = {37, 38, 39, 40, 0};
const int kHeatUs[] = {59, 68, 69, 35, 65, 66, 0};
const int kHeatMetric[] = {35, 65, 66, 59, 68, 69, 0};
const int kPowerUs[] = {36, 59, 68, 69, 35, 65, 66, 0};
const int kPowerMetric[] = {35, 65, 66, 36, 59, 68, 69, 0};
const int kAngle[] = {63, 64, 0};
const int kAngle19[] = {70, 71, 0};
const int kVolt[] = {41, 0};
const int kAmpere[] = {42, 0};
const int kCoulomb[] = {58, 0};

// Copies up to the terminator, at most 11 codes, so the closing 0 still fits in out[11]. The
// longest table here has 10 codes; a longer one would need a larger `out` in the callers too.
int Copy(const int* list, int out[12]) {
    int n = 0;
    while (list[n] && n < 11) {
        out[n] = list[n];
        ++n;
    }
    out[n] = 0;
    return n;
}

// A null tree counts as metric.
bool IsUsCase(const CFeaTreeDlg* tree) {
    return tree && !tree->IsMetricUnits();
}

} // namespace

// Both outputs are set before the switch, so a class without a case gives an empty list and -1.
// Classes that leave -1 (temperature, pressure and others) rely on FillUnitCombos to take the
// first code of the list, for example 24 for class 7 in a US case and 19 in a metric one.
int ResultClassUnitCodes(int c, bool us, int out[12], int* defaultCode) {
    *defaultCode = -1;
    out[0] = 0;
    switch (c) {
    case 1:
        *defaultCode = 64;
        return Copy(kAngle, out);
    // Class 2 takes the metric order whatever `us` says; its default still follows the length unit
    // of the case.
    case 2:
        *defaultCode = 0;
        return Copy(kLengthMetric, out);
    case 3:
    case 4:
    case 5:
    case 16:
        *defaultCode = 0;
        return Copy(us ? kLengthUs : kLengthMetric, out);
    case 6:
    case 8:
    case 11:
    case 20:
        *defaultCode = us ? 14 : 11;
        return Copy(us ? kForceUs : kForceMetric, out);
    case 7:
        return Copy(us ? kPressureUs : kPressureMetric, out);
    case 9:
        return Copy(us ? kTemperatureUs : kTemperatureMetric, out);
    case 10:
        return Copy(us ? kHeatUs : kHeatMetric, out);
    case 12:
    case 21:
        return Copy(us ? kPowerUs : kPowerMetric, out);
    case 13:
        return Copy(kVolt, out);
    case 14:
    case 22:
        return Copy(kAmpere, out);
    case 15:
        return Copy(kCoulomb, out);
    case 19:
        *defaultCode = 70;
        return Copy(kAngle19, out);
    default:
        return 0;
    }
}

// Tells apart classes that share a unit table. Classes 6, 8, 11 and 20 all offer the force codes,
// but give 2, 3, 0 and 1 here: force per length squared, force times length, plain force and force
// per length.
int ResultClassLengthPart(int c) {
    switch (c) {
    case 6:
    case 10:
    case 14:
    case 15:
        return 2;
    case 8:
        return 3;
    case 13:
    case 20:
    case 21:
    case 22:
        return 1;
    default:
        return 0;
    }
}

// Only classes offering length codes have a time power: 2 and 4 are a length per time, 5 a length
// per time squared, while 3 and 16 remain plain lengths.
int ResultClassTimePower(int c) {
    switch (c) {
    case 2:
    case 4:
        return 1;
    case 5:
        return 2;
    default:
        return 0;
    }
}

DlgResultUnits::DlgResultUnits(ui::Window* parent)
    : ui::Dialog(kTemplate, parent), tree(GetActiveFeaTree()) {
    feaUnits = tree ? tree->settings.resultUnitSystem : 0;
    Map().Command(2459, [this] { OnAccept(); });
    Map().Command(2279, [this] { OnSaveDefaults(); });
    // The check box goes into the case's settings at once, not in OnAccept. enableUnits and
    // OnSaveDefaults read the setting from the case, so it must be stored before enableUnits runs.
    Map().Command(kFeaUnits, [this] {
        UpdateData(true);
        if (tree)
            tree->settings.resultUnitSystem = feaUnits;
        enableUnits();
    });
    for (int combo : {kUnitCombo, kPerCombo})
        Map().Control(unsigned(combo), ui::CBN_SELCHANGE, [this] {
            // The old indices must be taken before UpdateData(true) overwrites them. Choosing
            // another entry in either combo clears "use default", and UpdateData(false) shows
            // that; choosing the same entry again leaves the check box alone.
            const int unit = unitIndex, per = perLengthIndex;
            UpdateData(true);
            if (useDefault && (unitIndex != unit || perLengthIndex != per)) {
                useDefault = 0;
                UpdateData(false);
            }
        });
}

// An unknown name leaves `resultClass` as it was, while a refused class is still stored in it. The
// return value is therefore what tells the caller whether the dialog may run, since the class
// later indexes the settings arrays.
int DlgResultUnits::SetQuantity(const std::string& name) {
    quantity = name;
    const ResultQuantity* row = FindResultQuantity(name);
    if (!row)
        return 0;
    resultClass = row->resultClass;
    // Class 23 (vorticity, shown per second) offers no alternate units, as 0, 17 and 18.
    if (resultClass == 0 || resultClass == 17 || resultClass == 18 || resultClass == 23 ||
        resultClass < 0 || resultClass >= kResultClassCount) {
        ResourceScope resources;
        AddinMessageBox(3001, ui::MB_OK);
        return 0;
    }
    return 1;
}

int DlgResultUnits::SetQuantityByCode(int item) {
    return SetQuantity(ResultItemName(item));
}

// The integration length has no lookup in the quantity table: its name comes from the resources
// and its class is fixed at 16, so this can't fail.
int DlgResultUnits::SetIntegrateLength() {
    ResourceScope resources;
    quantity = LoadAddinString(3000);
    resultClass = 16;
    return 1;
}

// Reads the setting of the case, not `feaUnits`. With FEA units on, the unit controls are
// disabled; without a case they stay enabled.
void DlgResultUnits::enableUnits() {
    for (int id : {kUseDefault, kUnitCombo, kPerLabel, kPerCombo, kSquared})
        if (ui::Window* w = GetDlgItem(id))
            w->EnableWindow(!(tree && tree->settings.resultUnitSystem));
}

bool DlgResultUnits::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    // 1.
    if (resultClass < 0 || !tree) {
        ResourceScope resources;
        SetDlgItemText(kDefaultText, LoadAddinString(3002));
        return result;
    }
    // 2.
    ResultUnitDefault& entry = tree->settings.resultUnits[resultClass];
    // OnAccept compares the entry with these three values to decide whether the units changed.
    initialUse = entry.stored;
    initialUnit = entry.unit;
    initialPerLength = entry.perLengthUnit;
    // 3. The default unit text: the label with FEA units and this class's choice cleared.
    std::string text;
    double scale = 1, offset = 0;
    // Class 16 is set by SetIntegrateLength with a resource string as its name, so its default
    // text is taken straight from the length unit of the case.
    if (resultClass == 16) {
        text = GetUnitName(tree->settings.lengthUnit);
    } else {
        const int fea = tree->settings.resultUnitSystem;
        const int use = entry.stored;
        // `entry` refers to the live settings, and the label is built from them. Both values are
        // changed only for the call and must be put back right after it, or opening the dialog
        // would alter the case.
        tree->settings.resultUnitSystem = 0;
        entry.stored = 0;
        BuildResultUnitLabel(quantity, tree, &text, &scale, &offset);
        tree->settings.resultUnitSystem = fea;
        entry.stored = use;
    }
    SetDlgItemText(kDefaultText, "Default: " + text);
    // 4-5.
    useDefault = entry.stored ? 0 : 1;
    // Must run before UpdateData(false) below, which selects the combo entries from the indices
    // set here.
    FillUnitCombos();
    // 6.
    {
        const int fea = tree->settings.resultUnitSystem;
        // The same borrowing of the live setting, this time with FEA units forced on to get the
        // text beside that check box.
        tree->settings.resultUnitSystem = 1;
        BuildResultUnitLabel(quantity, tree, &text, &scale, &offset);
        tree->settings.resultUnitSystem = fea;
        SetDlgItemText(kFeaText, text);
    }
    // 7.
    UpdateData(false);
    enableUnits();
    return result;
}

void DlgResultUnits::FillUnitCombos() {
    if (!tree || resultClass < 0)
        return;
    const bool us = IsUsCase(tree);
    int codes[12];
    int defaultCode = -1;
    int n = ResultClassUnitCodes(resultClass, us, codes, &defaultCode);
    // A class without a list of its own gets the metric length codes, so `codes[0]` below is a
    // real code.
    if (n == 0)
        n = Copy(kLengthMetric, codes);
    if (defaultCode == 0)
        defaultCode = tree->settings.lengthUnit;
    const ResultUnitDefault& entry = tree->settings.resultUnits[resultClass];
    // The selected code is the entry's unit, else the class default, else the first code offered.
    // A class 6 entry without a unit in a metric case selects 11; a class 1 entry selects 64,
    // although 63 comes first in its list.
    int code = entry.unit;
    if (code == 0)
        code = defaultCode > 0 ? defaultCode : codes[0];
    if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kUnitCombo)))
        unitIndex = FillComboFromTable(*combo, codes, code);
    // With a length part the second combo offers length units, starting from the case's length
    // unit if the entry has none. The "squared" control shows only for part 2, and part 3 turns
    // the label into a multiplication sign.
    const int part = ResultClassLengthPart(resultClass);
    if (part != 0) {
        if (ui::Window* squared = GetDlgItem(kSquared))
            squared->ShowWindow(part == 2 ? ui::SW_SHOW : ui::SW_HIDE);
        int lengths[12];
        Copy(us ? kLengthUs : kLengthMetric, lengths);
        const int per = entry.perLengthUnit ? entry.perLengthUnit : tree->settings.lengthUnit;
        if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kPerCombo)))
            perLengthIndex = FillComboFromTable(*combo, lengths, per);
        if (part == 3)
            SetDlgItemText(kPerLabel, " *");
    } else {
        for (int id : {kPerCombo, kSquared})
            if (ui::Window* w = GetDlgItem(id))
                w->ShowWindow(ui::SW_HIDE);
        // Without a length part the label is free to carry the time power: empty for 0, string
        // 3005 for 1, and the same string with "^2" for 2, as for class 5.
        const int power = ResultClassTimePower(resultClass);
        ResourceScope resources;
        SetDlgItemText(kPerLabel, power == 0   ? std::string()
                                  : power == 1 ? LoadAddinString(3005)
                                               : LoadAddinString(3005) + "^2");
    }
}

// Serves both directions: UpdateData(true) fills the members from the controls, UpdateData(false)
// sets the controls from the members.
void DlgResultUnits::DoDataExchange(ui::DataExchange& dx) {
    dx.Check(kUseDefault, useDefault);
    dx.ComboIndex(kUnitCombo, unitIndex);
    dx.ComboIndex(kPerCombo, perLengthIndex);
    dx.Check(kFeaUnits, feaUnits);
}

void DlgResultUnits::OnAccept() {
    if (!UpdateData(true))
        return;
    if (tree && resultClass >= 0) {
        ResultUnitDefault& entry = tree->settings.resultUnits[resultClass];
        // Going back to the default only clears `stored`; the unit codes chosen earlier stay in
        // the entry and are selected again when the dialog next opens.
        entry.stored = useDefault ? 0 : 1;
        if (!useDefault) {
            if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kUnitCombo)))
                entry.unit = int(combo->GetItemData(combo->GetCurSel()));
            if (ResultClassLengthPart(resultClass) != 0)
                if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kPerCombo)))
                    entry.perLengthUnit = int(combo->GetItemData(combo->GetCurSel()));
        }
        // The flag is set on a real difference and never cleared here. Going from an own unit to
        // the default counts, as `stored` goes from 1 to 0.
        if (entry.stored != initialUse || entry.unit != initialUnit ||
            entry.perLengthUnit != initialPerLength)
            tree->resultUnitsChanged = 1;
    }
    EndDialog(ui::IDOK);
}

// One press saves one of two things. If the FEA units setting of the case differs from the saved
// one, only that setting is saved; the row of this class is saved when they already agree. After
// the first kind of press they agree, so a second press saves the row.
void DlgResultUnits::OnSaveDefaults() {
    if (!UpdateData(true) || !tree || resultClass < 0)
        return;
    if (tree->settings.resultUnitSystem == g_ResultFeaUnits) {
        ResultUnitDefault& row = g_ResultUnitDefaults[resultClass];
        row.stored = useDefault ? 0 : 1;
        if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kUnitCombo)))
            row.unit = int(combo->GetItemData(combo->GetCurSel()));
        if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kPerCombo)))
            row.perLengthUnit = int(combo->GetItemData(combo->GetCurSel()));
        SaveDefaultResultUnits();
    } else {
        g_ResultFeaUnits = tree->settings.resultUnitSystem;
        if (CTollenApp* app = GetTollenApp())
            app->GetProfile().WriteInt(g_GeneralSection, g_ResultFeaUnitsKey, g_ResultFeaUnits);
    }
    ResourceScope resources;
    AddinMessageBox(3004, ui::MB_OK);
}

// The "Custom Units" dialog (see sys_unit_dialog.h).
//
// The members mirror the controls: data exchange binds each symbol edit to its text member and
// each factor edit to its double member, each combo to its member control. Every handler
// first reads the controls into the members and ends by writing them back, so the members
// are the state and the controls only show it.
#include "addin/host/sys_unit_dialog.h"

#include "addin/host/resource_dll.h"
#include "ui/msgbox.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kQuickDefaultCombo = 2440;
constexpr int kGcStatic = 2523;
constexpr int kDerivedButton = 2525;
constexpr int kZeroScaleMessage = 4067;

// The position in this list is the system type: `type_` selects the combo entry and the chosen
// index becomes `type_` again, so the order must not change alone.
const char* const kSystemNames[4] = {"Metric-MKS", "US", "Metric-CGS", "Metric-mMKS"};

// The slots with edit controls, in the order their factor edits are checked.
const int kEditedSlots[] = {kSlotLength, kSlotForce,     kSlotMass,   kSlotEnergy,
                            kSlotTime,   kSlotPotential, kSlotCurrent};

// The pattern must use exactly one double followed by four strings, in this order. Text beyond 511
// characters is cut off.
std::string format(const char* pattern, double value, const std::string& a, const std::string& b,
                   const std::string& c, const std::string& d) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, value, a.c_str(), b.c_str(), c.c_str(), d.c_str());
    return text;
}

} // namespace

// The combo id comes last, and 0 means that the control does not exist. Temperature has a combo
// only, which is why `kEditedSlots` leaves it out.
UnitControlIds UnitControlsOfSlot(int slot) {
    switch (slot) {
    case kSlotLength:
        return {2501, 2502, 2503};
    case kSlotForce:
        return {2504, 2505, 2506};
    case kSlotMass:
        return {2507, 2508, 2509};
    case kSlotEnergy:
        return {2510, 2511, 2512};
    case kSlotTime:
        return {2513, 2514, 2515};
    case kSlotTemperature:
        return {0, 0, 2516};
    case kSlotPotential:
        return {2517, 2518, 2519};
    case kSlotCurrent:
        return {2520, 2521, 2522};
    default:
        return {0, 0, 0};
    }
}

// The starting values come from the global unit system, so that has to be filled before the dialog
// is constructed.
CSysUnit::CSysUnit(ui::Window* parent) : ui::Dialog(kTemplate, parent) {
    type_ = g_CurrentUnitSystem.type;
    for (int s = 0; s < kUnitSlotCount; s++) {
        groups_[s].factor = g_CurrentUnitSystem.rows[s].factor;
        groups_[s].symbol = g_CurrentUnitSystem.rows[s].symbol;
        groups_[s].code = g_CurrentUnitSystem.rows[s].code;
    }
    ui::MessageMap& map = Map();
    for (int s : kEditedSlots) {
        const UnitControlIds ids = UnitControlsOfSlot(s);
        map.Control(ids.symbol, ui::EN_CHANGE, [this] { OnUnitTextChange(); });
        map.Control(ids.factor, ui::EN_CHANGE, [this] { OnUnitTextChange(); });
    }
    for (int s = 0; s < kUnitSlotCount; s++)
        map.Control(UnitControlsOfSlot(s).combo, ui::CBN_SELCHANGE,
                    [this] { OnUnitComboChange(); });
    map.Control(kQuickDefaultCombo, ui::CBN_SELCHANGE, [this] { OnQuickDefaultChange(); });
    map.Command(kDerivedButton, [this] { OnDerivedConstants(); });
}

void CSysUnit::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    for (int s = 0; s < kUnitSlotCount; s++) {
        const UnitControlIds ids = UnitControlsOfSlot(s);
        // Temperature has no edits to bind; its symbol and factor come only from the chosen
        // preset.
        if (ids.symbol) {
            dx.Text(ids.symbol, groups_[s].symbol);
            dx.Text(ids.factor, groups_[s].factor);
        }
        dx.Control(ids.combo, groups_[s].combo);
    }
    dx.Control(kQuickDefaultCombo, quickDefault_);
}

void CSysUnit::membersToControls() {
    // Writing an edit can raise EN_CHANGE. Without the flag, the handler would read the controls
    // back halfway through and overwrite members not yet written with old text.
    writingControls_ = true;
    UpdateData(false);
    writingControls_ = false;
}

bool CSysUnit::OnInitDialog() {
    // The first data exchange also writes the edits, so it needs the same guard. The combos can be
    // filled only after it has bound them to their members.
    writingControls_ = true;
    ui::Dialog::OnInitDialog();
    writingControls_ = false;
    quickDefault_.ResetContent();
    for (const char* name : kSystemNames)
        quickDefault_.AddString(name);
    quickDefault_.SetCurSel(type_);
    FillUnitCombos();
    membersToControls();
    // For slots with a preset code, the symbol and factor stored earlier are replaced by those of
    // the preset table.
    ReadUnitCombos();
    EnablePresetFields();
    UpdateGcText();
    return true;
}

// Also runs while the dialog is open, from `UpdateGcText` and `OnDerivedConstants`, so the global
// system follows the edits before OK is pressed.
void CSysUnit::SaveGlobals() {
    g_CurrentUnitSystem.type = type_;
    for (int s = 0; s < kUnitSlotCount; s++)
        g_CurrentUnitSystem.rows[s] = {groups_[s].symbol, groups_[s].factor, groups_[s].code};
}

bool CSysUnit::FillUnitCombo(ui::ComboBox& combo, const PresetTable& table, int code,
                             bool temperature) {
    combo.ResetContent();
    // Types 0 and 1 have no preferred rows. Type 2 gives 1 << 6 = 64 and type 3 gives 1 << 7 = 128
    // as the mask bit that moves a row to the top.
    const int preferred = type_ < 2 ? 0 : 1 << (type_ + 4);
    const int family = type_ == kUsUnits ? kPresetUs : kPresetMetric;
    const int other = type_ == kUsUnits ? kPresetMetric : kPresetUs;
    int remembered = -1;
    auto add = [&](const UnitPreset& row) {
        const int index = combo.AddString(row.symbol);
        combo.SetItemData(index, static_cast<uintptr_t>(row.code));
        if (row.code == code)
            remembered = index;
    };
    // Preferred rows first, then the system's family, then the other family.
    for (int pass = 0; pass < 3; pass++)
        for (int i = 0; i < table.count; i++) {
            const UnitPreset& row = table.rows[i];
            // Preferred rows are kept out of the later passes, so that they are not listed twice.
            const bool isPreferred = preferred != 0 && (row.mask & preferred);
            if ((pass == 0 && isPreferred) || (pass == 1 && !isPreferred && (row.mask & family)) ||
                (pass == 2 && !isPreferred && (row.mask & other)))
                add(row);
        }
    // Temperature has no "User Defined" entry, so an unknown code falls back to the first row and
    // the result is always true.
    if (temperature) {
        combo.SetCurSel(remembered >= 0 ? remembered : 0);
        return true;
    }
    const int userDefined = combo.AddString("User Defined");
    // Item data 0 marks the user-defined entry, so no preset row may have the code 0.
    combo.SetItemData(userDefined, 0);
    if (code == 0)
        remembered = userDefined;
    // The code belongs to no listed row. Nothing is selected, and the caller sets the code to 0,
    // which keeps the symbol and factor and opens the edits for typing.
    if (remembered < 0) {
        combo.SetCurSel(-1);
        return false;
    }
    combo.SetCurSel(remembered);
    return true;
}

void CSysUnit::FillUnitCombos() {
    for (int s = 0; s < kUnitSlotCount; s++) {
        const bool temperature = s == kSlotTemperature;
        if (!FillUnitCombo(groups_[s].combo, PresetsOfSlot(s), groups_[s].code, temperature))
            groups_[s].code = 0;
    }
    // Must come before `EnablePresetFields`, which starts by reading the controls and would
    // otherwise bring old text back into the members.
    membersToControls();
    EnablePresetFields();
}

void CSysUnit::ReadUnitCombos() {
    // Takes typed values into the members first, since the final write puts all members back into
    // the controls.
    UpdateData(true);
    for (int s = 0; s < kUnitSlotCount; s++) {
        Group& g = groups_[s];
        const int index = g.combo.GetCurSel();
        if (index < 0)
            continue;
        g.code = static_cast<int>(g.combo.GetItemData(index));
        if (g.code == 0)
            continue; // "User Defined": the typed symbol and factor stay
        g.symbol = g.combo.GetLBText(index);
        g.factor = PresetFactor(PresetsOfSlot(s), g.code);
    }
    membersToControls();
}

void CSysUnit::EnablePresetFields() {
    UpdateData(true);
    for (int s : kEditedSlots) {
        const UnitControlIds ids = UnitControlsOfSlot(s);
        // Only user-defined units can be typed over; a preset's symbol and factor are locked so
        // that they keep matching its code.
        const bool editable = groups_[s].code == 0;
        for (int id : {ids.symbol, ids.factor})
            if (ui::Window* edit = GetDlgItem(id))
                edit->EnableWindow(editable);
    }
}

void CSysUnit::UpdateGcText() {
    for (int s : kEditedSlots) {
        const std::string text = GetDlgItemText(UnitControlsOfSlot(s).factor);
        // The raw text is checked before any exchange, since an edit may be empty while the user
        // types; empty or non-numeric text reads as 0. One such factor in any edited slot stops
        // both the calculation and the saving of the globals.
        if (std::strtod(text.c_str(), nullptr) == 0.0) {
            SetDlgItemText(kGcStatic, "Gc = ???");
            return;
        }
    }
    UpdateData(true);
    SaveGlobals();
    // Each factor is the size of one unit in SI. With pound-force 4.44822, second 1, pound
    // 0.453592 and foot 0.3048 this gives 4.44822 / 0.138255 = 32.174; with all factors 1 it gives
    // 1.
    const double gc = groups_[kSlotForce].factor * groups_[kSlotTime].factor *
                      groups_[kSlotTime].factor /
                      (groups_[kSlotMass].factor * groups_[kSlotLength].factor);
    SetDlgItemText(kGcStatic, "Using F=Ma/Gc, where Gc = " +
                                  format("%f %s * %s / (%s * %s^2)", gc, groups_[kSlotMass].symbol,
                                         groups_[kSlotLength].symbol, groups_[kSlotForce].symbol,
                                         groups_[kSlotTime].symbol));
}

void CSysUnit::OnUnitTextChange() {
    if (writingControls_)
        return;
    UpdateGcText();
}

void CSysUnit::OnUnitComboChange() {
    // The codes must be read first, because they decide which edits are enabled, and the Gc text
    // needs the new factors in the edits.
    ReadUnitCombos();
    EnablePresetFields();
    UpdateGcText();
}

void CSysUnit::OnQuickDefaultChange() {
    UpdateData(true);
    // Without a selection the present system stays.
    type_ = quickDefault_.GetCurSel() < 0 ? type_ : quickDefault_.GetCurSel();
    FillUnitCombos();
    // The lists were just reordered for the new system, so index 0 is its first choice.
    // User-defined slots keep their typed values, and potential and current keep their unit.
    for (int s : {kSlotLength, kSlotForce, kSlotMass, kSlotEnergy, kSlotTime})
        if (groups_[s].code != 0)
            groups_[s].combo.SetCurSel(0);
    groups_[kSlotTemperature].combo.SetCurSel(0);
    ReadUnitCombos();
    UpdateGcText();
}

void CSysUnit::OnDerivedConstants() {
    UpdateData(true);
    SaveGlobals();
    const Group& l = groups_[kSlotLength];
    const Group& f = groups_[kSlotForce];
    const Group& m = groups_[kSlotMass];
    const Group& e = groups_[kSlotEnergy];
    const Group& t = groups_[kSlotTime];
    const Group& temp = groups_[kSlotTemperature];
    std::string text = "Stefan-Boltzman constant = ";
    if (e.factor == 0.0) {
        text += "Undefined";
    } else {
        // Converts the SI value: length squared, temperature to the fourth and time multiply,
        // energy divides, because the constant is energy per time, area and temperature to the
        // fourth.
        const double sigma = l.factor * l.factor * temp.factor * temp.factor * temp.factor *
                             temp.factor * t.factor * 5.670373e-8 / e.factor;
        text +=
            format("%g %s / (%s * %s^2 * %s^4)", sigma, e.symbol, t.symbol, l.symbol, temp.symbol);
    }
    text += "\nJoule Heating Conversion = ";
    if (e.factor == 0.0) {
        text += "Undefined";
    } else {
        // One watt is one joule per second, hence time over energy: with an hour (3600) and an
        // energy unit of 1055.06 J the result is 3.41213.
        char joule[256];
        std::snprintf(joule, sizeof joule, "%g (%s/%s)/ watt", t.factor / e.factor,
                      e.symbol.c_str(), t.symbol.c_str());
        text += joule;
    }
    const double gc = f.factor * t.factor * t.factor / (m.factor * l.factor);
    text += "\nUsing F=Ma/Gc, then Gc = " +
            format("%f %s * %s / (%s * %s^2)", gc, m.symbol, l.symbol, f.symbol, t.symbol);
    char gravity[256];
    // Standard gravity in the chosen units: with a length factor of 0.001 and a time factor of 1
    // it prints 9806.650000.
    std::snprintf(gravity, sizeof gravity, "%f %s / %s^2", 9.80665 * t.factor * t.factor / l.factor,
                  l.symbol.c_str(), t.symbol.c_str());
    text += "\nGravitional acceleration g = " + std::string(gravity);
    ui::AfxMessageBox(text, ui::MB_OK);
}

bool CSysUnit::OnHelpInfo(unsigned /*context*/) {
    ui::WinHelp(kHelpTopic);
    return true;
}

void CSysUnit::OnOK() {
    // When the controls cannot be read into the members, the dialog stays open.
    if (!UpdateData(true))
        return;
    // Only negative factors are refused here. A zero passes and is dealt with by `RunUnitDialog`
    // after the dialog has closed.
    for (int s = 0; s < kUnitSlotCount; s++)
        if (groups_[s].factor < 0.0) {
            ui::AfxMessageBox("The " + std::string(g_UnitSlotNames[s]) +
                                  " unit factor is negative. Enter a positive factor.",
                              ui::MB_OK);
            // Puts the focus on the offending edit, so that the user can correct it at once.
            if (ui::Window* edit = GetDlgItem(UnitControlsOfSlot(s).factor))
                GotoDlgCtrl(edit);
            return;
        }
    EndDialog(ui::IDOK);
}

int RunUnitDialog(UnitSystem& record, ui::Window* parent) {
    // Has to precede the dialog, whose constructor reads the global system and not the record.
    record.ToGlobal();
    int result;
    {
        // Declared before the dialog, so the chosen resource table stays current until the dialog
        // is destroyed.
        ResourceScope scope;
        CSysUnit dialog(parent);
        result = dialog.DoModal();
        if (result == ui::IDOK)
            dialog.SaveGlobals();
    }
    // On any answer but OK the caller's record is not copied back and keeps its values.
    if (result != ui::IDOK)
        return result;
    record.CopyFromGlobal();
    if (record.FixZeroScales())
        AddinMessageBox(kZeroScaleMessage, ui::MB_OK);
    return result;
}

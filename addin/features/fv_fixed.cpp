// Fixed temperature, voltage and velocity constraints (see fv_fixed.h).
#include "addin/features/fv_fixed.h"

#include "addin/features/fv_position.h"
#include "addin/features/fv_subpanes.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/bc_symbols.h"
#include "addin/viewer/number_format.h"
#include "graphics/graphics.h"
#include "ui/controls.h"

#include <cmath>
#include <cstdio>

namespace {

// The format comes from a string resource and must take a double and then a C string, in that
// order. Text beyond 159 characters is cut off.
std::string formatText(const std::string& format, float value, const std::string& unit) {
    char text[160];
    std::snprintf(text, sizeof text, format.c_str(), double(value), unit.c_str());
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Temperature and voltage.

CFvcScalar::CFvcScalar(int templateId, int kindValue) : CFvBase(templateId), kind(kindValue) {
    geometryState = kGeometryEmpty;
    // Both pointers lead into edit, which lives as long as the pane. Copying saved to edit
    // replaces the contents but not the objects, so the pointers stay valid across save, cancel
    // and load.
    advData = &edit.advanced;
    currentList = &edit.geometry;
    if (kind == 0) {
        edit.unit = 39;
        // The local tree is the active case and hides the member of the same name. Without an
        // active case the unit stays 39.
        if (CFeaTreeDlg* tree = GetActiveFeaTree())
            edit.unit = tree->settings.secondUnit;
    } else {
        edit.unit = 41;
    }
    // Taken after the defaults are chosen, so that a cancel before the first save brings back the
    // same unit.
    saved = edit;
    BindBaseControls();
    static const int edits[] = {kValue, 0};
    BindEdits(edits);
    static const int combos[] = {kUnitCombo, 0};
    BindModified(combos, ui::CBN_SELCHANGE);
    Map().Control(kGeometryList, ui::LBN_SELCHANGE,
                  [this] { OnGeometryListSelect(edit.geometry, listBox()); });
}

ui::ListBox* CFvcScalar::listBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

void CFvcScalar::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Text(kValue, edit.value);
}

void CFvcScalar::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    // Kept as the text for GetAddButtonCaption; it stays empty if the template has no such button.
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    UpdateData(true);
    UpdateTimeTableLabels();
    UpdateDisplay();
    // Both branches end by writing edit to the controls. UpdateUnitCombo does so itself after
    // filling the list, which only the temperature pane needs.
    if (kind == 0)
        UpdateUnitCombo();
    else
        UpdateData(false);
}

// Ends with UpdateData(false), which writes the value field too. A caller that wants to keep
// freshly typed text must read the controls first.
void CFvcScalar::UpdateUnitCombo() {
    if (!IsWindow())
        return;
    // Both tables hold the same four codes and end with 0; only the order differs between unit
    // systems. Without a tree the second one is used.
    static const int metric[] = {37, 38, 39, 40, 0};
    static const int us[] = {39, 37, 38, 40, 0};
    if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kUnitCombo)))
        FillComboFromTable(*combo, tree && tree->IsMetricUnits() ? metric : us, edit.unit);
    UpdateData(false);
}

void CFvcScalar::UpdateControls() {
    if (!IsWindow())
        return;
    UpdateData(true);
    UpdateTimeTableLabels();
}

void CFvcScalar::UpdateUnits() {
    if (kind == 0)
        UpdateUnitCombo();
    else if (IsWindow())
        UpdateData(false);
}

// Describes the edit copy, so the text can run ahead of what is saved. In a temperature pane a
// value of 70 with unit 39 gives "Fix T = 70 F".
std::string CFvcScalar::ComposeText() const {
    return formatText(LoadAddinString(kind == 0 ? 3234 : 3250), edit.value, GetUnitName(edit.unit));
}

void CFvcScalar::UpdateDisplay() {
    // UpdateData comes last in the condition, so the controls are read only when there is a leaf
    // to label. If the reading fails, the old leaf text stays.
    if (!IsWindow() || !tree || !leaf || !UpdateData(true))
        return;
    tree->SetLeafText(leaf, ComposeText());
}

void CFvcScalar::RedrawSymbol() {
    if (!IsWindow())
        return;
    UpdateData(true);
    // Nothing may be drawn without an open segment, and this early return must not reach the
    // closing call at the end.
    if (!OpenBcSymbolSegment(*this))
        return;
    if (kind == 0)
        SetHoopsColorRgb(0.75f, 0, 0);
    else
        SetHoopsColorRgb(0, 0.75f, 0);
    for (const GeoRef& ref : edit.geometry) {
        // Samples and shape start afresh for each reference, so points of one entity are not drawn
        // again with the next. An entity that yields no geometry is skipped.
        std::vector<EntitySample> samples;
        int shape = 0;
        if (ExtractEntityGeometry(ref, samples, shape))
            DrawBcPointSymbols(samples);
    }
    CloseBcSymbolSegment(*this);
}

void CFvcScalar::OnAddGeometry() {
    BeginGeometryPick(edit.geometry, LoadAddinString(kind == 0 ? 3233 : 3249), 15, 0);
}

void CFvcScalar::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    ConstraintPaneShown(*this, shown);
}

void CFvcScalar::SaveData() {
    if (IsWindow()) {
        UpdateData(true);
        // The unit combo is not part of DoDataExchange, so its choice reaches edit.unit only here.
        // With no row selected the former unit is kept, and the voltage pane always keeps its own.
        if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kUnitCombo));
            kind == 0 && combo && combo->GetCurSel() >= 0)
            edit.unit = int(combo->GetItemData(combo->GetCurSel()));
    }
    // Runs without a window as well; edit is then stored as it stands.
    saved = edit;
    UpdateDisplay();
}

void CFvcScalar::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    // The controls must be rewritten before UpdateDisplay and RedrawSymbol run, because both read
    // them back into edit. In the other order the discarded input would return.
    UpdateData(false);
    FillGeometryList(edit.geometry, listBox());
    // The unit is outside the data exchange, so the list has to be filled again to show the
    // restored one.
    if (kind == 0)
        UpdateUnitCombo();
    UpdateDisplay();
    RefreshSymbol();
    // While the tree is loading, the geometry selection in the host is left alone.
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

void CFvcScalar::OnSemiModalOK(FeaLeaf* subPane) {
    // A null leaf or a pane of another type gives a null pointer here, and the call then does
    // nothing.
    if (auto* advanced = subPane ? dynamic_cast<CFvsAdvanced*>(subPane->pane) : nullptr)
        AcceptAdvData(advanced);
}

int CFvcScalar::SyncGeometry(bool remove) {
    return SyncEditedGeometry(edit.geometry, saved.geometry, remove);
}

void CFvcScalar::OnPickSelectionChanged() {
    // Only the edit list follows the picking; saved.geometry keeps its entries until SaveData, so
    // CancelChanges can restore them.
    TakePickedGeometry(edit.geometry);
}

void CFvcScalar::OnPickEnded(bool cancelled) {
    if (!cancelled)
        FillGeometryList(edit.geometry, listBox());
}

void CFvcScalar::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    // The record name depends on the kind and must be the same here and in ReadSettings. If the
    // record cannot be set up, nothing is written.
    if (!InitFeatureRecord(record, kind == 0 ? "CFvcTemperature" : "CFvcVoltage"))
        return;
    record.disabled = disabled;
    // Written from saved, so changes not yet accepted in the pane do not get into the file.
    record.ints["i1"] = {saved.unit};
    record.floats["f1"] = {saved.value};
    record.geometry = saved.geometry;
    AdvToRecord(saved.advanced, record);
    WriteFeatureRecord(writer, record);
}

void CFvcScalar::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, kind == 0 ? "CFvcTemperature" : "CFvcVoltage"))
        return;
    // The record is filled just as for writing, which gives the reader the expected keys and
    // lengths. An entry that the reader leaves untouched keeps its present value.
    record.ints["i1"] = {saved.unit};
    record.floats["f1"] = {saved.value};
    record.geometry = saved.geometry;
    AdvToRecord(saved.advanced, record);
    ReadFeatureRecord(reader, record);
    // at() throws std::out_of_range if the reader left the list empty.
    saved.unit = record.ints["i1"].at(0);
    saved.value = record.floats["f1"].at(0);
    saved.geometry = record.geometry;
    AdvFromRecord(record, saved.advanced);
    // Loading replaces both copies, so pending input in the pane is dropped.
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        FillGeometryList(edit.geometry, listBox());
    }
}

// ---------------------------------------------------------------------------------------------
// Velocity.

namespace {
// Controls that only the fluid variant shows. The closing 0 ends the list for ShowDlgItems.
const int kFluidControls[] = {2112, 2076, 2113, 2094, 2095, 2096, 2097,
                              2098, 2099, 2100, 2101, 2150, 2151, 0};
// The rows without meaning in a 2-D fluid case, among them the third velocity component and the
// second and third vorticity components. Most of these ids are also in kFluidControls or belong to
// the velocity rows, so this list must be hidden after that one is shown.
const int kFluid2dHidden[] = {2104, 2091, 2093, 2095, 2098, 2096, 2099, 0};
// This array and those below have no closing 0, since they are walked by range or by index and not
// passed to ShowDlgItems.
const int kVelocityChecks[] = {2088, 2090, 2091, 2094, 2095, 2096, 2100};
// Index i is the same component in these four arrays and in the data arrays; DoDataExchange relies
// on that pairing.
const int kVelocityEdits[3] = {2089, 2092, 2093};
const int kVorticityEdits[3] = {2097, 2098, 2099};
const int kVelocityUse[3] = {2088, 2090, 2091};
const int kVorticityUse[3] = {2094, 2095, 2096};
} // namespace

CFvcVelocity::CFvcVelocity() : CFvBase(2216) {
    geometryState = kGeometryEmpty;
    advData = &edit.advanced;
    currentList = &edit.geometry;
    if (CFeaTreeDlg* tree = GetActiveFeaTree()) {
        // The struct default of 24 remains for a case that is not metric, or when no case is
        // active.
        if (tree->IsMetricUnits())
            edit.pressureUnit = 19;
        edit.unit = tree->settings.lengthUnit;
    }
    saved = edit;
    BindBaseControls();
    ui::MessageMap& map = Map();
    // A check changes both the tree text and the drawn symbol, so each click updates both.
    for (int id : kVelocityChecks)
        map.Command(id, [this] {
            OnComboChanged();
            RefreshSymbol();
        });
    for (int id : kVelocityEdits) {
        // Typing updates the text at every change, while the symbol waits until the field loses
        // focus.
        map.Control(id, ui::EN_CHANGE, [this] { OnComboChanged(); });
        map.Control(id, ui::EN_SETFOCUS, [this] { OnEditSetFocus(); });
        map.Control(id, ui::EN_KILLFOCUS, [this] { onVelocityKillFocus(); });
    }
    // Vorticity and pressure numbers do not enter the symbol, only their checks do, so these
    // fields need no redraw.
    static const int others[] = {2097, 2098, 2099, 2101, 0};
    BindEdits(others);
    static const int combos[] = {kUnitCombo, kPressureCombo, 0};
    BindModified(combos, ui::CBN_SELCHANGE);
    map.Control(kCoordCombo, ui::CBN_SELCHANGE, [this] {
        OnComboChanged();
        UpdateAxisLabels();
        RefreshSymbol();
    });
    map.Command(kSetCoordinates, [this] {
        // Reads the controls first, so that the sub-pane opens with the coordinate type now chosen
        // in the combo.
        UpdateData(true);
        OpenCoordSubPane(*this, edit.coordinates);
    });
    map.Control(kGeometryList, ui::LBN_SELCHANGE,
                [this] { OnGeometryListSelect(edit.geometry, listBox()); });
}

ui::ComboBox* CFvcVelocity::combo(int id) {
    return dynamic_cast<ui::ComboBox*>(GetDlgItem(id));
}
ui::ListBox* CFvcVelocity::listBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

bool CFvcVelocity::twoDimensional() const {
    // Any nonzero subType counts as 2-D. Without a tree the answer is false.
    return tree && tree->settings.subType != 0;
}

void CFvcVelocity::onVelocityKillFocus() {
    OnEditKillFocus();
    // The fluid symbol is drawn from the flags and the coordinate system, not from the speeds, so
    // a new number needs no redraw there.
    if (isFluid || !IsWindow())
        return;
    float before[3] = {edit.velocity[0], edit.velocity[1], edit.velocity[2]};
    UpdateData(true);
    for (int i = 0; i < 3; i++)
        if (edit.velocity[i] != before[i]) {
            // One changed component is enough; the return prevents a second redraw when several
            // differ.
            RefreshSymbol();
            return;
        }
}

void CFvcVelocity::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    for (int i = 0; i < 3; i++) {
        dx.Check(kVelocityUse[i], edit.use[i]);
        dx.Text(kVelocityEdits[i], edit.velocity[i]);
        dx.Check(kVorticityUse[i], edit.useVorticity[i]);
        dx.Text(kVorticityEdits[i], edit.vorticity[i]);
    }
    dx.Check(2100, edit.usePressure);
    dx.Text(2101, edit.pressure);
    // Types start at -1 (world) and combo rows at 0, hence the shift by one: world is row 0, type
    // 1 is row 2.
    int coordIndex = edit.coordinates.type + 1;
    dx.ComboIndex(kCoordCombo, coordIndex);
    // Only rows 0 to 4 are taken over. With no selection the index is -1, which would otherwise
    // store type -2.
    if (dx.IsSaving() && !dx.Failed() && coordIndex >= 0 && coordIndex <= 4)
        edit.coordinates.type = coordIndex - 1;
}

void CFvcVelocity::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    // The type combo needs its rows before UpdateAxisLabels reads the selection from it.
    FillCoordTypeCombo(*this);
    ShowDlgItems(*this, kFluidControls, isFluid != 0);
    if (isFluid && twoDimensional())
        ShowDlgItems(*this, kFluid2dHidden, false);
    UpdateAxisLabels();
    UpdateUnitCombos();
}

void CFvcVelocity::SetFluidVariant() {
    // The variant also decides the record name in WriteSettings and ReadSettings, so it must be
    // set before settings are read. Without a window the flag is enough, since OnInitialUpdate
    // shows the controls later.
    isFluid = 1;
    if (!IsWindow())
        return;
    ShowDlgItems(*this, kFluidControls, true);
    if (twoDimensional())
        ShowDlgItems(*this, kFluid2dHidden, false);
}

void CFvcVelocity::UpdateAxisLabels() {
    if (!IsWindow())
        return;
    // Reading first makes the captions match the type chosen in the combo, not the one last stored
    // in edit.
    UpdateData(true);
    ShowCoordAxisCaptions(*this, edit.coordinates.type);
    UpdateTimeTableLabels();
}

void CFvcVelocity::UpdateUnitCombos() {
    if (!IsWindow())
        return;
    if (ui::ComboBox* units = combo(kUnitCombo))
        FillUnitCombo1(*units, edit.unit);
    if (ui::ComboBox* pressure = combo(kPressureCombo))
        FillUnitCombo2(*pressure, edit.pressureUnit);
    UpdateData(false);
}

void CFvcVelocity::UpdateUnits() {
    UpdateUnitCombos();
}

// Not const, because it clears flags in edit. The components and pressure come from edit, while
// the closing speed comes from saved.
std::string CFvcVelocity::ComposeText() {
    const bool fluid2d = isFluid && twoDimensional();
    if (fluid2d) {
        // The hidden out-of-plane rows: cleared in the record and in their (hidden) checks, so
        // that the next reading of the controls does not bring them back.
        edit.use[2] = edit.useVorticity[1] = edit.useVorticity[2] = 0;
        for (int id : {2091, 2095, 2096})
            if (auto* check = dynamic_cast<ui::Button*>(GetDlgItem(id)))
                check->SetCheck(0);
    }
    std::string text = isFluid ? "FV" : LoadAddinString(3247);
    std::string label;
    BuildBcAxisLabel(edit.coordinates, label, edit.velocity, edit.use);
    if (!label.empty())
        text += " V" + label;
    if (fluid2d) {
        // In 2-D the one remaining vorticity row is the out-of-plane component, so it moves from
        // slot 0 to slot 2 to be labelled with the third axis. A value of 5 is passed as 0, 0, 5.
        const float values[3] = {0, 0, edit.vorticity[0]};
        const int flags[3] = {0, 0, edit.useVorticity[0]};
        BuildBcAxisLabel(edit.coordinates, label, values, flags);
    } else {
        BuildBcAxisLabel(edit.coordinates, label, edit.vorticity, edit.useVorticity);
    }
    if (!label.empty())
        text += " " + LoadAddinString(3248) + label;
    char part[96];
    if (edit.usePressure) {
        // Five significant digits: 14.6959 is shown as P=14.696.
        std::snprintf(part, sizeof part, " P=%.5g", double(edit.pressure));
        text += part;
    }
    // Number and unit both come from the last save, as the unit combo is read only in SaveData. A
    // saved velocity of 3, 4, 0 gives v=5 followed by the unit and "/s". A speed of zero adds
    // nothing.
    if (saved.use[0] || saved.use[1] || saved.use[2]) {
        double m = std::sqrt(double(saved.velocity[0]) * saved.velocity[0] +
                             double(saved.velocity[1]) * saved.velocity[1] +
                             double(saved.velocity[2]) * saved.velocity[2]);
        if (m > 0) {
            std::snprintf(part, sizeof part, " v=%g %s/s", FormatSignificant(m, 5),
                          GetUnitName(saved.unit).c_str());
            text += part;
        }
    }
    return text;
}

void CFvcVelocity::UpdateDisplay() {
    if (!IsWindow() || !tree || !leaf || !UpdateData(true))
        return;
    tree->SetLeafText(leaf, ComposeText());
}

void CFvcVelocity::Colour(float rgb[3]) const {
    rgb[0] = isFluid ? 0.5f : 0.8f;
    rgb[1] = isFluid ? 0.5f : 0.8f;
    rgb[2] = 1.0f;
}

void CFvcVelocity::RedrawSymbol() {
    if (!IsWindow())
        return;
    UpdateData(true);
    if (!OpenBcSymbolSegment(*this))
        return;
    float rgb[3];
    Colour(rgb);
    SetHoopsColorRgb(rgb[0], rgb[1], rgb[2]);
    BcDirectionIsValid(edit.coordinates, true);
    // The plain variant's direction: the used velocity components, in the frame's terms.
    float d[3];
    // A component whose check is off counts as zero, even if its field still holds a number.
    for (int i = 0; i < 3; i++)
        d[i] = edit.use[i] ? edit.velocity[i] : 0;
    bool arrows = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 0;
    // A copy, because the direction is written into its first axis below and edit.coordinates must
    // keep the user's own axes.
    Coord frame = edit.coordinates;
    if (!isFluid && arrows) {
        float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& v : d)
            v /= length;
        if (frame.type == 1) {
            // For type 1 the components are measured along the frame's axes, so the direction is
            // a*d0 + b*d1 + c*d2. A unit vector 0, 1, 0 therefore yields axis b.
            const float* axes[3] = {edit.coordinates.a, edit.coordinates.b, edit.coordinates.c};
            for (int i = 0; i < 3; i++)
                frame.a[i] = axes[0][i] * d[0] + axes[1][i] * d[1] + axes[2][i] * d[2];
        } else {
            // In the other types the components are used as they are. In the world frame, velocity
            // 3, 0, 4 gives 0.6, 0, 0.8, and the copy becomes type 1 so that its first axis
            // carries the direction.
            for (int i = 0; i < 3; i++)
                frame.a[i] = d[i];
            if (frame.type == -1)
                frame.type = 1;
        }
    }
    const float origin[3] = {0, 0, 0};
    for (const GeoRef& ref : edit.geometry) {
        std::vector<EntitySample> samples;
        int shape = 0;
        if (!ExtractEntityGeometry(ref, samples, shape))
            continue;
        if (isFluid) {
            BcVelocityFlags flags;
            for (int i = 0; i < 3; i++) {
                flags.first[i] = edit.use[i];
                flags.second[i] = edit.useVorticity[i];
            }
            flags.markers = edit.usePressure != 0;
            DrawBcVelocitySymbols(edit.coordinates, samples, flags);
        } else if (!arrows) {
            // With no used component other than zero there is no direction to show, so the entity
            // gets plain point symbols.
            DrawBcPointSymbols(samples);
        } else {
            // The arrows get a segment of their own, which keeps the black colour from the other
            // symbols.
            gfx::OpenSegment("");
            SetHoopsColorRgb(0, 0, 0);
            DrawBcDirectionArrows(frame, samples, 1, origin, false, false);
            gfx::CloseSegment();
        }
    }
    CloseBcSymbolSegment(*this);
}

void CFvcVelocity::OnAddGeometry() {
    BeginGeometryPick(edit.geometry, LoadAddinString(3246), 15, 0);
}

void CFvcVelocity::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    ConstraintPaneShown(*this, shown);
}

void CFvcVelocity::SaveData() {
    if (IsWindow()) {
        UpdateData(true);
        if (ui::ComboBox* units = combo(kUnitCombo); units && units->GetCurSel() >= 0)
            edit.unit = int(units->GetItemData(units->GetCurSel()));
        if (ui::ComboBox* pressure = combo(kPressureCombo); pressure && pressure->GetCurSel() >= 0)
            edit.pressureUnit = int(pressure->GetItemData(pressure->GetCurSel()));
    }
    // Must precede UpdateDisplay, because ComposeText takes the speed and its unit from saved.
    saved = edit;
    UpdateDisplay();
    RefreshSymbol();
}

void CFvcVelocity::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    // As in the scalar pane, the controls are restored before the redraw and the text, which read
    // them back.
    UpdateData(false);
    FillGeometryList(edit.geometry, listBox());
    UpdateUnitCombos();
    RefreshSymbol();
    UpdateDisplay();
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

void CFvcVelocity::OnSemiModalOK(FeaLeaf* subPane) {
    // The coordinate pane is tried first. A new frame alters both arrows and text; the advanced
    // data is handled only when no coordinates were taken.
    if (TakeCoordFromSubPane(subPane, edit.coordinates)) {
        RefreshSymbol();
        OnComboChanged();
    } else if (auto* advanced = subPane ? dynamic_cast<CFvsAdvanced*>(subPane->pane) : nullptr) {
        AcceptAdvData(advanced);
    }
}

int CFvcVelocity::SyncGeometry(bool remove) {
    return SyncEditedGeometry(edit.geometry, saved.geometry, remove);
}

void CFvcVelocity::OnPickSelectionChanged() {
    TakePickedGeometry(edit.geometry);
}

void CFvcVelocity::OnPickEnded(bool cancelled) {
    if (!cancelled)
        FillGeometryList(edit.geometry, listBox());
}

// "i1": pressure unit; flags of velx, vely, velz, vort1-3, pressure; velocity unit; spare.
// "f1": the seven values in the same order.
void CFvcVelocity::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, isFluid ? "CFvcVelocityF" : "CFvcVelocity"))
        return;
    const VelocityConstraintData& d = saved;
    record.disabled = disabled;
    record.ints["i1"] = {
        d.pressureUnit,    d.use[0],          d.use[1],      d.use[2], d.useVorticity[0],
        d.useVorticity[1], d.useVorticity[2], d.usePressure, d.unit,   d.spare};
    record.floats["f1"] = {d.velocity[0],  d.velocity[1],  d.velocity[2], d.vorticity[0],
                           d.vorticity[1], d.vorticity[2], d.pressure};
    record.geometry = d.geometry;
    CoordToRecord(d.coordinates, record);
    AdvToRecord(d.advanced, record);
    WriteFeatureRecord(writer, record);
}

void CFvcVelocity::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, isFluid ? "CFvcVelocityF" : "CFvcVelocity"))
        return;
    VelocityConstraintData& d = saved;
    // Same order as in WriteSettings; the indices below depend on it, so a change must be made in
    // all three places.
    record.ints["i1"] = {
        d.pressureUnit,    d.use[0],          d.use[1],      d.use[2], d.useVorticity[0],
        d.useVorticity[1], d.useVorticity[2], d.usePressure, d.unit,   d.spare};
    record.floats["f1"] = {d.velocity[0],  d.velocity[1],  d.velocity[2], d.vorticity[0],
                           d.vorticity[1], d.vorticity[2], d.pressure};
    record.geometry = d.geometry;
    CoordToRecord(d.coordinates, record);
    AdvToRecord(d.advanced, record);
    ReadFeatureRecord(reader, record);
    const std::vector<int>& i1 = record.ints["i1"];
    const std::vector<float>& f1 = record.floats["f1"];
    d.pressureUnit = i1.at(0);
    // The flags lie at 1 to 3 and 4 to 6, the values at 0 to 2 and 3 to 5. For i = 2 that is
    // i1[3], i1[6], f1[2] and f1[5].
    for (int i = 0; i < 3; i++) {
        d.use[i] = i1.at(1 + i);
        d.useVorticity[i] = i1.at(4 + i);
        d.velocity[i] = f1.at(i);
        d.vorticity[i] = f1.at(3 + i);
    }
    d.usePressure = i1.at(7);
    d.unit = i1.at(8);
    // Not used by the pane, but carried along so that the value survives loading and saving.
    d.spare = i1.at(9);
    d.pressure = f1.at(6);
    d.geometry = record.geometry;
    CoordFromRecord(record, d.coordinates);
    AdvFromRecord(record, d.advanced);
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        FillGeometryList(edit.geometry, listBox());
    }
}

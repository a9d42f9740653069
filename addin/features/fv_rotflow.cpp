// Rigid rotation and fluid in/out-flow panes (see fv_rotflow.h).
#include "addin/features/fv_rotflow.h"

#include "addin/features/fv_position.h"
#include "addin/features/fv_subpanes.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/feature_records.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/bc_symbols.h"
#include "graphics/graphics.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Rigid rotation.

CFvcFixRotate::CFvcFixRotate() : CFvBase(2286) {
    geometryState = kGeometryEmpty;
    // Both pointers lead into this object's `edit`. Assigning `edit = saved` keeps them valid
    // because the member stays in place, but a copied pane would still point into the object it
    // was copied from.
    advData = &edit.advanced;
    currentList = &edit.geometry;
    BindBaseControls();
    ui::MessageMap& map = Map();
    // The angle has its own change handler instead of the plain edit binding, because a change of
    // sign also turns the arrows of the symbol.
    map.Control(kAngle, ui::EN_CHANGE, [this] { onAngleChanged(); });
    map.Control(kAngle, ui::EN_SETFOCUS, [this] { OnEditSetFocus(); });
    map.Control(kAngle, ui::EN_KILLFOCUS, [this] { OnEditKillFocus(); });
    map.Command(kSetCenterAxis, [this] { OnSetCenterAxis(); });
    static const int combos[] = {kUnitCombo, 0};
    BindModified(combos, ui::CBN_SELCHANGE);
    map.Command(kConstantRate, [this] {
        // The switch must be read before the two calls below, as both decide by edit.constantRate:
        // one may reset the time table, the other renames the angle field.
        UpdateData(true);
        CheckRateTimeTable();
        UpdateRateLabel();
        OnComboChanged();
    });
    map.Command(kDeformation, [this] { OnTargetChanged(true); });
    map.Command(kFluid, [this] { OnTargetChanged(true); });
    map.Control(kGeometryList, ui::LBN_SELCHANGE,
                [this] { OnGeometryListSelect(edit.geometry, listBox()); });
}

ui::ListBox* CFvcFixRotate::listBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

void CFvcFixRotate::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.ComboIndex(kUnitCombo, edit.angleUnit);
    dx.Check(kConstantRate, edit.constantRate);
    dx.Radio(kDeformation, edit.target);
    dx.Text(kAngle, edit.angle);
}

void CFvcFixRotate::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    // The controls must show `edit` before the calls that follow, because OnTargetChanged and
    // UpdateDisplay read the controls back into it. In the other order the template's initial
    // values would overwrite the data.
    UpdateData(false);
    OnTargetChanged(false);
    UpdateOriginAxisText();
    UpdateTimeTableLabels();
    UpdateDisplay();
}

// Builds the leaf text from `edit`. The defaults give "Rigid Rotation 0.785398 Rad"; 90 degrees at
// a constant rate on the fluid target gives "Rigid Rotation 90 Deg/s Fluid".
std::string CFvcFixRotate::ComposeText() const {
    std::string unit = edit.angleUnit ? "Deg" : "Rad";
    if (edit.constantRate)
        unit += "/s";
    char text[128];
    std::snprintf(text, sizeof text, "Rigid Rotation %g %s", double(edit.angle), unit.c_str());
    std::string result = text;
    if (edit.target == 1)
        result += " Fluid";
    return result;
}

// Reads the controls as well as writing the leaf text, so it must not run while the controls are
// older than `edit`. If the exchange fails, for instance on a half-typed number, the leaf keeps
// its previous text.
void CFvcFixRotate::UpdateDisplay() {
    if (!IsWindow() || !tree || !leaf || !UpdateData(true))
        return;
    tree->SetLeafText(leaf, ComposeText());
}

// Shows or hides the per-second label and names the angle field to match edit.constantRate. It
// does not read the controls, so callers exchange the data first.
void CFvcFixRotate::UpdateRateLabel() {
    if (!IsWindow())
        return;
    if (ui::Window* perSecond = GetDlgItem(2426))
        perSecond->ShowWindow(edit.constantRate ? ui::SW_SHOW : ui::SW_HIDE);
    if (GetDlgItem(2427))
        SetDlgItemText(2427, edit.constantRate ? "Rotation Rate" : "Rotation Angle");
}

// Keeps the rule that a constant rate goes with a unity time table. It runs when the switch is
// clicked and again in SaveData, which also covers a rate forced by the fluid target and a table
// changed later in the advanced pane.
void CFvcFixRotate::CheckRateTimeTable() {
    if (!edit.constantRate || edit.advanced.time.IsUnity())
        return;
    ui::AfxMessageBox("Warning: time factor forced to unity for Rotation Rate.", ui::MB_OK);
    edit.advanced.time.SetUnity();
    UpdateTimeTableLabels();
    if (IsWindow())
        Invalidate();
}

// Applies the fluid rule: target 1 implies a constant rate. A user's click passes true, which
// allows the message and marks the pane as changed; initialisation and cancel pass false, as they
// only bring the controls into line with the data.
void CFvcFixRotate::OnTargetChanged(bool warn) {
    if (!IsWindow())
        return;
    UpdateData(true);
    if (edit.target == 1) {
        if (warn && tree && !tree->settings.fluid)
            ui::AfxMessageBox("Fluid should be enabled on the Analysis page for fluid velocity.",
                              ui::MB_OK);
        // The forced switch goes back to its check box at once, otherwise the next
        // UpdateData(true) would read the old state and undo it.
        edit.constantRate = 1;
        UpdateData(false);
    }
    // For the fluid target the check box is locked, so the forced rate can't be switched off while
    // that target is selected.
    if (ui::Window* rate = GetDlgItem(kConstantRate))
        rate->EnableWindow(edit.target == 0);
    UpdateRateLabel();
    if (warn)
        OnComboChanged();
}

// Parses the text itself rather than through the data exchange, since it runs during typing, when
// the field may be empty or hold just "-". Such text marks the pane as changed but leaves the
// drawing as it is.
void CFvcFixRotate::onAngleChanged() {
    OnComboChanged();
    std::string typed = GetDlgItemText(kAngle);
    char* end = nullptr;
    double value = std::strtod(typed.c_str(), &end);
    if (end == typed.c_str())
        return; // not a number (yet): nothing to draw
    // RedrawSymbol uses the angle for its sign alone, so a redraw is due just when the sign flips.
    // Going from 5 to 50 draws nothing, while going from 5 to -5 does. Zero counts as positive, as
    // in RedrawSymbol.
    float sign = value < 0 ? -1.0f : 1.0f;
    if (sign != drawnSign) {
        edit.angle = float(value);
        RefreshSymbol();
    }
}

// Writes origin and axis as read-only text. The origin is stored in the base length unit and
// divided by the size of the case's unit: with inches, 0.0508 is shown as 2. The axis is a
// direction and has no unit.
void CFvcFixRotate::UpdateOriginAxisText() {
    if (!IsWindow())
        return;
    int unit = tree ? tree->settings.lengthUnit : 8;
    double scale = ToUserUnit(unit, 1);
    float shown[3];
    // A scale of 0 would make the division useless, so the stored value is then shown unchanged.
    for (int i = 0; i < 3; i++)
        shown[i] = float(scale != 0 ? edit.origin[i] / scale : edit.origin[i]);
    std::string format = "Origin\nx=%g y=%g z=%g " + GetUnitName(unit);
    SetDlgItemPoint(format.c_str(), shown, *this, 2026);
    SetDlgItemPoint("Axis\nx=%g y=%g z=%g", edit.axis, *this, 2025);
    // Remembered so that ShowSymbol can tell when the case's length unit has changed since this
    // text was written.
    originTextUnit = unit;
}

// Catches up with a changed length unit when the symbol is shown. The stored origin does not
// depend on the display unit, so rewriting the text is enough.
bool CFvcFixRotate::ShowSymbol(bool show) {
    if (show && tree && tree->settings.lengthUnit != originTextUnit)
        UpdateOriginAxisText();
    return CFvBase::ShowSymbol(show);
}

void CFvcFixRotate::OnSetCenterAxis() {
    // Values typed so far go into `edit` before the sub-pane covers this one, and a running pick
    // is cancelled so that it does not compete with the sub-pane's own picks.
    UpdateData(true);
    CancelRunningPick(this);
    if (!tree)
        return;
    auto* sub = dynamic_cast<CFvsCylSph*>(tree->CreatePane([] { return new CFvsCylSph; },
                                                           "Set Rotation Origin and Axis", this,
                                                           CFvsCylSph::kTemplate));
    if (!sub)
        return;
    // The present origin and axis are handed over as a type 2 coordinate system before activation,
    // so the sub-pane opens with them. The result comes back through OnSemiModalOK.
    Coord coord;
    coord.type = 2;
    for (int i = 0; i < 3; i++) {
        coord.origin[i] = edit.origin[i];
        coord.axis[i] = edit.axis[i];
    }
    sub->SetCoord(coord);
    tree->ActivateCurrentPane();
}

// Receives both kinds of sub-pane. The coordinate pane is tried first; when TakeCoordFromSubPane
// returns false, the leaf is tested for the advanced pane, and any other leaf or null is ignored.
void CFvcFixRotate::OnSemiModalOK(FeaLeaf* subPane) {
    Coord coord;
    coord.type = 2;
    for (int i = 0; i < 3; i++) {
        coord.origin[i] = edit.origin[i];
        coord.axis[i] = edit.axis[i];
    }
    if (TakeCoordFromSubPane(subPane, coord)) {
        // `edit` takes the new origin and axis just on success, so a refused coordinate system
        // leaves the rotation as it was. Symbol and text are then renewed, since both show these
        // values.
        for (int i = 0; i < 3; i++) {
            edit.origin[i] = coord.origin[i];
            edit.axis[i] = coord.axis[i];
        }
        RefreshSymbol();
        UpdateOriginAxisText();
        OnComboChanged();
    } else if (auto* advanced = subPane ? dynamic_cast<CFvsAdvanced*>(subPane->pane) : nullptr) {
        AcceptAdvData(advanced);
    }
}

void CFvcFixRotate::RedrawSymbol() {
    if (!IsWindow())
        return;
    // Drawing works from `edit`, so the controls are read first. That also makes the sign recorded
    // below match the angle in the field.
    UpdateData(true);
    // After a successful open each path must reach CloseBcSymbolSegment at the end; for that
    // reason there is no return between the two calls.
    if (!OpenBcSymbolSegment(*this))
        return;
    SetHoopsColorRgb(0.3f, 0.3f, 0.3f);
    // Recorded here because onAngleChanged compares the typed sign with it to decide whether a new
    // drawing is needed.
    drawnSign = edit.angle < 0 ? -1.0f : 1.0f;
    DrawBcArrows(edit.origin, edit.axis);
    // Tangential arrows about the axis through the origin, turned by the angle's sign.
    Coord frame;
    frame.type = 2;
    // In the type 2 frame the components run radial, tangential, axial, so (0, 1, 0) asks for the
    // tangential direction about the axis.
    frame.a[0] = 0, frame.a[1] = 1, frame.a[2] = 0;
    for (int i = 0; i < 3; i++) {
        frame.origin[i] = edit.origin[i];
        frame.axis[i] = edit.axis[i];
    }
    BcDirectionIsValid(frame, false);
    const float reference[3] = {0, 0, 0};
    // An entity whose geometry can't be extracted is left out and the others are still drawn. With
    // an empty list just the arrows at the origin remain.
    for (const GeoRef& ref : edit.geometry) {
        std::vector<EntitySample> samples;
        int shape = 0;
        if (ExtractEntityGeometry(ref, samples, shape))
            DrawBcDirectionArrows(frame, samples, drawnSign, reference, false, false);
    }
    CloseBcSymbolSegment(*this);
}

void CFvcFixRotate::OnAddGeometry() {
    BeginGeometryPick(edit.geometry, "Select Entities for Rigid Rotation", 15, 0);
}

void CFvcFixRotate::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    ConstraintPaneShown(*this, shown);
}

void CFvcFixRotate::UpdateControls() {
    if (!IsWindow())
        return;
    UpdateData(true);
    UpdateTimeTableLabels();
}

// Commits the edit. The time table check comes before the copy, so that `saved` can't receive a
// constant rate together with a table other than unity.
void CFvcFixRotate::SaveData() {
    if (IsWindow())
        UpdateData(true);
    CheckRateTimeTable();
    saved = edit;
    UpdateDisplay();
}

// Goes back to the last saved data. `edit` is restored even without a window; the rest brings the
// controls, list, leaf text, symbol and host selection into line.
void CFvcFixRotate::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    // Has to precede UpdateDisplay and OnTargetChanged, which read the controls: the rejected
    // input would otherwise flow back into `edit`.
    UpdateData(false);
    FillGeometryList(edit.geometry, listBox());
    UpdateDisplay();
    RefreshSymbol();
    UpdateOriginAxisText();
    OnTargetChanged(false);
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

// Both copies are passed, so that a change of the host's entities reaches the committed list as
// well as the one being edited.
int CFvcFixRotate::SyncGeometry(bool remove) {
    return SyncEditedGeometry(edit.geometry, saved.geometry, remove);
}

void CFvcFixRotate::OnPickSelectionChanged() {
    TakePickedGeometry(edit.geometry);
}

void CFvcFixRotate::OnPickEnded(bool cancelled) {
    if (!cancelled)
        FillGeometryList(edit.geometry, listBox());
}

// "i1": angle unit, constant rate, target; "f1": origin, axis, angle.
void CFvcFixRotate::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcFixRotate"))
        return;
    // Writes the committed copy; changes not yet accepted with SaveData stay out of the file.
    const RotationData& d = saved;
    record.disabled = disabled;
    // The position in each list is the format. ReadSettings takes the values by index, so a new
    // value belongs at the end and in both methods.
    record.ints["i1"] = {d.angleUnit, d.constantRate, d.target};
    record.floats["f1"] = {d.origin[0], d.origin[1], d.origin[2], d.axis[0],
                           d.axis[1],   d.axis[2],   d.angle};
    record.geometry = d.geometry;
    AdvToRecord(d.advanced, record);
    WriteFeatureRecord(writer, record);
}

void CFvcFixRotate::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcFixRotate"))
        return;
    RotationData& d = saved;
    // The record is first filled from the present data in the layout that WriteSettings uses, so
    // its lists have the expected lengths before the reader goes over them.
    record.ints["i1"] = {d.angleUnit, d.constantRate, d.target};
    record.floats["f1"] = {d.origin[0], d.origin[1], d.origin[2], d.axis[0],
                           d.axis[1],   d.axis[2],   d.angle};
    record.geometry = d.geometry;
    AdvToRecord(d.advanced, record);
    ReadFeatureRecord(reader, record);
    const std::vector<int>& i1 = record.ints["i1"];
    const std::vector<float>& f1 = record.floats["f1"];
    // The at() calls throw if a list is shorter than expected, instead of reading past its end.
    d.angleUnit = i1.at(0);
    d.constantRate = i1.at(1);
    d.target = i1.at(2);
    for (int i = 0; i < 3; i++) {
        d.origin[i] = f1.at(i);
        // "f1" holds origin at 0 to 2, axis at 3 to 5 and the angle at 6.
        d.axis[i] = f1.at(3 + i);
    }
    d.angle = f1.at(6);
    d.geometry = record.geometry;
    AdvFromRecord(record, d.advanced);
    // Both copies must agree after loading; otherwise a later SaveData would put the old `edit`
    // back over the loaded values.
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        FillGeometryList(edit.geometry, listBox());
        UpdateOriginAxisText();
    }
}

// ---------------------------------------------------------------------------------------------
// In/out flow.

CFvcInOutFlow::CFvcInOutFlow() : CFvBase(2309) {
    geometryState = kGeometryEmpty;
    advData = &edit.advanced;
    currentList = &edit.geometry;
    // The local `tree` is the active case and hides the pane's own member of that name within this
    // block. Without an active case the psi and inch defaults stay.
    if (CFeaTreeDlg* tree = GetActiveFeaTree(); tree && tree->IsMetricUnits()) {
        edit.pressureUnit = 19;
        edit.velocityUnit = 5;
    }
    // The units may just have changed in `edit` alone. Without this copy, CancelChanges on a new
    // pane would bring back psi and inch in a metric case.
    saved = edit;
    BindBaseControls();
    static const int edits[] = {kPressure, kVelocity, 0};
    BindEdits(edits);
    static const int combos[] = {kPressureUnit, kVelocityUnit, 0};
    BindModified(combos, ui::CBN_SELCHANGE);
    static const int checks[] = {kUsePressure, kUseVelocity, 0};
    BindModified(checks, ui::BN_CLICKED);
    // The direction shows in the leaf text and in the way the arrows point, so both are renewed
    // after the exchange.
    for (int id : {kInflow, kOutflow})
        Map().Command(id, [this] {
            OnComboChanged();
            UpdateData(true);
            UpdateDisplay();
            RefreshSymbol();
        });
    Map().Control(kGeometryList, ui::LBN_SELCHANGE,
                  [this] { OnGeometryListSelect(edit.geometry, listBox()); });
}

ui::ListBox* CFvcInOutFlow::listBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

// The two unit combos are not exchanged here; SaveData reads them and UpdateUnitCombos fills them.
void CFvcInOutFlow::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Text(kPressure, edit.pressure);
    dx.Text(kVelocity, edit.velocity);
    dx.Check(kUsePressure, edit.usePressure);
    dx.Check(kUseVelocity, edit.useVelocity);
    dx.Radio(kInflow, edit.direction);
}

void CFvcInOutFlow::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    // A non-zero dimension kind, the case in which edges are picked instead of surfaces, offers no
    // outflow.
    if (GetDimensionKind() != 0)
        if (ui::Window* outflow = GetDlgItem(kOutflow))
            outflow->EnableWindow(false);
    UpdateData(false);
    UpdateTimeTableLabels();
    UpdateDisplay();
    UpdateUnitCombos();
}

// Refills both combos with the units of `edit` selected. It is also the response to a change of
// units, through UpdateUnits.
void CFvcInOutFlow::UpdateUnitCombos() {
    if (!IsWindow())
        return;
    if (auto* lengths = dynamic_cast<ui::ComboBox*>(GetDlgItem(kVelocityUnit)))
        FillUnitCombo1(*lengths, edit.velocityUnit);
    if (auto* pressures = dynamic_cast<ui::ComboBox*>(GetDlgItem(kPressureUnit)))
        FillUnitCombo2(*pressures, edit.pressureUnit);
    UpdateData(false);
}

// Builds the leaf text: a used pressure of 0 in psi gives "Inflow P=0 psi", and a used velocity of
// 2 adds " V=2 inch/s". With neither in use the text carries an error mark, so the useless
// constraint shows in the tree.
std::string CFvcInOutFlow::ComposeText() const {
    std::string text = edit.direction ? "Outflow" : "Inflow";
    char part[128];
    if (edit.usePressure) {
        std::snprintf(part, sizeof part, " P=%g %s", double(edit.pressure),
                      GetUnitName(edit.pressureUnit).c_str());
        text += part;
    }
    if (edit.useVelocity) {
        std::snprintf(part, sizeof part, " V=%g %s/s", double(edit.velocity),
                      GetUnitName(edit.velocityUnit).c_str());
        text += part;
    }
    if (!edit.usePressure && !edit.useVelocity)
        text += " **Error:Nothing Used**";
    return text;
}

void CFvcInOutFlow::UpdateDisplay() {
    if (!IsWindow() || !tree || !leaf || !UpdateData(true))
        return;
    tree->SetLeafText(leaf, ComposeText());
}

// The condition reads as (outflow or shells) ? 6 : 4. An inflow in a case with hasKind2 set and
// shellOption off gives 4; the same case as an outflow gives 6. Without a case the wider choice
// applies.
int CFvcInOutFlow::AllowedKinds() const {
    bool shells = !tree || !tree->hasKind2 || tree->settings.shellOption;
    return edit.direction == 1 || shells ? 6 : 4;
}

void CFvcInOutFlow::OnAddGeometry() {
    int dimension = GetDimensionKind();
    BeginGeometryPick(edit.geometry,
                      dimension ? "Select Edges for Fluid In/Out Flow"
                                : "Select Surfaces for Fluid In/Out Flow",
                      AllowedKinds(), dimension);
}

void CFvcInOutFlow::RedrawSymbol() {
    if (!IsWindow())
        return;
    UpdateData(true);
    if (!OpenBcSymbolSegment(*this))
        return;
    // Colour and text settings are made once after the segment is open and serve the symbols of
    // all the entities drawn in the loop.
    SetHoopsColorRgb(0, 0.63f, 0.91f);
    gfx::SetColor("text=white");
    gfx::SetTextAlignment("*");
    gfx::SetTextFont("name=stroked, transforms=off, size=8px");
    BcFlowFlags flags;
    flags.velocity = edit.useVelocity != 0;
    flags.pressure = edit.usePressure != 0;
    // Inflow (0) draws the arrows inward; the direction and the two use flags are all that the
    // drawing takes from the values, so the magnitudes do not affect it.
    flags.inward = edit.direction == 0;
    for (const GeoRef& ref : edit.geometry) {
        std::vector<EntitySample> samples;
        int shape = 0;
        if (ExtractEntityGeometry(ref, samples, shape))
            DrawBcFlowSymbols(samples, flags);
    }
    CloseBcSymbolSegment(*this);
}

void CFvcInOutFlow::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    ConstraintPaneShown(*this, shown);
}

void CFvcInOutFlow::UpdateControls() {
    if (!IsWindow())
        return;
    UpdateData(true);
    UpdateTimeTableLabels();
}

void CFvcInOutFlow::SaveData() {
    if (IsWindow()) {
        UpdateData(true);
        // The unit is the item data of the selected row, not the row number, because the stored
        // units are codes such as 8 or 24. With no row selected the index is negative and the
        // previous unit is kept.
        if (auto* l = dynamic_cast<ui::ComboBox*>(GetDlgItem(kVelocityUnit));
            l && l->GetCurSel() >= 0)
            edit.velocityUnit = int(l->GetItemData(l->GetCurSel()));
        if (auto* p = dynamic_cast<ui::ComboBox*>(GetDlgItem(kPressureUnit));
            p && p->GetCurSel() >= 0)
            edit.pressureUnit = int(p->GetItemData(p->GetCurSel()));
    }
    // The copy comes after the combos are read, since a new unit reaches `edit` nowhere else in
    // this pane's own code.
    saved = edit;
    UpdateDisplay();
}

void CFvcInOutFlow::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    UpdateData(false);
    // UpdateData does not cover the units, so the combos are refilled to show the restored ones.
    UpdateUnitCombos();
    FillGeometryList(edit.geometry, listBox());
    UpdateDisplay();
    RefreshSymbol();
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

void CFvcInOutFlow::OnSemiModalOK(FeaLeaf* subPane) {
    if (auto* advanced = subPane ? dynamic_cast<CFvsAdvanced*>(subPane->pane) : nullptr)
        AcceptAdvData(advanced);
}

int CFvcInOutFlow::SyncGeometry(bool remove) {
    return SyncEditedGeometry(edit.geometry, saved.geometry, remove);
}

// Runs during a pick at each change of the host selection. It takes the selection over, filters
// it, and renews the list box and symbol.
void CFvcInOutFlow::OnPickSelectionChanged() {
    OnComboChanged();
    std::vector<GeoRef>& list = currentList ? *currentList : edit.geometry;
    TakeHostSelection(list);
    // The size is taken after the host selection has been read, so a difference means that
    // CheckMixedVertices altered the list. The host then gets the reduced list, to keep its
    // highlighting equal to the pane's.
    size_t before = list.size();
    CheckMixedVertices(list);
    if (list.size() != before)
        ShowGeometryInHost();
    FillGeometryList(edit.geometry, listBox());
    RefreshSymbol();
}

void CFvcInOutFlow::OnPickEnded(bool cancelled) {
    if (!cancelled) {
        size_t before = edit.geometry.size();
        CheckMixedVertices(edit.geometry);
        if (edit.geometry.size() != before)
            RefreshSymbol();
    }
    // Unlike the symbol, the list box is refilled after a cancelled pick too, so that it shows
    // what `edit` holds.
    FillGeometryList(edit.geometry, listBox());
}

// "i1": pressure flag, velocity flag, pressure unit, velocity unit, outflow; "f1": pressure,
// velocity.
void CFvcInOutFlow::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcInOutFlow"))
        return;
    const FlowData& d = saved;
    record.disabled = disabled;
    // ReadSettings reads these five integers by the same positions, 0 to 4, so the order must be
    // kept in both methods.
    record.ints["i1"] = {d.usePressure, d.useVelocity, d.pressureUnit, d.velocityUnit, d.direction};
    record.floats["f1"] = {d.pressure, d.velocity};
    record.geometry = d.geometry;
    AdvToRecord(d.advanced, record);
    WriteFeatureRecord(writer, record);
}

void CFvcInOutFlow::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcInOutFlow"))
        return;
    FlowData& d = saved;
    // As in the rotation pane, the record gets the present values in the written layout before it
    // is read.
    record.ints["i1"] = {d.usePressure, d.useVelocity, d.pressureUnit, d.velocityUnit, d.direction};
    record.floats["f1"] = {d.pressure, d.velocity};
    record.geometry = d.geometry;
    AdvToRecord(d.advanced, record);
    ReadFeatureRecord(reader, record);
    const std::vector<int>& i1 = record.ints["i1"];
    d.usePressure = i1.at(0);
    d.useVelocity = i1.at(1);
    d.pressureUnit = i1.at(2);
    d.velocityUnit = i1.at(3);
    d.direction = i1.at(4);
    d.pressure = record.floats["f1"].at(0);
    d.velocity = record.floats["f1"].at(1);
    d.geometry = record.geometry;
    AdvFromRecord(record, d.advanced);
    // Both copies start equal after loading. The units are outside the data exchange, which is why
    // the combos are refilled separately below.
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        UpdateUnitCombos();
        FillGeometryList(edit.geometry, listBox());
    }
}

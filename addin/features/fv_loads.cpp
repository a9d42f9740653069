// Force or torque, force per length and pressure loads (see fv_loads.h).
#include "addin/features/fv_loads.h"

#include "addin/features/fv_position.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/resource_dll.h"
#include "addin/host/unit_system.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/bc_symbols.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Gives null for type 0 and for any type outside 1 to 3; DirectionReadout turns that into an empty
// text. Each format takes exactly three doubles.
const char* readoutFormat(int type) {
    switch (type) {
    case 1:
        return "x=%8.4f  y=%8.4f  z=%8.4f ";
    case 2:
        return "R=%8.4f  Th=%8.4f  H=%8.4f ";
    case 3:
        return "R=%8.4f  Th=%8.4f  Az=%8.4f ";
    default:
        return nullptr;
    }
}

} // namespace

// Builds the defaults in `edit` from the unit system and the active case, then copies them to
// `saved`, so cancelling before a first save returns to them. The fluid flag is set after
// construction, so nothing in here can depend on it.
CFvDirectedLoad::CFvDirectedLoad(int templateId, int kindValue)
    : CFvBase(templateId), kind(kindValue) {
    geometryState = kGeometryEmpty;
    // Both pointers aim into `edit` itself. They survive `edit = saved`, because that assignment
    // replaces the contents of the members and not the members.
    advData = &edit.advanced;
    currentList = &edit.geometry;

    // Defaults from the active case (US ones without a case).
    CFeaTreeDlg* active = GetActiveFeaTree();
    const bool us = UsesUsUnits();
    if (kind == kLoadForce) {
        edit.unit = us ? 14 : 11;  // "lbf", "N"
        edit.unit2 = us ? 46 : 44; // "ft-lb", "N-meter"
    } else if (kind == kLoadForcePerLen) {
        // Without a case the load starts as lbf per meter. With one, the length unit follows the
        // case, and the force unit is replaced by the case's nearest one unless US units are in
        // use.
        edit.unit = 14; // "lbf"
        edit.unit2 = 5; // "meter"
        if (active) {
            edit.unit2 = active->settings.lengthUnit;
            if (!us)
                edit.unit = active->NearestForceUnit();
        }
    } else {
        edit.unit = us ? 24 : 19; // "psi", "Pa(N/m^2)"
        edit.unit2 = 0;
        // A pressure starts along the surface normal; the force panes keep type 1 from the
        // record's initialiser, as their list has no entry for 0.
        edit.coordinates.type = 0;
    }
    saved = edit;

    BindBaseControls();
    ui::MessageMap& map = Map();
    static const int edits[] = {kValue, 0};
    BindEdits(edits);
    map.Control(kValue, ui::EN_CHANGE, [this] { OnValueChanged(); });
    // The torque and type combos are left out of this zero-terminated list because their handlers
    // call OnComboChanged themselves, which lets a refused torque return without it.
    static const int combos[] = {kUnitCombo, kLengthCombo, 0};
    BindModified(combos, ui::CBN_SELCHANGE);
    map.Control(kTorqueCombo, ui::CBN_SELCHANGE, [this] { OnTorqueChanged(); });
    map.Control(kTypeCombo, ui::CBN_SELCHANGE, [this] { OnTypeChanged(); });
    map.Command(kSetDirection, [this] { OnSetDirection(); });
    // OnSetDirection posts this command when a pressure has type 0.
    map.Command(kSourcePointCommand, [this] { OnSetSourcePoint(); });
    map.Command(kSetCoordinate, [this] { OnSetCoordinate(); });
    map.Command(kReverse, [this] { OnReverse(); });
    map.Control(kGeometryList, ui::LBN_SELCHANGE,
                [this] { OnGeometryListSelect(edit.geometry, GeometryListBox()); });
}

void CFvDirectedLoad::fillGeometryList() {
    FillGeometryList(edit.geometry, GeometryListBox());
}

// The name depends on the fluid flag, so that flag has to be set before settings are read or
// written.
std::string CFvDirectedLoad::RecordName() const {
    switch (kind) {
    case kLoadForce:
        return "CFvForce";
    case kLoadForcePerLen:
        return "CFvForcePerLen";
    default:
        return isFluid ? "CFvPressureF" : "CFvPressure";
    }
}

// False without a tree, so the callers then treat the model as one of shells.
bool CFvDirectedLoad::SolidsMeshedAsSolids() const {
    return tree && tree->hasKind2 && !tree->settings.shellOption;
}

// Formats the first direction of `edit`. Type 1 with (0, 0, 1) gives "x=  0.0000  y=  0.0000  z=
// 1.0000 ".
std::string CFvDirectedLoad::DirectionReadout() const {
    const char* format = readoutFormat(edit.coordinates.type);
    if (!format)
        return "";
    const float* d = edit.coordinates.a;
    char text[160];
    std::snprintf(text, sizeof text, format, double(d[0]), double(d[1]), double(d[2]));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Controls.

void CFvDirectedLoad::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Text(kValue, edit.value);
    if (kind == kLoadForce && GetDlgItem(kTorqueCombo))
        dx.ComboIndex(kTorqueCombo, edit.torque);
    if (GetDlgItem(kTypeCombo)) {
        // A force pane's stored type 0 has no entry: nothing is selected and the type stays.
        int index = edit.coordinates.type - typeOffset();
        // Converts between type and list position. In a force pane type 2 is shown at index 1, and
        // picking index 2 saves type 3; in a pressure pane the two numbers are equal.
        dx.ComboIndex(kTypeCombo, index);
        if (dx.IsSaving() && !dx.Failed() && index >= 0)
            edit.coordinates.type = index + typeOffset();
    }
}

void CFvDirectedLoad::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (kind == kLoadPressure && IsPlanar() && GetDlgItem(kAddButton))
        SetDlgItemText(kAddButton, "Get Edges");
    // Read after the planar renaming above, so that GetAddButtonCaption returns "Get Edges" for a
    // planar pressure.
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    // The direction types, reloaded keeping the selection.
    if (ui::ComboBox* types = ComboControl(kTypeCombo)) {
        int selected = types->GetCurSel();
        types->ResetContent();
        // A pressure gets four entries and a force pane three, one fewer at the front. This must
        // agree with typeOffset(), which maps index 0 to type 0 or type 1.
        for (int id = kind == kLoadPressure ? 4048 : 4049; id <= 4051; id++)
            types->AddString(LoadAddinString(id));
        types->SetCurSel(selected);
    }
    // Has to come before UpdateControls, which reads the dialog back into `edit`; otherwise the
    // initial contents of the controls would replace the data.
    UpdateData(false);
    if (kind == kLoadPressure)
        ShowSourcePoint();
    UpdateControls();
    UpdateDisplay();
    FillUnitCombos();
}

// Refills the unit lists for the kind of load and the unit system, selecting the unit held in
// `edit`. The code lists end with 0.
void CFvDirectedLoad::FillUnitCombos() {
    if (!IsWindow())
        return;
    const bool us = UsesUsUnits();
    if (ui::ComboBox* units = ComboControl(kUnitCombo)) {
        // A torque takes its unit from `unit2` and a force from `unit`, so switching between them
        // keeps the unit stored for each.
        if (kind == kLoadForce && edit.torque == 1) {
            static const int torque[] = {46, 47, 44, 45, 0};
            FillComboFromTable(*units, torque, edit.unit2);
        } else if (kind == kLoadForce) {
            static const int usForce[] = {14, 11, 0}, metricForce[] = {11, 12, 13, 14, 0};
            FillComboFromTable(*units, us ? usForce : metricForce, edit.unit);
        } else if (kind == kLoadForcePerLen) {
            static const int usForce[] = {14, 11, 0}, metricForce[] = {11, 12, 13, 73, 14, 0};
            FillComboFromTable(*units, us ? usForce : metricForce, edit.unit);
        } else {
            static const int usPressure[] = {24, 25, 27, 28, 0};
            static const int metricPressure[] = {19, 20, 21, 22, 23, 24, 25, 27, 28, 0};
            FillComboFromTable(*units, us ? usPressure : metricPressure, edit.unit);
        }
    }
    if (kind == kLoadForcePerLen)
        if (ui::ComboBox* lengths = ComboControl(kLengthCombo)) {
            static const int lengthCodes[] = {8, 9, 5, 4, 3, 2, 1, 0};
            FillComboFromTable(*lengths, lengthCodes, edit.unit2);
        }
    // Rewrites the controls from `edit`, so a number typed but not yet read is replaced.
    // OnTorqueChanged therefore reads the dialog before it calls this method.
    UpdateData(false);
}

// Adapts the direction button, the read-out and the coordinate button to the direction type. It is
// called after changes to the type, the direction or the whole record.
void CFvDirectedLoad::UpdateControls() {
    if (!IsWindow())
        return;
    // The type combo is read first because the rest depends on its current choice. Data changed in
    // code must already have been written to the controls, or this read brings the old values
    // back.
    UpdateData(true);
    int type = edit.coordinates.type;
    ui::Window* direction = GetDlgItem(kSetDirection);
    ui::Window* readout = GetDlgItem(kReadout);
    if (kind != kLoadPressure) {
        if (type != 0) {
            if (direction)
                SetDlgItemText(kSetDirection, "Set Direction");
            if (readout) {
                readout->ShowWindow(ui::SW_SHOW);
                SetDlgItemText(kReadout, DirectionReadout());
            }
        } else {
            if (direction)
                SetDlgItemText(kSetDirection, "Set Shell Source");
            if (readout)
                readout->ShowWindow(ui::SW_HIDE);
        }
    } else {
        // Shown again on each call, since an earlier call with type 0 may have hidden it.
        if (direction)
            direction->ShowWindow(ui::SW_SHOW);
        if (type != 0) {
            if (direction)
                SetDlgItemText(kSetDirection, "Set Direction");
            if (readout)
                SetDlgItemText(kReadout, "Direction\n" + DirectionReadout());
        } else {
            if (direction) {
                // The same condition as in ShowSourcePoint, so the button and the point text go
                // away together.
                if (SolidsMeshedAsSolids() || IsPlanar())
                    direction->ShowWindow(ui::SW_HIDE);
                else
                    SetDlgItemText(kSetDirection, "Set Shell Source");
            }
            ShowSourcePoint();
        }
    }
    static const int coordinate[] = {kSetCoordinate, 0};
    // Matches the check in OnSetCoordinate, which accepts types 2 and 3 and ignores others.
    ShowDlgItems(*this, coordinate, type == 2 || type == 3);
    UpdateTimeTableLabels();
}

// The pressure's source point, shown with type 0 only where it matters (shells in a
// three-dimensional case), in the case's length unit.
void CFvDirectedLoad::ShowSourcePoint() {
    if (!IsWindow() || kind != kLoadPressure || edit.coordinates.type != 0 ||
        !GetDlgItem(kReadout))
        return;
    if (SolidsMeshedAsSolids() || IsPlanar()) {
        // Clears a direction text that an earlier type may have left in the read-out.
        SetDlgItemText(kReadout, "");
        return;
    }
    int unit = tree ? tree->settings.lengthUnit : 8;
    // The size of one case unit in stored lengths, by which the point is divided. If it is 0.0254,
    // a stored 0.0508 is shown as 2.000e+00.
    double scale = ToUserUnit(unit, 1.0);
    // A zero factor would divide by zero; with 1 the stored numbers are shown as they are.
    if (scale == 0)
        scale = 1;
    char text[200];
    std::snprintf(text, sizeof text, "Shell Point\nX=%9.3e Y=%9.3e Z=%9.3e\n%s",
                  edit.point[0] / scale, edit.point[1] / scale, edit.point[2] / scale,
                  GetUnitName(unit).c_str());
    SetDlgItemText(kReadout, text);
}

// ---------------------------------------------------------------------------------------------
// Commands.

void CFvDirectedLoad::OnValueChanged() {
    OnComboChanged();
    // The live sign flip: a typed value of the other sign than the drawn one turns the arrows.
    std::string typed = GetDlgItemText(kValue);
    char* end = nullptr;
    // A lone "-" or an empty field converts nothing, and `end` stays at the start of the text.
    // Trailing characters are ignored, so "-5a" counts as -5.
    double value = std::strtod(typed.c_str(), &end);
    if (end == typed.c_str())
        return; // not a number (yet)
    // With signMemo at 1, typing "-5" gives -5 and redraws. Once RedrawSymbol has set the memo to
    // -1, "-50" gives +50 and nothing is redrawn. Zero gives no flip with either memo.
    if (value * signMemo < 0) {
        // Stored before the refresh, because RedrawSymbol takes the sign from `edit`.
        edit.value = float(value);
        RefreshSymbol();
    }
}

void CFvDirectedLoad::OnTypeChanged() {
    OnComboChanged();
    // This also reads the new type into `edit`, so it has to run before the symbol is refreshed.
    UpdateControls();
    RefreshSymbol();
}

void CFvDirectedLoad::OnTorqueChanged() {
    if (!UpdateData(true))
        return;
    // The refusal puts both the data and the combo back to force and leaves before OnComboChanged,
    // so the pane is not reported as changed.
    if (edit.torque == 1 && SolidsMeshedAsSolids()) {
        ui::AfxMessageBox("Torque can only be applied to beam and shell elements", ui::MB_OK);
        edit.torque = 0;
        UpdateData(false);
        return;
    }
    // A picked part gives one warning however many parts are listed, and the change to torque
    // still goes ahead.
    if (edit.torque == 1)
        for (const GeoRef& ref : edit.geometry)
            if (ref.kind == kRefPart) {
                ui::AfxMessageBox("Warning.. Torque cannot be applied to solids.", ui::MB_OK);
                break;
            }
    FillUnitCombos();
    OnComboChanged();
    RefreshSymbol();
}

// Opens the direction sub-pane, or for a pressure along the normal the source point sub-pane. A
// dialog whose contents cannot be read opens neither.
void CFvDirectedLoad::OnSetDirection() {
    if (IsWindow() && !UpdateData(true))
        return;
    if (kind == kLoadPressure && edit.coordinates.type == 0) {
        // Type 0 uses a source point and no direction vector. Posting lets this handler return
        // before OnSetSourcePoint creates its sub-pane.
        PostMessage(ui::WM_COMMAND, ui::MakeWParam(kSourcePointCommand, 0), 0);
        return;
    }
    CancelRunningPick(this);
    if (!tree)
        return;
    auto* sub = dynamic_cast<CFvsDirection*>(tree->CreatePane(
        [] { return new CFvsDirection; }, "Set Direction", this, CFvsDirection::kTemplate));
    if (!sub)
        return;
    sub->type = edit.coordinates.type;
    sub->updateMagnitude = edit.updateMagnitude;
    // With the magnitude included, the sub-pane gets the direction times the absolute value: -100
    // along (0, 0, 1) is passed as (0, 0, 100). OnSemiModalOK restores the minus sign.
    float scale = edit.updateMagnitude ? std::fabs(edit.value) : 1.0f;
    for (int i = 0; i < 3; i++)
        sub->vector[i] = edit.coordinates.a[i] * scale;
    tree->ActivateCurrentPane();
}

void CFvDirectedLoad::OnSetSourcePoint() {
    if (kind != kLoadPressure || !tree)
        return;
    CancelRunningPick(this);
    auto* sub = dynamic_cast<CFvsPoint*>(tree->CreatePane(
        [] { return new CFvsPoint; }, "Pressure Source Point", this, CFvsPoint::kTemplate));
    if (!sub)
        return;
    sub->prompt = "Enter pressure source point";
    for (int i = 0; i < 3; i++)
        sub->point[i] = edit.point[i];
    tree->ActivateCurrentPane();
}

void CFvDirectedLoad::OnSetCoordinate() {
    if (IsWindow() && !UpdateData(true))
        return;
    int type = edit.coordinates.type;
    if (type != 2 && type != 3)
        return; // "Fixed" and "Normal" have no coordinate system to set
    // The accepted system comes back through the CFvsCylSph branch of OnSemiModalOK.
    OpenCoordSubPane(*this, edit.coordinates);
}

// Turns the load round by negating the direction vector, or with type 0, where the surface gives
// the direction, by negating the magnitude. Only one of the two changes, as changing both would
// cancel out.
void CFvDirectedLoad::OnReverse() {
    // What was typed is read first, so that the reversal starts from it.
    if (IsWindow() && !UpdateData(true))
        return;
    if (edit.coordinates.type != 0) {
        for (float& v : edit.coordinates.a)
            NegateIfNonZero(v);
        UpdateControls();
    } else {
        NegateIfNonZero(edit.value);
        // The negated value has to reach the control, or the next read of the dialog would bring
        // the old sign back.
        if (IsWindow())
            UpdateData(false);
    }
    RefreshSymbol();
    OnComboChanged();
}

// Takes over the result of whichever sub-pane was accepted, told apart by its class. A null leaf
// or a pane of another class matches no branch and changes nothing.
void CFvDirectedLoad::OnSemiModalOK(FeaLeaf* subPane) {
    ui::TemplateWindow* pane = subPane ? subPane->pane : nullptr;
    if (auto* direction = dynamic_cast<CFvsDirection*>(pane)) {
        edit.updateMagnitude = direction->updateMagnitude;
        const float* v = direction->vector;
        double d = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        // The direction is stored with length 1; a zero vector is kept as it is to avoid dividing
        // by zero.
        for (int i = 0; i < 3; i++)
            edit.coordinates.a[i] = d != 0 ? float(v[i] / d) : v[i];
        if (edit.updateMagnitude) {
            // The length becomes the magnitude and the earlier sign is kept. For (0, 3, 4) the
            // length is 5 and the direction (0, 0.6, 0.8); a value of -100 becomes -5.
            edit.value = float(edit.value < 0 ? -d : d);
            // Written out before UpdateControls below, whose read would otherwise restore the
            // previous number.
            if (IsWindow())
                UpdateData(false);
        }
        UpdateControls();
        if (edit.coordinates.type != 0)
            RefreshSymbol();
        OnComboChanged();
    } else if (dynamic_cast<CFvsCylSph*>(pane)) {
        // A refused system (zero or collinear axes) keeps the previous one.
        if (!TakeCoordFromSubPane(subPane, edit.coordinates))
            return;
        RefreshSymbol();
        OnComboChanged();
    } else if (auto* point = dynamic_cast<CFvsPoint*>(pane)) {
        for (int i = 0; i < 3; i++)
            edit.point[i] = point->point[i];
        ShowSourcePoint();
        RefreshSymbol();
        OnComboChanged();
        if (IsWindow())
            UpdateData(false);
    } else if (auto* advanced = dynamic_cast<CFvsAdvanced*>(pane)) {
        AcceptAdvData(advanced);
    }
}

// ---------------------------------------------------------------------------------------------
// Saving, cancelling, tree text.

void CFvDirectedLoad::SaveData() {
    if (IsWindow()) {
        UpdateData(true);
        // The unit combos are not part of DoDataExchange; their selection enters `edit` here. The
        // conditional yields the member itself, so a torque's unit goes to `unit2` and leaves the
        // force unit alone.
        SelectedItemData(kUnitCombo,
                         kind == kLoadForce && edit.torque == 1 ? edit.unit2 : edit.unit);
        if (kind == kLoadForcePerLen)
            SelectedItemData(kLengthCombo, edit.unit2);
    }
    saved = edit;
    UpdateDisplay();
}

void CFvDirectedLoad::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    // `edit` must reach the controls before UpdateControls reads them further down, or the
    // cancelled entries would return.
    UpdateData(false);
    fillGeometryList();
    FillUnitCombos();
    if (kind == kLoadPressure) {
        UpdateData(false);
        ShowSourcePoint();
    }
    RefreshSymbol();
    UpdateControls();
    UpdateDisplay();
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

// Works from `saved`, so the tree does not follow unsaved edits. A force of 100 with unit 14 reads
// "Force 100 lbf".
std::string CFvDirectedLoad::ComposeText() const {
    char text[200];
    const DirectedLoadData& d = saved;
    if (kind == kLoadForce) {
        std::snprintf(text, sizeof text, d.torque == 1 ? "Torque %g %s" : "Force %g %s",
                      double(d.value), GetUnitName(d.torque == 1 ? d.unit2 : d.unit).c_str());
    } else if (kind == kLoadForcePerLen) {
        std::string unit = GetUnitName(d.unit) + "/" + GetUnitName(d.unit2);
        std::snprintf(text, sizeof text, "Force/Len %g %s", double(d.value), unit.c_str());
    } else {
        std::snprintf(text, sizeof text, "%sPressure %g %s", isFluid ? "F_" : "",
                      double(d.value), GetUnitName(d.unit).c_str());
    }
    return text;
}

void CFvDirectedLoad::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    tree->SetLeafText(leaf, ComposeText());
}

// ---------------------------------------------------------------------------------------------
// Symbol.

void CFvDirectedLoad::RedrawSymbol() {
    if (!OpenBcSymbolSegment(*this))
        return;
    if (kind == kLoadForce)
        SetHoopsColorRgb(1, 0, 0);
    else if (kind == kLoadForcePerLen)
        SetHoopsColorRgb(0.7843f, 0, 0.3922f);
    else if (isFluid)
        SetHoopsColorRgb(0, 0.63f, 0.91f);
    else
        SetHoopsColorRgb(0.7f, 0.5f, 1.0f);
    // BcDirectionIsValid gets a copy, so whatever it does to the frame does not reach the edited
    // data.
    Coord frame = edit.coordinates;
    BcDirectionIsValid(frame, false);
    // Zero counts as positive, which keeps the memo at +1 or -1 for the product test in
    // OnValueChanged.
    signMemo = edit.value < 0 ? -1 : 1;
    bool solids = SolidsMeshedAsSolids();
    for (const GeoRef& ref : edit.geometry) {
        std::vector<EntitySample> samples;
        int shell = 0;
        // An entity whose geometry cannot be read is skipped; the others are still drawn.
        if (!ExtractEntityGeometry(ref, samples, shell))
            continue;
        if (kind == kLoadForce && edit.torque == 1) {
            if (shell == 0)
                DrawBcDirectionArrows(frame, samples, edit.value, edit.point, false, true);
        } else if (kind != kLoadPressure) {
            DrawBcDirectionArrows(frame, samples, edit.value, edit.point, shell != 0, false);
        } else if (solids) {
            // Along the normal the sign is turned for solids: 100 is drawn as -100. With a given
            // direction it is drawn as 100.
            float value = frame.type == 0 ? -edit.value : edit.value;
            DrawBcDirectionArrows(frame, samples, value, edit.point, true, false);
        } else if (IsPlanar() && frame.type == 0) {
            DrawBcPointSymbols(samples);
        } else {
            DrawBcDirectionArrows(frame, samples, edit.value, edit.point, false, false);
        }
    }
    CloseBcSymbolSegment(*this);
}

// ---------------------------------------------------------------------------------------------
// Geometry.

void CFvDirectedLoad::OnAddGeometry() {
    if (kind == kLoadForce)
        BeginGeometryPick(edit.geometry, "Select Entities for Force", 7, 0);
    else if (kind == kLoadForcePerLen)
        BeginGeometryPick(edit.geometry, "Select Entities for Force", 2, 0);
    else if (IsPlanar())
        BeginGeometryPick(edit.geometry, "Select Edge for 2D Pressure", 4, GetDimensionKind());
    else
        BeginGeometryPick(edit.geometry, "Select Face for Pressure", 6, 0);
}

void CFvDirectedLoad::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    ConstraintPaneShown(*this, shown);
}

int CFvDirectedLoad::SyncGeometry(bool remove) {
    return SyncEditedGeometry(edit.geometry, saved.geometry, remove);
}

// Forces may be put on vertices or on other geometry, not both: a mixed pick is resolved.
void CFvDirectedLoad::OnPickSelectionChanged() {
    TakePickedGeometry(edit.geometry, kind != kLoadPressure);
}

void CFvDirectedLoad::OnPickEnded(bool cancelled) {
    if (!cancelled)
        AcceptPickedGeometry(edit.geometry, kind != kLoadPressure);
    // The caption changes after a cancelled pick too. `addButtonCaption` keeps the text from the
    // first update.
    if (kind == kLoadPressure && GetDlgItem(kAddButton))
        SetDlgItemText(kAddButton, IsPlanar() ? "Update Edges" : "Update Faces");
}

// ---------------------------------------------------------------------------------------------
// Settings record.

void CFvDirectedLoad::toRecord(FeatureRecord& record) const {
    // The order and number of the integers must match the indices in fromRecord for the same kind,
    // since the values carry no names within "i1".
    const DirectedLoadData& d = saved;
    record.disabled = disabled;
    if (kind == kLoadForce)
        record.ints["i1"] = {d.torque, d.unit, d.unit2, d.updateMagnitude};
    else if (kind == kLoadForcePerLen)
        record.ints["i1"] = {d.unit, d.unit2, d.updateMagnitude};
    else
        record.ints["i1"] = {d.unit, d.updateMagnitude};
    record.floats["f1"] = {d.value, d.point[0], d.point[1], d.point[2]};
    record.geometry = d.geometry;
    CoordToRecord(d.coordinates, record);
    AdvToRecord(d.advanced, record);
}

// Fills `saved`; ReadSettings then copies it to `edit`. `at` throws if a key is absent or a list
// too short, which is why toRecord creates both lists before the reading starts.
void CFvDirectedLoad::fromRecord(const FeatureRecord& record) {
    DirectedLoadData& d = saved;
    const std::vector<int>& i1 = record.ints.at("i1");
    const std::vector<float>& f1 = record.floats.at("f1");
    if (kind == kLoadForce) {
        d.torque = i1.at(0);
        d.unit = i1.at(1);
        d.unit2 = i1.at(2);
        d.updateMagnitude = i1.at(3);
    } else if (kind == kLoadForcePerLen) {
        d.unit = i1.at(0);
        d.unit2 = i1.at(1);
        d.updateMagnitude = i1.at(2);
    } else {
        d.unit = i1.at(0);
        d.updateMagnitude = i1.at(1);
    }
    d.value = f1.at(0);
    for (size_t i = 0; i < 3; i++)
        d.point[i] = f1.at(i + 1);
    d.geometry = record.geometry;
    CoordFromRecord(record, d.coordinates);
    AdvFromRecord(record, d.advanced);
    disabled = record.disabled;
}

void CFvDirectedLoad::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, RecordName()))
        return;
    toRecord(record);
    WriteFeatureRecord(writer, record);
}

// Values the file lacks keep what the pane held; both copies take the values read.
void CFvDirectedLoad::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, RecordName()))
        return;
    toRecord(record);
    ReadFeatureRecord(reader, record);
    fromRecord(record);
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        fillGeometryList();
    }
}

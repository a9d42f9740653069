// The acceleration and rotating-frame loads (see fv_accel.h).
#include "addin/features/fv_accel.h"

#include "addin/features/fv_subpanes.h"
#include "addin/features/time_entry.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/feature_records.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/bc_symbols.h"
#include "graphics/graphics.h"
#include "ui/paint.h"

#include <cmath>
#include <cstdio>

namespace {

// Implements two load panes that act on the whole model, an acceleration and a rotating frame, on
// shared helpers for the symbol, the direction sub-pane and the time table. User input collects in
// `edit`; SaveData copies it to `saved` and CancelChanges copies it back. Leaf texts and stored
// records are made from `saved`, while symbols and read-outs follow `edit`. Direction and centre
// are edited in sub-panes that the OnSet methods open and whose results come back through
// OnSemiModalOK. Bound controls and members meet only in UpdateData, so a handler pulls with true
// before it uses a value and pushes with false after it changes one.
constexpr int kGravity = 43;
const int kTimeControls[] = {2073, 2072, 2139, 0};

// Deletes the pane's old symbol segment and opens "Sim%2d"/"BC%2d"; false (nothing open) when
// the case has no segment. The caller closes both.
bool openSymbolSegment(CFvBase& pane) {
    // The old symbol is deleted and its key zeroed before the early return below, so a case
    // without a segment ends up with no symbol and no stale key to delete again.
    if (pane.symbolKey != 0 && gfx::IsValidKey(pane.symbolKey))
        gfx::DeleteByKey(pane.symbolKey);
    pane.symbolKey = 0;
    pane.symbolNeedsRebuild = false;
    int64_t sim = GetSimSegment(pane.tree);
    if (sim <= 0 || !pane.leaf || !gfx::OpenSegmentByKey(sim))
        return false;
    // The symbol's segment is opened inside the case's and named by the leaf id, padded to two
    // places: id 7 gives "BC 7" and id 12 gives "BC12".
    char name[32];
    std::snprintf(name, sizeof name, "BC%2d", pane.leaf->id);
    pane.symbolKey = gfx::OpenSegment(name);
    return true;
}

// Belongs to a true result of openSymbolSegment: the first close ends the symbol's segment, the
// second the case's. After a false result nothing is open, so the RedrawSymbol methods return
// without coming here.
void closeSymbolSegment(CFvBase& pane) {
    gfx::CloseSegment();
    gfx::CloseSegment();
    pane.symbolVisible = 1;
}

// Opens the direction sub-pane over `pane` with the vector (scaled by |magnitude| when the
// flag is set).
void openDirection(CFvBase& pane, const float direction[3], float magnitude, int updateMagnitude) {
    if (!pane.tree)
        return;
    auto* sub = static_cast<CFvsDirection*>(pane.tree->CreatePane(
        [] { return new CFvsDirection; }, "Set Direction", &pane, CFvsDirection::kTemplate));
    if (!sub)
        return;
    sub->type = 1;
    sub->updateMagnitude = updateMagnitude;
    // Only the size goes into the vector; the sign stays with the load. Direction (0, 0, -1) with
    // magnitude -9 is shown as (0, 0, -9), and takeDirection later puts the minus back on the
    // magnitude.
    float scale = updateMagnitude ? std::fabs(magnitude) : 1.0f;
    for (int i = 0; i < 3; i++)
        sub->vector[i] = direction[i] * scale;
    pane.tree->ActivateCurrentPane();
}

// Takes a direction sub-pane's result: the unit direction (a zero vector unchanged), and with
// its flag the magnitude as the vector's length with the present sign.
void takeDirection(const CFvsDirection& sub, float direction[3], float& magnitude, int& flag) {
    flag = sub.updateMagnitude;
    // Squaring in double keeps very large or very small float components from overflowing or
    // vanishing. With the flag set and a present magnitude of -2, the vector (3, 0, -4) gives d =
    // 5, the direction (0.6, 0, -0.8) and the magnitude -5.
    double d = std::sqrt(double(sub.vector[0]) * sub.vector[0] +
                         double(sub.vector[1]) * sub.vector[1] +
                         double(sub.vector[2]) * sub.vector[2]);
    for (int i = 0; i < 3; i++)
        direction[i] = d != 0 ? static_cast<float>(sub.vector[i] / d) : sub.vector[i];
    if (flag)
        magnitude = static_cast<float>(magnitude < 0 ? -d : d);
}

// The time-table dialog on a copy of `table`, piecewise-linear only; true on OK.
bool editTimeTable(TimeTable& table) {
    // The scope lives until the return, so it covers both the dialog's construction and its modal
    // run.
    ResourceScope scope;
    CDlgTimeEntry dialog;
    dialog.noInitial = 1;
    dialog.linearOnly = 1;
    dialog.table = table;
    if (dialog.DoModal() != ui::IDOK)
        return false;
    table = dialog.table;
    return true;
}

// The time table in frame 2139, in a time-dependent case only (an empty table becomes the
// ramp).
void paintTimeTable(CFvBase& pane, TimeTable& table, ui::PaintContext& dc) {
    if (!pane.IsTimeDependent())
        return;
    // The ramp is written while painting and lands in the caller's `edit.time`; it reaches `saved`
    // only with the next SaveData.
    if (table.empty())
        table.SetRamp();
    GraphRanges ranges;
    DrawTimeTableInControl(pane, CFvBase::kTimeGraph, dc, table, ranges, &pane.tree->settings);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Acceleration.

CFvAccel::CFvAccel() : CFvBase(kTemplate) {
    ui::MessageMap& map = Map();
    static const int edits[] = {2005, 0};
    BindEdits(edits);
    // CFvRotate binds its unit combo as a plain modified control, but here the choice also decides
    // whether control 2168 is shown, so UpdateControls has to run too.
    map.Control(2075, ui::CBN_SELCHANGE, [this] {
        UpdateData(true);
        UpdateControls();
        OnComboChanged();
    });
    map.Command(2017, [this] { OnSetDirection(); });
    map.Command(2037, [this] { OnReverse(); });
    map.Command(2073, [this] { OnTimeDependence(); });
}

// Both lists begin with the gravity code and end with 0. UpdateControls relies on that first
// place, as it takes combo index 0 for gravity. Without a tree the metric list applies.
const int* CFvAccel::UnitCodes() const {
    static const int us[] = {43, 8, 7, 9, 10, 5, 0};
    static const int metric[] = {43, 5, 1, 2, 3, 4, 5, 6, 0};
    return tree && tree->settings.unitSystem.type == kUsUnits ? us : metric;
}

// Attaches `units_` once, on the first call that finds the control, and on later calls only
// refills it. The result is unitIndex, the entry for edit.unit; callers push it to the window with
// UpdateData(false).
void CFvAccel::FillUnitCombo() {
    if (!IsWindow())
        return;
    if (GetDlgItem(2075) && !units_.IsWindow())
        units_.SubclassDlgItem(2075, this);
    if (units_.IsWindow())
        unitIndex = FillComboFromTable(units_, UnitCodes(), edit.unit);
}

void CFvAccel::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2005, edit.value);
    dx.ComboIndex(2075, unitIndex);
}

void CFvAccel::OnInitialUpdate() {
    ui::FormView::OnInitialUpdate();
    UpdateDisplay();
    // The combo must be filled before UpdateData(false), because that is when unitIndex gets its
    // value. UpdateControls comes after both, since it starts by reading the controls back.
    FillUnitCombo();
    UpdateData(false);
    UpdateControls();
    RefreshSymbol();
}

void CFvAccel::ShowReadout() {
    if (IsWindow())
        SetDlgItemPoint("x=%8.4f  y=%8.4f  z=%8.4f ", edit.direction, *this, 2025);
}

void CFvAccel::UpdateControls() {
    if (!IsWindow())
        return;
    // Reading first makes unitIndex the user's present choice. A member changed in code must
    // already have been pushed to its control, or this call overwrites it with the old value.
    UpdateData(true);
    ShowReadout();
    ShowDlgItems(*this, kTimeControls, IsTimeDependent());
    static const int perSecond[] = {2168, 0};
    ShowDlgItems(*this, perSecond, unitIndex > 0);
}

void CFvAccel::UpdateUnits() {
    FillUnitCombo();
    if (IsWindow())
        UpdateData(false);
}

void CFvAccel::SaveData() {
    if (IsWindow()) {
        UpdateData(true);
        // The exchange carries only the combo's index, so the unit code is taken from the item
        // data here. With no selection, or before the combo is attached, the index is -1 and
        // edit.unit stays as it was.
        int selected = units_.IsWindow() ? units_.GetCurSel() : -1;
        if (selected >= 0)
            edit.unit = static_cast<int>(units_.GetItemData(selected));
    }
    saved = edit;
    UpdateDisplay();
}

void CFvAccel::CancelChanges() {
    edit = saved;
    if (IsWindow())
        UpdateData(false);
    RefreshSymbol();
    // This recomputes unitIndex for the restored unit, hence the second UpdateData(false) below.
    // Without that push, UpdateControls would read the abandoned selection back in.
    FillUnitCombo();
    if (IsWindow())
        UpdateData(false);
    ShowReadout();
    UpdateDisplay();
    UpdateControls();
}

void CFvAccel::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    // A length unit needs the suffix to read as an acceleration: 9.81 with a unit named "m" gives
    // "Accel = 9.81 m /s^2". Gravity is already an acceleration and goes without it.
    std::string format = "Accel = %g %s";
    if (saved.unit != kGravity)
        format += " /s^2";
    char text[160];
    std::snprintf(text, sizeof text, format.c_str(), double(saved.value),
                  GetUnitName(saved.unit).c_str());
    tree->SetLeafText(leaf, text);
}

void CFvAccel::RedrawSymbol() {
    if (!openSymbolSegment(*this))
        return;
    gfx::SetColorByValue("lines, faces, edges, markers", {0.5f, 0.5f, 0.5f});
    const float origin[3] = {0, 0, 0};
    // An acceleration has no point of its own, so the arrow is placed at the origin. It gets the
    // direction alone; the sign of edit.value does not turn it.
    DrawBcArrow(origin, edit.direction);
    closeSymbolSegment(*this);
}

void CFvAccel::OnSetDirection() {
    // The typed magnitude is pulled first because openDirection scales the vector by it. If the
    // exchange fails, no sub-pane opens.
    if (IsWindow() && !UpdateData(true))
        return;
    openDirection(*this, edit.direction, edit.value, edit.updateMagnitude);
}

void CFvAccel::OnSemiModalOK(FeaLeaf* subPane) {
    auto* sub = subPane ? dynamic_cast<CFvsDirection*>(subPane->pane) : nullptr;
    if (!sub)
        return;
    takeDirection(*sub, edit.direction, edit.value, edit.updateMagnitude);
    // The magnitude is bound to control 2005, so a new one must be pushed, or the next
    // UpdateData(true) would bring back the old figure.
    if (edit.updateMagnitude && IsWindow())
        UpdateData(false);
    ShowReadout();
    RefreshSymbol();
    OnComboChanged();
}

void CFvAccel::OnReverse() {
    // The sense is reversed through the direction, and the sign of the magnitude stays. Zeros are
    // left alone, since a negated zero would print as "-0.0000" in the read-out.
    for (float& v : edit.direction)
        NegateIfNonZero(v);
    ShowReadout();
    RefreshSymbol();
    OnComboChanged();
}

void CFvAccel::OnTimeDependence() {
    if (!editTimeTable(edit.time))
        return;
    // The graph is drawn only in OnPaint, so a repaint is needed to show the new table.
    Invalidate(true);
    OnComboChanged();
}

void CFvAccel::OnPaint(ui::PaintContext& dc) {
    paintTimeTable(*this, edit.time, dc);
}

void CFvAccel::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvAccel"))
        return;
    record.disabled = disabled;
    // Positions are the stored format: "i1" holds unit and flag, "f1" the value and then the
    // direction. ReadSettings fetches by the same indices, so inserting an item in the middle
    // would shift the meaning of existing records.
    record.ints["i1"] = {saved.unit, saved.updateMagnitude};
    record.floats["f1"] = {saved.value, saved.direction[0], saved.direction[1],
                           saved.direction[2]};
    record.doubles["rdTime"] = saved.time.values;
    WriteFeatureRecord(writer, record);
}

void CFvAccel::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvAccel"))
        return;
    record.ints["i1"] = {saved.unit, saved.updateMagnitude};
    record.floats["f1"] = {saved.value, saved.direction[0], saved.direction[1],
                           saved.direction[2]};
    record.doubles["rdTime"] = saved.time.values;
    ReadFeatureRecord(reader, record);
    saved.unit = record.Int("i1", 0);
    saved.updateMagnitude = record.Int("i1", 1);
    saved.value = record.Float("f1", 0);
    for (size_t i = 0; i < 3; i++)
        saved.direction[i] = record.Float("f1", i + 1);
    saved.time.values = record.doubles["rdTime"];
    // Both copies must agree after a load; otherwise the pane would show old values and the next
    // SaveData would put them over the loaded ones.
    edit = saved;
}

// ---------------------------------------------------------------------------------------------
// Rotating frame.

CFvRotate::CFvRotate() : CFvBase(kTemplate) {
    ui::MessageMap& map = Map();
    static const int edits[] = {2005, 0};
    BindEdits(edits);
    static const int combo[] = {2075, 0};
    BindModified(combo, ui::CBN_SELCHANGE);
    static const int check[] = {2014, 0};
    BindModified(check, ui::BN_CLICKED);
    map.Command(2017, [this] { OnSetDirection(); });
    map.Command(2153, [this] { OnSetCentre(); });
    map.Command(2037, [this] { OnReverse(); });
    map.Command(2073, [this] { OnTimeDependence(); });
}

void CFvRotate::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2005, edit.rate);
    // The combo's index is itself the stored unit, so its entries must keep the order of `words`
    // in UpdateDisplay. There is no code table in between as in CFvAccel.
    dx.ComboIndex(2075, edit.rateUnit);
    dx.Check(2014, edit.coriolis);
}

void CFvRotate::OnInitialUpdate() {
    ui::FormView::OnInitialUpdate();
    UpdateData(true);
    ShowReadouts();
    ShowDlgItems(*this, kTimeControls, IsTimeDependent());
    UpdateDisplay();
    RefreshSymbol();
}

void CFvRotate::ShowReadouts() {
    if (!IsWindow())
        return;
    int unit = tree ? tree->settings.lengthUnit : 5;
    // Remembered so that ShowSymbol can tell whether the case's length unit has changed since this
    // text was written.
    readoutUnit = unit;
    double scale = ToUserUnit(unit, 1.0);
    // A zero factor would make the divisions below meaningless, so it counts as 1. Only the text
    // is scaled; edit.centre stays in model units.
    if (scale == 0)
        scale = 1;
    char text[160];
    std::snprintf(text, sizeof text, "X=%9.3e Y=%9.3e Z=%9.3e\n%s", edit.centre[0] / scale,
                  edit.centre[1] / scale, edit.centre[2] / scale, GetUnitName(unit).c_str());
    SetDlgItemText(2026, text);
    SetDlgItemPoint("dX=%8.4f dY=%8.4f dZ=%8.4f", edit.axis, *this, 2025);
}

bool CFvRotate::ShowSymbol(bool show) {
    if (show && IsWindow() && tree && tree->settings.lengthUnit != readoutUnit)
        ShowReadouts();
    return CFvBase::ShowSymbol(show);
}

void CFvRotate::UpdateControls() {
    if (!IsWindow())
        return;
    UpdateData(true);
    ShowReadouts();
    ShowDlgItems(*this, kTimeControls, IsTimeDependent());
}

void CFvRotate::SaveData() {
    if (IsWindow())
        UpdateData(true);
    saved = edit;
    UpdateDisplay();
}

void CFvRotate::CancelChanges() {
    edit = saved;
    // The restored values go to the controls at once, so that a later UpdateData(true) does not
    // read the abandoned ones back.
    if (IsWindow())
        UpdateData(false);
    RefreshSymbol();
    UpdateDisplay();
    ShowReadouts();
}

void CFvRotate::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    static const char* const words[] = {"rpm", "rps", "Rad/s", "Deg/s"};
    // The range check matters because rateUnit can come from a stored record; an index outside 0
    // to 3 gives "Unknown" instead of reading past the table.
    const char* word = saved.rateUnit >= 0 && saved.rateUnit <= 3 ? words[saved.rateUnit]
                                                                  : "Unknown";
    char text[160];
    std::snprintf(text, sizeof text, "Rotate %g %s", double(saved.rate), word);
    tree->SetLeafText(leaf, text);
}

void CFvRotate::RedrawSymbol() {
    if (!openSymbolSegment(*this))
        return;
    gfx::SetColorByValue("lines, faces, edges, markers", {0.25f, 0.25f, 0.25f});
    DrawBcArrows(edit.centre, edit.axis);
    closeSymbolSegment(*this);
}

void CFvRotate::OnSetDirection() {
    if (IsWindow() && !UpdateData(true))
        return;
    openDirection(*this, edit.axis, edit.rate, edit.updateMagnitude);
}

void CFvRotate::OnSetCentre() {
    if (!tree)
        return;
    auto* sub = static_cast<CFvsPoint*>(tree->CreatePane(
        [] { return new CFvsPoint; }, "Center of Rotation", this, CFvsPoint::kTemplate));
    if (!sub)
        return;
    sub->prompt = "Enter point for center of rotation";
    // The centre goes to the sub-pane, and comes back in OnSemiModalOK, without any conversion
    // here.
    for (int i = 0; i < 3; i++)
        sub->point[i] = edit.centre[i];
    tree->ActivateCurrentPane();
}

void CFvRotate::OnSemiModalOK(FeaLeaf* subPane) {
    ui::TemplateWindow* pane = subPane ? subPane->pane : nullptr;
    // Both sub-panes report through this one method, and the pane's dynamic type tells which it
    // was. Any other pane, or none, returns before the load is marked as changed.
    if (auto* sub = dynamic_cast<CFvsDirection*>(pane)) {
        takeDirection(*sub, edit.axis, edit.rate, edit.updateMagnitude);
        if (edit.updateMagnitude && IsWindow())
            UpdateData(false);
    } else if (auto* point = dynamic_cast<CFvsPoint*>(pane)) {
        for (int i = 0; i < 3; i++)
            edit.centre[i] = point->point[i];
    } else {
        return;
    }
    ShowReadouts();
    RefreshSymbol();
    OnComboChanged();
}

void CFvRotate::OnReverse() {
    for (float& v : edit.axis)
        NegateIfNonZero(v);
    ShowReadouts();
    RefreshSymbol();
    OnComboChanged();
}

void CFvRotate::OnTimeDependence() {
    if (!editTimeTable(edit.time))
        return;
    Invalidate(true);
    OnComboChanged();
}

void CFvRotate::OnPaint(ui::PaintContext& dc) {
    paintTimeTable(*this, edit.time, dc);
}

void CFvRotate::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvRotate"))
        return;
    record.disabled = disabled;
    record.ints["i1"] = {saved.rateUnit, saved.coriolis, saved.updateMagnitude};
    // The rate is at 0, the centre at 1 to 3 and the axis at 4 to 6, which is where the offsets i
    // + 1 and i + 4 in ReadSettings come from.
    record.floats["f1"] = {saved.rate,    saved.centre[0], saved.centre[1], saved.centre[2],
                           saved.axis[0], saved.axis[1],   saved.axis[2]};
    record.doubles["rdTime"] = saved.time.values;
    WriteFeatureRecord(writer, record);
}

void CFvRotate::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvRotate"))
        return;
    record.ints["i1"] = {saved.rateUnit, saved.coriolis, saved.updateMagnitude};
    record.floats["f1"] = {saved.rate,    saved.centre[0], saved.centre[1], saved.centre[2],
                           saved.axis[0], saved.axis[1],   saved.axis[2]};
    record.doubles["rdTime"] = saved.time.values;
    ReadFeatureRecord(reader, record);
    saved.rateUnit = record.Int("i1", 0);
    saved.coriolis = record.Int("i1", 1);
    saved.updateMagnitude = record.Int("i1", 2);
    saved.rate = record.Float("f1", 0);
    for (size_t i = 0; i < 3; i++) {
        saved.centre[i] = record.Float("f1", i + 1);
        saved.axis[i] = record.Float("f1", i + 4);
    }
    saved.time.values = record.doubles["rdTime"];
    edit = saved;
}

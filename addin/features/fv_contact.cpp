// The contact pane and its dialogs (see fv_contact.h).
#include "addin/features/fv_contact.h"

#include "addin/features/fv_position.h"
#include "addin/features/time_entry.h"
#include "addin/host/addin_profile.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/feature_records.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "graphics/graphics.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The lowest and highest factor of a drawn table as "<prefix> = %g to %g".
std::string factorRange(const char* prefix, const GraphRanges& ranges) {
    char text[128];
    std::snprintf(text, sizeof text, "%s = %g to %g", prefix, ranges.yMin, ranges.yMax);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The pane.

CFvcContact::CFvcContact() : CFvBase(2017) {
    geometryState = kGeometryEmpty;
    currentList = &edit.geometry;
    ui::MessageMap& map = Map();
    static const int edits[] = {kFriction, kHeating, 0};
    BindEdits(edits);
    map.Command(kAdvancedSettings, [this] { OnAdvancedSettings(); });
    map.Command(kGeometricPlanes, [this] { OnGeometricPlanes(); });
    map.Command(kAddButton, [this] { OnAddGeometry(); });
    map.Command(kCancelAdd, [this] { EndPick(true); });
    for (int id : {kAllExcept, kOnlySelected})
        map.Command(id, [this] {
            UpdateData(true);
            RefreshSymbol();
            OnComboChanged();
        });
    map.Control(kGeometryList, ui::LBN_SELCHANGE,
                [this] { OnGeometryListSelect(edit.geometry, listBox()); });
}

ui::ListBox* CFvcContact::listBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

void CFvcContact::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Radio(kAllExcept, edit.options.ints[0]);
    dx.Text(kFriction, edit.options.floats[12 - 10]);
    dx.Text(kHeating, edit.options.floats[14 - 10]);
}

std::string CFvcContact::FormatPhysicsLetters(const ContactOptions& o) {
    std::string letters;
    if (o.ints[3])
        letters += "S";
    if (o.ints[4])
        letters += "T";
    if (o.ints[6])
        letters += "E";
    if (o.ints[7])
        letters += "M";
    return letters;
}

std::string CFvcContact::ComposeText() const {
    return std::string("Contact") + " " + (edit.options.ints[0] == 1 ? ": " : "All: ") +
           FormatPhysicsLetters(edit.options);
}

void CFvcContact::PrefixItemText(std::string& text) const {
    if (geometryState == kGeometryEmpty && saved.options.ints[0] == 0)
        return;
    CFvBase::PrefixItemText(text);
}

void CFvcContact::UpdateDisplay() {
    if (!IsWindow() || !tree || !leaf || !UpdateData(true))
        return;
    tree->SetLeafText(leaf, ComposeText());
}

void CFvcContact::UpdatePhysicsText() {
    if (IsWindow() && GetDlgItem(2050))
        SetDlgItemText(2050, "Phy=" + FormatPhysicsLetters(edit.options) + "\n");
}

void CFvcContact::UpdatePlaneCount() {
    if (IsWindow() && GetDlgItem(2164))
        SetDlgItemText(2164, std::to_string(edit.planes.size()) + " Defined");
}

void CFvcContact::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    UpdateData(false);
    UpdateControls();
    UpdatePhysicsText();
    UpdatePlaneCount();
    UpdateDisplay();
}

void CFvcContact::UpdateControls() {
    if (!IsWindow())
        return;
    UpdateData(true);
    static const int heating[] = {2156, kHeating, 0};
    ShowDlgItems(*this, heating, tree && tree->settings.thermal);
}

void CFvcContact::OnPaint(ui::PaintContext& dc) {
    CFvBase::OnPaint(dc);
    if (!GetDlgItem(2360))
        return;
    if (IsTimeDependent() && edit.options.ints[5]) {
        if (edit.movement.empty())
            edit.movement.SetRamp();
        GraphRanges ranges;
        DrawTimeTableInControl(*this, 2141, dc, edit.movement, ranges,
                               tree ? &tree->settings : nullptr);
        SetDlgItemText(2360, factorRange("Factor", ranges));
    } else {
        SetDlgItemText(2360, "");
    }
}

void CFvcContact::OnAddGeometry() {
    UpdateData(true);
    BeginGeometryPick(edit.geometry,
                      edit.options.ints[0] == 0 ? "Select Entities EXCLUDED from Contact"
                                                : "Select Entities incluced in Contact",
                      15, 0);
}

void CFvcContact::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    ConstraintPaneShown(*this, shown);
}

void CFvcContact::RedrawSymbol() {
    if (!IsWindow())
        return;
    UpdateData(true);
    if (!OpenBcSymbolSegment(*this))
        return;
    if (edit.options.ints[0] == 1)
        SetHoopsColorRgb(0.75f, 0.75f, 0.75f);
    else
        SetHoopsColorRgb(0.3f, 0, 0);
    if (previewIndex != -1) {
        DrawContactPlaneSymbol(previewPlanes, previewIndex, 0);
    } else {
        if (GetViewerOptions().scalarBcDisplay & 1)
            for (const GeoRef& ref : edit.geometry) {
                std::vector<EntitySample> samples;
                int shape = 0;
                if (ExtractEntityGeometry(ref, samples, shape))
                    DrawBcPointSymbols(samples);
            }
        DrawContactPlaneSymbol(edit.planes, -1, 0);
    }
    CloseBcSymbolSegment(*this);
}

void CFvcContact::SaveData() {
    if (IsWindow())
        UpdateData(true);
    saved = edit;
    UpdateDisplay();
}

void CFvcContact::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    UpdateData(false);
    FillGeometryList(edit.geometry, listBox());
    UpdatePlaneCount();
    UpdatePhysicsText();
    RefreshSymbol();
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

int CFvcContact::SyncGeometry(bool remove) {
    return SyncEditedGeometry(edit.geometry, saved.geometry, remove);
}

void CFvcContact::OnPickSelectionChanged() {
    TakePickedGeometry(edit.geometry);
}

void CFvcContact::OnPickEnded(bool cancelled) {
    if (!cancelled)
        FillGeometryList(edit.geometry, listBox());
}

void CFvcContact::ScaleLengths(double factor) {
    for (ContactData* d : {&saved, &edit}) {
        for (ContactPlane& plane : d->planes)
            for (int i = 0; i < 3; i++)
                plane[size_t(i)] = float(plane[size_t(i)] * factor);
        d->movement.Scale(factor);
    }
}

void CFvcContact::OnAdvancedSettings() {
    ResourceScope scope;
    CFvcContactAdv dialog;
    dialog.options = edit.options;
    if (dialog.DoModal() != ui::IDOK)
        return;
    edit.options = dialog.options;
    OnComboChanged();
    UpdatePhysicsText();
}

void CFvcContact::OnGeometricPlanes() {
    {
        ResourceScope scope;
        CDlgContactPlane dialog;
        dialog.tree = tree;
        dialog.contact = this;
        dialog.planes = edit.planes;
        dialog.movement = edit.movement;
        dialog.moveAll = edit.options.ints[5];
        if (dialog.DoModal() == ui::IDOK) {
            edit.planes = dialog.planes;
            edit.movement = dialog.movement;
            edit.options.ints[5] = dialog.moveAll;
            OnComboChanged();
            UpdatePlaneCount();
            Invalidate();
        }
    }
    previewIndex = -1;
    RefreshSymbol();
}

// "i1" the ten ints, "f1" the eleven floats, "riGeo", "ContactPlane", "rdPTime".
void CFvcContact::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcContact"))
        return;
    record.disabled = disabled;
    record.ints["i1"].assign(std::begin(saved.options.ints), std::end(saved.options.ints));
    record.floats["f1"].assign(std::begin(saved.options.floats), std::end(saved.options.floats));
    record.geometry = saved.geometry;
    record.planes = saved.planes;
    record.doubles["rdPTime"] = saved.movement.values;
    WriteFeatureRecord(writer, record);
}

void CFvcContact::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcContact"))
        return;
    record.ints["i1"].assign(std::begin(saved.options.ints), std::end(saved.options.ints));
    record.floats["f1"].assign(std::begin(saved.options.floats), std::end(saved.options.floats));
    record.geometry = saved.geometry;
    record.planes = saved.planes;
    record.doubles["rdPTime"] = saved.movement.values;
    ReadFeatureRecord(reader, record);
    const std::vector<int>& i1 = record.ints["i1"];
    const std::vector<float>& f1 = record.floats["f1"];
    for (size_t i = 0; i < 10 && i < i1.size(); i++)
        saved.options.ints[i] = i1[i];
    for (size_t i = 0; i < 11 && i < f1.size(); i++)
        saved.options.floats[i] = f1[i];
    saved.geometry = record.geometry;
    saved.planes = record.planes;
    saved.movement.values = record.doubles["rdPTime"];
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        FillGeometryList(edit.geometry, listBox());
        UpdatePlaneCount();
        UpdatePhysicsText();
    }
}

// ---------------------------------------------------------------------------------------------
// The advanced dialog.

void CFvcContactAdv::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Check(2014, options.ints[3]);
    dx.Check(2015, options.ints[4]);
    dx.Check(2016, options.ints[6]);
    dx.Check(2017, options.ints[7]);
    dx.Check(2042, options.ints[1]);
    dx.Check(2059, options.ints[2]);
    dx.Check(2060, options.ints[8]);
    const int edits[7] = {2005, 2006, 2007, 2009, 2010, 2011, 2064};
    const int slots[7] = {11, 13, 16, 17, 18, 19, 20};
    for (int k = 0; k < 7; k++)
        dx.Text(edits[k], options.floats[slots[k] - 10]);
}

// ---------------------------------------------------------------------------------------------
// The plane dialog. The current plane's point is in edits 2005-2007, its normal in 2009-2011,
// its side in radios 2106 "Same as Normal" and 2107 "Opposite Normal".

CDlgContactPlane::CDlgContactPlane() : ui::Dialog(2221) {
    ui::MessageMap& map = Map();
    map.Control(kPlanes, ui::CBN_SELCHANGE, [this] { OnSelectPlane(); });
    map.Command(kAdd, [this] { OnAdd(); });
    map.Command(kUpdate, [this] { OnUpdate(); });
    map.Command(kDelete, [this] { OnDelete(); });
    map.Command(kMoveAll, [this] {
        UpdateData(true);
        Invalidate();
    });
    map.Command(kChangeTime, [this] { OnChangeMovementTime(); });
}

std::string CDlgContactPlane::PlaneText(const ContactPlane& p) {
    char text[256];
    std::snprintf(text, sizeof text, "P=(%.3g,%.3g,%.3g) N=(%.2f,%.2f,%.2f)%s", double(p[0]),
                  double(p[1]), double(p[2]), double(p[3]), double(p[4]), double(p[5]),
                  p[6] != 0 ? " R" : "");
    return text;
}

void CDlgContactPlane::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    const int edits[6] = {2005, 2006, 2007, 2009, 2010, 2011};
    for (int k = 0; k < 6; k++)
        dx.Text(edits[k], current[size_t(k)]);
    int side = current[6] != 0 ? 1 : 0;
    dx.Radio(2106, side);
    if (dx.IsSaving() && !dx.Failed())
        current[6] = side == 1 ? 1.0f : 0.0f;
    dx.Check(kMoveAll, moveAll);
    dx.ComboIndex(kPlanes, selected);
}

bool CDlgContactPlane::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetDlgItemText(2220, "Units = " + GetUnitName(tree ? tree->settings.lengthUnit : 8));
    UpdatePlaneList();
    Preview();
    return true;
}

void CDlgContactPlane::UpdatePlaneList() {
    auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kPlanes));
    if (combo) {
        combo->ResetContent();
        for (const ContactPlane& plane : planes)
            combo->AddString(PlaneText(plane));
    }
    if (!planes.empty()) {
        if (selected < 0)
            selected = 0;
        if (selected >= int(planes.size()))
            selected = int(planes.size()) - 1;
        current = planes[size_t(selected)];
    }
    if (combo)
        combo->SetCurSel(planes.empty() ? -1 : selected);
    static const int editing[] = {kUpdate, kDelete, 0};
    EnableDlgItems(*this, editing, !planes.empty());
    char text[64];
    std::snprintf(text, sizeof text, "%d Planes Defined    ", int(planes.size()));
    SetDlgItemText(2160, text);
    UpdateData(false);
}

void CDlgContactPlane::Preview() {
    if (!contact)
        return;
    contact->previewIndex = std::max(selected, 0);
    contact->previewPlanes = planes;
    contact->RefreshSymbol();
}

void CDlgContactPlane::OnSelectPlane() {
    UpdateData(true);
    if (selected >= 0 && selected < int(planes.size())) {
        current = planes[size_t(selected)];
        UpdateData(false);
    }
    Preview();
}

bool CDlgContactPlane::normalIsValid() {
    if (current[3] != 0 || current[4] != 0 || current[5] != 0)
        return true;
    ui::AfxMessageBox("Aborted\nNormal is 0,0,0", ui::MB_OK);
    return false;
}

void CDlgContactPlane::OnAdd() {
    if (!UpdateData(true) || !normalIsValid())
        return;
    planes.push_back(current);
    selected = int(planes.size()) - 1;
    UpdatePlaneList();
    Preview();
}

void CDlgContactPlane::OnUpdate() {
    if (!UpdateData(true))
        return;
    if (selected < 0 || selected >= int(planes.size()))
        return;
    if (!normalIsValid())
        return;
    double length = std::sqrt(double(current[3]) * current[3] + double(current[4]) * current[4] +
                              double(current[5]) * current[5]);
    for (size_t i = 3; i < 6; i++)
        current[i] = float(current[i] / length);
    planes[size_t(selected)] = current;
    UpdatePlaneList();
    UpdateData(true);
    Preview();
}

void CDlgContactPlane::OnDelete() {
    UpdateData(true);
    if (selected >= 0 && selected < int(planes.size())) {
        planes.erase(planes.begin() + selected);
        if (selected >= int(planes.size()))
            selected--;
    }
    UpdatePlaneList();
    UpdateData(true);
    Preview();
}

// The time-entry dialog works on a copy; only OK brings its table back, so a CSV loaded and
// then cancelled leaves the movement as it was.
void CDlgContactPlane::OnChangeMovementTime() {
    if (movement.empty())
        movement.SetRamp();
    CDlgTimeEntry dialog;
    dialog.table = movement;
    dialog.noInitial = 1;
    if (dialog.DoModal() == ui::IDOK)
        movement = dialog.table;
    Invalidate();
}

void CDlgContactPlane::OnPaint(ui::PaintContext& dc) {
    ui::Dialog::OnPaint(dc);
    if (!GetDlgItem(2072))
        return;
    if (moveAll) {
        TimeTable shown = movement;
        if (shown.empty())
            shown.SetRamp();
        GraphRanges ranges;
        DrawTimeTableInControl(*this, 2139, dc, shown, ranges, tree ? &tree->settings : nullptr);
        SetDlgItemText(2072, factorRange("Time Factor", ranges));
    } else {
        SetDlgItemText(2072, "");
    }
}

void CDlgContactPlane::OnOK() {
    if (!UpdateData(true))
        return;
    if (!normalIsValid())
        return; // the dialog stays open
    if (planes.empty()) {
        int answer = ui::AfxMessageBox("No planes are defined. Add current values as plane?",
                                       ui::MB_YESNOCANCEL);
        if (answer == ui::IDCANCEL)
            return;
        if (answer == ui::IDYES) {
            planes.push_back(current);
            selected = 0;
            OnUpdate();
        }
        EndDialog(ui::IDOK);
        return;
    }
    OnUpdate();
    EndDialog(ui::IDOK);
}

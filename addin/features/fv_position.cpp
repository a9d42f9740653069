// The position family of constraints (see fv_position.h), and the coordinate-frame helpers the
// constraint panes share.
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

// ---------------------------------------------------------------------------------------------
// Coordinate-frame helpers.

void FillCoordTypeCombo(ui::Window& pane) {
    // A pane whose template lacks the combo gets a null pointer here and is left as it was, so
    // panes of any template may call this.
    auto* combo = dynamic_cast<ui::ComboBox*>(pane.GetDlgItem(CFvcPosBase::kCoordCombo));
    if (!combo)
        return;
    // ResetContent drops the selection along with the entries, so the index is noted first and set
    // again once the list is refilled. With nothing selected it is -1, and SetCurSel(-1) leaves
    // nothing selected.
    int selected = combo->GetCurSel();
    combo->ResetContent();
    // The entry order carries meaning: DoDataExchange takes the index as type + 1. String 4047
    // lands at index 0 for type -1 and 4051 at index 4 for type 3, so a string added in between
    // would shift the types.
    for (int id = 4047; id <= 4051; id++)
        combo->AddString(LoadAddinString(id));
    combo->SetCurSel(selected);
}

void ShowCoordAxisCaptions(ui::Window& pane, int type) {
    static const char* const captions[5][3] = {
        {"X", "Y", "Z"}, {"N", "ab", "c"}, {"a", "b", "c"}, {"R", "Th", "H"}, {"R", "Th", "Az"}};
    if (ui::Window* button = pane.GetDlgItem(CFvcPosBase::kSetCoordinates))
        button->ShowWindow(type != -1 ? ui::SW_SHOW : ui::SW_HIDE);
    // Row 0 belongs to type -1, so a type of 2 picks row 3, "R" "Th" "H". A type outside -1 to 3
    // falls back to the "X" "Y" "Z" row, which keeps the index inside the table.
    int row = type >= -1 && type <= 3 ? type + 1 : 0;
    for (int i = 0; i < 3; i++)
        if (pane.GetDlgItem(2102 + i))
            pane.SetDlgItemText(2102 + i, captions[row][i]);
}

void OpenCoordSubPane(CFvBase& pane, const Coord& coord) {
    if (coord.type == -1 || !pane.tree)
        return;
    // A pick still running is cancelled before the sub-pane is created, while this pane is still
    // the one in front.
    CFvBase::CancelRunningPick(&pane);
    std::string label;
    CoordTypeCaption(label, coord.type);
    auto* sub = dynamic_cast<CFvsCylSph*>(
        pane.tree->CreatePane([] { return new CFvsCylSph; }, label, &pane, CFvsCylSph::kTemplate));
    if (!sub)
        return;
    // The sub-pane receives its values between creation and activation; what the user confirms
    // comes back through TakeCoordFromSubPane.
    sub->SetCoord(coord);
    pane.tree->ActivateCurrentPane();
}

// The false answer also serves as a type test: OnSemiModalOK goes on to try the leaf as an
// advanced sub-pane when it gets one.
bool TakeCoordFromSubPane(FeaLeaf* subPane, Coord& coord) {
    auto* sub = subPane ? dynamic_cast<CFvsCylSph*>(subPane->pane) : nullptr;
    if (!sub)
        return false;
    // A refused system (zero axis, zero or collinear directions) keeps the previous one.
    Coord taken = coord;
    if (!sub->GetCoord(taken))
        return false;
    coord = taken;
    return true;
}

// The five vectors are flattened into 15 floats in the order a, b, c, origin, axis, with component
// i of vector p at 3 * p + i. The y component of the origin (p = 3, i = 1) goes to element 10.
// CoordFromRecord relies on the same order, so the two must change together.
void CoordToRecord(const Coord& coord, FeatureRecord& record) {
    const float* parts[5] = {coord.a, coord.b, coord.c, coord.origin, coord.axis};
    for (int p = 0; p < 5; p++)
        for (int i = 0; i < 3; i++)
            record.coord[3 * p + i] = parts[p][i];
    record.coordMode = coord.type;
}

void CoordFromRecord(const FeatureRecord& record, Coord& coord) {
    float* parts[5] = {coord.a, coord.b, coord.c, coord.origin, coord.axis};
    for (int p = 0; p < 5; p++)
        for (int i = 0; i < 3; i++)
            parts[p][i] = record.coord[3 * p + i];
    coord.type = record.coordMode;
}

// The switch and the method share the two-element `arcLength` array, switch first. AdvFromRecord
// unpacks them by the same positions.
void AdvToRecord(const AdvData& adv, FeatureRecord& record) {
    BcAdvancedData& out = record.advanced;
    out.time = adv.time.values;
    out.timeOffsets = adv.activeTimes.values;
    out.activeTime = adv.activeTime;
    out.arcLength[0] = adv.arcLenSwitch;
    out.arcLength[1] = adv.arcLenMethod;
    for (size_t i = 0; i < 5; i++)
        out.arcValues[i] = adv.arcLen[i];
}

void AdvFromRecord(const FeatureRecord& record, AdvData& adv) {
    const BcAdvancedData& in = record.advanced;
    adv.time.values = in.time;
    adv.activeTimes.values = in.timeOffsets;
    adv.activeTime = in.activeTime;
    adv.arcLenSwitch = in.arcLength[0];
    adv.arcLenMethod = in.arcLength[1];
    for (size_t i = 0; i < 5; i++)
        adv.arcLen[i] = in.arcValues[i];
}

// ---------------------------------------------------------------------------------------------
// Symbol segments and showing.

// Deletes the pane's old symbol segment and opens "Sim%2d"/"BC%2d" for it; false (nothing
// open) when the case has no segment. The caller closes two segments.
bool OpenBcSymbolSegment(CFvBase& pane) {
    if (pane.symbolKey != 0 && gfx::IsValidKey(pane.symbolKey))
        gfx::DeleteByKey(pane.symbolKey);
    // The key is cleared before the exits below, so a failed open cannot leave the pane with the
    // key of a deleted segment.
    pane.symbolKey = 0;
    pane.symbolNeedsRebuild = false;
    int64_t sim = GetSimSegment(pane.tree);
    // Opening the case's segment is the last test. When an earlier one fails nothing has been
    // opened, so a caller that gets false must not call CloseBcSymbolSegment.
    if (sim <= 0 || !pane.leaf || !gfx::OpenSegmentByKey(sim))
        return false;
    char name[32];
    // The number is padded to two places: leaf 7 gives "BC 7" and leaf 12 gives "BC12".
    std::snprintf(name, sizeof name, "BC%2d", pane.leaf->id);
    pane.symbolKey = gfx::OpenSegment(name);
    return true;
}

// The first close ends the pane's own segment and the second the case's segment around it,
// matching the two opens of a successful OpenBcSymbolSegment.
void CloseBcSymbolSegment(CFvBase& pane) {
    gfx::CloseSegment();
    gfx::CloseSegment();
    pane.symbolVisible = 1;
}

// The constraint panes' showing: a shown pane starts the case's pick timer, a hidden one ends
// its running pick.
void ConstraintPaneShown(CFvBase& pane, bool shown) {
    if (shown) {
        if (pane.tree && !pane.tree->loading)
            pane.tree->DeferSelectionUpdate();
    } else if (CTabDial* window = GetPaneWnd();
               window && window->running && window->requestingPane == &pane) {
        // The test for the requesting pane keeps a pane being hidden from ending a pick that
        // another pane has started.
        pane.EndPick(true);
    }
}

// ---------------------------------------------------------------------------------------------
// The kind tables.

namespace {
// Both id tables are indexed by PosKind. The ids do not run in the order of the kinds (damping is
// 3231, stiffness 3230), so they cannot be computed as the first id plus the kind.
const int kTreeWords[4] = {3229, 3231, 3230, 3232};
const int kPickNames[4] = {3223, 3225, 3224, 3226};
// WriteSettings and ReadSettings both name their record from this table, so a changed entry no
// longer matches records written under the former name.
const char* const kRecordNames[4] = {"CFvcPosition", "CFvcNodalDamping", "CFvcNodalStiffness",
                                     "CFvcNodalMass"};
const float kColours[4][3] = {
    {0.2f, 0.2f, 0.2f}, {1.0f, 0.5f, 0.15f}, {0.1f, 0.1f, 1.0f}, {0.4f, 0.4f, 0.4f}};
// The closing 0 ends the list for ShowDlgItems, which is given no length.
const int kRotationControls[] = {2112, 2076, 2113, 2094, 2095, 2096, 2097, 2098, 2099, 0};
} // namespace

std::string CFvcPosBase::TreeWord(int kind) {
    // Masking with 3 keeps every index inside the four-entry tables; a kind of 4 would read entry
    // 0.
    return LoadAddinString(kTreeWords[kind & 3]);
}
std::string CFvcPosBase::PickName(int kind) {
    return LoadAddinString(kPickNames[kind & 3]);
}
const char* CFvcPosBase::RecordName(int kind) {
    return kRecordNames[kind & 3];
}
void CFvcPosBase::KindColour(int kind, float rgb[3]) {
    for (int i = 0; i < 3; i++)
        rgb[i] = kColours[kind & 3][i];
}

// ---------------------------------------------------------------------------------------------
// The pane.

CFvcPosBase::CFvcPosBase(int templateId, int kindValue) : CFvBase(templateId), kind(kindValue) {
    geometryState = kGeometryEmpty;
    // These pointers aim at members of `edit`, not at copies. Later assignments such as `edit =
    // saved` replace the contents but not the addresses, so the pointers stay valid for the life
    // of the pane.
    advData = &edit.advanced;
    currentList = &edit.geometry;
    InitKindUnits();
    BindBaseControls();
    ui::MessageMap& map = Map();
    // The same handlers are bound for every kind, although DoDataExchange handles the rotation
    // boxes 2094 to 2096 only for a prescribed position.
    for (int id : {2088, 2090, 2091, 2094, 2095, 2096})
        map.Command(id, [this] {
            OnComboChanged();
            RefreshSymbol();
        });
    static const int edits[] = {2089, 2092, 2093, 2097, 2098, 2099, 0};
    BindEdits(edits);
    static const int combos[] = {kUnitCombo, kSecondCombo, 0};
    BindModified(combos, ui::CBN_SELCHANGE);
    // UpdateAxisLabels reads the controls into `edit`, so the captions follow the type just
    // chosen.
    map.Control(kCoordCombo, ui::CBN_SELCHANGE, [this] {
        OnComboChanged();
        UpdateAxisLabels();
        RefreshSymbol();
    });
    map.Command(kSetCoordinates, [this] { OnSetCoordinates(); });
    map.Control(kGeometryList, ui::LBN_SELCHANGE,
                [this] { OnGeometryListSelect(edit.geometry, listBox()); });
}

void CFvcPosBase::InitKindUnits() {
    // This unit stands when there is no active case to ask.
    edit.unit = 8; // "inch"
    if (CFeaTreeDlg* tree = GetActiveFeaTree()) {
        int length = tree->settings.lengthUnit;
        bool metric = tree->IsMetricUnits();
        edit.unit = length;
        // Damping and stiffness combine two units: `unit` holds the force and `unit2` the length.
        // Mass needs one, and a prescribed position keeps the length in `unit` and leaves `unit2`
        // at its default for the angle.
        if (kind == kPosDamping || kind == kPosStiffness) {
            edit.unit2 = length;
            edit.unit = metric ? 11 : 14; // "N" or "lbf"
        } else if (kind == kPosMass) {
            edit.unit = metric ? 15 : 17; // "kg" or "lbm"
        }
    }
    // Both copies start out equal, so a cancel before the first save returns to these defaults.
    saved = edit;
}

ui::ComboBox* CFvcPosBase::combo(int id) {
    return dynamic_cast<ui::ComboBox*>(GetDlgItem(id));
}
ui::ListBox* CFvcPosBase::listBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

bool CFvcPosBase::HasRotationalFreedoms() const {
    // Without a case the answer is true, so the rotation controls stay available until a model
    // says otherwise.
    return !tree || !tree->hasKind2 || tree->settings.shellOption;
}

void CFvcPosBase::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    static const int checks[3] = {2088, 2090, 2091}, values[3] = {2089, 2092, 2093};
    static const int rotChecks[3] = {2094, 2095, 2096}, rotValues[3] = {2097, 2098, 2099};
    for (int i = 0; i < 3; i++) {
        dx.Check(checks[i], edit.use[i]);
        dx.Text(values[i], edit.value[i]);
        if (kind == kPosFixed) {
            dx.Check(rotChecks[i], edit.useRotation[i]);
            dx.Text(rotValues[i], edit.rotation[i]);
        }
    }
    // For a prescribed position `unit2` is the combo index itself, 0 or 1. For damping and
    // stiffness it is a length code kept as item data, which SaveData reads instead.
    if (kind == kPosFixed)
        dx.ComboIndex(kSecondCombo, edit.unit2);
    // The combo counts from 0 and the types from -1, so type -1 shows entry 0 and entry 4 is
    // stored as type 3.
    int coordIndex = edit.coordinates.type + 1;
    dx.ComboIndex(kCoordCombo, coordIndex);
    // The type is taken only from a successful read with a real selection. A combo with nothing
    // selected gives -1 and leaves the former type in place.
    if (dx.IsSaving() && !dx.Failed() && coordIndex >= 0 && coordIndex <= 4)
        edit.coordinates.type = coordIndex - 1;
}

void CFvcPosBase::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    FillCoordTypeCombo(*this);
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    if (kind == kPosFixed)
        UpdateRotationVisibility();
    UpdateAxisLabels();
    UpdateDisplay();
    // This comes last because it ends by writing `edit` to the controls, and the coordinate combo
    // must hold its entries before one can be selected.
    UpdateUnitCombos();
}

void CFvcPosBase::UpdateRotationVisibility() {
    if (IsWindow())
        ShowDlgItems(*this, kRotationControls, HasRotationalFreedoms());
}

void CFvcPosBase::UpdateAxisLabels() {
    if (!IsWindow())
        return;
    // The controls are read first, since the caption row depends on the combo's present selection
    // and `edit` may still hold the one before it.
    UpdateData(true);
    ShowCoordAxisCaptions(*this, edit.coordinates.type);
    UpdateTimeTableLabels();
}

void CFvcPosBase::UpdateUnitCombos() {
    if (!IsWindow())
        return;
    ui::ComboBox* units = combo(kUnitCombo);
    ui::ComboBox* second = combo(kSecondCombo);
    // The order on screen is the reverse of the field order: the second combo lists lengths for
    // `unit2`, the first lists forces for `unit`. For a prescribed position the second combo is
    // not filled here, because it holds the angle choice.
    if (kind == kPosDamping || kind == kPosStiffness) {
        if (second)
            FillUnitCombo1(*second, edit.unit2);
        if (units)
            FillUnitCombo4(*units, edit.unit);
    } else if (kind == kPosMass) {
        if (units)
            FillUnitCombo5(*units, edit.unit);
    } else if (units) {
        FillUnitCombo1(*units, edit.unit);
    }
    UpdateData(false);
}

std::string CFvcPosBase::ComposeText() const {
    std::string text = TreeWord(kind);
    std::string label;
    BuildBcAxisLabel(edit.coordinates, label, edit.value, edit.use);
    if (!label.empty())
        text += " P" + label;
    BuildBcAxisLabel(edit.coordinates, label, edit.rotation, edit.useRotation);
    if (!label.empty())
        text += " R" + label;
    // The length of the displacement vector is added only for a prescribed position with at least
    // one direction in use, and only when it is not zero. Values 3, 4 and 0 give " d=5" followed
    // by the unit name. The squares are formed in double, so large float values do not overflow.
    if (kind == kPosFixed && (edit.use[0] || edit.use[1] || edit.use[2])) {
        double m = std::sqrt(double(edit.value[0]) * edit.value[0] +
                             double(edit.value[1]) * edit.value[1] +
                             double(edit.value[2]) * edit.value[2]);
        if (m > 0) {
            char part[96];
            std::snprintf(part, sizeof part, " d=%g %s", FormatSignificant(m, 5),
                          GetUnitName(edit.unit).c_str());
            text += part;
        }
    }
    return text;
}

void CFvcPosBase::UpdateDisplay() {
    // The controls are read last, once window, case and leaf are known to exist. If the read
    // fails, the tree keeps its former text.
    if (!IsWindow() || !tree || !leaf || !UpdateData(true))
        return;
    tree->SetLeafText(leaf, ComposeText());
}

void CFvcPosBase::RedrawSymbol() {
    if (!IsWindow())
        return;
    UpdateData(true);
    if (symbolKey != 0 && gfx::IsValidKey(symbolKey))
        gfx::DeleteByKey(symbolKey);
    // As in OpenBcSymbolSegment, the key goes before any exit, so a redraw that cannot open the
    // case's segment leaves the pane without a symbol rather than with a dead key.
    symbolKey = 0;
    symbolNeedsRebuild = false;
    int64_t sim = GetSimSegment(tree);
    if (sim <= 0 || !leaf || !gfx::OpenSegmentByKey(sim))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "BC%2d", leaf->id);
    symbolKey = gfx::OpenSegment(name);
    float rgb[3];
    KindColour(kind, rgb);
    SetHoopsColorRgb(rgb[0], rgb[1], rgb[2]);
    BcDirectionIsValid(edit.coordinates, true);
    // Rotation symbols need both a kind that has rotations and a model that has rotational
    // freedoms.
    bool rotations = kind == kPosFixed && HasRotationalFreedoms();
    for (const GeoRef& ref : edit.geometry) {
        // The samples start empty for each reference, so no entity is drawn with points of the one
        // before. A reference whose geometry cannot be extracted is passed over and the others are
        // still drawn.
        std::vector<EntitySample> samples;
        int shape = 0;
        if (ExtractEntityGeometry(ref, samples, shape))
            DrawBcConstraintSymbols(edit.coordinates, samples, edit.use, edit.useRotation,
                                    rotations);
    }
    gfx::CloseSegment();
    gfx::CloseSegment();
    symbolVisible = 1;
}

void CFvcPosBase::OnSelectEntities() {
    char prompt[160];
    // String 3227 serves as the format and must hold exactly one %s for the pick name. A longer
    // result is cut to fit the buffer.
    std::snprintf(prompt, sizeof prompt, LoadAddinString(3227).c_str(), PickName(kind).c_str());
    BeginGeometryPick(edit.geometry, prompt, 15, 0);
}

void CFvcPosBase::OnSetCoordinates() {
    // This takes over a type chosen a moment ago before the sub-pane is opened on it; for type -1
    // OpenCoordSubPane does nothing.
    UpdateData(true);
    OpenCoordSubPane(*this, edit.coordinates);
}

void CFvcPosBase::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    if (shown) {
        if (tree)
            tree->DeferSelectionUpdate();
    } else if (CTabDial* pane = GetPaneWnd();
               pane && pane->running && pane->requestingPane == this) {
        EndPick(true);
    }
}

void CFvcPosBase::SaveData() {
    if (IsWindow()) {
        UpdateData(true);
        // DoDataExchange does not carry the unit code, so a unit picked in the combo reaches
        // `edit` only here. The code is the entry's item data, not its index.
        if (ui::ComboBox* units = combo(kUnitCombo); units && units->GetCurSel() >= 0)
            edit.unit = int(units->GetItemData(units->GetCurSel()));
        if (ui::ComboBox* second = combo(kSecondCombo); second && second->GetCurSel() >= 0) {
            if (kind == kPosDamping || kind == kPosStiffness)
                edit.unit2 = int(second->GetItemData(second->GetCurSel()));
            else if (kind == kPosFixed)
                edit.unit2 = second->GetCurSel();
        }
    }
    // Without a window the controls are skipped and `edit` is committed as it stands.
    saved = edit;
    UpdateDisplay();
}

void CFvcPosBase::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    // `edit` must reach the controls before the calls below. UpdateAxisLabels reads the controls
    // back, and would otherwise bring the discarded entries into `edit` again.
    UpdateData(false);
    fillGeometryList();
    UpdateUnitCombos();
    RefreshSymbol();
    UpdateAxisLabels();
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

void CFvcPosBase::OnSemiModalOK(FeaLeaf* subPane) {
    // Both kinds of sub-pane report here, and the type of the leaf's pane decides. A coordinate
    // system that was refused matches neither branch, so nothing changes.
    if (TakeCoordFromSubPane(subPane, edit.coordinates)) {
        RefreshSymbol();
        OnComboChanged();
    } else if (auto* advanced = subPane ? dynamic_cast<CFvsAdvanced*>(subPane->pane) : nullptr) {
        AcceptAdvData(advanced);
    }
}

int CFvcPosBase::SyncGeometry(bool remove) {
    return SyncEditedGeometry(edit.geometry, saved.geometry, remove);
}

void CFvcPosBase::OnPickSelectionChanged() {
    TakePickedGeometry(edit.geometry);
}

void CFvcPosBase::OnPickEnded(bool cancelled) {
    // A cancelled pick leaves the list box untouched.
    if (!cancelled)
        fillGeometryList();
}

// ---------------------------------------------------------------------------------------------
// Settings record: "i1"/"f1" hold the flags, units and values in the record's order.

void CFvcPosBase::toRecord(FeatureRecord& record) const {
    record.disabled = disabled;
    // The record is built from `saved`, so entries not yet confirmed in the controls do not reach
    // the settings file.
    const PosConstraintData& d = saved;
    // A prescribed position packs everything into "i1" and "f1": flags at 0 to 2, rotation flags
    // at 3 to 5, units at 6 and 7. The other kinds keep three flags there and put their units in
    // "i2", one for mass and two otherwise. fromRecord reads by these positions.
    if (kind == kPosFixed) {
        record.ints["i1"] = {d.use[0],         d.use[1],         d.use[2], d.useRotation[0],
                             d.useRotation[1], d.useRotation[2], d.unit,   d.unit2};
        record.floats["f1"] = {d.value[0],    d.value[1],    d.value[2],
                               d.rotation[0], d.rotation[1], d.rotation[2]};
    } else {
        record.ints["i1"] = {d.use[0], d.use[1], d.use[2]};
        record.floats["f1"] = {d.value[0], d.value[1], d.value[2]};
        if (kind == kPosMass)
            record.ints["i2"] = {d.unit};
        else
            record.ints["i2"] = {d.unit, d.unit2};
    }
    record.geometry = d.geometry;
    CoordToRecord(d.coordinates, record);
    AdvToRecord(d.advanced, record);
}

void CFvcPosBase::fromRecord(const FeatureRecord& record) {
    PosConstraintData& d = saved;
    // `at` throws when an entry is missing or too short. ReadSettings fills the record through
    // toRecord first, so both entries exist before the file is read.
    const std::vector<int>& i1 = record.ints.at("i1");
    const std::vector<float>& f1 = record.floats.at("f1");
    for (int i = 0; i < 3; i++) {
        d.use[i] = i1.at(i);
        d.value[i] = f1.at(i);
    }
    if (kind == kPosFixed) {
        for (int i = 0; i < 3; i++) {
            d.useRotation[i] = i1.at(3 + i);
            d.rotation[i] = f1.at(3 + i);
        }
        d.unit = i1.at(6);
        // The unit entry is optional for the other kinds: without "i2", or with too few values in
        // it, the units already held stay.
        d.unit2 = i1.at(7);
    } else if (auto i2 = record.ints.find("i2"); i2 != record.ints.end()) {
        if (!i2->second.empty())
            d.unit = i2->second[0];
        if (kind != kPosMass && i2->second.size() > 1)
            d.unit2 = i2->second[1];
    }
    d.geometry = record.geometry;
    CoordFromRecord(record, d.coordinates);
    AdvFromRecord(record, d.advanced);
    disabled = record.disabled;
}

void CFvcPosBase::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, RecordName(kind)))
        return;
    toRecord(record);
    WriteFeatureRecord(writer, record);
}

// Values the file lacks keep what the pane held; both copies take the values read.
void CFvcPosBase::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, RecordName(kind)))
        return;
    toRecord(record);
    ReadFeatureRecord(reader, record);
    fromRecord(record);
    // The values read replace any unsaved edits, so a later cancel returns to what the file gave.
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        fillGeometryList();
    }
}

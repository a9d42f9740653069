// The mesh pane, the mesh groups and the refinements (see fv_mesh.h).
#include "addin/features/fv_mesh.h"

#include "addin/features/fv_material.h"
#include "addin/features/fv_result.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/meshing/mesh_command.h"
#include "addin/tree/model_writer.h"
#include "addin/tree/case_files.h"
#include "addin/tree/feature_records.h"
#include "addin/tree/settings_file.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/svdoc.h"
#include "graphics/graphics.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cstdio>

namespace {

// The case's length unit: metres per unit, and its name.
double UnitLength(const CFeaTreeDlg* tree) {
    // Without a tree the factor stays 1.0 and UnitName returns "m", so the two helpers agree with
    // each other.
    const double metres = tree ? ToUserUnit(tree->settings.lengthUnit, 1.0) : 1.0;
    // Callers divide by this result, so zero or a negative factor is replaced by 1.0.
    return metres > 0 ? metres : 1.0;
}
std::string UnitName(const CFeaTreeDlg* tree) {
    return tree ? GetUnitName(tree->settings.lengthUnit) : "m";
}

// Draws the points of every entity of `refs` into a new "BC%2d" segment of the case's segment,
// in `color`; the key of the new segment, 0 when nothing could be opened.
int64_t DrawGroupSymbol(CFeaTreeDlg* tree, FeaLeaf* leaf, const std::vector<GeoRef>& refs,
                        gfx::Rgb color) {
    // All drawing happens inside the case's segment, so a missing tree segment, leaf or open ends
    // here with key 0 and nothing left open.
    int64_t sim = GetSimSegment(tree);
    if (sim <= 0 || !leaf || !gfx::OpenSegmentByKey(sim))
        return 0;
    char name[32];
    // The leaf id makes the name distinct per leaf; %2d pads with a space, so id 7 gives "BC 7"
    // and id 12 gives "BC12".
    std::snprintf(name, sizeof name, "BC%2d", leaf->id);
    const int64_t key = gfx::OpenSegment(name);
    gfx::SetColorByValue("markers, lines, faces, edges", color);
    for (const GeoRef& ref : refs) {
        std::vector<EntitySample> samples;
        int shape = 0;
        if (ExtractEntityGeometry(ref, samples, shape)) // an entity without geometry is left out
            for (const EntitySample& sample : samples)
                gfx::InsertMarker({sample.x, sample.y, sample.z});
    }
    // Two closes match the two opens: first the "BC" segment, then the case's segment around it.
    gfx::CloseSegment();
    gfx::CloseSegment();
    return key;
}

} // namespace

// Erases from `b` the entries that `a` also holds and tells whether any went. Each entry of `a`
// removes at most one equal entry of `b`: with a = {x, y} and b = {x, x, z}, b ends as {x, z}.
bool RemoveCommonGeoRefs(const std::vector<GeoRef>& a, std::vector<GeoRef>& b) {
    // The same object on both sides is left alone. CFvMeshGroup::SaveData depends on this to keep
    // the saved group's own list, and erasing from the list being iterated would invalidate the
    // loop.
    if (&a == &b)
        return false;
    bool removed = false;
    for (const GeoRef& ref : a) {
        auto at = std::find(b.begin(), b.end(), ref);
        if (at != b.end()) {
            b.erase(at);
            removed = true;
        }
    }
    return removed;
}

void SetMeshStatusText(ui::Window* meshPane, const std::string& text) {
    if (meshPane && meshPane->IsWindow())
        meshPane->SetDlgItemText(CFvMesh::kStatus, text);
}

// ---------------------------------------------------------------------------------------------
// The mesh pane

CFvMesh::CFvMesh() : CFvBase(kTemplate) {
    // The runner works on this pane's own run state through the pointer; its tree is handed over
    // later, in OnMeshGeneration.
    runner.state = &runState;
    ui::MessageMap& map = Map();
    map.Command(kAddRefinement, [this] { OnAddRefinement(); });
    map.Command(kAddGlued, [this] { OnAddGroup(false); });
    map.Command(kAddIndependent, [this] { OnAddGroup(true); });
    map.Command(kMeshOnOff, [this] { OnMeshOnOff(); });
    map.Command(kMeshGeneration, [this] { OnMeshGeneration(); });
    for (int id : {kGlued, kIndependent})
        map.Command(id, [this] {
            // The chosen radio button is brought into `edit` before the change is announced.
            UpdateData(true);
            OnComboChanged();
        });
}

// Compares the case's change counters with the values held in `sync`. Saving this pane, a group or
// a refinement raises meshCounter, so the mesh then counts as outdated until the two match again.
// Without a tree there is nothing to be outdated against and the answer is true.
bool CFvMesh::IsMeshCurrent() const {
    return !tree || (tree->settings.meshCounter == tree->sync.meshSync &&
                     tree->settings.geometryCounter == tree->sync.geometrySync);
}

void CFvMesh::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Radio(kGlued, edit.nonGrouped);
    // A negative index is not a valid choice to store, so it falls back to 0, the first button of
    // the group.
    if (dx.IsSaving() && edit.nonGrouped < 0)
        edit.nonGrouped = 0;
}

void CFvMesh::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    // This text remains when no mesh exists; a positive node count replaces it with the mesh
    // figures.
    std::string text = LoadAddinString(3323);
    const SyncState& sync = tree->sync;
    if (sync.meshNodes > 0) {
        // The mesh size is held in metres and divided by metres per unit: 0.005 in a case with
        // 0.001 metres per unit shows as 5.
        const float shown = static_cast<float>(sync.meshSize) / static_cast<float>(UnitLength(tree));
        text = FormatAddinString(3327, sync.meshNodes, sync.meshElements, static_cast<double>(shown),
                                 UnitName(tree).c_str(), saved.params.secondOrder ? " 2nd" : "");
    }
    // The state is kept in meshCurrent as well as shown, where the "?* " prefix marks figures that
    // no longer match the settings.
    meshCurrent = IsMeshCurrent() ? 1 : 0;
    if (!meshCurrent)
        text = "?* " + text;
    tree->SetLeafText(leaf, text);
}

void CFvMesh::OnInitialUpdate() {
    UpdateData(false);
    UpdateDisplay();
    // With no mesh the status control keeps whatever text it already has.
    if (tree && tree->sync.meshNodes > 0) {
        const float shown =
            static_cast<float>(tree->sync.meshSize) / static_cast<float>(UnitLength(tree));
        SetDlgItemText(kStatus, FormatAddinString(3326, tree->sync.meshNodes,
                                                  tree->sync.meshElements,
                                                  static_cast<double>(shown),
                                                  UnitName(tree).c_str()));
    }
}

void CFvMesh::SaveData() {
    if (IsWindow())
        UpdateData(true);
    // The controls must be read into `edit` before this copy, or the last typed values would not
    // be committed.
    saved = edit;
    // The counter goes up on each save, even if no value differs, and before UpdateDisplay, so
    // that the leaf shows the outdated mark at once.
    if (tree)
        tree->settings.meshCounter++;
    UpdateDisplay();
}

void CFvMesh::CancelChanges() {
    edit = saved;
    if (IsWindow())
        UpdateData(false);
    UpdateDisplay();
}

void CFvMesh::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    InitFeatureRecord(record, "CFvMesh");
    const MeshParams& p = saved.params;
    record.ints["iGlue1"] = {saved.nonGrouped};
    // "i2" and "d3" are stored by position, without field names. ReadSettings uses the same order,
    // so a change here must be made there too, and existing records keep their meaning only if new
    // values go at the end.
    record.ints["i2"] = {p.elementKind,     p.globalCurvature, p.processInfo,
                         p.smoothingLevel,  p.suppressSmall,   p.smoothingType,
                         p.surfaceSmoothing, p.secondOrder,    p.projectToBoundary};
    record.doubles["d3"] = {p.meshSize, p.curvatureRatio, p.minRefineSize, p.smallFeatureSize};
    WriteFeatureRecord(writer, record);
}

void CFvMesh::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    InitFeatureRecord(record, "CFvMesh");
    ReadFeatureRecord(reader, record);
    MeshParams& p = saved.params;
    auto ints = record.ints["i2"];
    // A shorter record is padded with zeros and a longer one cut, so the loop below can index nine
    // entries. With seven stored values, secondOrder and projectToBoundary become 0.
    ints.resize(9, 0);
    int* fields[9] = {&p.elementKind,     &p.globalCurvature, &p.processInfo,
                      &p.smoothingLevel,  &p.suppressSmall,   &p.smoothingType,
                      &p.surfaceSmoothing, &p.secondOrder,    &p.projectToBoundary};
    for (size_t i = 0; i < 9; ++i)
        *fields[i] = ints[i];
    auto doubles = record.doubles["d3"];
    doubles.resize(4, 0.0);
    p.meshSize = doubles[0];
    p.curvatureRatio = doubles[1];
    p.minRefineSize = doubles[2];
    p.smallFeatureSize = doubles[3];
    auto glue = record.ints["iGlue1"];
    saved.nonGrouped = glue.empty() ? 0 : glue[0];
    // Both copies start equal after reading, so a cancel without edits changes nothing.
    edit = saved;
}

bool CFvMesh::OnMeshGeneration() {
    // The runner needs the tree before the command starts; the constructor sets only its state
    // pointer.
    runner.tree = tree;
    return RunMeshCommand(*this);
}

void CFvMesh::OnAddRefinement() {
    if (!tree)
        return;
    // A failed creation and a pane of another type both give null here and end the call.
    auto* refine = dynamic_cast<CFvMeshRefine*>(tree->AddMeshRefine());
    if (!refine)
        return;
    // A fifth of the last mesh's size, else 0.1.
    refine->size = tree->sync.meshNodes > 0 ? static_cast<float>(tree->sync.meshSize / 5.0) : 0.1f;
    // Copies the committed size set above into the working fields and refreshes the controls. A
    // last mesh size of 0.01 thus appears as an editable 0.002.
    refine->CancelChanges();
}

void CFvMesh::OnAddGroup(bool independent) {
    if (!tree)
        return;
    CFvBase* group = independent ? tree->AddMeshSeparate() : tree->AddMeshGlue();
    if (group)
        group->CancelChanges();
}

// Takes the entities of `list` out of each mesh group of the case, so that an entity saved in one
// group leaves the others. `list` may be the working list of one of these groups;
// RemoveCommonGeoRefs then reports no change and that group is skipped.
void CFvMesh::RemoveFromGroups(const std::vector<GeoRef>& list) {
    if (!tree)
        return;
    bool changed = false;
    for (FeaLeaf* other : tree->leaves) {
        auto* group = dynamic_cast<CFvMeshGroup*>(other->pane);
        if (!group || !RemoveCommonGeoRefs(list, group->edit))
            continue;
        // The shortened list must be committed first: CancelChanges copies `geometry` back to
        // `edit` and would otherwise bring the removed entries back.
        group->geometry = group->edit;
        group->CancelChanges();
        group->symbolVisible = 1;
        group->ShowSymbol(false);
        changed = true;
    }
    // One redraw after the loop serves all changed groups.
    if (changed)
        RedrawHostScene();
}

// Makes the mesh data available and tells whether it is. Data already present is kept as it is;
// otherwise it is requested from the tree, and success is judged by the result document's
// modelLoaded flag.
bool CFvMesh::LoadMesh() {
    if (!tree)
        return false;
    // The flag is cleared before any outcome is known, so a caller that needs it must test it
    // before calling, as OnMeshOnOff does.
    tree->materialChanged = 0;
    if (tree->document && tree->document->HasAnalysisData())
        return true;
    tree->ShowMeshData(true);
    CSVDoc* doc = GetCaseResultDoc(tree);
    if (!doc || !doc->modelLoaded)
        return false;
    tree->CollectMaterialBodies();
    RedrawHostScene();
    return true;
}

void CFvMesh::ShowMesh() {
    // The result view is rebuilt and its mesh edges switched on with the result viewer.
    LoadMesh();
}

void CFvMesh::HideMesh() {
    if (!tree || !tree->document || !tree->document->HasAnalysisData())
        return;
    tree->ShowMeshData(false);
    tree->EndBodyDisplay();
    RedrawHostScene();
}

// Toggles by the presence of analysis data: present means hide, absent means load.
void CFvMesh::OnMeshOnOff() {
    if (!tree)
        return;
    if (tree->document && tree->document->HasAnalysisData()) {
        HideMesh();
        return;
    }
    // Changed materials require the model data file to be written before the mesh is loaded. The
    // test has to come first because LoadMesh resets the flag.
    if (tree->materialChanged) {
        WriteModelDataFile(tree, 0);
        ShowMesh();
    } else {
        LoadMesh();
        if (CFvResult* result = GetResultPane(tree))
            result->RestoreMeshDisplay();
    }
}

// ---------------------------------------------------------------------------------------------
// Mesh features with an entity list

CFvMeshListPane::CFvMeshListPane(int templateId, const char* record, int promptId,
                                 int pickFilter, float grey)
    : CFvFeature(templateId, record, true, true, 0), promptId_(promptId),
      pickFilter_(pickFilter), grey_(grey) {
    // currentList points at the working list, so what works through it does not touch the
    // committed `geometry`.
    currentList = &edit;
    advData = nullptr;
    Map().Control(kGeometryList, ui::LBN_SELCHANGE, [this] {
        OnGeometryListSelect(edit, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    });
}

// Brings everything derived from `edit` up to date: list box, leaf text, symbol and host display.
// Call it after `edit` has its final content.
void CFvMeshListPane::ReloadList() {
    FillGeometryList(edit, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    UpdateDisplay();
    RefreshSymbol();
    // While the case is loading, the host's display is left alone.
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

// Replaces the symbol as a whole instead of updating it. The validity check covers a key whose
// segment has already gone, for instance with its parent.
void CFvMeshListPane::RedrawSymbol() {
    if (symbolKey != 0 && gfx::IsValidKey(symbolKey))
        gfx::DeleteByKey(symbolKey);
    symbolNeedsRebuild = false;
    // A negative grey selects the fixed colour: refinements pass -1, while mesh groups pass 0.8
    // and are drawn light grey.
    const gfx::Rgb color = grey_ >= 0 ? gfx::Rgb{grey_, grey_, grey_} : gfx::Rgb{0.5f, 0.4f, 0.9f};
    symbolKey = DrawGroupSymbol(tree, leaf, edit, color);
}

// Validates the committed list, not the working one, and returns the result of that check. Only
// when something is missing and `remove` is set does `edit` take over the committed list, which
// drops unsaved picks.
int CFvMeshListPane::SyncGeometry(bool remove) {
    const int missing = ValidateGeoRefs(geometry, remove);
    if (missing && remove)
        edit = geometry;
    FillGeometryList(edit, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    if (remove)
        RefreshSymbol();
    return missing;
}

void CFvMeshListPane::OnPickSelectionChanged() {
    OnComboChanged();
    // The host's selection goes into `edit` only; `geometry` follows when the pane is saved.
    TakeHostSelection(edit);
    FillGeometryList(edit, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    RefreshSymbol();
}

void CFvMeshListPane::OnPickEnded(bool cancelled) {
    if (!cancelled)
        FillGeometryList(edit, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
}

void CFvMeshListPane::ReadSettings(SettingsReader& reader) {
    CFvFeature::ReadSettings(reader);
    // The base class restores the committed list, and the working list has to start from it.
    edit = geometry;
}

void CFvMeshListPane::OnAddGeometry() {
    BeginGeometryPick(edit, LoadAddinString(promptId_), pickFilter_, GetDimensionKind());
}

// ---------------------------------------------------------------------------------------------
// Mesh groups

CFvMeshGroup::CFvMeshGroup(bool independentGroup)
    : CFvMeshListPane(kTemplate, independentGroup ? "CFvMeshSeparate" : "CFvMeshGlue", 3328, 16,
                      0.8f),
      independent(independentGroup ? 1 : 0) {}

void CFvMeshGroup::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    geometryState = edit.empty() ? kGeometryEmpty : kGeometryOk;
    char text[64];
    // The resource string is itself the format, so its text may hold a single integer conversion,
    // for the entity count. Output beyond 63 characters is cut.
    std::snprintf(text, sizeof text, LoadAddinString(independent ? 3329 : 3330).c_str(),
                  static_cast<int>(edit.size()));
    tree->SetLeafText(leaf, text);
}

void CFvMeshGroup::UpdateControls() {
    if (IsWindow())
        UpdateData(true);
}

void CFvMeshGroup::OnInitialUpdate() {
    if (ui::Window* add = GetDlgItem(kAddButton))
        addCaption = add->GetWindowText();
    if (independent)
        SetDlgItemText(kTitle, LoadAddinString(3331));
    FillGeometryList(edit, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    UpdateDisplay();
}

void CFvMeshGroup::SaveData() {
    if (IsWindow())
        UpdateData(true);
    // The group commits its own list before the other groups lose the entities it now holds.
    geometry = edit;
    if (!tree) {
        UpdateDisplay();
        return;
    }
    auto* mesh = dynamic_cast<CFvMesh*>(tree->meshPane);
    // The edited list itself is handed on: the group being saved is the one whose list is
    // that same object, so it keeps its entries.
    if (mesh)
        mesh->RemoveFromGroups(edit);
    // Raised before the mesh pane's UpdateDisplay, which compares the counters to decide on the
    // outdated mark.
    tree->settings.meshCounter++;
    if (mesh)
        mesh->UpdateDisplay();
    UpdateDisplay();
}

void CFvMeshGroup::CancelChanges() {
    // The working list is restored first because ReloadList fills the list box and draws the
    // symbol from `edit`.
    edit = geometry;
    if (IsWindow())
        UpdateData(false);
    ReloadList();
}

// ---------------------------------------------------------------------------------------------
// Refinements

CFvMeshRefine::CFvMeshRefine()
    : CFvMeshListPane(kTemplate, "CFvMeshRefine", 3332, 15, -1.0f) {
    static const int edits[] = {kSize, kRatio, kMinimumSize, 0};
    BindEdits(edits);
    static const int checks[] = {kCurvature, 0};
    BindModified(checks, ui::BN_CLICKED);
}

void CFvMeshRefine::ScaleLengths() {
    // The factor is the inverse of metres per unit, so 0.001 metres per unit gives 1000. Stored
    // sizes stay in metres when the unit changes; only the shown numbers are refilled.
    displayFactor = 1.0 / UnitLength(tree);
    unitName = UnitName(tree);
    if (IsWindow()) {
        SetDlgItemText(kUnitName, unitName);
        UpdateData(false);
    }
    UpdateDisplay();
}

void CFvMeshRefine::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    // The controls exchange converted copies, not the members. With a factor of 1000 a stored
    // 0.002 shows as 2, and a typed 3 is stored as 0.003.
    float shownSize = static_cast<float>(editSize * displayFactor);
    float shownMinimum = static_cast<float>(editMinimumSize * displayFactor);
    dx.Text(kSize, shownSize);
    dx.Text(kRatio, editRatio);
    dx.Text(kMinimumSize, shownMinimum);
    dx.Check(kCurvature, editCurvature);
    // The sizes are converted back only after a successful transfer, so a failed entry leaves both
    // as they were. Ratio and curvature need no conversion and are bound directly.
    if (dx.IsSaving() && !dx.Failed()) {
        editSize = static_cast<float>(shownSize / displayFactor);
        editMinimumSize = static_cast<float>(shownMinimum / displayFactor);
    }
}

void CFvMeshRefine::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    // The factor follows the case's unit also before the pane was first shown.
    displayFactor = 1.0 / UnitLength(tree);
    unitName = UnitName(tree);
    geometryState = edit.empty() ? kGeometryEmpty : kGeometryOk;
    char text[96];
    std::snprintf(text, sizeof text, LoadAddinString(3333).c_str(),
                  static_cast<double>(static_cast<float>(editSize * displayFactor)));
    tree->SetLeafText(leaf, std::string(text) + " " + unitName);
}

void CFvMeshRefine::UpdateControls() {
    if (IsWindow())
        UpdateData(true);
}

void CFvMeshRefine::OnInitialUpdate() {
    if (ui::Window* add = GetDlgItem(kAddButton))
        addCaption = add->GetWindowText();
    FillGeometryList(edit, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    // Sets the factor before the controls are filled, then writes the unit label and the leaf
    // text, so no separate UpdateDisplay is needed.
    ScaleLengths();
}

void CFvMeshRefine::SaveData() {
    if (IsWindow())
        UpdateData(true);
    size = editSize, ratio = editRatio, minimumSize = editMinimumSize, curvature = editCurvature;
    // Unlike a mesh group, a refinement does not take its entities away from other panes, so
    // several refinements may list the same one.
    geometry = edit;
    if (tree) {
        tree->settings.meshCounter++;
        if (auto* mesh = dynamic_cast<CFvMesh*>(tree->meshPane))
            mesh->UpdateDisplay();
    }
    UpdateDisplay();
}

void CFvMeshRefine::ReadSettings(SettingsReader& reader) {
    CFvMeshListPane::ReadSettings(reader);
    // The base class fills the committed values; the working fields are copied from them so that
    // the pane opens with the stored settings.
    editSize = size, editRatio = ratio, editMinimumSize = minimumSize, editCurvature = curvature;
}

void CFvMeshRefine::CancelChanges() {
    editSize = size, editRatio = ratio, editMinimumSize = minimumSize, editCurvature = curvature;
    edit = geometry;
    if (IsWindow())
        UpdateData(false);
    ReloadList();
}

// ---------------------------------------------------------------------------------------------
// Material bodies

void CFeaTreeDlg::RemoveDuplicateMaterialBodies(std::vector<std::pair<int, int>>& out) {
    // Fills `out` with one (body id, excluded) pair per body listed by the materials. It is
    // emptied first, so without a model pane the caller gets an empty list.
    out.clear();
    if (!modelPane)
        return;
    bool duplicate = false;
    for (FeaLeaf* leaf : leaves) {
        auto* material = dynamic_cast<CFvMaterial*>(leaf->pane);
        if (!material)
            continue;
        for (const GeoRef& ref : material->saved.bodies) {
            // A body is excluded (1) if its material is disabled, if no body pane is found for it,
            // or if that pane is disabled.
            int excluded = material->disabled ? 1 : 0;
            if (!excluded) {
                CFvBody* body = FindBodyPane(ref);
                if (!body) {
                    excluded = 1;
                } else {
                    // The new mark is dropped once an enabled material lists the body; bodies met
                    // only in disabled materials keep it.
                    if (body->newBody) {
                        body->newBody = 0;
                        body->UpdateDisplay();
                    }
                    excluded = body->disabled ? 1 : 0;
                }
            }
            // Bodies are compared by id alone, and the first listing in leaf order decides the
            // flag. If a disabled material lists body 7 and a later enabled one lists it again,
            // `out` keeps (7, 1) and the repeat counts as a duplicate.
            const bool listed = std::any_of(out.begin(), out.end(), [&](const auto& entry) {
                return entry.first == ref.id;
            });
            if (listed)
                duplicate = true;
            else
                out.push_back({ref.id, excluded});
        }
    }
    // The repair waits until the loop is over, so the material lists are not altered while being
    // walked, and the user gets one message however many duplicates there are.
    if (duplicate) {
        RebuildMaterialBodyLists();
        ui::AfxMessageBox("Duplicate parts removed from materials.", ui::MB_OK);
    }
}

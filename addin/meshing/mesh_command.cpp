// The meshing command: body groups, the settings run, the status text.
#include "addin/meshing/mesh_command.h"

#include "addin/features/fv_mesh.h"
#include "addin/host/resource_dll.h"
#include "addin/host/scene_parts.h"
#include "addin/meshing/mesh_progress.h"
#include "addin/meshing/mesh_text.h"
#include "addin/tree/case_files.h"
#include "addin/tree/model_writer.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/svdoc.h"
#include "ui/messages.h"
#include "ui/msgbox.h"

#include <cmath>
#include <filesystem>

namespace {

// The entry of `id` in the body list; null when the body is not listed.
MeshBodyEntry* FindBody(std::vector<MeshBodyEntry>& bodies, int32_t id) {
    // Linear search returning the first entry with the id. The pointer goes into the caller's
    // vector, so flags set through it stay in the list, and it is valid until that vector grows or
    // is destroyed.
    for (MeshBodyEntry& b : bodies)
        if (b.id == id)
            return &b;
    return nullptr;
}

} // namespace

// Glued panes come first, then the remaining bodies, then the single-body groups. With bodies 1 to
// 5, body 4 disabled, a glued pane {1,2} and an independent pane {3}, `nonGrouped` 0 gives {1,2},
// {5}, {3}, and 1 gives {1,2}, {3}, {5}.
std::vector<std::vector<int32_t>> BuildMeshGroups(std::vector<MeshBodyEntry>& bodies,
                                                  const std::vector<MeshGroupPane>& panes,
                                                  int nonGrouped) {
    std::vector<std::vector<int32_t>> groups;
    std::vector<int32_t> independent;
    for (const MeshGroupPane& pane : panes) {
        std::vector<int32_t> group;
        for (int32_t id : pane.ids) {
            MeshBodyEntry* body = FindBody(bodies, id);
            if (!body || (body->flags & kMeshBodyDisabled))
                continue;
            // Set for bodies of independent panes as well as glued ones, so the pass over the
            // remaining bodies leaves them out. It does not stop a later pane from taking the same
            // body again.
            body->flags |= kMeshBodyGrouped;
            (pane.independent ? independent : group).push_back(id);
        }
        // The group stays empty for an independent pane, whose bodies went to the other list, and
        // for a glued pane whose bodies are all unlisted or disabled.
        if (!group.empty())
            groups.push_back(std::move(group));
    }
    std::vector<int32_t> rest;
    for (const MeshBodyEntry& b : bodies)
        if (!(b.flags & (kMeshBodyDisabled | kMeshBodyGrouped)))
            rest.push_back(b.id);
    if (nonGrouped == 0) {
        if (!rest.empty())
            groups.push_back(rest);
    } else {
        // Appended after the bodies of the independent panes, which fixes the order of the
        // one-body groups below.
        independent.insert(independent.end(), rest.begin(), rest.end());
    }
    for (int32_t id : independent)
        groups.push_back({id});
    return groups;
}

int RunMeshSettings(MeshParams& params, const MeshDialogCase& meshCase, float volumeSize,
                    float surfaceSize, bool autoSolve, int& meshCounter) {
    CDlgMeshGen dlg(meshCase);
    // A mesh size of 0 means not chosen yet. The volume size wins when it is positive; otherwise
    // the magnitude of the surface size is taken, so 0 and -0.5 give 0.5. This is written to
    // `params` before the dialog runs, so the filled-in size stays there even when the dialog is
    // cancelled.
    if (params.meshSize == 0)
        params.meshSize = volumeSize > 0 ? volumeSize : std::abs(surfaceSize);
    dlg.SetParams(params);
    dlg.volumeSize = volumeSize;
    dlg.surfaceSize = surfaceSize;
    int result;
    if (autoSolve) {
        dlg.ApplyWithoutDialog();
        result = ui::IDOK;
    } else {
        ResourceScope scope;
        result = dlg.DoModal();
    }
    // Any other result returns before the dialog's values are read back and before the counter
    // moves.
    if (result != ui::IDOK && result != 111)
        return result;
    CNumericScope c;
    dlg.GetParams(params);
    // Five significant digits turn 0.0123456 into 0.012346. The rounded values are what generation
    // and the pane use from here on.
    params.curvatureRatio = FormatSignificant(params.curvatureRatio, 5);
    params.meshSize = FormatSignificant(params.meshSize, 5);
    params.minRefineSize = FormatSignificant(params.minRefineSize, 5);
    params.smallFeatureSize = FormatSignificant(params.smallFeatureSize, 5);
    // Goes up for "Save Only" too. `RunMeshCommand` copies the counter into the sync state only
    // after a successful generation, so until then the two differ.
    ++meshCounter;
    return result;
}

std::string MeshStatusText(int geometry, int nodes, int elements, double meshSize,
                           double unitLength, const std::string& unitName) {
    if (elements < 1)
        return LoadAddinString(3321);
    const char* kind = geometry == 0 ? "2D Mesh" : geometry == 1 ? "3D Surface Mesh" : "3D Solid Mesh";
    // `meshSize` is in metres and `unitLength` is metres per display unit: 0.005 with a unit of
    // 0.001 shows as 5. A unit length of zero or less counts as 1, which keeps the division
    // defined.
    const float shown = static_cast<float>(meshSize) / static_cast<float>(unitLength > 0 ? unitLength : 1);
    return FormatAddinString(3322, kind, nodes, elements, static_cast<double>(shown), unitName.c_str());
}

// ---------------------------------------------------------------------------------------------
// The command

namespace {

// Metres per unit of the case's length unit, and the unit's name.
double CaseUnitLength(const CFeaTreeDlg* tree) {
    // The result is positive in every case, 1 without a tree or for a conversion that yields
    // nothing above 0, so callers can divide by it.
    const double metres = tree ? ToUserUnit(tree->settings.lengthUnit, 1.0) : 1.0;
    return metres > 0 ? metres : 1.0;
}

// The body groups of the case: its material bodies (bit 0 for a body whose material or body
// feature is disabled) grouped by the enabled mesh-group features in tree order, the rest as
// the pane's choice for non-grouped bodies says.
std::vector<std::vector<int32_t>> CaseMeshGroups(CFeaTreeDlg& tree, int nonGrouped) {
    std::vector<std::pair<int, int>> materialBodies;
    tree.RemoveDuplicateMaterialBodies(materialBodies);
    std::vector<MeshBodyEntry> bodies;
    // Excluded bodies stay in the list with their bit set; `BuildMeshGroups` skips them both in
    // the panes and among the remaining bodies.
    for (const auto& [id, excluded] : materialBodies)
        bodies.push_back({id, excluded ? kMeshBodyDisabled : 0u});
    std::vector<MeshGroupPane> panes;
    for (FeaLeaf* leaf : tree.leaves) {
        auto* group = dynamic_cast<CFvMeshGroup*>(leaf->pane);
        // The cast gives null for leaves of another kind and for a leaf without a pane. Bodies
        // named just by a disabled group fall back to the non-grouped ones.
        if (!group || group->disabled)
            continue;
        MeshGroupPane pane;
        pane.independent = group->independent != 0;
        for (const GeoRef& ref : group->geometry)
            pane.ids.push_back(ref.id);
        panes.push_back(std::move(pane));
    }
    return BuildMeshGroups(bodies, panes, nonGrouped);
}

// The enabled refinements of the case, sizes in metres.
std::vector<MeshRefinement> CaseRefinements(CFeaTreeDlg& tree) {
    std::vector<CFvMeshRefine*> panes;
    tree.CollectMeshRefines(panes);
    std::vector<MeshRefinement> out;
    for (CFvMeshRefine* pane : panes) {
        MeshRefinement r;
        r.size = pane->size;
        r.curvatureRatio = pane->ratio;
        r.minSize = pane->minimumSize;
        r.curvature = pane->curvature;
        r.refs = pane->geometry;
        out.push_back(std::move(r));
    }
    return out;
}

// The reference sizes of the run (metres): from the area and volume of the grouped parts, or
// from the model diagonal when none of them is found.
void RunReferenceSizes(const MeshRunState& state, const MeshParams& params, CFeaTreeDlg* tree,
                       float& volumeSize, float& surfaceSize) {
    // Without a document there is nothing to measure, so both sizes become 1 metre.
    if (!tree || !tree->document) {
        volumeSize = surfaceSize = 1.0f;
        return;
    }
    std::vector<int32_t> ids;
    for (const auto& group : state.groups)
        ids.insert(ids.end(), group.begin(), group.end());
    double area = 0, volume = 0;
    // The diagonal is read when no part was found and otherwise stays at 1. For a solid mesh whose
    // parts report no volume, area and volume are taken from the whole scene instead, while
    // `found` keeps the count of the grouped parts.
    const int found = ComputePartsAreaVolume(area, volume, ids);
    double diagonal = 1;
    if (found == 0)
        diagonal = tree->document->GetModelDiagonal();
    else if (params.geometry == 2 && volume == 0)
        ComputeSceneAreaVolume(area, volume);
    ReferenceMeshSizes(area, volume, found, diagonal, CaseUnitLength(tree), volumeSize,
                       surfaceSize);
}

// The settings dialog and generation of one command: true when a mesh was made and written.
bool RunMeshRun(CFvMesh& pane, CFeaTreeDlg* tree) {
    MeshRunState& state = pane.runState;
    if (state.basePath.empty()) {
        AddinMessageBox(3122, ui::MB_OK);
        return false;
    }
    // Points at the pane's own edit settings, so the geometry kind set below and the dialog's
    // values land directly in the pane.
    MeshParams& params = *state.params;
    // Must be settled before `RunReferenceSizes`, which looks at the whole scene only for geometry
    // 2. A case without solids, or with the shell option, gets 1 (surface); the others get 2
    // (solid).
    if (tree)
        params.geometry = (!tree->hasKind2 || tree->settings.shellOption) ? 1 : 2;
    if (!tree) {
        ui::AfxMessageBox("Error, no model view.", ui::MB_OK);
        return false;
    }
    float volumeSize = 1.0f, surfaceSize = 1.0f;
    RunReferenceSizes(state, params, tree, volumeSize, surfaceSize);

    MeshDialogCase meshCase;
    meshCase.unitLength = CaseUnitLength(tree);
    meshCase.unitName = GetUnitName(tree->settings.lengthUnit);
    meshCase.twoD = tree->settings.subType != 0;
    meshCase.hasSolids = tree->hasKind2 != 0;
    const int result = RunMeshSettings(params, meshCase, volumeSize, surfaceSize,
                                       tree->autoSolving != 0, tree->settings.meshCounter);
    if (result == 111) { // "Save Only": the settings count as edited
        pane.OnComboChanged();
        return false;
    }
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones. By now the settings have been stored and the counter raised.
    if (result != ui::IDOK || !(surfaceSize > 0))
        return false;

    CNumericScope c;
    // Cleared for each run so that an abort of an earlier one does not carry over.
    state.abortFlag = 0;
    state.unitLength = meshCase.unitLength;
    state.refinements = CaseRefinements(*tree);
    const bool threaded = MeshingOnWorkerThread();
    HostMeshLink link;
    ui::Window* window = &pane;
    link.statusSink = [window](const std::string& text) { SetMeshStatusText(window, text); };
    // The dialog is looked up for each text instead of being captured, because it may not exist at
    // that moment; the text is then dropped.
    link.logSink = [](const std::string& text) {
        if (dlgMeshingCtl* dlg = CurrentMeshingDialog())
            dlg->AddText(text);
    };
    MeshContext context(pane.runner, link);
    // The context is a local object published through a global pointer, so every path out of this
    // function below has to set the pointer back to null first.
    SetCurrentMeshContext(&context);
    bool built;
    {
        // The inner block ends the wait cursor before generation starts.
        ui::WaitCursor wait;
        built = context.BuildDiscreteModel();
    }
    if (!built) {
        SetCurrentMeshContext(nullptr);
        return false;
    }
    const bool ok = RunMeshGeneration(pane.runner, context, threaded);
    SetCurrentMeshContext(nullptr);
    return ok;
}

} // namespace

bool RunMeshCommand(CFvMesh& pane) {
    if (CFvBase::IsPickRunning()) {
        AddinMessageBox(3324, ui::MB_OK);
        return false;
    }
    CFeaTreeDlg* tree = GetActiveFeaTree();
    MeshRunState& state = pane.runState;
    state.basePath = tree ? tree->GetModelFilePath("") : "";
    if (!tree || state.basePath.empty()) {
        AddinMessageBox(3122, ui::MB_OK);
        return false;
    }
    // The pane's controls must reach `pane.edit` before the groups and parameters are taken from
    // it. A modified leaf is saved in full; otherwise an open window just transfers its controls.
    FeaLeaf* leaf = tree->FindLeafOfPane(&pane);
    if (leaf && leaf->modified) {
        pane.SaveData();
        tree->MarkCurrentModified(0);
    } else if (pane.IsWindow()) {
        pane.UpdateData(true);
    }
    if (tree->document && tree->document->HasAnalysisData())
        pane.HideMesh();
    // This is a warning; the run continues after the box.
    if (tree->settings.subType != 0 && !IsHostViewAxisAligned())
        AddinMessageBox(3325, ui::MB_OK);

    state.groups = CaseMeshGroups(*tree, pane.edit.nonGrouped);
    // `RunMeshRun` dereferences this pointer without a check, so it has to be set before that
    // call.
    state.params = &pane.edit.params;
    if (tree->document)
        tree->document->RefreshEntityCache();
    if (state.groups.empty()) {
        AddinMessageBox(4007, ui::MB_OK);
        return false;
    }
    const bool generated = RunMeshRun(pane, tree);
    state.groups.clear();
    // A cancelled or failed run leaves here with the old result files, saved settings and sync
    // state untouched.
    if (!generated)
        return false;

    // The results of the previous mesh are gone.
    if (tree->resultDoc)
        tree->resultDoc->reader.Reset();
    // With an error code the removal does not throw, so a missing or locked file does not stop the
    // command.
    std::error_code error;
    std::filesystem::remove(state.basePath + ".oub", error);
    std::filesystem::remove(state.basePath + ".eib", error);
    pane.saved.params = pane.edit.params;

    const MeshParams& params = pane.edit.params;
    const double unitLength = CaseUnitLength(tree);
    SyncState& sync = tree->sync;
    // The counts follow the new mesh also when the pane has no window (a run of "AutoSolve"),
    // so the mesh text never names the previous mesh.
    const bool made = state.elementCount >= 1;
    sync.meshNodes = made ? state.nodeCount : 0;
    sync.meshElements = made ? state.elementCount : 0;
    // Kept in metres, unlike the status text, which converts to the case's unit.
    sync.meshSize = made ? static_cast<float>(params.meshSize) : 0;
    if (pane.IsWindow() && pane.GetDlgItem(CFvMesh::kStatus))
        SetMeshStatusText(&pane, MeshStatusText(params.geometry, state.nodeCount,
                                                state.elementCount, params.meshSize, unitLength,
                                                GetUnitName(tree->settings.lengthUnit)));
    sync.geometrySync = tree->settings.geometryCounter;
    // Takes the value `RunMeshSettings` raised for this run, which marks the mesh as matching the
    // current settings.
    sync.meshSync = tree->settings.meshCounter;
    // The case's sync file takes the new state.
    tree->SetModelFileName("");
    tree->RefreshMeshAndResultPanes();
    // On a failed write the mesh is not shown and the command reports false, although the sync
    // state and saved settings already describe the new mesh.
    if (!WriteModelDataFile(tree, 0))
        return false;
    pane.ShowMesh();
    return true;
}

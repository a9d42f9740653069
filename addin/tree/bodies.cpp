// Bodies, materials and the host's parts: the host part scan, the default material, Sync of the
// body leaves, the displayed bodies and the collections the model writer and meshing take.
#include "addin/tree/tree.h"

#include "addin/features/fv_panes.h"
#include "addin/host/edo.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/selection.h"
#include "addin/tree/journal.h"
#include "host/objects.h"
#include "ui/msgbox.h"

#include <algorithm>

namespace {

constexpr const char* kAssemblyWarning =
    "Warning. Assembly found.\nThese should be Disassembled for FEA analysis.\nThen use Sync "
    "Sim/Part to make bodies available for FEA analysis.";

CFvBody* makeBody() {
    return new CFvBody;
}

// All three fields must agree. FindBodyPane is looser and compares only the id.
bool sameRef(const GeoRef& a, const GeoRef& b) {
    return a.kind == b.kind && a.id == b.id && a.third == b.third;
}

} // namespace

// The early returns leave `ok` false, which tells callers that the scene could not be read. A
// readable scene without parts gives `ok` with an empty list.
HostPartScan ScanHostParts() {
    HostPartScan scan;
    // Reset before the first early return, so the flag is cleared even when there is nothing to
    // scan.
    GetTreeFlags().structuredPart = 0;
    if (!GetHostApplication() || !GetActiveHostDocument())
        return scan;
    auto scene = GetActiveScene();
    if (!scene)
        return scan;
    auto items = scene->Items();
    if (!items)
        return scan;
    scan.ok = true;
    for (const auto& item : *items) {
        // An item that cannot say whether it is excluded counts as included.
        if (!item || item->Excluded(0).value_or(false))
            continue;
        auto type = item->Type();
        if (!type)
            continue;
        // Sheet parts are treated as ordinary parts from here on, so both end up in the body list
        // with the same reference kind.
        int kind = *type == host::kItemSheetPart ? host::kItemPart : *type;
        // Assemblies are counted but not opened, so parts inside them do not become bodies.
        if (kind == host::kItemAssembly) {
            scan.assemblies++;
            continue;
        }
        if (kind != host::kItemPart)
            continue;
        if (auto entity = host::Query<HostEntity>(item))
            if (auto shape = entity->GetShape(-1)) {
                // The shape only sets the two kind flags. A part without a shape, or of another
                // kind, is still listed below as long as it has an id.
                int shapeKind = shape->Kind().value_or(0);
                if (shapeKind == 3)
                    scan.kind3 = 1;
                else if (shapeKind == 2)
                    scan.kind2 = 1;
            }
        if (auto id = item->Id())
            scan.bodies.push_back({kRefPart, *id, 0});
    }
    return scan;
}

// kind3 and kind2 are set and the assembly warning is shown even when `fill` is false or there is
// no tree. Only the creation of the material depends on those two.
void CFeaDocument::FillDefaultModel(CFeaTreeDlg* tree, int& kind3, int& kind2, bool fill) {
    HostPartScan scan = ScanHostParts();
    kind3 = scan.kind3;
    kind2 = scan.kind2;
    if (scan.assemblies > 0)
        ui::AfxMessageBox(kAssemblyWarning, ui::MB_OK);
    if (!fill || !tree)
        return;
    tree->AddDefaultMaterial(scan.bodies);
}

// The material is created even when `bodies` is empty.
void CFeaTreeDlg::AddDefaultMaterial(const std::vector<GeoRef>& bodies) {
    auto* material = static_cast<CFvMaterial*>(
        CreateFolderPane([] { return new CFvMaterial; }, LoadAddinString(3028), 2219, modelPane,
                         23, 2202));
    for (const GeoRef& ref : bodies) {
        std::string text;
        FormatEntityLabel(text, ref);
        auto* body = static_cast<CFvBody*>(
            CreateFolderPane([] { return makeBody(); }, text, 2281, material, 5, 2202));
        // The link between body and material is kept in three places: the body's own pointer and
        // the material's edit and saved lists. They must change together, or later passes that
        // read only one of them would disagree.
        body->body = ref;
        body->material = material;
        material->edit.bodies.push_back(ref);
        material->saved.bodies.push_back(ref);
    }
    material->CancelChanges();
}

// Creates the leaf and its pointer to the material, but leaves the material's body lists alone.
// RecreateBodyLeaves calls it for references that are already listed, while SyncBodiesWithHost
// adds new ones to the lists itself.
CFvBody* CFeaTreeDlg::AddBodyLeaf(ui::TemplateWindow* material, const GeoRef& ref) {
    std::string text;
    FormatEntityLabel(text, ref);
    text += " " + std::to_string(ref.id);
    auto* body = static_cast<CFvBody*>(
        CreateFolderPane([] { return makeBody(); }, text, 2281, material, 5, 2202));
    body->body = ref;
    // The parent may be the model pane when there is no material. The cast then gives null and the
    // body has no material.
    body->material = dynamic_cast<CFvMaterial*>(material);
    return body;
}

void CFeaTreeDlg::RecreateBodyLeaves() {
    // The materials are gathered first, so the walk over `leaves` has ended before new leaves are
    // created. The reference list is copied for the same reason: it stays fixed while panes are
    // being made.
    std::vector<CFvMaterial*> materials;
    for (FeaLeaf* leaf : leaves)
        if (auto* material = dynamic_cast<CFvMaterial*>(leaf->pane))
            materials.push_back(material);
    for (CFvMaterial* material : materials)
        for (const GeoRef& ref : std::vector<GeoRef>(material->saved.bodies))
            AddBodyLeaf(material, ref);
}

// Works in two rounds. First each material claims the body leaves named in its saved list, then
// bodies that no material claimed go to the last material. Both rounds set the pane's pointer and
// the leaf's parent in the tree.
void CFeaTreeDlg::ReassignBodiesToMaterials() {
    std::vector<FeaLeaf*> bodies;
    for (FeaLeaf* leaf : leaves)
        if (dynamic_cast<CFvBody*>(leaf->pane))
            bodies.push_back(leaf);
    if (bodies.empty()) {
        AddinMessageBox(3030, ui::MB_OK);
        return;
    }
    // A claimed leaf cannot be claimed again, so a body listed by two materials stays with the
    // first one in leaf order. The break below lets one reference claim a single leaf.
    std::vector<bool> claimed(bodies.size(), false);
    CFvMaterial* last = nullptr;
    for (FeaLeaf* leaf : std::vector<FeaLeaf*>(leaves)) {
        auto* material = dynamic_cast<CFvMaterial*>(leaf->pane);
        if (!material)
            continue;
        last = material;
        for (const GeoRef& ref : material->saved.bodies)
            for (size_t i = 0; i < bodies.size(); i++) {
                auto* body = static_cast<CFvBody*>(bodies[i]->pane);
                if (claimed[i] || !sameRef(body->body, ref))
                    continue;
                claimed[i] = true;
                body->material = material;
                ReplaceLeafMaterial(bodies[i], material);
                break;
            }
    }
    if (!last)
        AddinMessageBox(3031, ui::MB_OK);
    bool moved = false;
    // With no material at all `last` is null and the loop does not run, so the bodies stay where
    // they are.
    for (size_t i = 0; i < bodies.size() && last; i++) {
        if (claimed[i])
            continue;
        auto* body = static_cast<CFvBody*>(bodies[i]->pane);
        body->material = last;
        ReplaceLeafMaterial(bodies[i], last);
        // Claimed bodies were already in their material's lists; these were in none, so they are
        // added to both.
        last->edit.bodies.push_back(body->body);
        last->saved.bodies.push_back(body->body);
        moved = true;
    }
    if (moved)
        AddinMessageBox(3032, ui::MB_OK);
    // A body read from the file was created under the kind's name; its caption is the host
    // body's label, as for a body added from the host.
    for (FeaLeaf* leaf : bodies) {
        auto* body = static_cast<CFvBody*>(leaf->pane);
        FormatEntityLabel(leaf->label, body->body);
        body->UpdateControls();
    }
}

// Compares the host's parts with the body leaves. With host ids 1, 2, 4 and leaves 1, 2, 3 the
// result is added 1, removed 1 and true. Without `apply` no leaf is created or removed, but the
// missing marks are still updated. False with both counts 0 also covers a scene that could not be
// scanned.
bool CFeaTreeDlg::SyncBodiesWithHost(bool apply, int& removed, int& added) {
    removed = added = 0;
    // New bodies go under the last material in leaf order, or directly under the model pane when
    // there is none.
    ui::TemplateWindow* last = modelPane;
    HostPartScan scan = ScanHostParts();
    if (!scan.ok)
        return false;
    std::vector<bool> matched(scan.bodies.size(), false);
    std::vector<FeaLeaf*> gone;
    for (FeaLeaf* leaf : leaves) {
        if (dynamic_cast<CFvMaterial*>(leaf->pane)) {
            last = leaf->pane;
            continue;
        }
        auto* body = dynamic_cast<CFvBody*>(leaf->pane);
        if (!body)
            continue;
        bool found = false;
        for (size_t i = 0; i < scan.bodies.size(); i++)
            if (!matched[i] && sameRef(scan.bodies[i], body->body)) {
                matched[i] = true;
                found = true;
                break;
            }
        body->missing = found ? 0 : 1;
        // Only remembered here, because removing a leaf during this loop would disturb the walk
        // over `leaves`.
        if (!found)
            gone.push_back(leaf);
        body->UpdateDisplay();
    }
    added = static_cast<int>(std::count(matched.begin(), matched.end(), false));
    removed = static_cast<int>(gone.size());
    bool differs = added > 0 || removed > 0;
    if (!apply)
        return differs;
    // The kind flags of the model are replaced only when the changes are applied, so a mere
    // comparison keeps the old ones.
    hasKind3 = scan.kind3;
    hasKind2 = scan.kind2;
    for (FeaLeaf* leaf : gone) {
        auto* body = static_cast<CFvBody*>(leaf->pane);
        if (CFvMaterial* material = body->material) {
            // The reference is dropped from both lists before RemoveLeaf, while the body pane that
            // holds it is still there to be read.
            auto drop = [&](std::vector<GeoRef>& list) {
                std::erase_if(list, [&](const GeoRef& r) { return sameRef(r, body->body); });
            };
            drop(material->edit.bodies);
            drop(material->saved.bodies);
        }
        RemoveLeaf(leaf);
    }
    if (added == 0)
        return differs;
    for (size_t i = 0; i < scan.bodies.size(); i++) {
        if (matched[i])
            continue;
        CFvBody* body = AddBodyLeaf(last, scan.bodies[i]);
        // Marks the body as new until CollectMaterialBodies next meets it and clears the mark.
        body->newBody = 1;
        body->UpdateDisplay();
        body->UpdateEnableState();
        if (auto* material = dynamic_cast<CFvMaterial*>(last)) {
            material->edit.bodies.push_back(scan.bodies[i]);
            material->saved.bodies.push_back(scan.bodies[i]);
            material->UpdateDisplay();
        }
    }
    return differs;
}

void CFeaTreeDlg::CheckBodiesAgainstHost() {
    for (CFvBase* feature : FeaturePanes())
        feature->UpdateDisplay();
    RefreshFolders();
    TreeFlags& flags = GetTreeFlags();
    int removed = 0, added = 0;
    // The flag is set only once a difference is found. While all is in sync each call compares
    // again; after that the comparison is skipped.
    if (!flags.bodiesCompared) {
        flags.bodiesCompared = SyncBodiesWithHost(false, removed, added) ? 1 : 0;
        // Parts in sync: bodies listed by several materials, or by none, are differences too.
        if (!flags.bodiesCompared && !CheckMaterialAssignments())
            return;
        flags.bodiesCompared = 1;
    }
    if (!flags.bodyWarningShown) {
        flags.bodyWarningShown = 1;
        // 3091 is for parts new in the host. When the difference is a removed part or a material
        // assignment, or the comparison was skipped, `added` is 0 and 3092 appears. The warning
        // flag is set first, so the message does not come twice.
        AddinMessageBox(added > 0 ? 3091 : 3092, ui::MB_OK);
    }
    // This also happens on later calls that show no message. The mark goes to the active tree,
    // which is looked up and may be null.
    if (CFeaTreeDlg* current = GetActiveFeaTree()) {
        current->needsSync = 1;
        current->UpdateApplyButton();
    }
}

bool CFeaTreeDlg::CollectMaterialBodies() {
    std::vector<int> seen;
    std::vector<GeoRef> enabled;
    for (FeaLeaf* leaf : leaves) {
        auto* material = dynamic_cast<CFvMaterial*>(leaf->pane);
        if (!material)
            continue;
        for (const GeoRef& ref : material->saved.bodies) {
            // A body listed by several materials is taken once, and the first material in leaf
            // order decides whether it is enabled.
            if (std::find(seen.begin(), seen.end(), ref.id) != seen.end())
                continue;
            seen.push_back(ref.id);
            CFvBody* body = FindBodyPane(ref);
            // A body is left out when its material is disabled, or when its own pane is disabled
            // or marked missing. A reference without a pane depends on the material alone.
            bool disabled = material->disabled || (body && (body->disabled || body->missing));
            // Cleared for disabled bodies too, since they have now been looked at.
            if (body)
                body->newBody = 0;
            if (!disabled)
                enabled.push_back({kRefPart, ref.id, 0});
        }
    }
    // The analysed bodies' parts are hidden in the host while the add-in shows their mesh or
    // results in their place; ending the display shows them again (EndBodyDisplay).
    if (document) {
        document->bodyList = enabled;
        HideGeoRefParts(document->hiddenParts, enabled);
    }
    return true;
}

// Takes the given list as it is, with no check for disabled, missing or repeated bodies. Unlike
// the overload without arguments, it needs a document.
void CFeaTreeDlg::CollectMaterialBodies(const std::vector<GeoRef>& bodies) {
    document->bodyList = bodies;
    HideGeoRefParts(document->hiddenParts, bodies);
    TreeJournal("CollectMaterialBodies " + std::to_string(bodies.size()));
}

void CFeaTreeDlg::EndBodyDisplay() {
    // The hidden parts are shown before the list is cleared, because the list is the only thing
    // here that tells which parts to bring back.
    ShowHostParts(*EnsurePaneWnd(), document->hiddenParts);
    document->hiddenParts.clear();
    // reset leaves the document with no body list at all, which is different from an empty one.
    document->bodyList.reset();
    DetachEdoFromScene();
    TreeJournal("EndBodyDisplay");
}

// Here the bodies' own pointers are the source and the lists are derived from them, the reverse of
// ReassignBodiesToMaterials. All lists are cleared in a first pass, since a body leaf may come
// before or after its material. Bodies without a material end up in no list.
void CFeaTreeDlg::RebuildMaterialBodyLists() {
    for (FeaLeaf* leaf : leaves)
        if (auto* material = dynamic_cast<CFvMaterial*>(leaf->pane))
            material->edit.bodies.clear(), material->saved.bodies.clear();
    for (FeaLeaf* leaf : leaves)
        if (auto* body = dynamic_cast<CFvBody*>(leaf->pane); body && body->material)
            body->material->edit.bodies.push_back(body->body),
                body->material->saved.bodies.push_back(body->body);
    // A separate last pass, so that each material is redrawn with its complete list.
    for (FeaLeaf* leaf : leaves)
        if (auto* material = dynamic_cast<CFvMaterial*>(leaf->pane))
            material->UpdateDisplay();
}

void CFeaTreeDlg::DeleteEmptyMaterials() {
    // The leaves are gathered first so that deleting does not disturb the walk. Only the saved
    // list decides: bodies present in the edit list alone do not keep a material.
    std::vector<FeaLeaf*> empty;
    for (FeaLeaf* leaf : leaves)
        if (auto* material = dynamic_cast<CFvMaterial*>(leaf->pane); material &&
                                                                   material->saved.bodies.empty())
            empty.push_back(leaf);
    for (FeaLeaf* leaf : empty)
        DeleteLeaf(leaf);
}

void CFeaTreeDlg::CollectBodyThicknesses(std::vector<std::pair<int, float>>& out) {
    out.clear();
    for (FeaLeaf* leaf : leaves)
        if (auto* body = dynamic_cast<CFvBody*>(leaf->pane)) {
            // The body's own thickness counts when it overrides the material or has none;
            // otherwise the material's does. With 2 on the body and 5 on the material, the result
            // is 2 with the override and 5 without it.
            float thickness = body->saved.overrideMaterial || !body->material
                                  ? body->saved.thickness
                                  : body->material->saved.thickness;
            out.push_back({body->body.id, thickness});
        }
}

// For bodies 1, 2, 3 with thickness 2, 3, 2 the groups are 2 with bodies 1 and 3, then 3 with body
// 2. `groups` is not cleared, so references join groups already in it. Without any body leaf
// nothing is added, not even faces.
void CFeaTreeDlg::GroupRefsByThickness(const std::vector<GeoRef>& refs,
                                       std::vector<std::pair<float, std::vector<GeoRef>>>& groups) {
    std::vector<std::pair<int, float>> pairs;
    CollectBodyThicknesses(pairs);
    if (pairs.empty())
        return;
    std::vector<GeoRef> faces;
    for (const GeoRef& ref : refs) {
        // The lowest bit of the kind is ignored, so two neighbouring kind codes count as faces.
        // Faces are not looked up by body; they share one group with the thickness -1 at the end.
        if ((ref.kind & ~1) == kRefFace) {
            faces.push_back(ref);
            continue;
        }
        auto pair = std::find_if(pairs.begin(), pairs.end(),
                                 [&](const auto& p) { return p.first == ref.id; });
        // References to unknown bodies, and bodies whose thickness is exactly -2, are left out of
        // the groups.
        if (pair == pairs.end() || pair->second == -2)
            continue;
        // Exact comparison of floats works here because the values are copied from the panes and
        // not computed.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == pair->second; });
        if (group == groups.end()) {
            groups.push_back({pair->second, {}});
            // push_back can move the vector's storage, so the iterator is taken again and the old
            // one is not used.
            group = groups.end() - 1;
        }
        group->second.push_back(ref);
    }
    if (!faces.empty())
        groups.push_back({-1.0f, faces});
}

// Gives the enabled refinements in leaf order. The pointers still belong to the tree, so they must
// not be kept past a change of the leaves.
void CFeaTreeDlg::CollectMeshRefines(std::vector<CFvMeshRefine*>& out) {
    out.clear();
    for (FeaLeaf* leaf : leaves)
        if (auto* refine = dynamic_cast<CFvMeshRefine*>(leaf->pane); refine && !refine->disabled)
            out.push_back(refine);
}

// Returns the first match in leaf order, or null. Callers such as CollectMaterialBodies have to
// allow for null.
CFvBody* CFeaTreeDlg::FindBodyPaneById(int id) {
    for (FeaLeaf* leaf : leaves)
        if (auto* body = dynamic_cast<CFvBody*>(leaf->pane); body && body->body.id == id)
            return body;
    return nullptr;
}

CFvBody* CFeaTreeDlg::FindBodyPane(const GeoRef& ref) {
    return FindBodyPaneById(ref.id);
}

// A null material stands for all bodies, including those that have no material.
void CFeaTreeDlg::RefreshBodiesOfMaterial(CFvMaterial* material) {
    for (FeaLeaf* leaf : leaves)
        if (auto* body = dynamic_cast<CFvBody*>(leaf->pane);
            body && (!material || body->material == material))
            body->UpdateControls();
}

// Moves only the leaf. The caller sets the body's material pointer and the lists, as
// ReassignBodiesToMaterials does.
void CFeaTreeDlg::ReplaceLeafMaterial(FeaLeaf* leaf, ui::TemplateWindow* material) {
    if (leaf->item && treeCtrl.IsWindow()) {
        // removingLeaf_ is 1 just while the item is deleted, which sets this move apart from other
        // deletions. The handle is zeroed afterwards because the old item no longer exists.
        removingLeaf_ = 1;
        treeCtrl.DeleteItem(leaf->item);
        removingLeaf_ = 0;
        leaf->item = 0;
    }
    // The new parent is stored before the item is inserted again. Without a tree window only this
    // field changes.
    leaf->parent = material;
    if (treeCtrl.IsWindow())
        InsertLeafItem(leaf);
}

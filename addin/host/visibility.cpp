// Part visibility and entity numbering. The hidden-part list and the numbering table belong to
// the analysis document (addin/tree); this file only fills them and talks to the host.
#include "addin/host/visibility.h"

#include "addin/host/edo.h"
#include "addin/host/scene_parts.h"
#include "addin/tree/tree.h"

#include <algorithm>

namespace {

// The distinct ids of `ids`, in order of first occurrence.
std::vector<int32_t> distinct(const std::vector<int32_t>& ids) {
    std::vector<int32_t> out;
    for (int32_t id : ids)
        if (std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    return out;
}

// Sets the visibility of the parts in one batch, keeping the document's state.
void setVisible(HostSceneUtility& utility, const std::vector<int32_t>& ids, bool visible) {
    auto doc = GetActiveHostDocument();
    auto scene = host::Query<HostScene>(doc);
    int saved = doc ? doc->GetState().value_or(0) : 0;
    if (scene)
        scene->BeginBatch();
    for (int32_t id : ids)
        if (auto item = utility.Item(id))
            item->SetVisible(visible);
    if (scene)
        scene->EndBatch();
    if (doc)
        doc->SetState(saved);
}

// The greatest id of a list (0 when it is empty or cannot be read); `zeroBased` is set when its
// least id is below 1.
int32_t greatestId(const std::optional<std::vector<int>>& ids, bool& zeroBased) {
    int32_t least = 0, greatest = 0;
    if (IntArrayVariantMinMax(ArrayOfInts(ids), least, greatest) <= 0)
        return 0;
    if (least < 1)
        zeroBased = true;
    return greatest;
}

} // namespace

std::vector<int32_t> DistinctPartIds(const std::vector<GeoRef>& refs) {
    std::vector<int32_t> ids;
    for (const GeoRef& r : refs)
        ids.push_back(r.id);
    return distinct(ids);
}

void HideGeoRefParts(std::vector<int32_t>& hiddenParts, const std::vector<GeoRef>& refs) {
    hiddenParts = DistinctPartIds(refs);
    HideHostParts(*EnsurePaneWnd(), hiddenParts);
    AttachEdoToScene();
}

bool HideHostParts(CTabDial& pane, const std::vector<int32_t>& ids) {
    if (!pane.selection && !AcquirePaneSelection(pane))
        return false;
    if (!pane.selection)
        return false;
    pane.selection->Clear();
    auto utility = PaneSceneUtility(pane);
    if (!utility)
        return false;
    setVisible(*utility, distinct(ids), false);
    return true;
}

void ShowHostParts(CTabDial& pane, const std::vector<int32_t>& ids) {
    if (auto utility = PaneSceneUtility(pane))
        setVisible(*utility, ids, true);
}

int BuildEntityNumbering(std::vector<EntityNumberBase>& table) {
    table.clear();
    if (!GetHostApplication() || !GetActiveScene())
        return 0;
    ItemArray parts;
    CollectSceneParts(parts);
    bool zeroBased = false;
    for (const auto& part : parts) {
        auto id = part->Id();
        if (!id)
            continue;
        auto shape = HostCall(host::Query<HostEntity>(part))->GetShape(-1);
        if (!shape)
            continue;
        EntityNumberBase row;
        row.partId = *id;
        row.faceBase = greatestId(shape->FaceIds(), zeroBased);
        row.edgeBase = greatestId(shape->EdgeIds(), zeroBased);
        row.vertexBase = greatestId(shape->VertexIds(), zeroBased);
        table.push_back(row);
    }
    ReleasePtrArray(parts);
    AssignEntityNumberBases(table, zeroBased);
    return static_cast<int>(table.size());
}

void AssignEntityNumberBases(std::vector<EntityNumberBase>& rows, bool zeroBased) {
    int32_t d = zeroBased ? 1 : 0;
    int32_t next = d;
    for (EntityNumberBase& row : rows) {
        int32_t faces = row.faceBase, edges = row.edgeBase, vertices = row.vertexBase;
        row.faceBase = next;
        row.edgeBase = row.faceBase + faces + d;
        row.vertexBase = row.edgeBase + edges + d;
        next = row.vertexBase + vertices + d;
    }
}

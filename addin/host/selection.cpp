// Selection, picking, entity names and labels.
//
// The state used here is the pane singleton's: its cached selection, the selecting flag (1 only
// while `SelectGeoRefsInHost` runs, so that the add-in's own selection change is not taken for
// the user's; cleared on every exit), the pick mode with the requesting pane, the picked point
// and direction, and the pick result. A pick runs from the pane's `BeginPointPick` to `EndPick`;
// meanwhile the pick mode is not 0. The picked values stay until the next pick.
#include "addin/host/selection.h"

#include "addin/features/fv_base.h"
#include "addin/host/event_sinks.h"
#include "addin/host/visibility.h"
#include "addin/tree/tree.h"

#include <algorithm>

namespace {

// An item whose type the host does not give counts as no part, so callers can pass the optional
// straight from `Type()`.
bool isPartType(std::optional<int> type) {
    return type && (*type == 1 || *type == 20);
}

// Kinds are compared exactly here: an odd kind such as 3 gets no prefix, although
// `SelectGeoRefsInHost` treats it as a face.
const char* kindPrefix(int kind) {
    switch (kind) {
    case kRefFace:
        return "F";
    case kRefEdge:
        return "E";
    case kRefVertex:
        return "V";
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names and labels.

void GetEntityName(CTabDial& pane, int id, std::string& name) {
    // The scene must be acquired first, since the utility below is asked from `pane.scene`.
    if (!AcquirePaneScene(pane)) {
        name = "No Doc";
        return;
    }
    auto utility = host::Query<HostSceneUtility>(pane.scene);
    if (!utility) {
        name = "No Util";
        return;
    }
    // An unknown id and an item without a readable name both end as "NotFound", so the caller
    // cannot tell them apart.
    auto item = utility->Item(id);
    auto text = item ? item->Name() : std::nullopt;
    name = text ? *text : "NotFound";
}

// The preset name survives only when there is no pane: id 7 then gives "7_No Doc".
void FormatEntityId(std::string& text, int id) {
    std::string name = "No Doc";
    if (CTabDial* pane = GetPaneWnd())
        GetEntityName(*pane, id, name);
    text = std::to_string(id) + "_" + name;
}

void FormatEntityLabel(std::string& text, const GeoRef& ref) {
    std::string idText;
    FormatEntityId(idText, ref.id);
    const char* prefix = kindPrefix(ref.kind);
    text = prefix ? std::string(prefix) + " " + std::to_string(ref.third) + ": " + idText : idText;
}

// ---------------------------------------------------------------------------------------------
// Reading and setting the host selection.

int ReadHostSelection(const std::shared_ptr<HostSelection>& selection, std::vector<GeoRef>& out) {
    // Cleared before the null check, so a missing selection leaves an empty list and not the
    // entries of an earlier read.
    out.clear();
    if (!selection)
        return 0;
    PtrArray<HostSceneItem> items;
    ArrayVariantToPtrArray(ArrayOfInterfaces(selection->WholeItems()), items);
    for (const auto& item : items) {
        // An item without a readable id is still listed, with id -1.
        int id = item->Id().value_or(-1);
        auto type = item->Type();
        if (!isPartType(type))
            continue;
        out.push_back({kRefPart, id, 0});
    }
    ArrayVariantToPtrArray(ArrayOfInterfaces(selection->ItemsWithParts()), items);
    for (const auto& item : items) {
        if (!isPartType(item->Type()))
            continue;
        int id = item->Id().value_or(-1);
        std::vector<int32_t> list;
        // A negative result means the array could not be read. Only that kind is skipped; the
        // item's other kinds are still read, and an empty array simply adds nothing.
        if (IntArrayVariantToVector(ArrayOfInts(selection->Faces(item)), list) >= 0)
            for (int32_t f : list)
                out.push_back({kRefFace, id, f});
        if (IntArrayVariantToVector(ArrayOfInts(selection->Edges(item)), list) >= 0)
            for (int32_t e : list)
                out.push_back({kRefEdge, id, e});
        if (IntArrayVariantToVector(ArrayOfInts(selection->Vertices(item)), list) >= 0)
            for (int32_t v : list)
                out.push_back({kRefVertex, id, v});
    }
    return static_cast<int>(out.size());
}

int GetSelectionVector(CTabDial& pane, std::vector<GeoRef>& out) {
    // This return comes before `ReadHostSelection` could clear the list, so `out` keeps its former
    // contents and only the count 0 tells that nothing was read.
    if (!pane.selection)
        return 0;
    return ReadHostSelection(pane.selection, out);
}

bool SelectGeoRefsInHost(CTabDial& pane, const std::vector<GeoRef>& refs) {
    if (!pane.selection)
        return false;
    // Raised before `Clear`, because emptying the host selection is already a change made by the
    // add-in itself.
    FlagScope selecting(pane.selecting);
    // The old selection goes first, so it is already empty when the function fails below for want
    // of a utility.
    pane.selection->Clear();
    auto utility = PaneSceneUtility(pane);
    if (!utility)
        return false;
    // All references of a part are gathered before the host is called, so each part is selected by
    // one call even when its references are scattered through the list.
    for (int32_t part : DistinctPartIds(refs)) {
        bool whole = false;
        std::vector<int32_t> lists[3]; // faces, edges, vertices
        for (const GeoRef& r : refs) {
            if (r.id != part)
                continue;
            // Dropping the lowest bit pairs the kinds: 3 counts as 2 (a face) and 1 as 0 (the
            // whole part). The list index then follows from kind / 2 - 1, so 2, 4 and 6 go to
            // lists 0, 1 and 2.
            int kind = r.kind & ~1;
            if (kind == kRefPart)
                whole = true;
            else if (kind == kRefFace || kind == kRefEdge || kind == kRefVertex)
                lists[kind / 2 - 1].push_back(r.third);
        }
        // A reference to a part that no longer exists is passed over; the others are still
        // selected and the result stays true.
        auto item = utility->Item(part);
        if (!item)
            continue;
        // A whole-part reference wins over any faces, edges or vertices listed for the same part.
        if (whole) {
            pane.selection->SelectItem(item, true);
            continue;
        }
        std::vector<int32_t> values[3];
        // A null entry stands for a kind with nothing to select. The others point into `values`,
        // which therefore has to live until `SelectParts` returns.
        const std::vector<int>* given[3] = {nullptr, nullptr, nullptr};
        for (int k = 0; k < 3; k++) {
            ArrayVariant v;
            if (lists[k].empty() ||
                !MakeArrayVariant(static_cast<int>(lists[k].size()), lists[k].data(), kVtI4, v) ||
                IntArrayVariantToVector(v, values[k]) < 0)
                continue;
            given[k] = &values[k];
        }
        pane.selection->SelectParts(item, given[0], given[1], given[2]);
    }
    return true;
}

bool SelectGeoRefsInHostLazy(CTabDial& pane, const std::vector<GeoRef>& refs) {
    // A failed acquisition needs no test here, because the call below checks the selection again
    // and returns false.
    if (!pane.selection)
        AcquirePaneSelection(pane);
    return SelectGeoRefsInHost(pane, refs);
}

// ---------------------------------------------------------------------------------------------
// The point pick.

int TakePickFromSelection(CTabDial& pane, const std::shared_ptr<HostSceneItem>& item, int type,
                          const ArrayVariant& ids) {
    if (pane.PickMode == kPickNone)
        return 0;
    auto shape = HostCall(host::Query<HostEntity>(item))->GetShape(-1);
    if (!shape)
        return 1;
    std::vector<int32_t> list;
    // Covers both an unreadable array (negative) and an empty one (zero).
    if (IntArrayVariantToVector(ids, list) <= 0)
        return 1;
    // Only the first selected id is used; further ids in the same notification are ignored.
    int c = list[0];
    auto placement = host::Query<HostPlacement>(item);
    if (!placement)
        return 0;
    // The shape's geometry is in the part's own coordinates. Every point and direction below goes
    // through this transform before it is stored, so that the picked values are in scene
    // coordinates.
    auto transform = placement->GetTransform();
    if (!transform)
        return 1;

    // The selected type has to suit the mode: a vertex picked in direction or axis mode matches
    // neither branch and ends at the final return of 1, with the pick still running.
    if (pane.PickMode == kPickPoint && type == host::kSelectVertex) {
        auto vertices = host::Query<HostVertexSet>(shape);
        auto position = vertices ? vertices->Position(c) : std::nullopt;
        auto factory = host::Query<HostGeometryFactory>(GetHostApplication());
        auto point = position && factory ? factory->CreatePoint(*position) : nullptr;
        if (!point || host::Failed(point->ApplyTransform(transform)) ||
            !ReadHostXyz(point, pane.pickedPoint))
            return 1;
    } else if (type == host::kSelectEdge) {
        auto edges = host::Query<HostEdgeSet>(shape);
        auto curve = edges ? edges->CurveType(c) : std::nullopt;
        if (!curve)
            return 1;
        if (*curve == kCurveTypeLine && pane.PickMode == kPickDirection) {
            std::shared_ptr<HostPoint> start, end;
            std::shared_ptr<HostDirection> direction;
            // Only the direction is used; the end points are there because `Line` returns all
            // three.
            if (host::Failed(edges->Line(c, start, end, direction)) || !direction ||
                host::Failed(direction->ApplyTransform(transform)) ||
                !ReadHostXyz(direction, pane.pickedDirection))
                return 1;
        } else if (*curve >= kCurveTypeCircle && *curve <= kCurveTypeEllipticArc &&
                   (pane.PickMode == kPickAxis || pane.PickMode == kPickPoint)) {
            // Circles and ellipses share this path, as both give a centre and an axis. The range
            // test above and the choice of call below depend on the numeric order of the curve
            // type constants.
            double radius = 0;
            std::shared_ptr<HostPoint> centre;
            std::shared_ptr<HostDirection> axis;
            host::HResult hr = *curve <= kCurveTypeArc ? edges->Circle(c, radius, centre, axis)
                                                       : edges->Ellipse(c, radius, centre, axis);
            // Read into locals first, so that the pane's point and direction change together or
            // not at all.
            double p[3], d[3];
            if (host::Failed(hr) || !centre || !axis ||
                host::Failed(centre->ApplyTransform(transform)) ||
                host::Failed(axis->ApplyTransform(transform)) || !ReadHostXyz(centre, p) ||
                !ReadHostXyz(axis, d))
                return 1;
            // Both values are stored in axis mode and in point mode alike.
            std::copy(d, d + 3, pane.pickedDirection);
            std::copy(p, p + 3, pane.pickedPoint);
        } else {
            return 1;
        }
    } else {
        return 1;
    }
    // The values are already stored at this point, so whatever ends the pick can read them. A
    // requesting sub-pane is told first and ends the pick its own way; without one it ends
    // directly.
    if (pane.requestingPane)
        pane.requestingPane->EndPointPick(false);
    else
        EndPick(pane, false);
    return 0;
}

bool EndPick(CTabDial& pane, bool cancelled) {
    SetHostStatusText("");
    // A cancelled pick leaves `pickResult` as it was.
    if (!cancelled)
        GetSelectionVector(pane, pane.pickResult);
    StopInteractor(pane);
    // From here on `TakePickFromSelection` answers 0 at once, so later selection changes are no
    // longer taken as picks.
    pane.PickMode = kPickNone;
    return true;
}

bool GetPickedPoint(float point[3]) {
    CTabDial* pane = GetPaneWnd();
    // Narrowing to float keeps about seven digits: 123456.789 becomes 123456.7890625.
    for (int i = 0; i < 3; i++)
        point[i] = pane ? static_cast<float>(pane->pickedPoint[i]) : 0.0f;
    return true;
}

bool GetPickedDirection(float direction[3]) {
    CTabDial* pane = GetPaneWnd();
    for (int i = 0; i < 3; i++)
        direction[i] = pane ? static_cast<float>(pane->pickedDirection[i]) : 0.0f;
    return true;
}

// Both values are fresh only after a circular or elliptic edge was picked. A vertex renews the
// point alone and a straight edge the direction alone; the other value is from an earlier pick.
bool GetPickedPointAndDirection(float point[3], float direction[3]) {
    GetPickedPoint(point);
    return GetPickedDirection(direction);
}

// ---------------------------------------------------------------------------------------------
// Validity.

bool IsHostItemExcluded(const std::shared_ptr<HostSceneItem>& item) {
    // A null item raises a COM error, so callers test the item first. An item that cannot answer
    // counts as not excluded.
    return HostCall(item)->Excluded(0).value_or(false);
}

bool IsGeoRefValid(CTabDial& pane, const GeoRef& ref) {
    auto utility = PaneSceneUtility(pane);
    if (!utility)
        return true;
    auto item = utility->Item(ref.id);
    if (!item || IsHostItemExcluded(item))
        return false;
    // Climbs to the top of the tree, because excluding an assembly also removes everything below
    // it.
    for (auto parent = item->Parent(); parent; parent = parent->Parent())
        if (IsHostItemExcluded(parent))
            return false;
    // An item that exists but is no part, such as an assembly, makes the reference invalid.
    if (!host::Query<HostEntity>(item) || !isPartType(item->Type()))
        return false;
    // For any other kind the part's existence is enough; no geometry id is looked up.
    if (ref.kind != kRefFace && ref.kind != kRefEdge && ref.kind != kRefVertex)
        return true;
    auto shape = host::Query<HostEntity>(item)->GetShape(-1);
    if (!shape)
        return false;
    auto ids = ref.kind == kRefFace   ? shape->FaceIds()
               : ref.kind == kRefEdge ? shape->EdgeIds()
                                      : shape->VertexIds();
    // The ids are asked afresh on each call, so a face that vanished when the shape changed is
    // noticed.
    return IntArrayVariantContains(ArrayOfInts(ids), ref.third);
}

bool IsEntityEnabled(const GeoRef& ref) {
    if (!GetHostApplication())
        return false;
    // Works on the active scene and not on the pane's stored one, so it needs no pane.
    auto utility = host::Query<HostSceneUtility>(GetActiveScene());
    auto current = utility ? utility->Item(ref.id) : nullptr;
    auto entity = host::Query<HostEntity>(current);
    auto suppressed = entity ? entity->Suppressed() : std::nullopt;
    // An unknown state counts as suppressed, unlike in the area and volume sums, where it counts
    // as not suppressed.
    if (!suppressed || *suppressed)
        return false;
    while (true) {
        auto parent = current->Parent();
        if (!parent)
            return true;
        // A parent that is no assembly ends the climb, and with nothing suppressed so far the part
        // is enabled.
        auto assembly = host::Query<HostAssembly>(parent);
        if (!assembly)
            return true;
        auto parentSuppressed = assembly->Suppressed();
        if (!parentSuppressed || *parentSuppressed)
            return false;
        current = parent;
    }
}

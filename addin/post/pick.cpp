// Pick collection, element labels and hiding picked elements (see pick.h).
#include "addin/post/pick.h"

#include "addin/host/resource_dll.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"

#include "core/inp.h"
#include "core/localcoord.h"
#include "core/mdb.h"
#include "core/topo_element_sides.h"
#include "core/topo_tables.h"

#include <cstdio>
#include <set>

namespace {

constexpr int kDbNodes = 1, kDbElements = 25, kDbBodyElements = 27, kDbBodyNodes = 28,
              kDbFaceElements = 33, kDbLineElements = 35, kDbLineNodes = 36,
              kDbFaceElFaces = 37, kDbFaceNodes = 38, kDbEdgeElSides = 39, kDbEdgeNodes = 40,
              kDbVertexNodes = 41;

void Message(bool show, int id) {
    if (!show)
        return;
    ResourceScope resources;
    AddinMessageBox(id, ui::MB_OK);
}

// Returns a copy, so callers can loop over it while other database calls run. A closed database, a
// negative index and a missing record all give an empty list, which lets callers skip their own
// checks.
std::vector<int> Ints(int db, int index) {
    int length = 0;
    const int* ints =
        MdbIsInitialized() && index >= 0 ? MdbGetIntsLen(db, index, 0, &length) : nullptr;
    return ints ? std::vector<int>(ints, ints + length) : std::vector<int>();
}

bool NodeExists(int n) {
    return n >= 0 && MdbIsInitialized() && MdbHasRecord(kDbNodes, n, 0);
}

bool ElementExists(int e) {
    return e >= 0 && MdbIsInitialized() && MdbHasRecord(kDbElements, e, 0);
}

// A dimension other than 1 or 2, including an unset 0, counts as three-dimensional.
bool ThreeDimensional() {
    return !(ModelDimension >= 1 && ModelDimension <= 2);
}

// The element owning main-shell face `face` and the face's number within the element; false
// when the face has no element or the element's face range is empty.
bool FaceOwner(const MeshDisplay& m, int face, int* element, int* local) {
    if (face < 0 || face >= int(m.faceElement.size()))
        return false;
    const int e = m.faceElement[size_t(face)];
    if (e < 0 || 2 * e + 1 >= int(m.elementFaces.size()))
        return false;
    // elementFaces holds two entries per element, the first display face and the one past the
    // last. Element 4 reads entries 8 and 9; with 20 and 26 there, display face 23 becomes local
    // face 3, counted from 0.
    const int first = m.elementFaces[size_t(2 * e)], end = m.elementFaces[size_t(2 * e + 1)];
    if (first >= end)
        return false;
    *element = e;
    *local = face - first;
    return true;
}

// The nodes of local face `local` of an element, from its type's face topology.
std::vector<int> ElementFaceNodes(int element, int local) {
    std::vector<int> nodes;
    int type = 0, count = 0;
    int* connectivity = nullptr;
    if (MdbGetElement(element, type, count, connectivity) == 0)
        return nodes;
    // The second pass, with shellFlag 1, runs only when the first one yields no nodes, so an
    // element type that has faces under only one of the flags is still resolved.
    for (int shellFlag = 0; shellFlag < 2 && nodes.empty(); ++shellFlag) {
        int faces = 0, perFace = 0, corners = 0;
        const int* table = nullptr;
        const int* cornerTable = nullptr;
        TopoGetFaces(type, &faces, &perFace, &table, &corners, &cornerTable, shellFlag, 0);
        if (!table || local < 0 || local >= faces)
            continue;
        for (int k = 0; k < perFace; ++k) {
            // The table holds positions in the element's node list, not node numbers. With 4
            // positions per face, local face 2 reads entries 8 to 11; positions outside the node
            // list are skipped.
            const int at = table[local * perFace + k];
            if (at >= 0 && at < count)
                nodes.push_back(connectivity[at]);
        }
    }
    return nodes;
}

} // namespace

// Created on first use and kept by the view, so the returned reference stays bound to the same set
// between calls. CollectPickedSides stores its sides in this set too, so a node collection and a
// side collection replace each other.
InquiryBitSet& CSVView::NodeSet() {
    if (!nodeSet_)
        nodeSet_ = std::make_shared<InquiryBitSet>(false);
    return *nodeSet_;
}

InquiryBitSet& CSVView::ElementSet() {
    if (!elementSet_)
        elementSet_ = std::make_shared<InquiryBitSet>(true);
    return *elementSet_;
}

bool CollectPickedNodes(CSVView* view, bool messages, CShellSelectionSet* set) {
    if (!view)
        return false;
    InquiryBitSet& nodes = view->NodeSet();
    // Cleared before the selection is looked at, so every failure below leaves an empty set
    // instead of the previous result.
    nodes.Clear();
    // Without a wrapper the set stays null and is reported just like an empty selection.
    if (!set && view->Wrapper())
        set = view->Wrapper()->ShellSelection(1);
    if (!set || set->Size() == 0) {
        Message(messages, 3433);
        return false;
    }
    CSVDoc* doc = view->Document();
    auto addList = [&](const std::vector<int>& list) {
        for (int n : list)
            if (NodeExists(n))
                nodes.Add(n);
    };
    // The kind decides what index means: an element number, a display face, a node number or a
    // geometric entity. Each branch turns it into node numbers, and addList drops the numbers that
    // no longer exist in the model.
    for (const ShellPick& item : set->Items()) {
        const int index = int(item.index);
        switch (item.kind) {
        case 0: {
            int type = 0, count = 0;
            int* list = nullptr;
            if (MdbIsInitialized() && MdbGetElement(index, type, count, list) > 0)
                addList(std::vector<int>(list, list + count));
            break;
        }
        case 1: {
            int element = -1, local = -1;
            // Here index is a display face of the mesh shell, so it has to be traced to its
            // element and local face before the nodes can be read from the topology.
            if (doc && ThreeDimensional() && FaceOwner(doc->mesh, index, &element, &local) &&
                ElementExists(element))
                addList(ElementFaceNodes(element, local));
            break;
        }
        case 2:
            // This kind carries its two end nodes in the pick itself, so no lookup is needed.
            addList({int(item.nodeA), int(item.nodeB)});
            break;
        case 3:
            addList({index});
            break;
        case 4:
            // A body without a node list gets one derived from its elements, once.
            if (MdbIsInitialized() && !MdbHasRecord(kDbBodyNodes, index, 0) &&
                MdbHasRecord(kDbBodyElements, index, 0))
                GeoCollectSetNodes(index, kDbBodyElements, kDbBodyNodes, 0);
            addList(Ints(kDbBodyNodes, index));
            break;
        case 5:
        case 6:
        case 7:
            addList(Ints(kDbFaceNodes, index));
            break;
        case 8:
        case 9:
            addList(Ints(kDbEdgeNodes, index));
            break;
        case 10:
            addList(Ints(kDbVertexNodes, index));
            break;
        case 11:
        case 12:
            addList(Ints(kDbLineNodes, index));
            break;
        default:
            break; // kinds above 12 carry no nodes
        }
    }
    // Picks can be present and still give nothing, for example when their nodes are gone, hence a
    // message of its own.
    if (nodes.Empty()) {
        Message(messages, 3434);
        return false;
    }
    return true;
}

// Runs in one of two modes. With faces the entries are elements carrying a local face number;
// without it they are plain elements. An empty selection returns early, before clearAfter is
// considered.
bool CollectPickedFaces(CSVView* view, bool clearAfter, bool restrict, bool faces,
                        bool messages) {
    if (!view || !view->Wrapper())
        return false;
    InquiryBitSet& elements = view->ElementSet();
    elements.Clear();
    CShellSelectionSet* set = view->Wrapper()->ShellSelection(1);
    if (!set || set->Size() == 0) {
        Message(messages, 3435);
        return false;
    }
    CSVDoc* doc = view->Document();
    auto addElement = [&](int e) {
        if (ElementExists(e))
            elements.Add(e);
    };
    auto addPair = [&](int e, int face) {
        // Only the element is checked against the model; the face number is stored as it was
        // given.
        if (ElementExists(e))
            elements.AddWithData(e, &face, 1, 0);
    };
    for (const ShellPick& item : set->Items()) {
        const int index = int(item.index);
        int element = -1, local = -1;
        // Resolved once for both modes. It can be true only for kind 1, and element and local hold
        // usable values only then.
        const bool owned = item.kind == 1 && doc && FaceOwner(doc->mesh, index, &element, &local);
        // In this mode only kinds 1, 5 and 7 give pairs; picked whole elements, bodies and lines
        // add nothing. A kind 1 pick counts even with restrict.
        if (faces) {
            if (owned) {
                addPair(element, local);
            } else if (item.kind == 5 && !restrict && doc) {
                // An element qualifies only when its display range holds exactly one face, since
                // otherwise nothing here tells which of its faces lies on the geometric face.
                for (int e : Ints(kDbFaceElements, index))
                    if (e >= 0 && 2 * e + 1 < int(doc->mesh.elementFaces.size()) &&
                        doc->mesh.elementFaces[size_t(2 * e + 1)] -
                                doc->mesh.elementFaces[size_t(2 * e)] ==
                            1)
                        addPair(e, 1);
            } else if (item.kind == 7) {
                // The record is a flat list of pairs: 12, 0, 15, 3 means face 0 of element 12 and
                // face 3 of element 15. The loop bound drops an unpaired last value.
                const std::vector<int> pairs = Ints(kDbFaceElFaces, index);
                for (size_t k = 0; k + 1 < pairs.size(); k += 2)
                    addPair(pairs[k], pairs[k + 1]);
            }
            continue;
        }
        // In this mode restrict drops kinds 1 and 7 only; kinds 0, 4, 5 and 11 add their elements
        // regardless.
        switch (item.kind) {
        case 0:
            addElement(index);
            break;
        case 1:
            if (!restrict && owned)
                addElement(element);
            break;
        case 4:
            for (int e : Ints(kDbBodyElements, index))
                addElement(e);
            break;
        case 5:
            for (int e : Ints(kDbFaceElements, index))
                addElement(e);
            break;
        case 7:
            if (!restrict) {
                const std::vector<int> pairs = Ints(kDbFaceElFaces, index);
                for (size_t k = 0; k + 1 < pairs.size(); k += 2)
                    addElement(pairs[k]);
            }
            break;
        case 11:
            for (int e : Ints(kDbLineElements, index))
                addElement(e);
            break;
        default:
            break;
        }
    }
    // The picks are read completely before the selection is emptied, and it is emptied even when
    // they gave nothing, so the user starts over after the message below.
    if (clearAfter)
        set->DeSelectAll();
    if (elements.Empty()) {
        Message(messages, faces ? 3437 : 3436);
        return false;
    }
    return true;
}

bool CSVView::CollectPickedSides(bool clearAfter, bool messages) {
    // The sides go into the view's node set, keyed by element number, so node numbers collected
    // earlier are lost and readers must know which collection ran last.
    InquiryBitSet& sides = NodeSet();
    sides.Clear();
    CShellSelectionSet* set = wrapper_ ? wrapper_->ShellSelection(1) : nullptr;
    if (!set || set->Size() == 0) {
        Message(messages, 3438);
        return false;
    }
    auto addSide = [&](int element, int a, int b, int side) {
        if (!ElementExists(element))
            return;
        // A negative side means it is not known yet. It is then looked up from the two nodes,
        // which fills side through the pointer; a count of 0 means no match, and the pick is
        // dropped.
        if (side < 0) {
            int count = 0;
            const int* nodes = nullptr;
            TopoGetElementFaceNodes(element, a, b, &side, &count, &nodes);
            if (count == 0)
                return;
        }
        // Readers of the set rely on this order: element, first node, second node, side.
        const int values[4] = {element, a, b, side};
        sides.AddWithData(element, values, 4, 3);
    };
    for (const ShellPick& item : set->Items()) {
        if (item.kind == 2) {
            addSide(int(item.index), int(item.nodeA), int(item.nodeB), int(item.side));
        } else if (item.kind == 9) {
            // Each side takes four consecutive values, so a record of 8 integers gives two sides
            // and an incomplete group at the end is ignored.
            const std::vector<int> groups = Ints(kDbEdgeElSides, int(item.index));
            for (size_t k = 0; k + 3 < groups.size(); k += 4)
                addSide(groups[k], groups[k + 1], groups[k + 2], groups[k + 3]);
        }
    }
    if (clearAfter)
        set->DeSelectAll();
    if (sides.Empty()) {
        Message(messages, 3439);
        return false;
    }
    return true;
}

void CSVView::HighlightElement(int element, bool select) {
    int type = 0, count = 0;
    int* nodes = nullptr;
    if (!MdbIsInitialized() || MdbGetElement(element, type, count, nodes) == 0 || !wrapper_ ||
        !doc_)
        return;
    const std::vector<int> list(nodes, nodes + count);
    const gfx::Key quick = wrapper_->QuickTextKey();
    // Without a usable text segment only the labels are left out; the selection below still
    // happens.
    if (quick > 0 && gfx::OpenSegmentByKey(quick)) {
        // Removes the labels of the previous call, so the view shows the node numbers of one
        // element at a time.
        gfx::FlushContents(gfx::SegmentPath(quick), "geometry");
        gfx::SetColorByIndex("geometry", 1);
        // Keeps the labels from being picked in place of the mesh behind them.
        gfx::SetSelectability("everything = off");
        gfx::SetVisibility("everything = on");
        gfx::SetTextFont("transforms = off, size = 0.015 wru");
        gfx::SetColor(doc_->blackText ? "text = black" : "text = white");
        const std::vector<float>& xyz = doc_->mesh.current;
        std::set<int> labelled;
        for (int n : list) {
            // Coordinates are indexed by node number, three per node, so node 7 uses entries 21 to
            // 23. Nodes outside the array are skipped, and a node repeated in the element is
            // labelled once.
            if (n < 0 || size_t(3 * n + 2) >= xyz.size() || !labelled.insert(n).second)
                continue;
            char text[32];
            std::snprintf(text, sizeof text, "%i", n);
            gfx::InsertText({xyz[size_t(3 * n)], xyz[size_t(3 * n + 1)], xyz[size_t(3 * n + 2)]},
                            text);
        }
        gfx::CloseSegment();
    }
    if (select) {
        CShellSelectionSet* set = wrapper_->ShellSelection(1);
        // The element replaces the current selection, so afterwards it is the only pick.
        set->DeSelectAll();
        ShellPick item;
        item.key = doc_->mesh.meshShell;
        item.kind = 0;
        item.index = element;
        set->Select(item, true);
    }
}

void InitPickRecord(ShellPick* record, CSVDoc* doc, int node) {
    *record = ShellPick{};
    // Without a document the key is 0 and the record names no mesh shell. Kind 3 is the kind
    // CollectPickedNodes reads as a node number.
    record->key = doc ? doc->mesh.meshShell : 0;
    record->kind = 3;
    record->index = node;
}

void StartPick(CSVView* view, int node, bool add) {
    if (!view || !view->Wrapper())
        return;
    CShellSelectionSet* set = view->Wrapper()->ShellSelection(1);
    if (!add)
        set->DeSelectAll();
    ShellPick item;
    InitPickRecord(&item, view->Document(), node);
    set->Select(item, true);
}

// ---------------------------------------------------------------------------------------------
// Hiding picked elements

namespace {

// Both hide commands end up here and differ only in which elements they hide. The user's selection
// is kept, because the collection is called without clearAfter.
void HideElements(CSVDoc* doc, bool picked) {
    if (!doc || !doc->view)
        return;
    ui::WaitCursor wait;
    CSVView* view = doc->view;
    // When the picks give no element the function stops here, after the message. This also keeps
    // the unpicked variant from hiding the whole model.
    if (!CollectPickedFaces(view, false, false, false, true))
        return;
    const InquiryBitSet& set = view->ElementSet();
    MeshDisplay& m = doc->mesh;
    // The face states must match the present face count before parts are hidden, so they are
    // rebuilt when the sizes differ.
    if (m.faceStates.size() != size_t(m.FaceCount()))
        doc->DetermineInnerFaces();
    if (m.meshShell <= 0)
        return;
    if (picked) {
        for (const InquiryBitSet::Entry& e : set.Entries())
            doc->HideEntityParts(e.number);
    } else {
        // Walks every number from 0 to the last element index, so gaps in the numbering are passed
        // to HideEntityParts as well.
        const int last = MdbLastIndex(kDbElements, nullptr, 0);
        for (int e = 0; e <= last; ++e)
            if (!set.Contains(e))
                doc->HideEntityParts(e);
    }
    // Called once after all elements are marked, not per element.
    doc->ShowEntityParts();
    if (view->hostView)
        view->hostView->Update();
}

} // namespace

void CSVDoc::HidePickedElements() {
    HideElements(this, true);
}

void CSVDoc::HideUnpickedElements() {
    HideElements(this, false);
}

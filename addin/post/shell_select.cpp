// The shell selection operator and sets (see shell_select.h).
//
// Invariants:
//  1. A set's items are the entities shown highlighted on the mesh shells: an item is
//     highlighted when it enters the list and unhighlighted when it leaves (Reset excepted,
//     which forgets without touching the display).
//  2. No two items of a set are equal (SamePick).
#include "addin/post/shell_select.h"

#include "addin/host/resource_dll.h"
#include "addin/viewer/geolookup.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/msgbox.h"

#include "core/mdb.h"
#include "core/topo_element_sides.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

// Model databases read.
constexpr int kDbNodes = 1, kDbElements = 25, kDbBodyElements = 27, kDbFaceElements = 33,
              kDbLineElements = 35, kDbFaceElFaces = 37, kDbFaceNodes = 38, kDbEdgeElSides = 39,
              kDbEdgeNodes = 40, kDbVertexNodes = 41;

// The ints of a model record, empty when it is absent.
std::pair<const int*, int> Record(int db, int index) {
    int length = 0;
    const int* ints =
        MdbIsInitialized() && index >= 0 ? MdbGetIntsLen(db, index, 0, &length) : nullptr;
    // The length is zero whenever the pointer is null, so callers can loop up to it without
    // testing the pointer.
    return {ints, ints ? length : 0};
}

// The result points at the face's vertex count, with the vertices after it: {4, 7, 8, 12, 11} is a
// quad. The caller must have checked f.
const int* FaceVertices(const MeshDisplay& m, int f) {
    return &m.faceList[size_t(m.faceStarts[size_t(f)])];
}

// Calls fn(a, b) for each edge of face f between distinct consecutive vertices.
template <class Fn> void ForFaceEdges(const MeshDisplay& m, int f, Fn fn) {
    const int* face = FaceVertices(m, f);
    const int n = face[0];
    for (int k = 0; k < n; ++k) {
        // The remainder closes the loop: with n = 4 the pairs are 0-1, 1-2, 2-3 and 3-0.
        const int a = face[1 + k], b = face[1 + (k + 1) % n];
        // A repeated vertex, as in a triangle stored as a, b, c, c, gives no edge of its own.
        if (a != b)
            fn(a, b);
    }
}

bool ValidFace(const MeshDisplay& m, int f) {
    return f >= 0 && f < m.FaceCount();
}

// The element needs both ends of its face range in the table: 8 entries cover elements 0 to 3.
bool ValidElement(const MeshDisplay& m, int e) {
    return e >= 0 && 2 * e + 1 < int(m.elementFaces.size());
}

// The first main-shell face holding both a and b, -1 when none.
int FindFace(const MeshDisplay& m, int a, int b) {
    int f = -1;
    if (!FaceListHasEdge(m.faceList.data(), int(m.faceList.size()), a, b, &f))
        return -1;
    return f;
}

// The element of the first rod segment holding nodes a and b, -1 when none.
int RodElementOfEdge(const MeshDisplay& m, int a, int b) {
    const OwnVertexMesh& rod = m.rodMesh;
    if (rod.faceCount <= 0 || rod.faceList.empty())
        return -1;
    int ordinal = -1;
    // The copy keeps the layout of the rod's face list, so a face has the same ordinal in both.
    // With vertices 4 and 5 at nodes 17 and 18, the entry {2, 4, 5} becomes {2, 17, 18}.
    std::vector<int> mapped(rod.faceList.size());
    // The rod faces hold rod vertices: compare their nodes.
    for (size_t at = 0; at < rod.faceList.size();) {
        const int n = rod.faceList[at];
        mapped[at] = n;
        for (int k = 0; k < n && at + 1 + size_t(k) < rod.faceList.size(); ++k) {
            const int v = rod.faceList[at + 1 + size_t(k)];
            // A vertex without a node becomes -1, which cannot equal a real node number.
            mapped[at + 1 + size_t(k)] =
                v >= 0 && v < int(rod.vertexNode.size()) ? rod.vertexNode[size_t(v)] : -1;
        }
        at += size_t(n) + 1;
    }
    if (!FaceListHasEdge(mapped.data(), int(mapped.size()), a, b, &ordinal))
        return -1;
    return ordinal < int(rod.faceElement.size()) ? rod.faceElement[size_t(ordinal)] : -1;
}

void ShowError(int id) {
    ResourceScope resources;
    AddinMessageBox(id, ui::MB_OK);
}

} // namespace

bool SamePick(const ShellPick& a, const ShellPick& b) {
    if (a.key != b.key || a.kind != b.kind || a.index != b.index)
        return false;
    // A face is identified by shell and index alone. Its node and side fields are not compared, so
    // the same face is equal however it was picked.
    if (a.kind == 1)
        return true;
    return a.nodeA == b.nodeA && a.nodeB == b.nodeB && a.side == b.side;
}

// Puts the vertex nearer to the cursor first. Later steps that need a single node take a, so this
// order decides which node a click selects.
void OrderHitVertices(const gfx::SelectionHit& hit, int* a, int* b) {
    *a = hit.vertexA;
    *b = hit.vertexB;
    // Without two vertices, or on something other than a shell, the hit's own order stands.
    if (*a < 0 || *b < 0 || gfx::KeyType(hit.key) != "shell")
        return;
    // Measured in window coordinates, as the cursor is. A vertex that cannot be placed gets a huge
    // distance and so loses to one that can.
    auto distance = [&](int v) {
        float p[3];
        gfx::Point window;
        if (!gfx::ShowShellPoints(hit.key, v, 1, p) ||
            !gfx::ConvertCoordinatesAlong(hit.path, "object", gfx::Point{p[0], p[1], p[2]},
                                          "local window", &window))
            return 1e300;
        return std::hypot(window.x - hit.window.x, window.y - hit.window.y);
    };
    // Strictly nearer, so equal distances keep the order of the hit.
    if (distance(*b) < distance(*a))
        std::swap(*a, *b);
}

const char* SelectionKindName(int kind) {
    // The position in this table is the kind number that highlight and addItem switch on, so the
    // order must follow theirs.
    static const char* const names[] = {"Cell",       "Face",        "Side",       "Node",
                                        "BodyElement", "FaceElement", "FaceNode",  "FaceElFace",
                                        "EdgeNode",   "EdgeElSide",  "VertexNode", "LineElement"};
    if (kind >= 0 && kind <= 11)
        return names[kind];
    if (kind == 15)
        return "FEBoundary";
    if (kind == 16)
        return "Any";
    return "Unknown";
}

// ---------------------------------------------------------------------------------------------
// CShellSelectionSet

CSVDoc* CShellSelectionSet::document() const {
    return view_ && view_->Owner() ? view_->Owner()->Document() : nullptr;
}

void CShellSelectionSet::Init(int mode) {
    // The items are dropped without being unhighlighted, as in Reset. Both highlight colours
    // return to red.
    items_.clear();
    found_ = -1;
    mode_ = mode;
    color_ = {1, 0, 0};
    vertexColor_ = {1, 0, 0};
    if (view_)
        view_->Update();
}

// Draws or clears one item: the switch resolves it into faces, edges or nodes and the lambdas
// apply each change. The list itself is not altered. A face, node or element number out of range
// draws nothing and does not make the result false.
bool CShellSelectionSet::highlight(const ShellPick& item, bool on) {
    CSVDoc* doc = document();
    // Indices have a meaning only on the shell they were picked on, so an item whose key is not
    // the document's present mesh shell is refused.
    if (!doc || item.key <= 0 || !gfx::IsValidKey(item.key) || doc->mesh.meshShell != item.key)
        return false;
    const MeshDisplay& m = doc->mesh;
    const gfx::Key shell = item.key;
    auto faceColour = [&](int f) {
        if (!ValidFace(m, f))
            return;
        if (on) {
            gfx::SetFaceColor(shell, f, color_);
        } else {
            // A face still held as a face item keeps its highlight.
            for (const ShellPick& other : items_)
                if (other.kind == 1 && other.index == f && !SamePick(other, item))
                    return;
            // With colouring by material the face has a colour of its own to return to, so that is
            // applied again instead of just removing the highlight.
            if (m.colorByMaterial)
                doc->SetMaterialColours(f);
            else
                gfx::UnsetFaceColor(shell, f);
        }
    };
    auto faceEdges = [&](int f) {
        if (!ValidFace(m, f))
            return;
        // Neighbouring faces share edges, so clearing one face also clears the common edge of a
        // neighbour that is still held. RemoveAt paints the remaining items again for this reason.
        ForFaceEdges(m, f, [&](int a, int b) {
            if (on) {
                gfx::SetEdgeColorByIndex(shell, a, b, 1);
                gfx::SetEdgeWeight(shell, a, b, 5);
            } else {
                gfx::UnsetEdgeColor(shell, a, b);
                gfx::UnsetEdgeWeight(shell, a, b);
            }
        });
    };
    auto node = [&](int v) {
        if (v < 0 || v >= m.nodeCount)
            return;
        // Visibility, size and colour are set together and unset together, so a deselected node
        // falls back to the shell's settings.
        if (on) {
            gfx::SetVertexVisibility(shell, v, true);
            gfx::SetVertexMarkerSize(shell, v, view_ ? view_->selectedNodeSize : 0.3);
            gfx::SetVertexColor(shell, v, vertexColor_);
        } else {
            gfx::UnsetVertexVisibility(shell, v);
            gfx::UnsetVertexMarkerSize(shell, v);
            gfx::UnsetVertexColor(shell, v);
        }
    };
    auto side = [&](int element, int a, int b, int local) {
        int count = 0;
        const int* nodes = nullptr;
        // `local` is a copy of the caller's side number, so whatever the lookup writes there does
        // not reach the item.
        TopoGetElementFaceNodes(element, a, b, &local, &count, &nodes);
        std::vector<int> list(nodes, nodes + count);
        // The nodes form an open chain: {5, 20, 9} gives the edges 5-20 and 20-9, without closing
        // back to 5.
        for (size_t k = 1; k < list.size(); ++k) {
            const int p = list[k - 1], q = list[k];
            if (on) {
                gfx::SetEdgeVisibility(shell, p, q, true);
                gfx::SetEdgeColor(shell, p, q, color_);
                gfx::SetEdgeWeight(shell, p, q, 5);
            } else {
                gfx::UnsetEdgeVisibility(shell, p, q);
                gfx::UnsetEdgeColor(shell, p, q);
                gfx::UnsetEdgeWeight(shell, p, q);
            }
        }
    };
    auto element = [&](int e, bool faces) {
        if (!ValidElement(m, e))
            return;
        // The range excludes its end: 12 and 18 mean faces 12 to 17.
        for (int f = m.elementFaces[size_t(2 * e)]; f < m.elementFaces[size_t(2 * e + 1)]; ++f) {
            if (faces) {
                // A face also held as a face item belongs to that item, so the element neither
                // recolours it nor clears it.
                bool heldAsFace = false;
                for (const ShellPick& other : items_)
                    heldAsFace = heldAsFace || (other.kind == 1 && other.index == f);
                if (!heldAsFace)
                    faceColour(f);
            }
            faceEdges(f);
        }
    };
    const int index = int(item.index);
    switch (item.kind) {
    case 0:
        element(index, true);
        break;
    case 1:
        faceColour(index);
        faceEdges(index);
        break;
    case 2:
        side(index, int(item.nodeA), int(item.nodeB), int(item.side));
        break;
    case 3:
        node(index);
        break;
    case 4:
    case 5: {
        // Both kinds have a list of elements as their record. All faces of these elements are
        // coloured; their edges are left alone.
        auto [list, length] = Record(item.kind == 4 ? kDbBodyElements : kDbFaceElements, index);
        for (int k = 0; k < length; ++k)
            if (ValidElement(m, list[k]))
                for (int f = m.elementFaces[size_t(2 * list[k])];
                     f < m.elementFaces[size_t(2 * list[k] + 1)]; ++f)
                    faceColour(f);
        break;
    }
    case 6:
    case 8:
    case 10: {
        // These three kinds differ only in the database that lists their nodes.
        const int db = item.kind == 6 ? kDbFaceNodes : item.kind == 8 ? kDbEdgeNodes : kDbVertexNodes;
        auto [list, length] = Record(db, index);
        for (int k = 0; k < length; ++k)
            node(list[k]);
        break;
    }
    case 7: {
        // The record is pairs of element and local face. An element whose faces start at 12, with
        // local face 2, means shell face 14.
        auto [list, length] = Record(kDbFaceElFaces, index);
        for (int k = 0; k + 1 < length; k += 2)
            if (ValidElement(m, list[k]))
                faceColour(m.elementFaces[size_t(2 * list[k])] + list[k + 1]);
        break;
    }
    case 9: {
        // Four ints describe one side: the element, two of its nodes and the local side number.
        // Eight ints give two sides.
        auto [list, length] = Record(kDbEdgeElSides, index);
        std::vector<int> groups(list, list + length);
        for (size_t k = 0; k + 3 < groups.size(); k += 4)
            side(groups[k], groups[k + 1], groups[k + 2], groups[k + 3]);
        break;
    }
    case 11: {
        auto [list, length] = Record(kDbLineElements, index);
        // Line elements show their edges only, hence the false.
        for (int k = 0; k < length; ++k)
            element(list[k], false);
        break;
    }
    default:
        // Kinds such as 15 and 16 have a name but nothing to draw, so Select turns them down with
        // its message.
        return false;
    }
    return true;
}

bool CShellSelectionSet::Select(const ShellPick& item, bool add) {
    // Highlighting comes first, so only an item that could be drawn enters the list. Duplicates
    // are not looked for here; addItem asks IsSelected beforehand. With `add` false the item is
    // painted but not stored.
    if (!highlight(item, true)) {
        ShowError(3404);
        return false;
    }
    if (add)
        items_.push_back(item);
    if (view_)
        view_->Update();
    return true;
}

void CShellSelectionSet::RemoveAt(int position, bool unhighlight) {
    if (position < 0 || position >= Size())
        return;
    // Copied before the erase, which would leave a reference into the list pointing at something
    // else.
    const ShellPick item = items_[size_t(position)];
    // Erased before unhighlighting, because highlight searches the list for other items that hold
    // the same faces and must not find this one.
    items_.erase(items_.begin() + position);
    if (unhighlight) {
        highlight(item, false);
        // Items still held that share entities with the removed one keep their highlight.
        for (const ShellPick& other : items_)
            highlight(other, true);
    }
}

void CShellSelectionSet::DeSelect(const ShellPick& item) {
    if (!IsSelected(item))
        return;
    // `found_` was set by the successful IsSelected just above; nothing may change the list
    // between the two calls.
    RemoveAt(found_, true);
    if (view_)
        view_->Update();
}

void CShellSelectionSet::DeSelectAll() {
    std::vector<ShellPick> old;
    // The list is emptied first, so highlight finds no item still holding a face and clears all of
    // them.
    old.swap(items_);
    for (const ShellPick& item : old)
        highlight(item, false);
    found_ = -1;
    // Set 0 may share entities with the set being cleared. Its items lose their highlight with the
    // others and are painted again here.
    if (mode_ == 1 && view_) {
        CShellSelectionSet* secondary = view_->ShellSelection(0);
        if (secondary && secondary != this) {
            for (int i = secondary->Size() - 1; i >= 0; --i)
                secondary->highlight(secondary->At(i), true);
        }
    }
    if (view_)
        view_->Update();
}

bool CShellSelectionSet::IsSelected(const ShellPick& item) {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SamePick(items_[i], item)) {
            // Remembers the position for DeSelect. A miss leaves the former value, so it may be
            // used only right after a true result.
            found_ = int(i);
            return true;
        }
    return false;
}

void CShellSelectionSet::Reset() {
    items_.clear();
    found_ = -1;
    if (view_)
        view_->Update();
}

// ---------------------------------------------------------------------------------------------
// Area picks

namespace {

bool ToPixels(const gfx::Path& path, const float* p, gfx::Point* out) {
    return gfx::ConvertCoordinatesAlong(path, "object", gfx::Point{p[0], p[1], p[2]},
                                        "local pixels", out);
}

// The borders count as inside. The corners must come in order, x0 not above x1 and y0 not above
// y1, or no point matches.
bool Inside(const gfx::Point& p, double x0, double y0, double x1, double y1) {
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

// The pixel position of every shell point: 1 inside the rectangle, 0 outside, -1 when it
// cannot be placed.
std::vector<int> PointsInside(const MeshDisplay& m, const gfx::Path& path, double x0, double y0,
                              double x1, double y1) {
    std::vector<int> inside(size_t(m.nodeCount), 0);
    // The second test keeps the read of three floats inside the array; nodes without coordinates
    // keep the initial 0, outside.
    for (int v = 0; v < m.nodeCount && size_t(3 * v + 2) < m.current.size(); ++v) {
        gfx::Point px;
        if (!ToPixels(path, &m.current[size_t(3 * v)], &px))
            inside[size_t(v)] = -1;
        else
            inside[size_t(v)] = Inside(px, x0, y0, x1, y1) ? 1 : 0;
    }
    return inside;
}

} // namespace

std::vector<int> BoxNodes(CSVDoc* doc, const gfx::Path& path, double x0, double y0, double x1,
                          double y1) {
    std::vector<int> nodes;
    if (!doc || !MdbIsInitialized())
        return nodes;
    const std::vector<int> inside = PointsInside(doc->mesh, path, x0, y0, x1, y1);
    // Only state 1 passes, which drops points outside and points that could not be placed. Shell
    // points without a node record in the model are dropped too.
    for (int v = 0; v < int(inside.size()); ++v)
        if (inside[size_t(v)] == 1 && MdbHasRecord(kDbNodes, v, 0))
            nodes.push_back(v);
    return nodes;
}

// Gives one face, the first, for every accepted element. addItem later goes back from that face to
// the element.
std::vector<int> BoxElements(CSVDoc* doc, const gfx::Path& path, double x0, double y0,
                             double x1, double y1) {
    std::vector<int> faces;
    if (!doc || !MdbIsInitialized())
        return faces;
    MeshDisplay& m = doc->mesh;
    // The hidden test further down reads these states, so they are determined again when their
    // number does not fit the faces.
    if (m.faceStates.size() != size_t(m.FaceCount()))
        doc->DetermineInnerFaces();
    // -1 outside, 0 inside with its marker hidden, 1 inside and shown.
    std::vector<int> state = PointsInside(m, path, x0, y0, x1, y1);
    for (int v = 0; v < int(state.size()); ++v) {
        // The codes of PointsInside change meaning here: its 0 and its -1 both become -1 before 0
        // is reused for a hidden marker.
        if (state[size_t(v)] != 1)
            state[size_t(v)] = -1;
        else if (!gfx::ShowNetVertexVisibility(m.meshShell, v, "markers only"))
            state[size_t(v)] = 0;
    }
    const int last = MdbLastIndex(kDbElements, nullptr, 0);
    for (int e = 0; e <= last; ++e) {
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (MdbGetElement(e, type, count, nodes) == 0 || !ValidElement(m, e))
            continue;
        // One node outside is enough to reject the element, and at least one node must show its
        // marker. With eight nodes inside and three shown the element is taken; with none shown it
        // is not.
        bool outside = false, anyShown = false;
        for (int k = 0; k < count; ++k) {
            const int n = nodes[k];
            // A node number beyond the shell's points counts as outside, which rejects the
            // element.
            const int s = n >= 0 && n < int(state.size()) ? state[size_t(n)] : -1;
            outside = outside || s < 0;
            anyShown = anyShown || s == 1;
        }
        const int first = m.elementFaces[size_t(2 * e)];
        if (outside || !anyShown || first >= m.elementFaces[size_t(2 * e + 1)])
            continue;
        if (size_t(first) < m.faceStates.size() && m.faceStates[size_t(first)].hidden)
            continue;
        faces.push_back(first);
    }
    return faces;
}

bool VisibleFacesInRect(CSVView* view, const gfx::Path& path, gfx::Key shell, int capacity,
                        double x0, double y0, double x1, double y1, std::vector<int>* faces) {
    // Finds the faces by drawing: a copy of the shell, each face in a colour that stands for its
    // number, is rendered off screen and the pixels are read back. Faces covered by others
    // therefore do not appear.
    faces->clear();
    if (!view || view->contourKind != 0 || gfx::KeyType(shell) != "shell" || !view->hostView)
        return false;
    gfx::View* host = view->hostView;
    // 1. The rectangle's size in pixels and its corners on the camera's target plane.
    const int w = std::max(1, int(std::lround(x1 - x0)) + 1);
    // Both border pixels count: from 100 to 104 is 5 pixels.
    const int h = std::max(1, int(std::lround(y1 - y0)) + 1);
    const gfx::Key scene = host->GetSceneKey();
    gfx::Point corner[2];
    // Widened by half a pixel on every side, so the field covers whole pixels: 99.5 to 104.5 is 5
    // wide, the same as the image.
    const gfx::Point pixel[2] = {{x0 - 0.5, y0 - 0.5, 0}, {x1 + 0.5, y1 + 0.5, 0}};
    for (int k = 0; k < 2; ++k) {
        gfx::Point window;
        if (!gfx::ConvertCoordinates(scene, "local pixels", pixel[k], "local window", &window))
            return false;
        // Both corners get the same depth, so their difference measures the rectangle and not a
        // distance along the view.
        window.z = 0;
        if (!gfx::ConvertCoordinates(scene, "local window", window, "world", &corner[k]))
            return false;
    }
    // 2. The camera over the rectangle only: the same direction, up vector and projection,
    // moved sideways onto the rectangle's centre; the field is the rectangle's.
    gfx::Camera camera = host->GetCamera();
    const gfx::Point centre{(corner[0].x + corner[1].x) / 2, (corner[0].y + corner[1].y) / 2,
                            (corner[0].z + corner[1].z) / 2};
    // Target and position move by the same vector, which keeps the viewing direction and distance.
    const gfx::Point shift{centre.x - camera.target.x, centre.y - camera.target.y,
                           centre.z - camera.target.z};
    camera.target = centre;
    camera.position = {camera.position.x + shift.x, camera.position.y + shift.y,
                       camera.position.z + shift.z};
    {
        // The field along the camera's right and up directions.
        const gfx::Point eye{camera.position.x - camera.target.x,
                             camera.position.y - camera.target.y,
                             camera.position.z - camera.target.z};
        auto cross = [](gfx::Point a, gfx::Point b) {
            return gfx::Point{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        };
        auto unit = [](gfx::Point a) {
            const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
            return n > 0 ? gfx::Point{a.x / n, a.y / n, a.z / n} : a;
        };
        // `eye` runs from the target to the camera. For up (0, 1, 0) and eye (0, 0, 5) the product
        // is (5, 0, 0), so right is (1, 0, 0).
        const gfx::Point right = unit(cross(camera.up, eye));
        // Derived again rather than taken from the camera, so that it is perpendicular to both
        // other directions.
        const gfx::Point up = unit(cross(eye, right));
        const gfx::Point d{corner[1].x - corner[0].x, corner[1].y - corner[0].y,
                           corner[1].z - corner[0].z};
        // The diagonal is split along the two screen directions, which works for any orientation
        // of the camera. The absolute value makes the order of the corners irrelevant.
        camera.width = std::fabs(d.x * right.x + d.y * right.y + d.z * right.z);
        camera.height = std::fabs(d.x * up.x + d.y * up.y + d.z * up.z);
        // Written as a negation so that a NaN field is refused as well as a zero one.
        if (!(camera.width > 0) || !(camera.height > 0))
            return false;
        // A stretched projection fills the image with exactly this width and height, so image
        // pixels correspond to screen pixels.
        if (camera.projection == gfx::Projection::Orthographic)
            camera.projection = gfx::Projection::Stretched;
    }
    // 3. A copy of the shell, each face coded by its colour, unlit, in the shell's place.
    std::vector<float> points;
    std::vector<int> list;
    if (!gfx::ShowShell(shell, &points, &list))
        return false;
    const int faceCount = gfx::ShellFaceCount(shell);
    // The copy sits in a segment of its own, outside the model's, so it needs the full
    // transformation collected along the path.
    const gfx::Matrix matrix = gfx::ShowNetModellingMatrixAlong(path);
    gfx::DeleteSegment("?include library/image/shell_sav");
    gfx::OpenSegment("?include library/image/shell_sav");
    gfx::OpenSegment("shell");
    // Lights, edges and markers are off because any shading or extra drawing would alter the
    // colours that carry the face numbers.
    gfx::SetVisibility("faces=on,markers=off,edges=off,lines=off,text=off,lights=off");
    gfx::SetModellingMatrix(matrix);
    const gfx::Key copy =
        gfx::InsertShell(int(points.size() / 3), points.data(), int(list.size()), list.data());
    gfx::CloseSegment();
    gfx::CloseSegment();
    // The copy was inserted from the same list, so face f is the same face in both. Faces
    // invisible in the original are hidden here too and do not cover what lies behind them.
    for (int f = 0; f < faceCount; ++f) {
        gfx::Rgb code;
        if (!gfx::ShowNetFaceVisibility(shell, f))
            gfx::SetFaceVisibility(copy, f, false);
        else if (gfx::EncodeFaceColor(f, &code))
            gfx::SetFaceColor(copy, f, code);
    }
    // 4. The image driver renders it into a buffer.
    std::vector<uint8_t> buffer(size_t(w) * size_t(h) * 3, 0);
    gfx::FlushContents("?include library/image/image_temp", "everything");
    gfx::OpenSegment("?include library/image/image_temp");
    // The image refers to this buffer instead of owning its pixels, so the buffer must outlive it.
    // The image's segment is deleted before the function returns.
    const gfx::Key image = gfx::InsertImageByRef({0, 0, 0}, w, h, buffer.data(), buffer.size());
    gfx::CloseSegment();
    gfx::OpenSegment("?driver/image/myseg");
    gfx::SetDriverOptions("use window id = " + std::to_string(image));
    gfx::SetWindowFrame("off");
    // Black reads back as 0, which the decoding below takes as no face.
    gfx::SetColor("windows=black");
    gfx::SetCamera(camera);
    gfx::SetVisibility("lights=off");
    // Hidden surface removal leaves the nearest face in each pixel. Without backplane culling,
    // faces turned away from the camera count as well.
    gfx::SetHeuristics("hidden surfaces, no backplane culling");
    gfx::SetRenderingOptions("hsra=szb,technology=sfb,attribute lock=(camera,visibility=(lights))");
    gfx::IncludeSegment("?include library/image/shell_sav");
    gfx::CloseSegment();
    const std::string viewPath = gfx::SegmentPath(host->GetViewKey());
    // The user's view is kept from redrawing while the update renders the off-screen picture; it
    // is redrawn at the end.
    gfx::ControlUpdate(viewPath, "unset redraw");
    gfx::UpdateDisplay();
    // 5. Each pixel names its face.
    std::vector<uint8_t> marked(size_t(faceCount), 0);
    for (size_t p = 0; p + 2 < buffer.size(); p += 3) {
        // Red is the lowest byte and the code is the face number plus one: bytes 45, 1, 0 give
        // 301, which is face 300.
        const int value = buffer[p] + 256 * buffer[p + 1] + 65536 * buffer[p + 2];
        if (value >= 1 && value <= faceCount)
            marked[size_t(value - 1)] = 1;
    }
    // Reading the marks in face order gives every face once, ascending, and stops at the caller's
    // capacity.
    for (int f = 0; f < faceCount && int(faces->size()) < capacity; ++f)
        if (marked[size_t(f)])
            faces->push_back(f);
    // 6. Nothing of the off-screen picture stays.
    gfx::DeleteSegment("?driver/image/myseg");
    gfx::DeleteSegment("?include library/image/image_temp");
    gfx::DeleteSegment("?include library/image/shell_sav");
    gfx::DeleteSegment("?include library/image/temp");
    gfx::ControlUpdate(viewPath, "redraw everything");
    return true;
}

bool VisibleEdgesInRect(CSVView* view, const gfx::Path& path, gfx::Key shell, int capacity,
                        double x0, double y0, double x1, double y1, std::vector<int>* triples) {
    triples->clear();
    std::vector<int> faces;
    if (!VisibleFacesInRect(view, path, shell, capacity, x0, y0, x1, y1, &faces))
        return false;
    std::vector<float> points;
    std::vector<int> list;
    if (!gfx::ShowShell(shell, &points, &list))
        return false;
    const int pointCount = int(points.size() / 3);
    std::vector<int> starts;
    // Each face takes its vertex count plus one int: a list beginning {3, 0, 1, 2, 4, ...} has
    // starts 0 and 4. A negative count ends the walk.
    for (size_t at = 0; at < list.size() && list[at] >= 0; at += size_t(list[at]) + 1)
        starts.push_back(int(at));
    auto inside = [&](int v) {
        gfx::Point px;
        return v >= 0 && v < pointCount && ToPixels(path, &points[size_t(3 * v)], &px) &&
               Inside(px, x0, y0, x1, y1);
    };
    std::set<std::pair<int, int>> seen;
    for (int f : faces) {
        if (f >= int(starts.size()))
            continue;
        const int* face = &list[size_t(starts[size_t(f)])];
        const int n = face[0];
        for (int k = 0; k < n; ++k) {
            const int a = face[1 + k], b = face[1 + (k + 1) % n];
            if (a == b || !inside(a) || !inside(b))
                continue;
            // Neighbouring faces run through a shared edge in opposite directions. The ordered
            // pair makes 5-9 and 9-5 one edge, which stays with the first visible face that has
            // it.
            if (!seen.insert({std::min(a, b), std::max(a, b)}).second)
                continue;
            triples->insert(triples->end(), {a, b, f});
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// CShellSelect

CShellSelect::CShellSelect(HMyBaseView* view, int level, int marker, int repeat, int capture)
    : HMyBaseOperator(view, repeat, capture), level_(level), marker_(marker != 0) {
    if (view && view->Owner())
        doc_ = view->Owner()->Document();
    // Makes this the active operator; the destructor clears that registration again.
    HMyBaseOperator::Activate(this);
}

CShellSelect::~CShellSelect() {
    HMyBaseOperator::ClearActive();
}

const char* CShellSelect::GetName() {
    return SelectionKindName(level_);
}

int CShellSelect::OnLButtonDown(gfx::EventInfo& event) {
    gfx::Operator::OnLButtonDown(event);
    started_ = true;
    // Both ends start at the same point, so a press without movement has an empty rectangle and is
    // treated as a click on release.
    start_ = end_ = event.GetMouseWindowPos();
    return gfx::kOperatorOk;
}

int CShellSelect::OnLButtonDownAndMove(gfx::EventInfo& event) {
    gfx::View* host = Wrapper() ? Wrapper()->HostView() : nullptr;
    const gfx::Point p = event.GetMouseWindowPos();
    end_ = p;
    if (!host)
        return 0;
    const gfx::Key overlay = host->GetWindowspaceKey();
    // A drag whose button press did not reach this operator takes its first known position as the
    // start.
    if (!started_) {
        started_ = true;
        start_ = p;
        if (gfx::OpenSegmentByKey(overlay)) {
            gfx::SetHeuristics("quick moves");
            gfx::CloseSegment();
        }
        return 0;
    }
    if (p.x == start_.x && p.y == start_.y)
        return 0;
    // The previous rectangle is removed first, so only the current one is on the overlay.
    gfx::FlushContents(gfx::SegmentPath(overlay), "geometry");
    gfx::InsertRectangle(overlay, start_.x, start_.y, p.x, p.y);
    if (marker_ && gfx::OpenSegmentByKey(overlay)) {
        gfx::InsertMarker({(start_.x + p.x) / 2, (start_.y + p.y) / 2, 0});
        gfx::SetVisibility("markers = on");
        gfx::CloseSegment();
    }
    Wrapper()->Update();
    return 0;
}

// Turns two vertices and a face into an item of the operator's level and combines it with the set.
// Only a is required: b and f may be -1, and a missing face is looked up from the two vertices. If
// nothing fits, the set stays unchanged.
void CShellSelect::addItem(int a, int b, int f) {
    if (a < 0 || !doc_ || !set_)
        return;
    const MeshDisplay& m = doc_->mesh;
    ShellPick item;
    // Items are tied to the main mesh shell, the only one highlight accepts.
    item.key = m.meshShell;
    item.kind = level_;
    if (f >= m.FaceCount())
        return;
    // Fills in f itself when it is missing, so the code after a successful call can use f
    // directly.
    auto findFace = [&]() {
        if (f < 0)
            f = FindFace(m, a, b);
        return f >= 0;
    };
    auto elementOfFace = [&]() {
        return f >= 0 && f < int(m.faceElement.size()) ? m.faceElement[size_t(f)] : -1;
    };
    int index = -1;
    switch (level_) {
    case 0: {
        // An edge that belongs to a rod segment takes precedence over the face that was hit: f
        // moves to the first face of the rod's element.
        const int rod = b >= 0 ? RodElementOfEdge(m, a, b) : -1;
        if (rod >= 0 && ValidElement(m, rod))
            f = m.elementFaces[size_t(2 * rod)];
        if (!findFace())
            return;
        index = elementOfFace();
        break;
    }
    case 1:
        if (!findFace())
            return;
        index = f;
        break;
    case 2: {
        if (b < 0 || !findFace())
            return;
        const int element = elementOfFace();
        int side = -1, count = 0;
        const int* nodes = nullptr;
        // A count of zero means that the two vertices do not lie on one side of this element, and
        // nothing is selected.
        TopoGetElementFaceNodes(element, a, b, &side, &count, &nodes);
        if (count == 0)
            return;
        // The side's own ends (its first and last node), the smaller first.
        const int first = nodes[0], last = nodes[count - 1];
        // SamePick compares these fields, so a side met as 9-5 and as 5-9 gives equal items.
        item.nodeA = std::min(first, last);
        item.nodeB = std::max(first, last);
        item.side = side;
        index = element;
        break;
    }
    case 3:
        index = a;
        break;
    case 4:
    case 5:
    case 7: {
        if (!findFace())
            return;
        const int element = elementOfFace();
        // For level 7 the face number becomes local to the element: face 14 of an element starting
        // at 12 is its side 2, the reverse of what highlight does.
        if (level_ == 4)
            index = FindBodyOfElement(element);
        else if (level_ == 5)
            index = FindFaceOfElement(element);
        else if (ValidElement(m, element))
            index = FindFaceOfElementSide(element, f - m.elementFaces[size_t(2 * element)]);
        break;
    }
    case 6:
        // Uses a alone, which after a click is the vertex nearer to the cursor.
        index = FindFaceOfNode(a);
        break;
    case 10:
        index = FindVertexOfNode(a);
        break;
    case 8:
    case 9:
        // Both levels mean the same model edge; they differ in what highlight draws, its nodes or
        // its element sides.
        index = FindEdgeOfNodes(a, b);
        break;
    case 11: {
        const int rod = b >= 0 ? RodElementOfEdge(m, a, b) : -1;
        if (rod >= 0)
            index = FindLineOfElement(rod);
        break;
    }
    default:
        return;
    }
    if (index < 0)
        return;
    item.index = index;
    // Toggling removes an item that is already held. The other modes skip it, which keeps the
    // items of the set distinct.
    if (combine_ == Combine::Toggle) {
        if (set_->IsSelected(item)) {
            set_->DeSelect(item);
            return;
        }
    } else if (set_->IsSelected(item)) {
        return;
    }
    set_->Select(item, true);
}

// Takes the rectangle twice, in window coordinates for the hit search and in pixels for the
// detailed tests, each with its lower corner first. OnLButtonUp has already checked the view and
// the document.
void CShellSelect::selectArea(const gfx::Point& w0, const gfx::Point& w1, const gfx::Point& p0,
                              const gfx::Point& p1) {
    gfx::View* host = Wrapper()->HostView();
    const MeshDisplay& m = doc_->mesh;
    const auto hits = gfx::ComputeSelectionByArea(host->GetViewKey(), "v", w0.x, w1.x, w0.y, w1.y);
    std::set<gfx::Key> done;
    for (const gfx::SelectionHit& hit : hits) {
        const bool displayShell =
            hit.key == m.meshShell || hit.key == m.shellShell || hit.key == m.rodShell;
        // An area search may report the same shell several times, so each shell is handled only
        // once; otherwise a toggle would undo itself.
        if (!displayShell || !done.insert(hit.key).second)
            continue;
        int points = 0, listLength = 0;
        gfx::ShowShellSize(hit.key, &points, &listLength);
        // A triangle takes 4 ints of the list, its count and three vertices, so a list of 40 has
        // room for at most 10 faces of three or more vertices.
        const int capacity = listLength / 4;
        // The items are built on the main mesh shell, whose vertices are the nodes.
        if (hit.key != m.meshShell)
            continue;
        switch (level_) {
        case 0:
            for (int f : BoxElements(doc_, hit.path, p0.x, p0.y, p1.x, p1.y)) {
                // The first two vertices are enough, since the face is passed along. At this level
                // they also serve to recognise a rod.
                const int* face = FaceVertices(m, f);
                addItem(face[1], face[0] > 1 ? face[2] : -1, f);
            }
            break;
        case 1: {
            std::vector<int> faces;
            VisibleFacesInRect(Wrapper()->Owner(), hit.path, hit.key, capacity, p0.x, p0.y, p1.x,
                               p1.y, &faces);
            for (int f : faces) {
                const int* face = FaceVertices(m, f);
                addItem(face[1], face[0] > 1 ? face[2] : -1, f);
            }
            break;
        }
        case 2: {
            std::vector<int> triples;
            VisibleEdgesInRect(Wrapper()->Owner(), hit.path, hit.key, capacity, p0.x, p0.y, p1.x,
                               p1.y, &triples);
            for (size_t k = 0; k + 2 < triples.size(); k += 3)
                addItem(triples[k], triples[k + 1], triples[k + 2]);
            break;
        }
        case 3:
            for (int node : BoxNodes(doc_, hit.path, p0.x, p0.y, p1.x, p1.y))
                addItem(node, -1, -1);
            break;
        // Only levels 0 to 3 can be picked by area; a drag at another level adds nothing.
        default:
            break;
        }
    }
}

int CShellSelect::OnLButtonUp(gfx::EventInfo& event) {
    HMyBaseView* wrapper = Wrapper();
    gfx::View* host = wrapper ? wrapper->HostView() : nullptr;
    if (!host || !doc_)
        return 3;
    // 1. The set and how this release combines with it.
    set_ = wrapper->ShellSelection(1);
    // Control is tested first, so Control and Shift together toggle.
    const unsigned flags = event.GetFlags();
    if (flags & gfx::kEventControl)
        combine_ = Combine::Toggle;
    else if (flags & gfx::kEventShift)
        combine_ = Combine::Add;
    else {
        combine_ = Combine::Replace;
        // Cleared before anything is picked, so a plain click on empty space leaves the set empty.
        set_->DeSelectAll();
    }
    end_ = event.GetMouseWindowPos();
    bool click = true;
    try {
        // 2. A drag larger than 3 pixels both ways selects by area.
        if (started_) {
            started_ = false;
            const gfx::Key overlay = host->GetWindowspaceKey();
            // The rectangle goes from the overlay before the selection is computed, whether the
            // drag turns out large or small.
            gfx::FlushContents(gfx::SegmentPath(overlay), "geometry");
            if (gfx::OpenSegmentByKey(overlay)) {
                gfx::UnsetOneHeuristic("quick moves");
                gfx::UnsetOneVisibility("markers");
                gfx::CloseSegment();
            }
            // Sorted, so that the drag may run in any direction.
            const gfx::Point w0{std::min(start_.x, end_.x), std::min(start_.y, end_.y), 0};
            const gfx::Point w1{std::max(start_.x, end_.x), std::max(start_.y, end_.y), 0};
            gfx::Point a, b;
            const gfx::Key scene = host->GetSceneKey();
            if (gfx::ConvertCoordinates(scene, "local window", w0, "local pixels", &a) &&
                gfx::ConvertCoordinates(scene, "local window", w1, "local pixels", &b)) {
                // Sorted again because pixel rows may run opposite to window y: window -0.5 and
                // 0.5 can become pixels 300 and 100.
                const gfx::Point p0{std::min(a.x, b.x), std::min(a.y, b.y), 0};
                const gfx::Point p1{std::max(a.x, b.x), std::max(a.y, b.y), 0};
                // A drag of 50 by 2 pixels fails the second test and is treated as a click at the
                // release position.
                if (p1.x - p0.x > 3 && p1.y - p0.y > 3) {
                    click = false;
                    selectArea(w0, w1, p0, p1);
                }
            }
        }
        // 3. A click picks what lies under the cursor on the main mesh shell.
        if (click) {
            const auto hits = gfx::ComputeSelection(host->GetViewKey(), "v", end_.x, end_.y);
            for (const gfx::SelectionHit& hit : hits)
                if (hit.key == doc_->mesh.meshShell) {
                    int a = -1, b = -1;
                    // The nearer vertex must come first before addItem, which uses a alone for
                    // node, face-node and vertex-node picks.
                    OrderHitVertices(hit, &a, &b);
                    addItem(a, b, hit.face);
                }
        }
    } catch (...) {
        // The exception ends here, so the base handler and the view update below still run.
        ShowError(3403);
    }
    gfx::Operator::OnLButtonUp(event);
    wrapper->Update();
    return 3;
}

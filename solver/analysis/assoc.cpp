// Geometry associations across a change of mesh.
//
// Design note. Nothing here owns a table: every operation reads association records of the
// model database and writes new ones. While a refinement runs, slot 0 holds the old mesh and
// its associations and slot 2 the new mesh; the mapping reads slot 0 and writes slot 2, which
// the caller makes current. The parent map (database 233, slot 0) gives every old element its
// children and the split counts (A, B, C), (0, 0, 0) for a pattern split. Old nodes are found
// again in the new mesh by position through the node search of the refinement. The work
// record (AssocWork) holds the record counts, taken once, and the renumbering maps.
#include "analysis/assoc.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "core/nodesearch.h"
#include "elements/topo.h"
#include "equations/ord.h"

#include <algorithm>
#include <vector>

namespace {


// The result is an index range, not a number of records: it is 0 for an empty table, and indexes
// below it may hold no record. Loops up to it therefore skip the empty lists that ReadInts gives
// for such holes.
int LastPlusOne(int db, int slot) {
    int last = -1;
    MdbLastIndex(db, &last, slot);
    return last + 1;
}

// Returns a copy, so a caller can edit the list or rewrite the same record while it works. An
// absent record and one of length 0 both come back as an empty list.
std::vector<int> ReadInts(int db, int index, int slot) {
    int length = 0;
    const int* v = MdbGetIntsLen(db, index, slot, &length);
    return v ? std::vector<int>(v, v + length) : std::vector<int>();
}

// Storing an empty list deletes the record instead, so an entity that has lost its last
// association has no record at all. The list is taken by value because the put call wants a
// writable pointer.
void WriteInts(int db, int index, int slot, std::vector<int> values) {
    if (values.empty()) {
        if (MdbHasRecord(db, index, slot))
            MdbDeleteRecord(db, index, slot);
        return;
    }
    int n = static_cast<int>(values.size());
    MdbAccessRecord(db, index, values.data(), nullptr, &n, slot, MdbModePut);
}

// The parent-map record of an old element: children and (A, B, C); false when absent.
bool ParentOf(int element, std::vector<int>& children, int* A, int* B, int* C) {
    std::vector<int> r = ReadInts(db_adaptive_parent_map, element, 0);
    if (r.size() < 3)
        return false;
    *A = r[r.size() - 3];
    *B = r[r.size() - 2];
    *C = r[r.size() - 1];
    // The last three ints are the split counts and everything before them is a child. A 2 x 2 x 2
    // split gives 8 + 3 = 11 ints, so the children are r[0] to r[7] and A, B, C are r[8] to r[10].
    children.assign(r.begin(), r.end() - 3);
    return true;
}

// Keeps the order in which values first appear. The search is linear, so the cost grows with the
// square of the list length.
void AddOnce(std::vector<int>& list, int value) {
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Nodes of a new-mesh element's local face (edge flag 0) or edge (edge flag 1); for an edge
// also its two end nodes (first and last corner).
std::vector<int> ChildEntityNodes(int child, int local, bool edge, int* endA, int* endB) {
    // Reads slot 2, so the new elements must be stored before any side is mapped. On an early
    // return endA and endB keep the values the caller gave them.
    std::vector<int> r = ReadInts(db_elements, child, 2);
    std::vector<int> out;
    if (r.empty())
        return out;
    int faces = 0, npf = 0, cpf = 0;
    const int* fn = nullptr;
    const int* cn = nullptr;
    TopoGetFaces(r[0], &faces, &npf, &fn, &cpf, &cn, 0, edge ? 1 : 0);
    if (!fn || local < 0 || local >= faces)
        return out;
    // An element record starts with its type, so local node m of the topology table is found at
    // r[1 + m].
    for (int k = 0; k < npf; ++k)
        out.push_back(r[1 + fn[local * npf + k]]);
    // The end nodes are stored smaller number first, so an edge gives the same pair whichever way
    // the element runs along it: corners 17 and 9 become (9, 17).
    if (endA && cn && cpf > 0) {
        int a = r[1 + cn[local * cpf]], b = r[1 + cn[local * cpf + cpf - 1]];
        *endA = std::min(a, b);
        *endB = std::max(a, b);
    }
    return out;
}

// Compares only at multiples of g, so a match that straddles two groups does not count: with g = 2
// the list 1, 5, 2, 1 holds (1, 5) and (2, 1) but not (5, 2). g must be at least 1 or the loop
// would not advance.
bool GroupPresent(const std::vector<int>& list, const int* group, int g) {
    for (size_t i = 0; i + g <= list.size(); i += g)
        if (std::equal(group, group + g, list.begin() + i))
            return true;
    return false;
}

// Ints per item of a bc_geometry / node_local_coord item kind; 0 for a kind that ends the walk.
int ItemLength(int kind) {
    // The lengths include the kind itself: 0 is (kind, element), 1 is (kind, element, face), 2 is
    // (kind, element, node, node, local edge) and 3 is (kind, node). An unknown kind has no known
    // length, so the start of the next item could not be found.
    switch (kind) {
    case 0:
    case 3:
        return 2;
    case 1:
        return 3;
    case 2:
        return 5;
    default:
        return (kind >= 4 && kind <= 12) || kind == 15 || kind == 16 || kind == 22 || kind == 24
                   ? 2
                   : 0;
    }
}

// Calls visit(db, index, record) for every non-empty item record of bc_geometry and
// node_local_coord (slot 0).
template <class Visit> void ForEachItemRecord(Visit visit) {
    // The visitor gets a copy of the record, so it may rewrite or delete record i in the table
    // during the walk.
    for (int db : {int(db_bc_geometry), int(db_node_local_coord)}) {
        const int count = LastPlusOne(db, 0);
        for (int i = 0; i < count; ++i) {
            std::vector<int> r = ReadInts(db, i, 0);
            if (!r.empty())
                visit(db, i, r);
        }
    }
}

// Calls visit(item, length) for every whole item of a known kind in record r, in order, and
// returns where the walk ended: at an unknown kind, an item cut short or the record's end.
template <class Visit> size_t WalkItems(std::vector<int>& r, Visit visit) {
    // The visitor receives a pointer into r and may change an item in place, but it must not
    // resize r. For the record 3, 17, 2, 40 the first item takes two ints; the second would need
    // five and only two are left, so the walk returns 2.
    size_t k = 0;
    while (k < r.size()) {
        const int n = ItemLength(r[k]);
        if (n == 0 || k + n > r.size())
            break;
        visit(&r[k], n);
        k += n;
    }
    return k;
}

} // namespace

// Counting -----------------------------------------------------------------------------------

void AssocCountMesh(AssocWork& work) {
    work.counts.nodeIndexCount = LastPlusOne(db_node, 0);
    work.counts.elementIndexCount = LastPlusOne(db_elements, 0);
}

// Takes the counts from slot 0. The mapping and the renumbering use them as loop limits, so they
// have to be taken again after records were added or deleted.
void AssocCountRecords(AssocWork& work) {
    AssocCountMesh(work);
    AssocCounts& c = work.counts;
    static const int dbs[] = {26, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    for (int db : dbs)
        c.records[db] = LastPlusOne(db, 0);
    // The associations of one kind of entity are spread over several tables, and an entity may
    // have a record in only one of them. The longest table therefore decides the count.
    c.bodies = std::max(c.records[26], c.records[27]);
    c.faces = std::max({c.records[32], c.records[33], c.records[37], c.records[38]});
    c.lines = std::max({c.records[34], c.records[35], c.records[36]});
    c.edges = std::max(c.records[39], c.records[40]);
}

// Children on a face or edge -------------------------------------------------------------------

void AssocGridFaceChildren(const int* children, int A, int B, int C, int face,
                           std::vector<int>& out) {
    // Children are numbered with a running fastest, then b, then c. In a 2 x 2 x 2 split, face 1
    // (a = 1) collects children 1, 3, 5 and 7. With a count of 1 in a direction, both opposite
    // faces yield the same children.
    for (int c = 0; c < C; ++c)
        for (int b = 0; b < B; ++b)
            for (int a = 0; a < A; ++a) {
                bool on = (face == 0 && a == 0) || (face == 1 && a == A - 1) ||
                          (face == 2 && b == 0) || (face == 3 && b == B - 1) ||
                          (face == 4 && c == 0) || (face == 5 && c == C - 1);
                if (on)
                    out.push_back(children[a + A * b + A * B * c]);
            }
}

// Walks a row of the child grid from `start` in steps of `stride`: 1 along a, A along b, A * B
// along c. The planar and the solid case number their edges differently (edge 0 runs along b in
// one and along a in the other), so the flag has to fit the element type.
void AssocGridEdgeChildren(const int* children, int A, int B, int C, int edge, bool planar,
                           std::vector<int>& out) {
    int count = 0, start = 0, stride = 1;
    if (planar) {
        switch (edge) {
        case 0: count = B, start = 0, stride = A; break;
        case 1: count = B, start = A - 1, stride = A; break;
        case 2: count = A, start = 0, stride = 1; break;
        case 3: count = A, start = A * (B - 1), stride = 1; break;
        default: return;
        }
    } else {
        // For A = 2, B = 3, C = 2, edge 6 starts at 12 - 2 = 10 and yields children 10 and 11,
        // which is the row b = 2 in the layer c = 1.
        switch (edge) {
        case 0: count = A, start = 0, stride = 1; break;
        case 1: count = B, start = A - 1, stride = A; break;
        case 2: count = A, start = A * (B - 1), stride = 1; break;
        case 3: count = B, start = 0, stride = A; break;
        case 4: count = A, start = (C - 1) * A * B, stride = 1; break;
        case 5: count = B, start = (C - 1) * A * B + A - 1, stride = A; break;
        case 6: count = A, start = A * B * C - A, stride = 1; break;
        case 7: count = B, start = (C - 1) * A * B, stride = A; break;
        case 8: count = C, start = 0, stride = A * B; break;
        case 9: count = C, start = A - 1, stride = A * B; break;
        case 10: count = C, start = A * B - 1, stride = A * B; break;
        case 11: count = C, start = A * (B - 1), stride = A * B; break;
        default: return;
        }
    }
    for (int i = 0; i < count; ++i)
        out.push_back(children[start + i * stride]);
}

// A pattern split has no grid to compute from, so the children on a face come from a table. A
// single child is the undivided element and lies on every face.
void AssocPatternFaceChildren(const int* children, int n, int face, std::vector<int>& out) {
    if (n == 1) {
        out.push_back(children[0]);
        return;
    }
    static const int tetFace[4][4] = {{0, 1, 2, 4}, {0, 1, 3, 5}, {0, 2, 3, 6}, {1, 2, 3, 7}};
    if (face < 0 || face > 3)
        return;
    // Table entries beyond the number of children are passed over: with n = 4, face 0 yields
    // children 0, 1 and 2 and the entry 4 is skipped.
    for (int k = 0; k < 4; ++k)
        if (tetFace[face][k] < n)
            out.push_back(children[tetFace[face][k]]);
}

// An edge is covered by the two children at its ends. The flag matters because the tables order
// their edges differently: edge 1 is (1, 2) for a triangle but (0, 2) for a tetrahedron.
void AssocPatternEdgeChildren(const int* children, int n, int edge, bool triangle,
                              std::vector<int>& out) {
    if (n == 1) {
        out.push_back(children[0]);
        return;
    }
    static const int triEdge[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    static const int tetEdge[6][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}};
    if (edge < 0 || edge >= (triangle ? 3 : 6))
        return;
    const int* row = triangle ? triEdge[edge] : tetEdge[edge];
    for (int k = 0; k < 2; ++k)
        if (row[k] < n)
            out.push_back(children[row[k]]);
}

// Mapping ------------------------------------------------------------------------------------

int AssocFindNewNode(int oldNode, int searchCount) {
    // Returns -1 when the old node has no coordinates or there is nothing to search, and callers
    // then drop the association. Coordinates missing from a shorter record count as 0.
    int length = 0;
    const double* x = MdbGetDoublesLen(db_node, oldNode, 0, &length);
    if (!x || searchCount <= 0)
        return -1;
    double p[3] = {0, 0, 0};
    for (int d = 0; d < 3 && d < length; ++d)
        p[d] = x[d];
    int found = -1;
    NodeSearch(searchCount, p, 1e-9, &found, kNodeSearchLookOnly);
    return found;
}

// Replaces every old element by its children, in order. An element without a parent-map record
// leaves nothing behind, so unrefined elements need a record too, with themselves or their new
// number as the single child.
void AssocMapElementLists(int db, int count) {
    for (int i = 0; i < count; ++i) {
        std::vector<int> old = ReadInts(db, i, 0);
        if (old.empty())
            continue;
        std::vector<int> list, nodes;
        for (int e : old) {
            std::vector<int> children;
            int A, B, C;
            if (!ParentOf(e, children, &A, &B, &C))
                continue;
            for (int child : children) {
                list.push_back(child);
                // The node list of a face is built afresh from the nodes of its new elements.
                // AssocMapSideLists later adds to this list, so the face elements have to be
                // mapped before the face sides.
                if (db == db_faceelement) {
                    std::vector<int> r = ReadInts(db_elements, child, 2);
                    for (size_t k = 1; k < r.size(); ++k)
                        AddOnce(nodes, r[k]);
                }
            }
        }
        if (!list.empty())
            WriteInts(db, i, 2, list);
        if (db == db_faceelement && !nodes.empty())
            WriteInts(db_facenode, i, 2, nodes);
    }
}

// A group is (element, face) with g = 2, or (element, end node, end node, local edge) with g = 4
// for db_edgeelside. The new groups are built with these fixed lengths, so g must match the table.
void AssocMapSideLists(int db, int count, int g, int offset, int searchCount) {
    (void)searchCount;
    const bool edge = db == db_edgeelside;
    const int nodeDb = edge ? db_edgenode : db_facenode;
    const bool planar = ModelDimension < 3;
    for (int i = 0; i < count; ++i) {
        std::vector<int> old = ReadInts(db, i, 0);
        if (old.empty())
            continue;
        std::vector<int> list;
        // Starts from the node list already in slot 2, so nodes gathered by AssocMapElementLists
        // are kept. Nodes are only ever added here, which is why a comparison of sizes below tells
        // whether the list must be written.
        std::vector<int> nodes = ReadInts(nodeDb, i, 2);
        const size_t nodesBefore = nodes.size();
        for (size_t k = 0; k + g <= old.size(); k += g) {
            const int e = old[k + offset];
            int local = old[k + g - 1];
            std::vector<int> children;
            int A, B, C;
            if (!ParentOf(e, children, &A, &B, &C))
                continue;
            // A negative local number means that the edge is known only by its end nodes, so the
            // topology of the old element is asked for it. A group whose edge is not found there
            // is left out.
            if (edge && local < 0) {
                int side = -1, n = 0, buffer[kTopoMaxEdgeNodes + 4];
                TopoGetElementEdgeNodes(e, old[k + 1], old[k + 2], &side, &n, buffer);
                if (n <= 0)
                    continue;
                local = side;
            }
            std::vector<int> on;
            // Three positive counts mean a regular grid whose children can be computed; a pattern
            // split stores zeros and takes its children from the tables.
            const bool grid = A > 0 && B > 0 && C > 0;
            int type = 0, nodeCount = 0;
            int* oldNodes = nullptr;
            MdbGetElement(e, type, nodeCount, oldNodes);
            const int n = static_cast<int>(children.size());
            if (grid) {
                // Two-dimensional models use the planar edge numbering throughout; in three
                // dimensions only the types 18 to 23 do.
                if (edge)
                    AssocGridEdgeChildren(children.data(), A, B, C, local,
                                          planar || (type >= 18 && type <= 23), on);
                else
                    AssocGridFaceChildren(children.data(), A, B, C, local, on);
            } else if (edge) {
                const bool triangle = type == 9 || type == 10 || type == 18 || type == 19;
                AssocPatternEdgeChildren(children.data(), n, local, triangle, on);
            } else {
                AssocPatternFaceChildren(children.data(), n, local, on);
            }
            // The child takes over the local number of the old side, so this relies on a child
            // having its part of the side under the same number as its parent.
            for (int child : on) {
                int a = 0, b = 0;
                std::vector<int> entity = ChildEntityNodes(child, local, edge, &a, &b);
                // The end nodes are those of the child, not of the old edge: child 40 with corners
                // 17 and 9 on local edge 2 is stored as 40, 9, 17, 2.
                std::vector<int> group = edge ? std::vector<int>{child, a, b, local}
                                              : std::vector<int>{child, local};
                if (!GroupPresent(list, group.data(), g))
                    list.insert(list.end(), group.begin(), group.end());
                for (int node : entity)
                    AddOnce(nodes, node);
            }
        }
        if (!list.empty())
            WriteInts(db, i, 2, list);
        if (nodes.size() != nodesBefore)
            WriteInts(nodeDb, i, 2, nodes);
    }
}

// Rebuilds each record item by item: element, face and edge items go through the parent map and
// may multiply, node items go through the position search, and the other known kinds are copied.
void AssocMapItems(int searchCount) {
    const bool planar = ModelDimension < 3;
    ForEachItemRecord([&](int db, int i, std::vector<int>& r) {
        std::vector<int> out;
        WalkItems(r, [&](const int* item, int) {
            const int kind = item[0];
            if (kind == 0) {
                std::vector<int> children;
                int A, B, C;
                if (ParentOf(item[1], children, &A, &B, &C))
                    for (int child : children)
                        out.insert(out.end(), {0, child});
            } else if (kind == 1) {
                std::vector<int> children, on;
                int A, B, C;
                const int face = item[2];
                if (ParentOf(item[1], children, &A, &B, &C)) {
                    if (A > 0 && B > 0 && C > 0)
                        AssocGridFaceChildren(children.data(), A, B, C, face, on);
                    else
                        AssocPatternFaceChildren(children.data(), static_cast<int>(children.size()),
                                                 face, on);
                }
                for (int child : on) {
                    const int mapped[3] = {1, child, face};
                    if (!GroupPresent(out, mapped, 3))
                        out.insert(out.end(), mapped, mapped + 3);
                }
            } else if (kind == 2) {
                const int e = item[1];
                int local = item[4];
                std::vector<int> children, on;
                int A, B, C;
                if (ParentOf(e, children, &A, &B, &C)) {
                    int type = 0, nodeCount = 0;
                    int* oldNodes = nullptr;
                    MdbGetElement(e, type, nodeCount, oldNodes);
                    if (local < 0) {
                        int side = -1, n = 0, buffer[kTopoMaxEdgeNodes + 4];
                        TopoGetElementEdgeNodes(e, item[2], item[3], &side, &n, buffer);
                        // With local at -1 no children are collected, so an edge item whose end
                        // nodes do not form an edge of the element disappears.
                        local = n > 0 ? side : -1;
                    }
                    if (local >= 0) {
                        if (A > 0 && B > 0 && C > 0)
                            AssocGridEdgeChildren(children.data(), A, B, C, local,
                                                  planar || (type >= 18 && type <= 23), on);
                        else
                            AssocPatternEdgeChildren(
                                children.data(), static_cast<int>(children.size()), local,
                                type == 9 || type == 10 || type == 18 || type == 19, on);
                    }
                }
                for (int child : on) {
                    int a = 0, b = 0;
                    ChildEntityNodes(child, local, true, &a, &b);
                    // One edge item becomes one item per child along the edge: on a 2 x 2 x 2
                    // split of a solid, an item of 5 ints for edge 0 turns into two items, 10
                    // ints, for children 0 and 1.
                    out.insert(out.end(), {2, child, a, b, local});
                }
            } else if (kind == 3) {
                // The parent map covers elements only, so a node is found again by its position;
                // without a match the item is dropped.
                const int node = AssocFindNewNode(item[1], searchCount);
                if (node >= 0)
                    out.insert(out.end(), {3, node});
            } else {
                out.insert(out.end(), {kind, item[1]});
            }
        });
        if (!out.empty())
            WriteInts(db, i, 2, out);
    });
}

// Keeps the order of the nodes that are found again. A vertex with no match gets no record in slot
// 2.
void AssocMapVertices(int count, int searchCount) {
    for (int i = 0; i < count; ++i) {
        std::vector<int> old = ReadInts(db_vertexnode, i, 0);
        std::vector<int> out;
        for (int node : old) {
            const int found = AssocFindNewNode(node, searchCount);
            if (found >= 0)
                out.push_back(found);
        }
        if (!out.empty())
            WriteInts(db_vertexnode, i, 2, out);
    }
}

// AssocCountRecords must have run on the old mesh, since its counts limit the loops here. The
// element lists go first because the side lists extend the face node lists that they write.
int AssocMapToNewMesh(AssocWork& work, int searchCount) {
    AssocCounts& c = work.counts;
    c.searchCount = searchCount;
    AssocMapElementLists(db_bodyelement, c.records[db_bodyelement]);
    AssocMapElementLists(db_faceelement, c.records[db_faceelement]);
    AssocMapElementLists(db_lineelement, c.records[db_lineelement]);
    if (ModelDimension == 3)
        AssocMapSideLists(db_faceelface, c.records[db_faceelface], 2, 0, searchCount);
    AssocMapSideLists(db_edgeelside, c.records[db_edgeelside], 4, 0, searchCount);
    AssocMapItems(searchCount);
    AssocMapVertices(c.records[db_vertexnode], searchCount);
    return 0;
}

// Renumbering --------------------------------------------------------------------------------

void AssocRemapValues(int db, int count, const int* map, int limit) {
    // Translates a list in which every int is an index. `limit` is the length of the map: a value
    // outside it is dropped with a warning, one mapped to -1 silently. With map = (-1, 2, 1) the
    // list 1, 2, 0 becomes 2, 1. A list left empty has its record deleted.
    for (int i = 0; i < count; ++i) {
        std::vector<int> r = ReadInts(db, i, 0);
        if (r.empty())
            continue;
        std::vector<int> out;
        for (int v : r) {
            if (v < 0 || v >= limit) {
                MsgPrintText("Warning! GEO data out of range", MdbKeywordName(db));
                continue;
            }
            if (map[v] >= 0)
                out.push_back(map[v]);
        }
        if (out != r)
            WriteInts(db, i, 0, out);
    }
}

// Translates only the int at `offset` and carries the others along: with g = 4, offset = 1 and
// map[9] = 3, the group 5, 9, 17, 2 becomes 5, 3, 17, 2. A table that holds both elements and
// nodes needs one call per position.
void AssocRemapGroups(int db, int count, int g, int offset, const int* map, int limit) {
    for (int i = 0; i < count; ++i) {
        std::vector<int> r = ReadInts(db, i, 0);
        if (r.empty())
            continue;
        std::vector<int> out;
        for (size_t k = 0; k + g <= r.size(); k += g) {
            const int v = r[k + offset];
            if (v < 0 || v >= limit) {
                MsgPrintText("Warning! possible GEO data out of range", MdbKeywordName(db));
                continue;
            }
            if (map[v] < 0)
                continue;
            // The start of the group in the new list is noted before the insertion, because
            // earlier groups may have been dropped and k no longer fits.
            size_t at = out.size();
            out.insert(out.end(), r.begin() + k, r.begin() + k + g);
            out[at + offset] = map[v];
        }
        if (out != r)
            WriteInts(db, i, 0, out);
    }
}

// Items are changed in place and keep their lengths, so the walk stays aligned and whatever lies
// behind its end is written back as it was. Negative entries of an edge item are left alone, and
// kinds above 3 hold nothing to translate.
void AssocRemapItems(const int* elementMap, const int* nodeMap) {
    ForEachItemRecord([&](int db, int i, std::vector<int>& r) {
        WalkItems(r, [&](int* item, int) {
            const int kind = item[0];
            if (kind == 0 || kind == 1) {
                item[1] = elementMap[item[1]];
            } else if (kind == 2) {
                if (item[1] >= 0)
                    item[1] = elementMap[item[1]];
                for (int j = 2; j <= 3; ++j)
                    if (item[j] >= 0)
                        item[j] = nodeMap[item[j]];
            } else if (kind == 3) {
                item[1] = nodeMap[item[1]];
            }
        });
        WriteInts(db, i, 0, r);
    });
}

int AssocRenumberMesh(AssocWork& work) {
    AssocCountMesh(work);
    const int nodeCount = work.counts.nodeIndexCount;
    const int elementCount = work.counts.elementIndexCount;
    // The maps run from old to new index and start at -1, which means no new number. Their length
    // is one more than the index range, and the limits passed to the remapping below must agree
    // with it.
    work.nodeMap.assign(nodeCount + 1, -1);
    work.elementMap.assign(elementCount + 1, -1);
    int lastNew = -1;
    const bool optimized = OrdOptimizeProfile(work.nodeMap.data(), work.elementMap.data(),
                                              elementCount, nodeCount, &lastNew);
    // Without a new order and with the last new number equal to the last old index there is
    // nothing to move, so the tables stay untouched and 0 is returned.
    if (!optimized && lastNew + 1 == nodeCount)
        return 0;
    AssocCountRecords(work);
    // When no better order was found, the gaps are closed in the old order, with numbers from 1:
    // nodes 1, 4 and 7 become 1, 2 and 3. Nodes the optimizer left at -1 stay out.
    if (!optimized) {
        int next = 1;
        for (int n = 0; n < nodeCount; ++n)
            if (MdbHasRecord(db_node, n, 0) && work.nodeMap[n] >= 0)
                work.nodeMap[n] = next++;
        next = 1;
        for (int e = 0; e < elementCount; ++e)
            work.elementMap[e] = MdbHasRecord(db_elements, e, 0) ? next++ : e;
    }
    for (int n = 0; n < nodeCount; ++n) {
        int length = 0;
        const double* x = MdbGetDoublesLen(db_node, n, 0, &length);
        if (!x)
            continue;
        if (work.nodeMap[n] < 0) {
            // An existing node the new numbering leaves out goes with its associations.
            AssocDeleteNode(n);
            continue;
        }
        std::vector<double> c(x, x + length);
        // The moved records are collected in slot 2 because old and new numbers overlap: with 1
        // going to 2 and 2 to 1, writing into slot 0 would destroy node 2 before it was read.
        MdbAccessRecord(db_node, work.nodeMap[n], nullptr, c.data(), &length, 2, MdbModePut);
    }
    for (int e = 0; e < elementCount; ++e) {
        std::vector<int> r = ReadInts(db_elements, e, 0);
        if (r.empty() || work.elementMap[e] < 0)
            continue;
        // Starts at 1 to leave the element type alone. References outside the node range are kept
        // as they are.
        for (size_t k = 1; k < r.size(); ++k)
            if (r[k] >= 0 && r[k] < nodeCount)
                r[k] = work.nodeMap[r[k]];
        WriteInts(db_elements, work.elementMap[e], 2, r);
    }
    for (int e = 0; e < work.counts.records[db_elementmaterial]; ++e) {
        std::vector<int> r = ReadInts(db_elementmaterial, e, 0);
        if (!r.empty() && e < elementCount && work.elementMap[e] >= 0)
            WriteInts(db_elementmaterial, work.elementMap[e], 2, r);
    }
    // Only the renumbered tables move: copying the whole slot would carry the unrenumbered
    // association records over the renumbered ones.
    for (int db : {db_node, db_elements, db_elementmaterial}) {
        // Slot 0 is emptied before the copy so that nothing stays behind under an index the new
        // numbering no longer uses.
        MdbFreeTable(db, 0);
        MdbCopySlot(db, 2, 0);
        MdbFreeTable(db, 2);
    }
    // Counted again because AssocDeleteNode may have removed association records since the first
    // count.
    AssocCountRecords(work);
    const int* em = work.elementMap.data();
    const int* nm = work.nodeMap.data();
    // The limits use the counts from before the move, because the associations still hold old
    // numbers and the maps are indexed by those.
    const int el = elementCount + 1, nl = nodeCount + 1;
    AssocRemapValues(db_bodyelement, work.counts.records[db_bodyelement], em, el);
    AssocRemapValues(db_faceelement, work.counts.records[db_faceelement], em, el);
    AssocRemapValues(db_lineelement, work.counts.records[db_lineelement], em, el);
    AssocRemapGroups(db_faceelface, work.counts.records[db_faceelface], 2, 0, em, el);
    AssocRemapGroups(db_edgeelside, work.counts.records[db_edgeelside], 4, 0, em, el);
    AssocRemapValues(db_facenode, work.counts.records[db_facenode], nm, nl);
    AssocRemapValues(db_edgenode, work.counts.records[db_edgenode], nm, nl);
    AssocRemapValues(db_linenode, work.counts.records[db_linenode], nm, nl);
    AssocRemapValues(db_vertexnode, work.counts.records[db_vertexnode], nm, nl);
    // The element of these groups was translated above; the two end nodes follow in a pass each.
    // Every pass touches a different position, so no number is translated twice.
    AssocRemapGroups(db_edgeelside, work.counts.records[db_edgeelside], 4, 1, nm, nl);
    AssocRemapGroups(db_edgeelside, work.counts.records[db_edgeelside], 4, 2, nm, nl);
    AssocRemapItems(em, nm);
    return 1;
}

// Record edits ---------------------------------------------------------------------------------

namespace {

// Rewrites every item record of bc_geometry and node_local_coord without the items for which
// `drop` holds. The walk ends at an unknown kind or an item cut short; the rest is kept.
template <class Drop> void RemoveItems(Drop drop) {
    ForEachItemRecord([&](int db, int i, std::vector<int>& r) {
        std::vector<int> out;
        const size_t end = WalkItems(r, [&](const int* item, int n) {
            if (!drop(item))
                out.insert(out.end(), item, item + n);
        });
        out.insert(out.end(), r.begin() + end, r.end());
        // Items are only left out, never altered, so an equal size means an unchanged record and
        // the write is saved.
        if (out.size() != r.size())
            WriteInts(db, i, 0, out);
    });
}

// Removes the groups of g ints for which `drop` holds from records 0..count-1.
template <class Drop> void RemoveGroupsIf(int db, int count, int g, Drop drop) {
    // A group length below 1 would keep the loop below from advancing.
    if (g < 1)
        return;
    for (int i = 0; i < count; ++i) {
        std::vector<int> r = ReadInts(db, i, 0);
        if (r.empty())
            continue;
        std::vector<int> out;
        size_t k = 0;
        for (; k + g <= r.size(); k += g)
            if (!drop(&r[k]))
                out.insert(out.end(), r.begin() + k, r.begin() + k + g);
        out.insert(out.end(), r.begin() + k, r.end()); // a trailing partial group stays
        if (out.size() != r.size())
            WriteInts(db, i, 0, out);
    }
}

// Removes from `list` every aligned group of g ints equal to `group`.
void RemoveFromList(std::vector<int>& list, const int* group, int g) {
    // Groups are compared at multiples of g only: removing (1, 3) from 3, 1, 1, 3, 1, 4 leaves 3,
    // 1, 1, 4. An incomplete group at the end is kept.
    std::vector<int> out;
    size_t k = 0;
    for (; k + g <= list.size(); k += g)
        if (!std::equal(group, group + g, list.begin() + k))
            out.insert(out.end(), list.begin() + k, list.begin() + k + g);
    out.insert(out.end(), list.begin() + k, list.end());
    list.swap(out);
}

} // namespace

// Moves the records themselves to new indexes and leaves their contents alone, unlike
// AssocRemapValues. The results go to slot 2 so that overlapping old and new indexes do not
// disturb each other; slot 0 is unchanged. The map needs `count` entries, and a negative one
// leaves its record out.
void AssocMoveRecords(int db, int count, const int* map) {
    for (int i = 0; i < count; ++i) {
        std::vector<int> r = ReadInts(db, i, 0);
        if (!r.empty() && map[i] >= 0)
            WriteInts(db, map[i], 2, r);
    }
}

void AssocRemoveValue(int db, int count, int value) {
    RemoveGroupsIf(db, count, 1, [value](const int* v) { return v[0] == value; });
}

void AssocRemoveGroups(int db, int count, int g, int offset, int value) {
    if (offset < 0 || offset >= g)
        return;
    RemoveGroupsIf(db, count, g, [=](const int* v) { return v[offset] == value; });
}

// Tests two neighbouring positions, so offset + 1 must also lie inside the group. With g = 4 and
// offset = 1 these are the two end nodes of an edge group.
void AssocRemoveGroupsByNode(int db, int count, int g, int offset, int value) {
    if (offset < 0 || offset + 1 >= g)
        return;
    RemoveGroupsIf(db, count, g,
                   [=](const int* v) { return v[offset] == value || v[offset + 1] == value; });
}

void AssocRemoveElementItems(int element) {
    // Only kinds 0 to 2 hold an element in their second int; for kind 3 the same place is a node
    // number, which may be equal by chance. Negative kinds do not get here because they end the
    // walk.
    RemoveItems([element](const int* item) { return item[0] <= 2 && item[1] == element; });
}

void AssocRemoveNodeItems(int node) {
    RemoveItems([node](const int* item) {
        return (item[0] == 2 && (item[2] == node || item[3] == node)) ||
               (item[0] == 3 && item[1] == node);
    });
}

// Works on slot 0 and reads the table ranges afresh, so the counts of an AssocWork are neither
// needed nor updated. The nodes of the element and the node lists of the geometry stay.
void AssocDeleteElement(int element) {
    for (int db : {int(db_elements), int(db_element_materialtype), int(db_elementmaterial)})
        if (MdbHasRecord(db, element, 0))
            MdbDeleteRecord(db, element, 0);
    for (int db : {int(db_bodyelement), int(db_faceelement), int(db_lineelement)})
        AssocRemoveValue(db, LastPlusOne(db, 0), element);
    AssocRemoveGroups(db_faceelface, LastPlusOne(db_faceelface, 0), 2, 0, element);
    AssocRemoveGroups(db_edgeelside, LastPlusOne(db_edgeelside, 0), 4, 0, element);
    AssocRemoveElementItems(element);
}

// Removes the node and the associations that name it, but does not touch db_elements: elements
// that still use the node are the caller's concern.
void AssocDeleteNode(int node) {
    if (MdbHasRecord(db_node, node, 0))
        MdbDeleteRecord(db_node, node, 0);
    for (int db : {int(db_facenode), int(db_edgenode), int(db_linenode), int(db_vertexnode)})
        AssocRemoveValue(db, LastPlusOne(db, 0), node);
    // An edge group goes as a whole when either of its end nodes is the deleted one, since the
    // remaining end does not describe an edge.
    AssocRemoveGroupsByNode(db_edgeelside, LastPlusOne(db_edgeelside, 0), 4, 1, node);
    AssocRemoveNodeItems(node);
}

// Adds `offset` to one position of every group in the records from first up to but not including
// end. With step 4, start 1 and offset 100 the group 5, 9, 17, 2 becomes 5, 109, 17, 2. Negative
// entries are not indexes and stay as they are.
void AssocShiftStrided(int db, int first, int end, int step, int start, int offset) {
    if (step < 1 || start < 0)
        return;
    for (int i = std::max(first, 0); i < end; ++i) {
        std::vector<int> r = ReadInts(db, i, 0);
        bool changed = false;
        for (size_t k = static_cast<size_t>(start); k < r.size(); k += static_cast<size_t>(step))
            if (r[k] >= 0) {
                r[k] += offset;
                changed = true;
            }
        if (changed)
            WriteInts(db, i, 0, r);
    }
}

void AssocShiftValues(int db, int first, int end, int offset) {
    AssocShiftStrided(db, first, end, 1, 0, offset);
}

// The range excludes `end`, a negative `first` counts as 0, and indexes without a record are
// skipped.
void AssocDeleteRange(int db, int first, int end) {
    for (int i = std::max(first, 0); i < end; ++i)
        if (MdbHasRecord(db, i, 0))
            MdbDeleteRecord(db, i, 0);
}

// Treats the record as a set of groups: adding skips a group that is already there, removing takes
// out every copy. Leftover ints of `groups` that do not fill a group are ignored.
void AssocEditGroupSet(int db, int index, const int* groups, int total, int g, int remove) {
    if (g < 1 || total < g)
        return;
    std::vector<int> r = ReadInts(db, index, 0);
    const size_t before = r.size();
    for (int k = 0; k + g <= total; k += g) {
        const int* group = groups + k;
        if (remove) {
            RemoveFromList(r, group, g);
        } else if (!GroupPresent(r, group, g)) {
            r.insert(r.end(), group, group + g);
        }
    }
    // One call either only adds or only removes, so the size cannot return to its old value after
    // a change. Removing the last group deletes the record.
    if (r.size() != before)
        WriteInts(db, index, 0, r);
}

void AssocEditValueSet(int db, int index, const int* list, int n, int remove) {
    AssocEditGroupSet(db, index, list, n, 1, remove);
}

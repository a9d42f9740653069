// The mesh display of a result document: the model's mesh as shells below the document's "FE"
// segment, inserted by reference so that deformation and contours only rewrite the document's
// own arrays.
//
// Tables (MeshDisplay) and their invariants:
//  1. faceStarts[f] is the position of face f's vertex count in faceList; faceElement[f] its
//     element; elementFaces[2e], elementFaces[2e + 1] the first and end face of element e.
//  2. faceStates has one entry per face once inner faces are determined; partners are mutual.
//  3. The "FEMesh" shell reads `current` (nodeCount points) and faceList; neither reallocates
//     while the shell exists (both are sized before the insert and only rewritten in place).
//  4. Every node without coordinates carries kNodeNoCoordinates and the last node's position.
#include "addin/viewer/svdoc.h"

#include "addin/host/edo.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/tree.h"
#include "addin/viewer/viewer.h"
#include "ui/driver.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

// There is one setting for all documents, and any value above 0 means on. BuildMeshSegments
// applies it again after a rebuild, and ShowAllFaces consults it so that faces kept back by the
// exterior mode stay hidden.
int ExteriorOnly = 0;

// Entry 0 is the grey of elements whose material type is missing or -1. MaterialColor repeats
// entries 1 to 60 for larger indices.
const uint8_t kMaterialRgb[61][3] = {
    {115, 115, 115}, {0, 255, 0},    {50, 200, 255}, {50, 50, 255},  {255, 0, 255},  {255, 255, 0},
    {100, 255, 0},   {0, 150, 255},  {32, 24, 200},  {100, 20, 255}, {255, 120, 0},  {0, 200, 0},
    {0, 130, 255},   {0, 100, 150},  {150, 8, 80},   {222, 53, 0},   {40, 255, 0},   {10, 32, 255},
    {90, 0, 200},    {200, 50, 200}, {200, 90, 0},   {48, 200, 48},  {0, 191, 200},  {130, 0, 255},
    {170, 20, 171},  {160, 180, 60}, {90, 200, 40},  {0, 130, 200},  {130, 0, 200},  {200, 0, 130},
    {200, 53, 0},    {60, 255, 60},  {60, 255, 255}, {60, 60, 255},  {255, 60, 255}, {255, 255, 60},
    {191, 255, 60},  {60, 191, 255}, {90, 60, 255},  {255, 60, 191}, {255, 100, 60}, {130, 255, 60},
    {60, 130, 255},  {130, 60, 255}, {255, 60, 130}, {255, 53, 60},  {0, 100, 0},    {0, 100, 100},
    {0, 0, 100},     {100, 0, 100},  {100, 100, 0},  {191, 100, 0},  {0, 191, 100},  {90, 0, 100},
    {100, 0, 191},   {100, 100, 0},  {130, 100, 0},  {0, 130, 100},  {130, 0, 100},  {100, 0, 130},
    {130, 53, 0}};

// Faces of an element type in the element's own node numbering; an empty list for types
// without faces. Hexahedra list face 4 and face 6 separately (collapsed forms).
struct FaceTable {
    // Each inner list walks once round the rim of a face, so consecutive entries are its edges.
    // The values are positions in the element's node record, not node numbers of the model.
    std::vector<std::vector<int>> faces;
};

// The position of a face in its table is also its position in the element's range of faces, which
// is why the collapse tests can speak of face 4 and face 6 by index 3 and 5.
const FaceTable& FacesOf(int type) {
    static const FaceTable none{};
    // A rod or beam is a flat quadrilateral that goes from node 0 to node 1 and back. It gives the
    // element exactly one face, and ShowEntityParts recognises it by this vertex pattern.
    static const FaceTable rod{{{0, 1, 1, 0}}};
    static const FaceTable tri3{{{0, 1, 2}}};
    static const FaceTable tri6{{{0, 1, 2, 4, 5, 3}}};
    // Nodes are numbered row by row, so the last two are swapped to walk round the rim; 0, 1, 2, 3
    // would cross over itself.
    static const FaceTable quad4{{{0, 1, 3, 2}}};
    static const FaceTable quad9{{{0, 1, 2, 5, 8, 7, 6, 3}}};
    static const FaceTable quad16{{{0, 3, 15, 12}}};
    static const FaceTable tetra4{{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}};
    static const FaceTable tetra10{
        {{0, 3, 5, 4, 2, 1}, {0, 1, 2, 7, 9, 6}, {0, 6, 9, 8, 5, 3}, {2, 4, 5, 8, 9, 7}}};
    static const FaceTable hexa8{
        {{2, 0, 4, 6}, {1, 3, 7, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}, {2, 3, 1, 0}, {4, 5, 7, 6}}};
    static const FaceTable hexa27{{{6, 3, 0, 9, 18, 21, 24, 15},
                                   {2, 5, 8, 17, 26, 23, 20, 11},
                                   {0, 1, 2, 11, 20, 19, 18, 9},
                                   {8, 7, 6, 15, 24, 25, 26, 17},
                                   {6, 7, 8, 5, 2, 1, 0, 3},
                                   {18, 19, 20, 23, 26, 25, 24, 21}}};
    static const FaceTable hexa64{{{12, 8, 4, 0, 16, 32, 48, 52, 56, 60, 44, 28},
                                   {3, 7, 11, 15, 31, 47, 63, 59, 55, 51, 35, 19},
                                   {0, 1, 2, 3, 19, 35, 51, 50, 49, 48, 32, 16},
                                   {15, 14, 13, 12, 28, 44, 60, 61, 62, 63, 47, 31},
                                   {12, 13, 14, 15, 11, 7, 3, 2, 1, 0, 4, 8},
                                   {48, 49, 50, 51, 55, 59, 63, 62, 61, 60, 56, 52}}};
    switch (type) {
    case db_rod:
    case db_beam:
        return rod;
    case db_tri3:
    case db_shell3:
        return tri3;
    case db_tri6:
    case db_shell6:
        return tri6;
    case db_quad4:
    case db_shell4:
        return quad4;
    case db_quad9:
    case db_shell9:
        return quad9;
    case db_quad16:
    case db_shell16:
        return quad16;
    case db_tetra4:
        return tetra4;
    case db_tetra10:
        return tetra10;
    case db_hexa8:
        return hexa8;
    case db_hexa27:
        return hexa27;
    case db_hexa64:
        return hexa64;
    default:
        return none;
    }
}

// The corner vertices a shell element shows in the shell mesh.
const std::vector<int>* ShellCorners(int type) {
    // Only corners are kept and mid-side nodes are dropped. A nine-node shell is a 3 by 3 grid, so
    // its corners in cyclic order are 0, 2, 8, 6.
    static const std::vector<int> s3{0, 1, 2}, s6{0, 2, 5}, s4{0, 1, 3, 2}, s9{0, 2, 8, 6},
        s16{0, 3, 15, 12};
    switch (type) {
    case db_shell3:
        return &s3;
    case db_shell6:
        return &s6;
    case db_shell4:
        return &s4;
    case db_shell9:
        return &s9;
    case db_shell16:
        return &s16;
    default:
        return nullptr;
    }
}

// Collapse tests of the hexahedra: face 4 becomes the placeholder triangle, face 6 goes.
bool Face4Collapsed(int type, const int* n) {
    // For the eight-node hexahedron, face 4 is {3, 2, 6, 7}. With node 3 equal to 2 and node 7
    // equal to 6 it shrinks to a line and encloses no area.
    switch (type) {
    case db_hexa8:
        return n[3] == n[2] && n[7] == n[6];
    case db_hexa27:
        return n[8] == n[6] && n[25] == n[17];
    case db_hexa64:
        return n[15] == n[13] && n[63] == n[31];
    default:
        return false;
    }
}

bool Face6Collapsed(int type, const int* n) {
    // For the eight-node hexahedron, face 6 is {4, 5, 7, 6}, which shrinks to a line when node 5
    // equals 4 and node 7 equals 6.
    switch (type) {
    case db_hexa8:
        return n[5] == n[4] && n[7] == n[6];
    case db_hexa27:
        return n[20] == n[18] && n[25] == n[21];
    case db_hexa64:
        return n[50] == n[48] && n[52] == n[60];
    default:
        return false;
    }
}

// The highest local node position in any face plus one, which is the shortest node record the
// table can be used with. For the ten-node tetrahedron the highest is 9, so 10 nodes are needed;
// an empty table gives 0.
int NodesNeeded(const FaceTable& table) {
    int most = -1;
    for (const auto& face : table.faces)
        for (int v : face)
            most = std::max(most, v);
    return most + 1;
}

// Opens a segment by key for attribute calls, closing it at the end of the scope.
class OpenKey {
  public:
    // Keys of 0 or below stand for no segment and are not tried. A caller must test the object
    // before setting attributes, since without an open segment they would not go to the intended
    // one.
    explicit OpenKey(gfx::Key key) : open_(key > 0 && gfx::OpenSegmentByKey(key)) {}
    ~OpenKey() {
        if (open_)
            gfx::CloseSegment();
    }
    explicit operator bool() const { return open_; }

  private:
    bool open_;
};

// Calls `edge` for each edge of a face between distinct consecutive vertices (cyclic).
template <class F> void ForEachEdge(const int* face, F edge) {
    // The first entry is the vertex count and the vertices follow, so the modulo closes the ring.
    // For {4, 7, 9, 9, 7} the edges are 7-9 and 9-7; the pairs 9-9 and 7-7 are dropped.
    const int n = face[0];
    for (int k = 0; k < n; ++k) {
        const int a = face[1 + k], b = face[1 + (k + 1) % n];
        if (a != b)
            edge(a, b);
    }
}

void RedrawHost() {
    if (gfx::View* view = GetSceneObject25())
        view->Update();
}

} // namespace

// Returns a reference, so a caller can change the setting as well as read it. Writing it does not
// touch the shell; that takes a call such as ShowOuterFacesOnly.
int& ExteriorFacesOnlySetting() {
    return ExteriorOnly;
}

gfx::Rgb MaterialColor(int index) {
    if (index < 0)
        index = 0;
    // Wraps into 1 to 60 and leaves entry 0 out of the cycle: 61 gives 120 % 60 + 1 = 1, 120 gives
    // 179 % 60 + 1 = 60, and 121 gives 1 again.
    if (index > 60)
        index = (index + 59) % 60 + 1;
    const uint8_t* c = kMaterialRgb[index];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

// ---------------------------------------------------------------------------------------------
// Segments and the build

bool CSVDoc::CreateModelSegments() {
    // A non-null model marks the segments as made, so repeated calls change nothing. A failure
    // below leaves it null, and a later call can try again once the case has its segment.
    if (model)
        return true;
    const int64_t caseSegment = tree ? GetSimSegment(tree) : 0;
    if (caseSegment <= 0 || !gfx::OpenSegmentByKey(caseSegment))
        return false;
    // The segments nest as case, then "FEMODEL", then "FE". The three closes below match the three
    // opens and must stay in step with them.
    femodelSegment = gfx::OpenSegment("FEMODEL");
    embeddedModel.modelSegment = gfx::OpenSegment("FE");
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::View* host = GetSceneObject25();
    embeddedModel.hostModel = host ? host->GetModel() : nullptr;
    // Set before the view's initial update, so code reached from there already finds the
    // document's model record.
    model = &embeddedModel;
    if (view)
        view->OnInitialUpdate();
    return true;
}

void CSVDoc::ResetDisplayState() {
    MeshDisplay fresh;
    // Without this, a new model with as many elements as the old one could pass the count test in
    // BuildMaterialColorTable and keep stale colours.
    fresh.materialRebuild = true;
    mesh = std::move(fresh);
    // The contour starts afresh; of the deformation only the scale memories stay.
    contour = DocContourState{};
    FreeDisplacementArrays();
    deformation.currentScale = 0;
}

void CSVDoc::CollectNodeCoordinates() {
    MeshDisplay& m = mesh;
    const int n = m.nodeCount;
    m.undeformed.assign(size_t(3) * n, 0.0f);
    // A model dimension outside 1 to 3 is read as 3.
    const int dimension = (ModelDimension >= 1 && ModelDimension <= 3) ? ModelDimension : 3;
    // The last node's coordinates start the box and stand in for missing nodes.
    float last[3] = {0, 0, 0};
    int length = 0;
    if (const double* c = MdbGetDoublesLen(db_node, n - 1, 0, &length))
        for (int k = 0; k < std::min(dimension, length); ++k)
            last[k] = float(c[k]);
    // The box starts as a single point at the last node, with minimum and maximum equal. That
    // makes the either-or test in the loop below sufficient, because one value cannot lie beyond
    // both ends. If the last node has no coordinates, the box starts at the origin.
    for (int k = 0; k < 3; ++k)
        m.box[k] = m.box[k + 3] = (k == 2 && dimension < 3) ? 0.0f : last[k];
    for (int i = 0; i < n; ++i) {
        float* p = &m.undeformed[size_t(3) * i];
        const double* c = MdbGetDoublesLen(db_node, i, 0, &length);
        if (!c) {
            std::copy(last, last + 3, p);
            m.nodeFlags[i] |= kNodeNoCoordinates;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // Components beyond the model dimension or the record's length become 0. A record of
            // two values in a 3-D model thus gives z = 0, and nothing is read past its end.
            p[k] = k < std::min(dimension, length) ? float(c[k]) : 0.0f;
            if (p[k] < m.box[k])
                m.box[k] = p[k];
            else if (p[k] > m.box[k + 3])
                m.box[k + 3] = p[k];
        }
    }
    // The longest side of the box: extents of 4, 10 and 2 give 10.
    m.modelSize = std::max({m.box[3] - m.box[0], m.box[4] - m.box[1], m.box[5] - m.box[2]});
}

void CSVDoc::BuildMeshSegments(bool recountElementTypes) {
    (void)recountElementTypes; // the counts are taken while the faces are built
    // Rebuilds all mesh shells from the database. The order matters: old shells go before their
    // arrays are refilled, and new ones are inserted only when the arrays have their final size,
    // because the library keeps reading them by reference. Exterior mode and material colours come
    // last, since both act on the finished shell.
    MeshDisplay& m = mesh;
    // 2. The old shells and display arrays go.
    for (gfx::Key* key : {&m.meshShell, &m.shellShell, &m.rodShell, &m.originalShell}) {
        if (*key > 0)
            gfx::DeleteByKey(*key);
        *key = 0;
    }
    const gfx::Key fe = FeSegment();
    if (fe > 0)
        for (gfx::Key sub : gfx::Subsegments(fe)) {
            // Deleting by key above is not enough, because ResetDisplayState replaces the whole
            // MeshDisplay and its keys with it. Segments left under the known names are therefore
            // found by name and deleted too.
            const std::string name = gfx::SegmentName(sub);
            for (const char* own : {"FEMesh", "FEShellMesh", "FERodMesh", "FEMeshOriginal"})
                if (strcasecmp(name.c_str(), own) == 0)
                    gfx::DeleteByKey(sub);
        }
    // Done before the database test, so without a database the old shells and results are still
    // cleared and the document shows no mesh.
    ClearResults(1);
    if (!MdbIsInitialized())
        return;
    // 4. Counts.
    m.nodeCount = MdbLastIndex(db_node, nullptr, 0) + 1;
    m.elementCount = MdbLastIndex(db_elements, nullptr, 0) + 1;
    // Keeps at least one point, so that the last node index n - 1 is valid in
    // CollectNodeCoordinates even for an empty node table.
    if (m.nodeCount < 1)
        m.nodeCount = 1;
    if (m.elementCount < 0)
        m.elementCount = 0;
    m.nodeFlags.assign(size_t(m.nodeCount), 0);
    // 5. Coordinates.
    CollectNodeCoordinates();
    // Deformation has its own copy to rewrite; the undeformed points stay as the reference for the
    // original-mesh overlay and the average edge length.
    m.current = m.undeformed;
    // 6. Faces.
    m.elementFaces.assign(size_t(2) * m.elementCount, 0);
    m.rods = m.beams = m.shells = 0;
    for (int e = 0; e < m.elementCount; ++e) {
        // Start and end are set equal first, so an element skipped by a test below has an empty
        // range and loops over its faces do nothing.
        m.elementFaces[2 * e] = m.elementFaces[2 * e + 1] = m.FaceCount();
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (!MdbGetElement(e, type, count, nodes))
            continue;
        const FaceTable& table = FacesOf(type);
        if (table.faces.empty() || count < NodesNeeded(table))
            continue; // no faces, or a record too short for its type
        // One bad node number drops the whole element. The numbers later index nodeFlags and the
        // coordinate arrays without a further check.
        bool valid = true;
        for (int k = 0; k < count; ++k)
            valid = valid && nodes[k] >= 0 && nodes[k] < m.nodeCount;
        if (!valid)
            continue; // a node number outside the node table shows nothing
        const bool hexa = type == db_hexa8 || type == db_hexa27 || type == db_hexa64;
        for (size_t f = 0; f < table.faces.size(); ++f) {
            // Face 6 is the last in the table, so leaving it out moves no other face of the
            // element.
            if (hexa && f == 5 && Face6Collapsed(type, nodes))
                continue;
            m.faceStarts.push_back(int(m.faceList.size()));
            m.faceElement.push_back(e);
            if (hexa && f == 3 && Face4Collapsed(type, nodes)) {
                // The placeholder keeps the later faces at their table positions: face 5 stays at
                // index 4 of the element's range. Its three equal vertices have no distinct edge,
                // so ForEachEdge reports nothing for it.
                m.faceList.insert(m.faceList.end(), {3, 0, 0, 0});
                continue;
            }
            m.faceList.push_back(int(table.faces[f].size()));
            for (int v : table.faces[f])
                m.faceList.push_back(nodes[v]);
        }
        // The end is one past the last face. An ordinary eight-node hexahedron that starts at face
        // 12 gets the range 12 to 18, and 12 to 17 when its face 6 has collapsed.
        m.elementFaces[2 * e + 1] = m.FaceCount();
        // Own vertices of rods, beams and shells.
        OwnVertexMesh* own = nullptr;
        std::vector<int> corners;
        if (type == db_rod || type == db_beam) {
            (type == db_rod ? m.rods : m.beams)++;
            own = &m.rodMesh;
            corners = {0, 1, 1, 0};
        } else if (const std::vector<int>* c = ShellCorners(type)) {
            m.shells++;
            own = &m.shellMesh;
            corners = *c;
        }
        if (!own)
            continue;
        // A rod or beam gets two polygons, each with four vertices of its own, so it takes eight
        // entries in vertexNode and two in faceElement.
        const int polygons = own == &m.rodMesh ? 2 : 1;
        for (int p = 0; p < polygons; ++p) {
            // Vertex numbers here count within the separate mesh, not in the node table. For the
            // second polygon of the first rod this is 4, so its list entry reads 4, 4, 5, 6, 7.
            // vertexNode leads back from there to the node, which CopyToShellMesh and
            // CopyToRodMesh use.
            const int first = int(own->vertexNode.size());
            own->faceList.push_back(int(corners.size()));
            for (size_t k = 0; k < corners.size(); ++k) {
                const int node = nodes[corners[k]];
                own->vertexNode.push_back(node);
                own->points.insert(own->points.end(), &m.current[size_t(3) * node],
                                   &m.current[size_t(3) * node] + 3);
                own->faceList.push_back(first + int(k));
            }
            own->faceElement.push_back(e);
            own->faceCount++;
        }
    }
    // 8-10. The shells below "FE".
    if (fe > 0 && gfx::OpenSegmentByKey(fe)) {
        static const char* const handedness[] = {
            "no polygon handedness", "polygon handedness=right", "polygon handedness=left"};
        gfx::SetHeuristics(handedness[std::clamp(m.handedness, 0, 2)]);
        gfx::OpenSegment("FEMesh");
        gfx::SetHeuristics("no related selection limit");
        m.meshShell = gfx::InsertShellByRef(m.nodeCount, m.current.data(), int(m.faceList.size()),
                                            m.faceList.data());
        gfx::CloseSegment();
        if (m.shells > 0) {
            gfx::OpenSegment("FEShellMesh");
            // The shell mesh, like the rod mesh below, is made invisible from the start.
            // SetMeshDisplayType brings it out.
            gfx::SetVisibility("everything = off");
            m.shellShell = gfx::InsertShellByRef(
                int(m.shellMesh.vertexNode.size()), m.shellMesh.points.data(),
                int(m.shellMesh.faceList.size()), m.shellMesh.faceList.data());
            gfx::CloseSegment();
        }
        if (m.rods + m.beams > 0) {
            gfx::OpenSegment("FERodMesh");
            gfx::SetEdgeWeight(0.5);
            gfx::SetVisibility("everything = off");
            m.rodShell =
                gfx::InsertShellByRef(int(m.rodMesh.vertexNode.size()), m.rodMesh.points.data(),
                                      int(m.rodMesh.faceList.size()), m.rodMesh.faceList.data());
            gfx::CloseSegment();
        }
        gfx::CloseSegment();
        // Nodes without coordinates sit on the last node's position, so their markers would pile
        // up there. Code that restores vertex visibility across the mesh tests the same flag to
        // keep them hidden.
        for (int i = 0; i < m.nodeCount; ++i)
            if (m.nodeFlags[i] & kNodeNoCoordinates)
                gfx::SetVertexVisibility(m.meshShell, i, false);
    }
    // 11-12.
    if (ExteriorOnly > 0)
        ShowOuterFacesOnly(false);
    ApplyMaterialColors();
    ComputeAverageEdgeLength();
}

// ---------------------------------------------------------------------------------------------
// Inner faces and the exterior-only mode

bool CSVDoc::DetermineInnerFaces() {
    // Pairs up coinciding faces. A pair inside one body gets kind 2 (inner); a pair between two
    // bodies keeps kind 1, so both sides of a body boundary still count as exterior.
    MeshDisplay& m = mesh;
    SetHostStatusText(LoadAddinString(4055));
    const int faces = m.FaceCount();
    // 1. Body of each face.
    std::vector<int> body(size_t(faces), 0);
    const int lastBody = MdbIsInitialized() ? MdbLastIndex(db_bodyelement, nullptr, 0) : -1;
    for (int b = 0; b <= lastBody; ++b) {
        int length = 0;
        const int* elements = MdbGetIntsLen(db_bodyelement, b, 0, &length);
        for (int k = 0; elements && k < length; ++k) {
            const int e = elements[k];
            if (e < 0 || e >= m.elementCount)
                continue;
            // Stored as body number plus one, so 0 means the element is in no body. An element
            // listed in several bodies keeps the last one.
            for (int f = m.elementFaces[2 * e]; f < m.elementFaces[2 * e + 1]; ++f)
                body[size_t(f)] = b + 1;
        }
    }
    // 2. Every face exterior, without a partner.
    m.faceStates.assign(size_t(faces), FaceState{});
    // 3. Faces at each node (each face once per node).
    std::vector<std::vector<int>> atNode(size_t(m.nodeCount));
    for (int f = 0; f < faces; ++f) {
        const int* face = &m.faceList[size_t(m.faceStarts[f])];
        for (int k = 0; k < face[0]; ++k) {
            auto& list = atNode[size_t(face[1 + k])];
            // Faces are visited in ascending order, so a repeated vertex finds this face at the
            // back of the list. For a rod face {4, 7, 9, 9, 7}, nodes 7 and 9 each receive it
            // once.
            if (list.empty() || list.back() != f)
                list.push_back(f);
        }
    }
    // 4. Partners: a face whose vertex set holds every vertex of this one.
    auto holdsAll = [&](int g, const int* face) {
        const int* other = &m.faceList[size_t(m.faceStarts[g])];
        for (int k = 0; k < face[0]; ++k)
            if (std::find(other + 1, other + 1 + other[0], face[1 + k]) == other + 1 + other[0])
                return false;
        return true;
    };
    for (int j = 0; j < faces; ++j) {
        if (m.faceStates[size_t(j)].kind == 2)
            continue;
        const int* face = &m.faceList[size_t(m.faceStarts[j])];
        if (face[0] < 1)
            continue;
        // A partner must hold every vertex of this face, so it must also be listed at the first
        // one. Searching that node alone avoids comparing each face with all others.
        for (int g : atNode[size_t(face[1])]) {
            if (g == j || m.faceStates[size_t(g)].partner != -1 ||
                m.faceList[size_t(m.faceStarts[g])] != face[0] || !holdsAll(g, face))
                continue;
            // Two faces outside any body both have 0 and therefore count as the same body. Faces
            // of body numbers 3 and 4 carry 4 and 5 and get kind 1.
            const int16_t kind = body[size_t(j)] == body[size_t(g)] ? 2 : 1;
            m.faceStates[size_t(j)].kind = m.faceStates[size_t(g)].kind = kind;
            m.faceStates[size_t(j)].partner = g;
            m.faceStates[size_t(g)].partner = j;
            break;
        }
    }
    // 5. Shown in exterior mode: exterior faces and the single face of one-face elements.
    for (int f = 0; f < faces; ++f)
        m.faceStates[size_t(f)].shownExterior = m.faceStates[size_t(f)].kind == 1;
    // Shells, rods and other one-face elements are shown even if their face coincides with another
    // of the same body; otherwise a shell lying on a solid could vanish in exterior mode.
    for (int e = 0; e < m.elementCount; ++e)
        if (m.elementFaces[2 * e + 1] - m.elementFaces[2 * e] == 1)
            m.faceStates[size_t(m.elementFaces[2 * e])].shownExterior = 1;
    // 6.
    m.innerFacesDetermined = true;
    SetHostStatusText(LoadAddinString(4056));
    return true;
}

void CSVDoc::ShowOuterFacesOnly(bool redraw) {
    // Hides or restores the faces that are not exterior, depending on the current setting. The
    // pairing is computed on first use and then kept, because it depends on the mesh and not on
    // what is visible.
    MeshDisplay& m = mesh;
    if (!m.innerFacesDetermined && !DetermineInnerFaces())
        return;
    const gfx::Key shell = m.meshShell;
    if (shell <= 0)
        return;
    const int faces = m.FaceCount();
    for (int f = 0; f < faces; ++f) {
        if (m.faceStates[size_t(f)].shownExterior)
            continue;
        const int* face = &m.faceList[size_t(m.faceStarts[f])];
        if (ExteriorOnly > 0) {
            gfx::SetFaceVisibility(shell, f, false);
            if (m.edgesFollowFaces) {
                ForEachEdge(face,
                            [&](int a, int b) { gfx::SetEdgeVisibility(shell, a, b, false); });
                for (int k = 0; k < face[0]; ++k)
                    gfx::SetVertexVisibility(shell, face[1 + k], false);
            }
        } else {
            // Removing the setting, rather than switching the face on, lets it follow the
            // segment's visibility again, so the view's face, edge and marker switches keep
            // working.
            gfx::UnsetFaceVisibility(shell, f);
            ForEachEdge(face, [&](int a, int b) { gfx::UnsetEdgeVisibility(shell, a, b); });
            for (int k = 0; k < face[0]; ++k)
                if (!(m.nodeFlags[size_t(face[1 + k])] & kNodeNoCoordinates))
                    gfx::UnsetVertexVisibility(shell, face[1 + k]);
        }
    }
    if (ExteriorOnly > 0) {
        // Edges and markers that a shown face shares with a hidden one come back.
        for (int f = 0; f < faces; ++f) {
            // This must be a second pass. The first one hides edges and vertices of inner faces
            // without asking who else uses them, so the rims of exterior faces can only be
            // repaired once it is complete. Faces the user has hidden do not bring theirs back.
            if (!m.faceStates[size_t(f)].shownExterior || m.faceStates[size_t(f)].hidden)
                continue;
            const int* face = &m.faceList[size_t(m.faceStarts[f])];
            ForEachEdge(face, [&](int a, int b) {
                if (!gfx::ShowNetEdgeVisibility(shell, a, b))
                    gfx::UnsetEdgeVisibility(shell, a, b);
            });
            for (int k = 0; k < face[0]; ++k) {
                const int v = face[1 + k];
                if (!(m.nodeFlags[size_t(v)] & kNodeNoCoordinates) &&
                    !gfx::ShowNetVertexVisibility(shell, v, "markers only"))
                    gfx::UnsetVertexVisibility(shell, v);
            }
        }
    }
    if (redraw)
        RedrawHost();
}

void CSVDoc::ToggleOuterFaces() {
    // Flips between 0 and 1, then applies the new state at once, with a redraw.
    ExteriorOnly = ExteriorOnly <= 0 ? 1 : 0;
    ShowOuterFacesOnly(true);
}

// ---------------------------------------------------------------------------------------------
// Material colours

void CSVDoc::BuildMaterialColorTable() {
    MeshDisplay& m = mesh;
    if (!MdbIsInitialized())
        return;
    // The table is kept while the element count is unchanged and no rebuild was asked for, so
    // repeated recolouring does not rewrite the database records.
    if (m.materialColorElements == m.elementCount && !m.materialRebuild)
        return;
    for (int e = 0; e < m.elementCount; ++e)
        if (MdbHasRecord(db_elements, e, 0)) {
            // Each existing element gets -1 before InpPostReadModel runs, so no type from an
            // earlier pass survives. An element still at -1 afterwards ends up with colour index
            // 0.
            const int none = -1;
            MdbSetInts(db_element_materialtype, e, &none, 1);
        }
    const int last = MdbLastIndex(db_element_materialtype, nullptr, 0);
    // Records past the last element would belong to elements that no longer exist, so they are
    // deleted.
    for (int e = m.elementCount; e <= last; ++e)
        if (MdbHasRecord(db_element_materialtype, e, 0))
            MdbDeleteRecord(db_element_materialtype, e, 0);
    InpPostReadModel();
    m.materialColors.assign(size_t(m.elementCount), 0);
    for (int e = 0; e < m.elementCount; ++e) {
        int length = 0;
        const int* type = MdbHasRecord(db_elements, e, 0)
                              ? MdbGetIntsLen(db_element_materialtype, e, 0, &length)
                              : nullptr;
        // Shifted by one to keep 0 for elements without a type: -1 becomes 0, type 0 becomes
        // colour 1 and type 5 becomes colour 6.
        m.materialColors[size_t(e)] = type && length > 0 ? uint16_t(type[0] + 1) : 0;
    }
    m.materialColorElements = m.elementCount;
    m.materialRebuild = false;
}

void CSVDoc::SetMaterialColours(int face) {
    MeshDisplay& m = mesh;
    if (face < 0 || face >= m.FaceCount() || m.meshShell <= 0)
        return;
    const int e = m.faceElement[size_t(face)];
    // The colour table can be shorter than the element table, for example when it was not built
    // for lack of a database; such elements take colour 0.
    const int index = e < int(m.materialColors.size()) ? m.materialColors[size_t(e)] : 0;
    gfx::SetFaceColor(m.meshShell, face, MaterialColor(index));
}

void CSVDoc::ApplyMaterialColors() {
    MeshDisplay& m = mesh;
    // The table is brought up to date before the shell test, so it is ready even when there is no
    // shell to colour yet.
    BuildMaterialColorTable();
    if (m.meshShell <= 0)
        return;
    for (int f = 0; f < m.FaceCount(); ++f) {
        // With material colouring off, the face's own colour is removed so that it takes the
        // segment's colour again.
        if (m.colorByMaterial)
            SetMaterialColours(f);
        else
            gfx::UnsetFaceColor(m.meshShell, f);
    }
}

// ---------------------------------------------------------------------------------------------
// Display types, overlay, transparency

void CSVDoc::SetMeshDisplayType(int type, int handedness) {
    static const char* const heuristic[] = {"no polygon handedness", "polygon handedness=right",
                                            "polygon handedness=left"};
    OpenKey fe(FeSegment());
    if (!fe)
        return;
    // A null value removes the segment's own visibility, so it follows "FE" again instead of being
    // forced on.
    auto visibility = [](const char* name, const char* value) {
        gfx::OpenSegment(name);
        if (value)
            gfx::SetVisibility(value);
        else
            gfx::UnsetAttribute(gfx::Attribute::Visibility);
        gfx::CloseSegment();
    };
    // Type 1 swaps the solid mesh for the shell mesh and leaves the rods alone, while type 2 only
    // adds the rods to what is shown. Any other type returns to the plain mesh and turns both
    // extra meshes off.
    if (type == 1) {
        visibility("FEMesh", "everything = off");
        visibility("FEShellMesh", nullptr);
        gfx::OpenSegment("FEShellMesh");
        gfx::SetHeuristics(heuristic[std::clamp(handedness, 0, 2)]);
        gfx::CloseSegment();
        mesh.shellHandedness = handedness;
        mesh.displayType = 1;
    } else if (type == 2) {
        visibility("FERodMesh", nullptr);
        mesh.displayType = 2;
    } else {
        visibility("FEMesh", nullptr);
        visibility("FEShellMesh", "everything = off");
        visibility("FERodMesh", "everything = off");
        mesh.displayType = 0;
    }
}

bool CSVDoc::HasDisplacementResults() const {
    // The header must have been read before the result tables are asked; a negative entry means
    // that the file has no x displacement.
    return reader.HeaderRead() && GetResultTables().wellKnown[kItemDispX] >= 0;
}

void CSVDoc::ShowOriginalMesh(bool facesOff) {
    MeshDisplay& m = mesh;
    if (!modelLoaded || !HasDisplacementResults())
        return;
    // Works as a toggle: a second call removes the overlay. The owning segment is deleted, not
    // just the shell, so the name "FEMeshOriginal" is gone as well.
    if (m.originalShell > 0) {
        gfx::Key owner = gfx::OwnerOf(m.originalShell);
        gfx::DeleteByKey(owner);
        m.originalShell = 0;
        return;
    }
    OpenKey fe(FeSegment());
    if (!fe)
        return;
    gfx::OpenSegment("FEMeshOriginal");
    gfx::SetVisibility(facesOff ? "edges = on,  markers = off, faces = off"
                                : "edges = on,  markers = off, faces = on");
    // Uses the undeformed points but the same face list as the main mesh, both by reference.
    // Neither may be resized while the overlay exists.
    m.originalShell = gfx::InsertShellByRef(m.nodeCount, m.undeformed.data(),
                                            int(m.faceList.size()), m.faceList.data());
    gfx::CloseSegment();
}

void CSVDoc::ToggleTransparency() {
    MeshDisplay& m = mesh;
    {
        // The inner scope closes "FE" before the redraw at the end of the method.
        OpenKey fe(FeSegment());
        if (!fe)
            return;
        // The flipped style is read only when transparency is switched on. If Shift is held while
        // switching it off, the new style shows the next time it is switched on.
        if (ui::TheDriver().KeyPressedSinceLastQuery(0x10)) // Shift flips the style first
            m.screenDoor = !m.screenDoor;
        if (m.transparent) {
            // This removes all colour settings of the segment, not just the transmission, so the
            // highlights, edge colour, face colour and ambient light are set again below.
            gfx::UnsetAttribute(gfx::Attribute::Color);
            gfx::SetColor("faces=(specular=(r=0.6 g=0.6 b=0.6))");
            gfx::SetColorByValue("edges, lines, vertices", {1, 1, 1});
            gfx::SetColorByIndex("faces", 2);
            gfx::SetColor("ambient light = (r=0.38 g=0.38 b=0.38)");
            m.transparent = false;
        } else {
            gfx::SetColor("faces=(transmission=(r=0.5 g=0.5 b=0.5))");
            gfx::SetRenderingOptions(m.screenDoor
                                         ? "transparency=(style=screendoor, hsra=depth peeling)"
                                         : "transparency=(style=blended, hsra=depth peeling)");
            m.transparent = true;
        }
    }
    RedrawHost();
}

// ---------------------------------------------------------------------------------------------
// Hiding and showing elements

void CSVDoc::HideEntityParts(int element) {
    MeshDisplay& m = mesh;
    if (element < 0 || element >= m.elementCount || m.meshShell <= 0)
        return;
    for (int f = m.elementFaces[2 * element]; f < m.elementFaces[2 * element + 1]; ++f) {
        gfx::SetFaceVisibility(m.meshShell, f, false);
        // The states may not exist yet; until they are sized, for instance by DetermineInnerFaces,
        // only the visibility of the shell changes. Where they exist, the mark lets later steps
        // tell a face the user hid from one hidden by exterior mode.
        if (size_t(f) < m.faceStates.size())
            m.faceStates[size_t(f)].hidden = 1;
        if (!m.edgesFollowFaces)
            continue;
        const int* face = &m.faceList[size_t(m.faceStarts[f])];
        ForEachEdge(face, [&](int a, int b) { gfx::SetEdgeVisibility(m.meshShell, a, b, false); });
        for (int k = 0; k < face[0]; ++k)
            gfx::SetVertexVisibility(m.meshShell, face[1 + k], false);
    }
}

void CSVDoc::ShowEntityParts() {
    MeshDisplay& m = mesh;
    if (m.meshShell <= 0)
        return;
    const gfx::Key shell = m.meshShell;
    // Repairs what HideEntityParts takes away from neighbours. Hiding an element also hides edges
    // and vertices that it shares, so they are restored wherever a visible element still needs
    // them.
    for (int f = 0; f < m.FaceCount() && size_t(f) < m.faceStates.size(); ++f) {
        const FaceState& state = m.faceStates[size_t(f)];
        const int* face = &m.faceList[size_t(m.faceStarts[f])];
        const bool single =
            face[0] == 4 && face[2] == face[3] && face[1] == face[4]; // a rod or beam
        // A rod has no neighbouring face that would bring its line back, so each rod that is not
        // hidden restores its own edge and both end vertices.
        if (single && !state.hidden) {
            ForEachEdge(face, [&](int a, int b) { gfx::UnsetEdgeVisibility(shell, a, b); });
            gfx::UnsetVertexVisibility(shell, face[1]);
            gfx::UnsetVertexVisibility(shell, face[2]);
            continue;
        }
        // A hidden face whose partner is visible has the same vertices as that partner, so its
        // edges and markers are needed again. The face itself stays hidden.
        if (!state.hidden || state.partner < 0 || !gfx::ShowNetFaceVisibility(shell, state.partner))
            continue;
        ForEachEdge(face, [&](int a, int b) {
            if (!gfx::ShowNetEdgeVisibility(shell, a, b))
                gfx::UnsetEdgeVisibility(shell, a, b);
        });
        for (int k = 0; k < face[0]; ++k)
            if (!gfx::ShowNetVertexVisibility(shell, face[1 + k], "markers only"))
                gfx::UnsetVertexVisibility(shell, face[1 + k]);
    }
}

void CSVDoc::ShowAllFaces() {
    MeshDisplay& m = mesh;
    try {
        if (m.meshShell > 0) {
            // States of the wrong size are replaced by fresh ones. States that fit are kept,
            // because they carry the pairing and the exterior marks.
            if (m.faceStates.size() != size_t(m.FaceCount()))
                m.faceStates.assign(size_t(m.FaceCount()), FaceState{});
            for (int f = 0; f < m.FaceCount(); ++f) {
                FaceState& state = m.faceStates[size_t(f)];
                const bool interiorHidden =
                    ExteriorOnly > 0 && m.innerFacesDetermined && !state.shownExterior;
                // While exterior mode is on, inner faces are left as they are, so showing all
                // elements does not end that mode.
                if (interiorHidden)
                    continue;
                gfx::UnsetFaceVisibility(m.meshShell, f);
                if (m.colorByMaterial)
                    SetMaterialColours(f);
                state.hidden = 0;
                const int* face = &m.faceList[size_t(m.faceStarts[f])];
                ForEachEdge(face,
                            [&](int a, int b) { gfx::UnsetEdgeVisibility(m.meshShell, a, b); });
                for (int k = 0; k < face[0]; ++k)
                    if (!(m.nodeFlags[size_t(face[1 + k])] & kNodeNoCoordinates))
                        gfx::UnsetVertexVisibility(m.meshShell, face[1 + k]);
            }
        }
    } catch (...) {
        BuildMeshSegments(false);
    }
    RedrawHost();
}

void CSVDoc::ResetVertexVisibility() {
    MeshDisplay& m = mesh;
    if (m.meshShell <= 0)
        return;
    // Touches only vertices whose markers are off at present, and leaves out nodes without
    // coordinates, which must stay invisible.
    for (int i = 0; i < m.nodeCount; ++i)
        if (!(m.nodeFlags[size_t(i)] & kNodeNoCoordinates) &&
            !gfx::ShowNetVertexVisibility(m.meshShell, i, "markers only"))
            gfx::UnsetVertexVisibility(m.meshShell, i);
}

void CSVDoc::MarkNodesOnVisibleFaces() {
    MeshDisplay& m = mesh;
    // Marks every node first and then clears the mark for nodes of visible faces. One visible face
    // is enough to clear a node, and a node on no face keeps the mark. Without a shell, all faces
    // count as visible.
    for (auto& flag : m.nodeFlags)
        flag |= kNodeNotOnVisibleFace;
    for (int f = 0; f < m.FaceCount(); ++f) {
        if (m.meshShell > 0 && !gfx::ShowNetFaceVisibility(m.meshShell, f))
            continue;
        const int* face = &m.faceList[size_t(m.faceStarts[f])];
        for (int k = 0; k < face[0]; ++k)
            m.nodeFlags[size_t(face[1 + k])] &= uint8_t(~kNodeNotOnVisibleFace);
    }
}

void CSVDoc::CopyToShellMesh(const float* coordinates) {
    OwnVertexMesh& own = mesh.shellMesh;
    // The input holds three floats per model node. For vertex 5 with node 12, entries 36 to 38 are
    // copied to points 15 to 17. The array is rewritten in place because the shell reads it by
    // reference.
    for (size_t v = 0; v < own.vertexNode.size(); ++v)
        std::copy(coordinates + 3 * size_t(own.vertexNode[v]),
                  coordinates + 3 * size_t(own.vertexNode[v]) + 3, &own.points[3 * v]);
    // The library cannot notice a change made directly in the referenced array, so it has to be
    // told.
    if (mesh.shellShell > 0)
        gfx::MarkShellChanged(mesh.shellShell);
}

void CSVDoc::CopyToRodMesh(const float* coordinates) {
    // As for the shell mesh, but a rod's two nodes are each copied to four vertices, which keeps
    // both of its polygons on the deformed line.
    OwnVertexMesh& own = mesh.rodMesh;
    for (size_t v = 0; v < own.vertexNode.size(); ++v)
        std::copy(coordinates + 3 * size_t(own.vertexNode[v]),
                  coordinates + 3 * size_t(own.vertexNode[v]) + 3, &own.points[3 * v]);
    if (mesh.rodShell > 0)
        gfx::MarkShellChanged(mesh.rodShell);
}

void CSVDoc::ShowResultDisplay(bool show) {
    const gfx::Key fe = FeSegment();
    if (femodelSegment > 0 && gfx::OpenSegmentByKey(femodelSegment)) {
        if (show)
            gfx::UnsetAttribute(gfx::Attribute::Visibility);
        else
            gfx::SetVisibility("everything = off");
        gfx::CloseSegment();
    }
    if (fe > 0 && gfx::OpenSegmentByKey(fe)) {
        // "FEMODEL" only drops its override, but "FE" gets its full visibility written anew from
        // the view's switches, so switches changed while the display was hidden take effect.
        // Without a view, nodes are off and faces and edges on.
        if (show) {
            auto onOff = [](bool v) { return v ? "on" : "off"; };
            const bool nodes = view ? view->nodesOn : false;
            const bool faces = view ? view->facesOn : true;
            const bool edges = view ? view->edgesOn : true;
            char text[256];
            std::snprintf(text, sizeof text,
                          "lights = (faces = on, edges = off, markers = off), cutting planes = "
                          "on, markers = %s, faces=%s, edges= %s, lines=off, text = on",
                          onOff(nodes), onOff(faces), onOff(edges));
            gfx::SetVisibility(text);
        } else {
            gfx::SetVisibility("everything = off");
        }
        gfx::CloseSegment();
    }
    if (view)
        view->ShowOverlays(show);
    shown = show;
    RedrawHost();
}

void CSVDoc::ComputeAverageEdgeLength() {
    MeshDisplay& m = mesh;
    m.averageEdgeLength = 0;
    if (m.elementCount < 2)
        return;
    // Samples a large model instead of reading all of it. With 1000 elements the step is 10 and
    // elements 1, 11, up to 991 are used, which is 100 samples; below 200 elements the step is 1.
    const int step = std::max(1, m.elementCount / 100);
    double sum = 0;
    int count = 0;
    for (int e = 1; e < m.elementCount; e += step) {
        if (m.elementFaces[2 * e + 1] <= m.elementFaces[2 * e])
            continue;
        // Only the element's first face is measured. A rod's line is counted there and back, which
        // adds to both sum and count and so leaves its own mean length unchanged.
        const int* face = &m.faceList[size_t(m.faceStarts[size_t(m.elementFaces[2 * e])])];
        ForEachEdge(face, [&](int a, int b) {
            const float* p = &m.undeformed[3 * size_t(a)];
            const float* q = &m.undeformed[3 * size_t(b)];
            sum += std::sqrt(double(p[0] - q[0]) * (p[0] - q[0]) +
                             double(p[1] - q[1]) * (p[1] - q[1]) +
                             double(p[2] - q[2]) * (p[2] - q[2]));
            ++count;
        });
    }
    m.averageEdgeLength = count ? sum / count : 0;
}

void GetMeshBoundingBox(gfx::Key modelSegment, float minimum[3], float size[3]) {
    // The box at the origin with sides of 1 is the answer when there is no mesh segment or the
    // library finds no box, so callers do not get a zero size from that case.
    for (int k = 0; k < 3; ++k) {
        minimum[k] = 0;
        size[k] = 1;
    }
    gfx::Key meshSegment = -1;
    for (gfx::Key sub : gfx::Subsegments(modelSegment))
        if (strcasecmp(gfx::SegmentName(sub).c_str(), "FEMesh") == 0)
            meshSegment = sub;
    gfx::Point lo, hi;
    if (meshSegment < 0 || !gfx::ComputeCircumscribingBox(meshSegment, &lo, &hi))
        return;
    gfx::Point wlo = lo, whi = hi;
    gfx::ConvertCoordinates(meshSegment, "object", lo, "world", &wlo);
    gfx::ConvertCoordinates(meshSegment, "object", hi, "world", &whi);
    const double a[3] = {wlo.x, wlo.y, wlo.z}, b[3] = {whi.x, whi.y, whi.z};
    // A transformation can reverse an axis, so the corners are put in order again. If 2 and 5
    // become -2 and -5, the minimum is -5 and the size 3.
    for (int k = 0; k < 3; ++k) {
        minimum[k] = float(std::min(a[k], b[k]));
        size[k] = float(std::fabs(b[k] - a[k]));
    }
}

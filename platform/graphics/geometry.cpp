// Geometry: inserting it into the open segment, attributes of single faces, edges and
// vertices, and reading it back.
//
// Shells by reference keep the caller's arrays (Geometry::refPoints, refFaces) and are read
// again at every drawing; every reader walks the face list through ForEachFace, which skips a
// face whose count or vertex index is out of range, so a bad list from a file is never read
// out of bounds. Per-entity tables are sized on first use; vertex colour indices are copied.
#include "graphics/database.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// Shared first step of the insert calls. The segment's list owns the new object and the database
// index maps its key to a plain pointer; the caller fills in the rest through the pointer
// returned. Null means no segment is open, which callers turn into -1.
Geometry* AddGeometry(GeoKind kind) {
    Segment* s = OpenSeg();
    if (!s)
        return nullptr;
    auto g = std::make_unique<Geometry>();
    g->key = NewKey();
    g->kind = kind;
    g->owner = s;
    // Taken before the move below, which leaves `g` empty; the index and the return value both
    // need the address.
    Geometry* raw = g.get();
    Db().geometry[raw->key] = raw;
    s->geometry.push_back(std::move(g));
    NoteActivity(s, kActivityGeometry);
    return raw;
}

// Whether shell arrays are there for the sizes given; counted when not.
bool ShellArraysGiven(int pointCount, const float* points, int faceListLength,
                      const int* faceList) {
    // A null array passes when its length is 0, so a shell with no points and no faces is
    // accepted, while 3 points with a null pointer are refused.
    if (pointCount >= 0 && faceListLength >= 0 && (pointCount == 0 || points) &&
        (faceListLength == 0 || faceList))
        return true;
    ++MutableDiagnostics().invalidKeys;
    return false;
}

// A polyline or polygon over copies of `count` points.
Key InsertPoints(GeoKind kind, int count, const float* points) {
    // Checked before AddGeometry, so a refused call leaves no half-filled geometry in the segment.
    // A count of 0 is accepted and gives a line without points.
    if (count < 0 || (count > 0 && !points)) {
        ++MutableDiagnostics().invalidKeys;
        return -1;
    }
    Geometry* g = AddGeometry(kind);
    if (!g)
        return -1;
    g->ownPoints.assign(points, points + 3 * size_t(count));
    return g->key;
}

// The visitor does nothing because just the return value of the walk is wanted. Callers store it
// as `faceCount`, the upper limit for face numbers in FaceInRange.
int CountFaces(const Geometry& g) {
    return ForEachFace(
        g, [](int, int, const int*) {}, false);
}

// Points a shell by reference at the caller's arrays.
void Reference(Geometry* g, int pointCount, const float* points, int faceListLength,
               const int* faceList) {
    // Sizes and pointers must be stored before the count, since CountFaces walks the list through
    // `g`. The per-entity tables are left alone, so attributes set earlier stay with the same face
    // and vertex numbers under the new arrays.
    g->pointCount = pointCount;
    g->refPoints = points;
    g->faceListLength = faceListLength;
    g->refFaces = faceList;
    g->faceCount = CountFaces(*g);
}

// The shell or mesh with this key; null and counted otherwise.
Geometry* Surface(Key key) {
    Geometry* g = GeometryByKey(key);
    if (!g || !g->IsSurface()) {
        ++MutableDiagnostics().invalidKeys;
        return nullptr;
    }
    return g;
}

// Tests against the stored `faceCount`, not a fresh walk. After a caller edits a referenced face
// list in place, new face numbers are accepted once MarkShellChanged has recounted.
bool FaceInRange(Geometry* g, int face) {
    if (face >= 0 && face < g->faceCount)
        return true;
    ++MutableDiagnostics().invalidKeys;
    return false;
}

bool VertexInRange(Geometry* g, int vertex) {
    if (vertex >= 0 && vertex < g->PointCount())
        return true;
    ++MutableDiagnostics().invalidKeys;
    return false;
}

// Reports an attribute change on the owning segment. Edits to points or face lists report
// kActivityGeometry instead, so call-backs can tell the two apart.
void Changed(Geometry* g) {
    NoteActivity(g->owner, kActivityAttributes);
}

// Sets entry `index` of a per-face (or, with `perVertex`, per-vertex) table of a shell, sizing
// the table to the shell with `unset` entries on first use.
template <typename T>
void SetEntity(Key shell, int index, bool perVertex, std::vector<T> EntityAttrs::*table,
               const T& value, const T& unset) {
    // The index is checked before the table is touched, so a bad key or index changes nothing and
    // reports no activity.
    Geometry* g = Surface(shell);
    if (!g || !(perVertex ? VertexInRange(g, index) : FaceInRange(g, index)))
        return;
    std::vector<T>& t = g->attrs.*table;
    // With 10 faces and index 3 the size is max(10, 4) = 10. A table that is already long enough
    // keeps its length; one made when the shell was smaller grows, and its new entries start as
    // `unset`.
    int size = std::max(perVertex ? g->PointCount() : g->faceCount, index + 1);
    if (int(t.size()) < size)
        t.resize(size_t(size), unset);
    t[size_t(index)] = value;
    Changed(g);
}

// Resets entry `index` of such a table to `unset` (a table never set stays unallocated).
template <typename T>
void UnsetEntity(Key shell, int index, bool perVertex, std::vector<T> EntityAttrs::*table,
                 const T& unset) {
    Geometry* g = Surface(shell);
    if (!g || !(perVertex ? VertexInRange(g, index) : FaceInRange(g, index)))
        return;
    std::vector<T>& t = g->attrs.*table;
    // An index past the end of the table was never set, so there is nothing to reset and no
    // activity to report. The table keeps its length even when its last set entry goes.
    if (index < int(t.size())) {
        t[size_t(index)] = unset;
        Changed(g);
    }
}

// Marks the colour as set; a default-constructed ColorSpec has `set` false and serves as the "no
// own colour" entry in the tables.
ColorSpec ValueSpec(Rgb c) {
    ColorSpec s;
    s.set = true;
    s.rgb = c;
    return s;
}

// Stores the index itself, fraction included, and not a colour, so the result follows the colour
// map in force where the shell is drawn.
ColorSpec IndexSpec(double index) {
    ColorSpec s;
    s.set = true;
    s.byIndex = true;
    s.index = index;
    return s;
}

// Finds or creates the attributes of the edge between two vertices. Both numbers are
// range-checked, but the pair need not occur in a face. Activity is reported here, before the
// caller writes through the pointer, so callers need no report of their own.
EdgeAttr* EdgeSlot(Key shell, int a, int b) {
    Geometry* g = Surface(shell);
    if (!g || !VertexInRange(g, a) || !VertexInRange(g, b))
        return nullptr;
    Changed(g);
    // The subscript adds an entry when the edge has none. The unset calls therefore follow up with
    // DropEmptyEdge, or resetting an untouched edge would leave an empty entry behind.
    return &g->attrs.edges[EdgeKey(a, b)];
}

// Erases the edge's entry once visibility, colour and weight are all unset. An edge with both a
// colour and a weight keeps its entry after UnsetEdgeColor, because the weight still needs it. The
// unset weight is recognised with isnan, as NaN does not compare equal even to itself.
void DropEmptyEdge(Geometry* g, int a, int b) {
    auto it = g->attrs.edges.find(EdgeKey(a, b));
    if (it != g->attrs.edges.end() && it->second.visible < 0 && !it->second.color.set &&
        std::isnan(it->second.weight))
        g->attrs.edges.erase(it);
}

// Appends one code point as one to four bytes: the lead byte carries the length and the top bits,
// each following byte six more bits. For 0x20AC the three-byte branch gives 0xE2, 0x82, 0xAC.
void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        *out += char(c);
    } else if (c < 0x800) {
        *out += char(0xC0 | (c >> 6));
        *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += char(0xE0 | (c >> 12));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    } else {
        *out += char(0xF0 | (c >> 18));
        *out += char(0x80 | ((c >> 12) & 0x3F));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    }
}

// Grows the box to hold `p`. The first point becomes both corners, so callers need not initialise
// `lo` and `hi`, and these stay untouched while `any` is false.
void Extend(Point* lo, Point* hi, bool* any, const Point& p) {
    if (!*any) {
        *lo = *hi = p;
        *any = true;
        return;
    }
    lo->x = std::min(lo->x, p.x);
    lo->y = std::min(lo->y, p.y);
    lo->z = std::min(lo->z, p.z);
    hi->x = std::max(hi->x, p.x);
    hi->y = std::max(hi->y, p.y);
    hi->z = std::max(hi->z, p.z);
}

// Points are transformed before they are compared, so the box is aligned to the axes of the target
// coordinates. Points that no face uses count as well.
void BoxOfGeometry(const Geometry& g, const Matrix& m, Point* lo, Point* hi, bool* any) {
    switch (g.kind) {
    case GeoKind::Shell:
    case GeoKind::Mesh:
    case GeoKind::Polyline:
    case GeoKind::Polygon:
    case GeoKind::Line: {
        const float* p = g.Points();
        int n = g.PointCount();
        for (int i = 0; i < n; ++i)
            Extend(lo, hi, any, TransformPoint(m, {p[3 * i], p[3 * i + 1], p[3 * i + 2]}));
        break;
    }
    // Just the anchor point counts: the extent of the glyphs, symbol or pixels depends on the view
    // and is not part of the box.
    case GeoKind::Marker:
    case GeoKind::Text:
    case GeoKind::Image:
        Extend(lo, hi, any, TransformPoint(m, g.at));
        break;
    // A plane has no bounds, so it adds nothing.
    case GeoKind::CuttingPlane:
        break;
    }
}

// `m` maps this segment's object coordinates to those of the starting segment. The starting
// segment's own matrix is not applied, which keeps the result in its object coordinates.
void BoxOfSegment(const Segment& s, const Matrix& m, Point* lo, Point* hi, bool* any, int depth) {
    // Bounds the recursion, so a chain of includes that leads back to itself still ends. Contents
    // more than 64 levels below the start add nothing.
    if (depth > 64)
        return;
    for (const auto& g : s.geometry)
        BoxOfGeometry(*g, m, lo, hi, any);
    auto sub = [&](const Segment& c) {
        // The child's matrix comes first, then the accumulated one. With a child moved by 1 in x
        // under a parent scaled by 2, the child's origin goes to 1 and then to 2.
        Matrix cm = c.attrs.matrix ? MatrixProduct(*c.attrs.matrix, m) : m;
        BoxOfSegment(c, cm, lo, hi, any, depth + 1);
    };
    for (const auto& c : s.children)
        sub(*c);
    // An include is measured like a child, under this segment's matrix. One whose target no longer
    // exists is passed over.
    for (const auto& inc : s.includes)
        if (Segment* t = SegmentByKey(inc->target))
            sub(*t);
}

} // namespace

// --- Inserting ------------------------------------------------------------------------------

Key InsertShellByRef(int pointCount, const float* points, int faceListLength, const int* faceList) {
    if (!ShellArraysGiven(pointCount, points, faceListLength, faceList))
        return -1;
    Geometry* g = AddGeometry(GeoKind::Shell);
    if (!g)
        return -1;
    // ReferenceShellArrays accepts a shell only with this flag. The caller's arrays must stay
    // alive as long as the shell refers to them.
    g->byReference = true;
    Reference(g, pointCount, points, faceListLength, faceList);
    return g->key;
}

Key InsertShell(int pointCount, const float* points, int faceListLength, const int* faceList) {
    if (!ShellArraysGiven(pointCount, points, faceListLength, faceList))
        return -1;
    Geometry* g = AddGeometry(GeoKind::Shell);
    if (!g)
        return -1;
    g->ownPoints.assign(points, points + 3 * size_t(pointCount));
    g->ownFaces.assign(faceList, faceList + faceListLength);
    // Counted after both copies are in place, because the walk reads them.
    g->faceCount = CountFaces(*g);
    return g->key;
}

void ReferenceShellArrays(Key shell, int pointCount, const float* points, int faceListLength,
                          const int* faceList) {
    Geometry* g = GeometryByKey(shell);
    if (!g || g->kind != GeoKind::Shell || !g->byReference) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    // Refused arrays leave the shell on its former ones, with its face count unchanged.
    if (!ShellArraysGiven(pointCount, points, faceListLength, faceList))
        return;
    Reference(g, pointCount, points, faceListLength, faceList);
    NoteActivity(g->owner, kActivityGeometry);
}

void MarkShellChanged(Key shell) {
    Geometry* g = Surface(shell);
    if (!g)
        return;
    // The caller can rewrite a referenced list without any call here, so the stored count may be
    // out of date and is taken again. Moved points alone leave it the same.
    g->faceCount = CountFaces(*g);
    NoteActivity(g->owner, kActivityGeometry);
}

Key InsertMesh(int rows, int columns, const float* points) {
    if (rows < 1 || columns < 1 || !points) {
        ++MutableDiagnostics().invalidKeys;
        return -1;
    }
    Geometry* g = AddGeometry(GeoKind::Mesh);
    if (!g)
        return -1;
    g->rows = rows;
    g->columns = columns;
    // Widening to size_t before multiplying keeps the product out of int range limits on large
    // grids.
    g->ownPoints.assign(points, points + 3 * size_t(rows) * size_t(columns));
    auto at = [rows](int r, int c) { return c * rows + r; };
    // Columns on the outside give face (r, c) the number c * (rows - 1) + r. With 3 rows and 2
    // columns, face (1, 0) is number 1 and its list entry is 4, 1, 4, 5, 2. A single row or column
    // makes a mesh with points and no faces.
    for (int c = 0; c + 1 < columns; ++c)
        for (int r = 0; r + 1 < rows; ++r) {
            int quad[5] = {4, at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
            g->ownFaces.insert(g->ownFaces.end(), quad, quad + 5);
        }
    g->faceCount = CountFaces(*g);
    return g->key;
}

Key InsertPolyline(int count, const float* points) {
    return InsertPoints(GeoKind::Polyline, count, points);
}

Key InsertLine(const Point& from, const Point& to) {
    Geometry* g = AddGeometry(GeoKind::Line);
    if (!g)
        return -1;
    // Stored as two points in the same form as a polyline, narrowed to float, so BoxOfGeometry and
    // ShowLinePoints handle both kinds alike.
    g->ownPoints = {float(from.x), float(from.y), float(from.z),
                    float(to.x),   float(to.y),   float(to.z)};
    return g->key;
}

Key InsertPolygon(int count, const float* points) {
    return InsertPoints(GeoKind::Polygon, count, points);
}

Key InsertMarker(const Point& at) {
    Geometry* g = AddGeometry(GeoKind::Marker);
    if (!g)
        return -1;
    g->at = at;
    return g->key;
}

Key InsertText(const Point& at, std::string_view text) {
    Geometry* g = AddGeometry(GeoKind::Text);
    if (!g)
        return -1;
    g->at = at;
    g->text = std::string(text);
    return g->key;
}

Key InsertUnicodeText(const Point& at, std::u16string_view text) {
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400
            // + 0x200 = 0x1F600. The second unit is then skipped, or it would be encoded again on
            // its own.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(&utf8, c);
    }
    return InsertText(at, utf8);
}

Key InsertImageByRef(const Point& at, int width, int height, uint8_t* rgb, size_t bytes) {
    // Dividing the buffer size avoids a product that could overflow, and the width test comes
    // first so the divisor is not 0. A 4 x 2 image needs 24 bytes: 24 / 3 / 4 = 2 passes, 23 / 3 /
    // 4 = 1 is refused.
    if (width <= 0 || height <= 0 || !rgb || bytes / 3 / size_t(width) < size_t(height)) {
        ++MutableDiagnostics().refusedImages;
        return -1;
    }
    Geometry* g = AddGeometry(GeoKind::Image);
    if (!g)
        return -1;
    g->at = at;
    g->width = width;
    g->height = height;
    // The buffer stays the caller's and must outlive its use by this geometry, since a driver may
    // render into it.
    g->pixels = rgb;
    return g->key;
}

Key InsertCuttingPlane(double a, double b, double c, double d) {
    // Without a normal the equation describes no plane. The offset `d` may have any value.
    if (a == 0 && b == 0 && c == 0) {
        ++MutableDiagnostics().malformedOptions;
        return -1;
    }
    Geometry* g = AddGeometry(GeoKind::CuttingPlane);
    if (!g)
        return -1;
    g->plane[0] = a;
    g->plane[1] = b;
    g->plane[2] = c;
    g->plane[3] = d;
    return g->key;
}

void RestartInk() {
    // -1 is not a valid key, so the next InsertInk finds no line to continue and starts one.
    Db().inkLine = -1;
}

Key InsertInk(const Point& at) {
    Database& db = Db();
    Segment* s = OpenSeg();
    if (!s)
        return -1;
    Geometry* g = GeometryByKey(db.inkLine);
    // The line is continued while it still exists and belongs to the open segment. If it was
    // deleted, or another segment is open now, a new line starts with this point alone.
    if (!g || g->owner != s) {
        float p[3] = {float(at.x), float(at.y), float(at.z)};
        db.inkLine = InsertPolyline(1, p);
        return db.inkLine;
    }
    g->ownPoints.insert(g->ownPoints.end(), {float(at.x), float(at.y), float(at.z)});
    // Needed here because appending bypasses AddGeometry, which reports the activity for a new
    // line.
    NoteActivity(s, kActivityGeometry);
    return g->key;
}

// --- Reading back ---------------------------------------------------------------------------

bool ShowShellSize(Key shell, int* pointCount, int* faceListLength) {
    Geometry* g = Surface(shell);
    if (!g)
        return false;
    *pointCount = g->PointCount();
    *faceListLength = g->FaceListLength();
    return true;
}

bool ShowShell(Key shell, std::vector<float>* points, std::vector<int>* faceList) {
    Geometry* g = Surface(shell);
    if (!g)
        return false;
    // Either output may be null when the caller wants just the other. For a shell by reference
    // this copies what the caller's arrays hold now.
    if (points)
        points->assign(g->Points(), g->Points() + 3 * size_t(g->PointCount()));
    if (faceList)
        faceList->assign(g->Faces(), g->Faces() + g->FaceListLength());
    return true;
}

bool ShowShellPoints(Key shell, int offset, int count, float* points) {
    Geometry* g = Surface(shell);
    if (!g || offset < 0 || count < 0 || offset + count > g->PointCount())
        return false;
    // Offset and count are in points of three floats: offset 2 and count 3 copy floats 6 to 14.
    // `points` must have room for 3 * count floats.
    std::copy(g->Points() + 3 * size_t(offset), g->Points() + 3 * size_t(offset + count), points);
    return true;
}

int ShellFaceCount(Key shellOrMesh) {
    Geometry* g = Surface(shellOrMesh);
    // Walks the list afresh, so edits to a referenced list show here even before MarkShellChanged
    // updates the stored count.
    return g ? CountFaces(*g) : 0;
}

bool ShowMeshSize(Key mesh, int* rows, int* columns) {
    Geometry* g = GeometryByKey(mesh);
    if (!g || g->kind != GeoKind::Mesh)
        return false;
    *rows = g->rows;
    *columns = g->columns;
    return true;
}

bool ShowMarker(Key marker, Point* at) {
    Geometry* g = GeometryByKey(marker);
    if (!g || g->kind != GeoKind::Marker)
        return false;
    *at = g->at;
    return true;
}

bool ShowLinePoints(Key line, std::vector<float>* points) {
    Geometry* g = GeometryByKey(line);
    if (!g || (g->kind != GeoKind::Line && g->kind != GeoKind::Polyline))
        return false;
    points->assign(g->Points(), g->Points() + 3 * size_t(g->PointCount()));
    return true;
}

bool ShowText(Key text, Point* at, std::string* utf8) {
    Geometry* g = GeometryByKey(text);
    if (!g || g->kind != GeoKind::Text)
        return false;
    *at = g->at;
    *utf8 = g->text;
    return true;
}

bool ShowCuttingPlane(Key plane, double coefficients[4]) {
    Geometry* g = GeometryByKey(plane);
    if (!g || g->kind != GeoKind::CuttingPlane)
        return false;
    std::copy(g->plane, g->plane + 4, coefficients);
    return true;
}

// The key is tried as geometry first, then as a segment. An empty segment gives false without
// being counted as an invalid key, and the corners are left unwritten whenever the answer is
// false.
bool ComputeCircumscribingBox(Key key, Point* min, Point* max) {
    bool any = false;
    if (Geometry* g = GeometryByKey(key))
        BoxOfGeometry(*g, IdentityMatrix(), min, max, &any);
    else if (Segment* s = SegmentByKey(key))
        BoxOfSegment(*s, IdentityMatrix(), min, max, &any, 0);
    else
        ++MutableDiagnostics().invalidKeys;
    return any;
}

// --- Single faces, edges and vertices -------------------------------------------------------

void SetFaceVisibility(Key shell, int face, bool visible) {
    // Visibility has three states: 1 on, 0 off, and -1 for no own setting, which lets the
    // segment's net visibility apply.
    SetEntity(shell, face, false, &EntityAttrs::faceVisible, int8_t(visible ? 1 : 0), int8_t(-1));
}
void UnsetFaceVisibility(Key shell, int face) {
    UnsetEntity(shell, face, false, &EntityAttrs::faceVisible, int8_t(-1));
}
void SetFaceColor(Key shell, int face, Rgb color) {
    SetEntity(shell, face, false, &EntityAttrs::faceColor, ValueSpec(color), ColorSpec());
}
void SetFaceColorByIndex(Key shell, int face, double index) {
    // Shares the table with SetFaceColor, so whichever of the two was called last decides the
    // face's colour.
    SetEntity(shell, face, false, &EntityAttrs::faceColor, IndexSpec(index), ColorSpec());
}
void UnsetFaceColor(Key shell, int face) {
    UnsetEntity(shell, face, false, &EntityAttrs::faceColor, ColorSpec());
}

void SetEdgeVisibility(Key shell, int a, int b, bool visible) {
    if (EdgeAttr* e = EdgeSlot(shell, a, b))
        e->visible = visible ? 1 : 0;
}

void UnsetEdgeVisibility(Key shell, int a, int b) {
    if (EdgeAttr* e = EdgeSlot(shell, a, b)) {
        e->visible = -1;
        // Runs after the reset, since it tests the current values. It may erase the entry, so `e`
        // must not be used afterwards.
        DropEmptyEdge(GeometryByKey(shell), a, b);
    }
}

void SetEdgeColor(Key shell, int a, int b, Rgb color) {
    if (EdgeAttr* e = EdgeSlot(shell, a, b))
        e->color = ValueSpec(color);
}

void SetEdgeColorByIndex(Key shell, int a, int b, double index) {
    if (EdgeAttr* e = EdgeSlot(shell, a, b))
        e->color = IndexSpec(index);
}

void UnsetEdgeColor(Key shell, int a, int b) {
    if (EdgeAttr* e = EdgeSlot(shell, a, b)) {
        e->color = ColorSpec();
        DropEmptyEdge(GeometryByKey(shell), a, b);
    }
}

void SetEdgeWeight(Key shell, int a, int b, double weight) {
    if (EdgeAttr* e = EdgeSlot(shell, a, b))
        e->weight = float(weight);
}

void UnsetEdgeWeight(Key shell, int a, int b) {
    if (EdgeAttr* e = EdgeSlot(shell, a, b)) {
        e->weight = kUnsetFloat;
        DropEmptyEdge(GeometryByKey(shell), a, b);
    }
}

void SetVertexVisibility(Key shell, int vertex, bool visible) {
    SetEntity(shell, vertex, true, &EntityAttrs::vertexVisible, int8_t(visible ? 1 : 0),
              int8_t(-1));
}
void UnsetVertexVisibility(Key shell, int vertex) {
    UnsetEntity(shell, vertex, true, &EntityAttrs::vertexVisible, int8_t(-1));
}
void SetVertexMarkerSize(Key shell, int vertex, double size) {
    SetEntity(shell, vertex, true, &EntityAttrs::vertexMarkerSize, float(size), kUnsetFloat);
}
void UnsetVertexMarkerSize(Key shell, int vertex) {
    UnsetEntity(shell, vertex, true, &EntityAttrs::vertexMarkerSize, kUnsetFloat);
}
void SetVertexColor(Key shell, int vertex, Rgb color) {
    // This table is separate from the per-type index tables that SetVertexColorsByFIndex fills;
    // UnsetVertexColors does not clear it.
    SetEntity(shell, vertex, true, &EntityAttrs::vertexColor, ValueSpec(color), ColorSpec());
}
void SetVertexColorByIndex(Key shell, int vertex, double index) {
    SetEntity(shell, vertex, true, &EntityAttrs::vertexColor, IndexSpec(index), ColorSpec());
}
void UnsetVertexColor(Key shell, int vertex) {
    UnsetEntity(shell, vertex, true, &EntityAttrs::vertexColor, ColorSpec());
}

namespace {

// The vertex colour tables a type list names; false when a name is unknown.
bool VertexColorTypes(std::string_view types, bool which[3]) {
    OptionList items;
    if (!ParseOptions(types, &items) || items.empty())
        return false;
    // Callers pass an uninitialised array, so it is cleared before names are added. Its contents
    // count only when the result is true, as an unknown name ends the loop partway.
    which[0] = which[1] = which[2] = false;
    for (const OptionItem& item : items) {
        if (item.name == "faces" || item.name == "face")
            which[kVcFaces] = true;
        else if (item.name == "edges" || item.name == "edge")
            which[kVcEdges] = true;
        else if (item.name == "markers" || item.name == "marker" || item.name == "vertices")
            which[kVcMarkers] = true;
        else if (item.name == "geometry" || item.name == "everything")
            which[0] = which[1] = which[2] = true;
        else
            return false;
    }
    return true;
}

} // namespace

void SetVertexColorsByFIndex(Key shell, std::string_view types, int offset, int count,
                             const float* indices) {
    Geometry* g = Surface(shell);
    bool which[3];
    if (!g)
        return;
    // The type list and the range are both checked before a table is touched, so a refused call
    // leaves all three as they were.
    if (!VertexColorTypes(types, which)) {
        ++MutableDiagnostics().malformedOptions;
        return;
    }
    int n = g->PointCount();
    if (offset < 0 || count < 0 || offset + count > n || (count > 0 && !indices)) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    for (int t = 0; t < 3; ++t) {
        if (!which[t])
            continue;
        std::vector<float>& table = g->attrs.vertexIndex[t];
        // Vertices outside the given span keep their earlier index, or stay unset in a new table.
        // With 8 points, offset 2 and count 3, a new table has values for vertices 2 to 4 and
        // unset entries elsewhere.
        if (int(table.size()) < n)
            table.resize(size_t(n), kUnsetFloat);
        std::copy(indices, indices + count, table.begin() + offset);
    }
    Changed(g);
}

void UnsetVertexColors(Key shell, std::string_view types) {
    Geometry* g = Surface(shell);
    bool which[3];
    if (!g)
        return;
    if (!VertexColorTypes(types, which)) {
        ++MutableDiagnostics().malformedOptions;
        return;
    }
    // Drops the whole table of each listed type, whatever spans it was filled in; a later set call
    // sizes it again from unset entries.
    for (int t = 0; t < 3; ++t)
        if (which[t])
            g->attrs.vertexIndex[t].clear();
    Changed(g);
}

bool ShowNetFaceVisibility(Key shell, int face) {
    Geometry* g = Surface(shell);
    if (!g)
        return false;
    const auto& own = g->attrs.faceVisible;
    // The size test also covers a table that was never allocated. A face number out of range falls
    // through to the segment's answer.
    if (face >= 0 && face < int(own.size()) && own[size_t(face)] >= 0)
        return own[size_t(face)] == 1;
    NetState st;
    // A path of one segment stands for that segment and its owners, so settings reached through an
    // include are not considered.
    NetAlong({g->owner->key}, &st);
    return (st.visible & kVisFaces) != 0;
}

bool ShowNetEdgeVisibility(Key shell, int a, int b) {
    Geometry* g = Surface(shell);
    if (!g)
        return false;
    // Looks up with find, not EdgeSlot, so a query neither creates an entry nor reports activity.
    auto it = g->attrs.edges.find(EdgeKey(a, b));
    if (it != g->attrs.edges.end() && it->second.visible >= 0)
        return it->second.visible == 1;
    NetState st;
    NetAlong({g->owner->key}, &st);
    return (st.visible & kVisEdges) != 0;
}

bool ShowNetVertexVisibility(Key shell, int vertex, std::string_view component) {
    Geometry* g = Surface(shell);
    if (!g)
        return false;
    const auto& own = g->attrs.vertexVisible;
    if (vertex >= 0 && vertex < int(own.size()) && own[size_t(vertex)] >= 0)
        return own[size_t(vertex)] == 1;
    // Answered before the net state is consulted: with this component a vertex without its own
    // setting counts as on, even where the segment hides vertices.
    if (NormaliseName(component) == "markers only")
        return true;
    NetState st;
    NetAlong({g->owner->key}, &st);
    return (st.visible & kVisVertices) != 0;
}

} // namespace gfx

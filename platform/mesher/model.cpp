// Discrete models from tagged triangles.
//
// Design note. A model owns its points and four entity lists; `index_` finds an entity by
// (kind, tag). Invariants: (1) every face, edge and vertex tag is unique within its kind over
// all joined parts (the caller numbers them with one counter); (2) a face's `regions` name the
// regions whose shells use that face on that side; (3) regions of a part reference faces of the
// same part only, so parts never share points.
//
// Regions. Each triangle has two sides. Around every mesh edge the triangles that use it are
// sorted by angle; the space between two neighbours in that order touches one side of each, and
// those two sides are joined. The joined groups of sides are the closed shells. A shell whose
// enclosed volume (seen from its sides) is positive bounds a region from outside; a shell with a
// negative volume is a body seen from outside and becomes a cavity shell of the smallest
// positive shell around it (or of nothing: the space outside all bodies is no region).
#include "mesher/model.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <unordered_map>

namespace mesher {

namespace {

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(double s, V3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(V3 a) {
    return std::sqrt(Dot(a, a));
}

// Coordinates are stored flat, three doubles per point, so `i` is a point number and not an
// offset: point 2 sits at entries 6, 7 and 8. No range check is made here.
V3 PointOf(const std::vector<double>& c, int i) {
    return {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
}

// Disjoint groups over 0..n-1, each named by its root, the element that is its own parent. A root
// can change with each Join, so roots may be used as group names only once the joining is over.
struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int Find(int i) {
        // Every step hangs `i` on its grandparent and moves there, which shortens the path for
        // later searches without a second pass or recursion.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void Join(int a, int b) { parent[Find(a)] = Find(b); }
};

// Solid angle of the triangle (a, b, c) seen from the origin (signed by its winding).
double SolidAngle(V3 a, V3 b, V3 c) {
    double la = Norm(a), lb = Norm(b), lc = Norm(c);
    double num = Dot(a, Cross(b, c));
    double den = la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
    return 2 * std::atan2(num, den);
}

// Does the segment p-q pass through the triangle (a, b, c)? Touching counts as no crossing.
bool SegmentCrossesTriangle(V3 p, V3 q, V3 a, V3 b, V3 c) {
    V3 n = Cross(b - a, c - a);
    // These are the signed distances of p and q from the triangle's plane, each multiplied by |n|.
    // Ends on the same side, or an end exactly on the plane, make the product non-negative and
    // mean no crossing. A triangle without area has n = 0 and falls out here too.
    double dp = Dot(p - a, n), dq = Dot(q - a, n);
    double scale = Norm(n) * (Norm(q - p) + 1e-300);
    if (dp * dq >= 0 || std::fabs(dp - dq) < 1e-12 * scale)
        return false;
    // The point where the segment meets the plane: with dp = 1 and dq = -3 it lies 1/4 of the way
    // from p to q. The guard above keeps the divisor away from zero.
    V3 x = p + (dp / (dp - dq)) * (q - p);
    // Each value is the barycentric weight of x times |n|², so `eps` is a margin of 1e-9 in
    // barycentric terms, whatever the size of the triangle. A hit on an edge or corner has a
    // weight near zero and is not counted.
    double s1 = Dot(Cross(b - a, x - a), n), s2 = Dot(Cross(c - b, x - b), n),
           s3 = Dot(Cross(a - c, x - c), n);
    double eps = 1e-9 * Dot(n, n);
    return (s1 > eps && s2 > eps && s3 > eps) || (s1 < -eps && s2 < -eps && s3 < -eps);
}

// Cells of a uniform grid over a box.
struct Grid {
    V3 lo{};
    double cell = 1;
    int n[3] = {1, 1, 1};
    Grid(const std::vector<double>& coords, double cellSize) {
        V3 hi{-1e300, -1e300, -1e300};
        lo = {1e300, 1e300, 1e300};
        for (size_t i = 0; i + 2 < coords.size(); i += 3) {
            lo = {std::min(lo.x, coords[i]), std::min(lo.y, coords[i + 1]),
                  std::min(lo.z, coords[i + 2])};
            hi = {std::max(hi.x, coords[i]), std::max(hi.y, coords[i + 1]),
                  std::max(hi.z, coords[i + 2])};
        }
        // A zero cell size, as when every measured edge has no length, would divide by zero below,
        // so it becomes 1.
        cell = cellSize > 0 ? cellSize : 1;
        double ext[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
        // The extra cell takes points on the upper border: extent 10 with cell 2 gives 6 cells,
        // and the value 10 falls in cell 5. The cap of 2^20 cells per axis keeps Key below 2^60,
        // within 64 bits.
        for (int k = 0; k < 3; k++)
            n[k] = std::clamp(static_cast<int>(ext[k] / cell) + 1, 1, 1 << 20);
    }
    int Index(double v, int axis) const {
        double o = axis == 0 ? lo.x : axis == 1 ? lo.y : lo.z;
        // The clamp sends everything past a capped axis to its last cell. Cell numbers still never
        // decrease with the coordinate, so close points stay in equal or adjacent cells.
        return std::clamp(static_cast<int>((v - o) / cell), 0, n[axis] - 1);
    }
    int64_t Key(int i, int j, int k) const {
        return (static_cast<int64_t>(i) * n[1] + j) * n[2] + k;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Checks on import meshes.

int CountIntersections(const ImportMesh& mesh) {
    const int nt = mesh.TriangleCount();
    if (nt < 2)
        return 0;
    double total = 0;
    for (int t = 0; t < nt; t++) {
        const int32_t* v = &mesh.triangles[3 * t];
        total += Norm(PointOf(mesh.coords, v[1]) - PointOf(mesh.coords, v[0]));
    }
    // The cell is twice the mean length of the first edges of the triangles. Much smaller cells
    // would list a triangle many times, much larger ones would put too many pairs in one cell.
    Grid grid(mesh.coords, 2 * total / nt);
    std::unordered_map<int64_t, std::vector<int>> cells;
    std::vector<std::array<int, 6>> boxes(nt);
    for (int t = 0; t < nt; t++) {
        const int32_t* v = &mesh.triangles[3 * t];
        std::array<int, 6> b{1 << 30, 1 << 30, 1 << 30, -1, -1, -1};
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++) {
                int c = grid.Index(mesh.coords[3 * v[k] + a], a);
                b[a] = std::min(b[a], c);
                b[3 + a] = std::max(b[3 + a], c);
            }
        boxes[t] = b;
        for (int i = b[0]; i <= b[3]; i++)
            for (int j = b[1]; j <= b[4]; j++)
                for (int k = b[2]; k <= b[5]; k++)
                    cells[grid.Key(i, j, k)].push_back(t);
    }
    // A pair can meet in several cells. Storing it as (smaller, larger) in a set counts it once
    // and lets later cells skip the tests for a pair already found.
    std::set<std::pair<int, int>> crossing;
    for (auto& [key, list] : cells)
        for (size_t x = 0; x < list.size(); x++)
            for (size_t y = x + 1; y < list.size(); y++) {
                int s = list[x], t = list[y];
                const int32_t* a = &mesh.triangles[3 * s];
                const int32_t* b = &mesh.triangles[3 * t];
                bool shared = false;
                // Neighbours in the mesh touch at their common vertex by design, so they are left
                // out. The comparison is by vertex number, so two vertices at the same place with
                // different numbers do not count as shared.
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++)
                        shared = shared || a[i] == b[j];
                if (shared || crossing.count({std::min(s, t), std::max(s, t)}))
                    continue;
                V3 pa[3], pb[3];
                for (int i = 0; i < 3; i++) {
                    pa[i] = PointOf(mesh.coords, a[i]);
                    pb[i] = PointOf(mesh.coords, b[i]);
                }
                bool hit = false;
                // When two triangles cross in general position, an edge of at least one passes
                // through the other, so the edges of both are tried. Overlap within one plane
                // gives distances of zero and is not reported.
                for (int i = 0; i < 3 && !hit; i++)
                    hit = SegmentCrossesTriangle(pa[i], pa[(i + 1) % 3], pb[0], pb[1], pb[2]) ||
                          SegmentCrossesTriangle(pb[i], pb[(i + 1) % 3], pa[0], pa[1], pa[2]);
                if (hit)
                    crossing.insert({std::min(s, t), std::max(s, t)});
            }
    return static_cast<int>(crossing.size());
}

// Keeps the first vertex of each cluster in input order and redirects later ones to it, then
// rebuilds the mesh with new numbers. Vertices are compared with kept ones only, so merging does
// not chain: at tolerance 1, points at 0, 0.8 and 1.6 on a line become 0 and 1.6. Returns the
// number of vertices removed; all vertex numbers held by the caller are stale afterwards.
int MergeCoincident(ImportMesh& mesh, double tolerance) {
    const int nv = mesh.VertexCount();
    if (nv == 0 || tolerance <= 0)
        return 0;
    // With cells as wide as the tolerance, a vertex in reach is at most one cell away on each
    // axis, so the 27 cells around a point suffice.
    Grid grid(mesh.coords, tolerance);
    std::unordered_map<int64_t, std::vector<int>> cells;
    std::vector<int> target(nv);
    for (int v = 0; v < nv; v++) {
        V3 p = PointOf(mesh.coords, v);
        int c[3] = {grid.Index(p.x, 0), grid.Index(p.y, 1), grid.Index(p.z, 2)};
        target[v] = v;
        for (int i = c[0] - 1; i <= c[0] + 1 && target[v] == v; i++)
            for (int j = c[1] - 1; j <= c[1] + 1 && target[v] == v; j++)
                for (int k = c[2] - 1; k <= c[2] + 1 && target[v] == v; k++) {
                    // At the border, i, j or k can be -1 or one past the end, and the key may then
                    // equal that of an unrelated cell. This does no harm, because the distance
                    // below decides and not the cell.
                    auto it = cells.find(grid.Key(i, j, k));
                    if (it == cells.end())
                        continue;
                    for (int w : it->second)
                        if (Norm(PointOf(mesh.coords, w) - p) <= tolerance) {
                            target[v] = w;
                            break;
                        }
                }
        // Only kept vertices enter the grid, so every target is its own target and one lookup
        // through `target` reaches the final vertex.
        if (target[v] == v)
            cells[grid.Key(c[0], c[1], c[2])].push_back(v);
    }
    // Compact the kept vertices.
    std::vector<int> number(nv, -1);
    ImportMesh out;
    for (int v = 0; v < nv; v++)
        if (target[v] == v) {
            // The count before the push is the new number, so kept vertices stay in their input
            // order.
            number[v] = out.VertexCount();
            for (int a = 0; a < 3; a++)
                out.coords.push_back(mesh.coords[3 * v + a]);
            out.vertexTags.push_back(mesh.vertexTags.empty() ? 0 : mesh.vertexTags[v]);
        }
    // A kept vertex holds on to its own positive tag; if it has none, it takes the first positive
    // tag among the vertices merged into it. Further tags in the cluster are dropped.
    for (int v = 0; v < nv; v++) {
        int n = number[target[v]];
        if (!mesh.vertexTags.empty() && mesh.vertexTags[v] > 0 && out.vertexTags[n] <= 0)
            out.vertexTags[n] = mesh.vertexTags[v];
    }
    for (int t = 0; t < mesh.TriangleCount(); t++) {
        int a = number[target[mesh.triangles[3 * t]]],
            b = number[target[mesh.triangles[3 * t + 1]]],
            c = number[target[mesh.triangles[3 * t + 2]]];
        // Two corners merged into one leave a triangle without area. Its tag is skipped with it,
        // so triangles and tags stay in step.
        if (a == b || b == c || a == c)
            continue;
        out.triangles.insert(out.triangles.end(), {a, b, c});
        out.triangleTags.push_back(mesh.triangleTags[t]);
    }
    for (const Segment& s : mesh.segments) {
        int a = number[target[s.a]], b = number[target[s.b]];
        if (a != b)
            out.segments.push_back({a, b, s.tag});
    }
    int removed = nv - out.VertexCount();
    mesh = std::move(out);
    return removed;
}

// ---------------------------------------------------------------------------------------------
// Building the model.

std::unique_ptr<DiscreteModel> DiscreteModel::FromMesh(const ImportMesh& mesh, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return std::unique_ptr<DiscreteModel>();
    };
    if (mesh.TriangleCount() == 0)
        return fail("the mesh has no triangle");
    const int nv = mesh.VertexCount();
    auto model = std::make_unique<DiscreteModel>();
    model->points = mesh.coords;
    std::map<int, size_t> faceOf, edgeOf;
    for (int t = 0; t < mesh.TriangleCount(); t++) {
        int tag = mesh.triangleTags[t];
        const int32_t* v = &mesh.triangles[3 * t];
        if (tag < 1)
            return fail("a triangle has no face tag");
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= nv || v[1] >= nv || v[2] >= nv)
            return fail("a triangle names a missing vertex");
        // emplace stores the new position only for an unseen tag; otherwise `it` leads to the
        // existing face. One call both finds and numbers the face.
        auto [it, added] = faceOf.emplace(tag, model->faces.size());
        if (added) {
            model->faces.emplace_back();
            model->faces.back().kind = kFace;
            model->faces.back().tag = tag;
        }
        auto& list = model->faces[it->second].triangles;
        list.insert(list.end(), v, v + 3);
    }
    for (const Segment& s : mesh.segments) {
        if (s.tag < 1 || s.a < 0 || s.b < 0 || s.a >= nv || s.b >= nv)
            return fail("a segment has no edge tag or names a missing vertex");
        auto [it, added] = edgeOf.emplace(s.tag, model->edges.size());
        if (added) {
            model->edges.emplace_back();
            model->edges.back().kind = kEdge;
            model->edges.back().tag = s.tag;
        }
        model->edges[it->second].segments.insert(model->edges[it->second].segments.end(),
                                                 {s.a, s.b});
    }
    std::set<int> vertexTags;
    // The tag list may be shorter than the vertex list or empty. If a tag occurs on several
    // vertices, the first one becomes the model vertex, which keeps tags unique.
    for (int v = 0; v < nv && v < static_cast<int>(mesh.vertexTags.size()); v++)
        if (mesh.vertexTags[v] > 0 && vertexTags.insert(mesh.vertexTags[v]).second) {
            model->vertices.emplace_back();
            model->vertices.back().kind = kVertex;
            model->vertices.back().tag = mesh.vertexTags[v];
            model->vertices.back().point = v;
        }
    model->whole_.kind = -1;
    model->findRegions();
    model->reindex();
    return model;
}

// Finds the closed shells of the newest part and appends its regions. Triangle t has two sides: 2t
// behind its normal and 2t+1 in front of it. Hence `side / 2` gives the triangle and `side % 2`
// the side, the same number that indexes a face's `regions`.
void DiscreteModel::findRegions() {
    // Triangles of all faces (of the last part only: earlier parts have their regions).
    struct Tri {
        int face;
        int32_t v[3];
    };
    std::vector<Tri> tris;
    int firstFace = 0;
    // Walks back from the end, which relies on the faces of one part lying together with the
    // newest part last; AddAsPart keeps this by appending.
    for (int f = static_cast<int>(faces.size()) - 1; f >= 0 && faces[f].part == parts_ - 1; f--)
        firstFace = f;
    for (int f = firstFace; f < static_cast<int>(faces.size()); f++)
        for (size_t i = 0; i + 2 < faces[f].triangles.size(); i += 3)
            tris.push_back(
                {f, {faces[f].triangles[i], faces[f].triangles[i + 1], faces[f].triangles[i + 2]}});
    const int nt = static_cast<int>(tris.size());
    std::map<std::pair<int, int>, std::vector<int>> edgeUse;
    for (int t = 0; t < nt; t++)
        for (int k = 0; k < 3; k++) {
            int a = tris[t].v[k], b = tris[t].v[(k + 1) % 3];
            edgeUse[{std::min(a, b), std::max(a, b)}].push_back(t);
        }
    // Left unnormalised, since only the sign of its dot product is used.
    auto normal = [&](int t) {
        V3 a = PointOf(points, tris[t].v[0]), b = PointOf(points, tris[t].v[1]),
           c = PointOf(points, tris[t].v[2]);
        return Cross(b - a, c - a);
    };
    UnionFind sides(2 * static_cast<size_t>(nt));
    for (auto& [key, users] : edgeUse) {
        if (users.size() == 1) { // an open edge: the two sides meet around it
            // Joining both sides marks the whole group as open, since a group with both sides of a
            // triangle is discarded below. A surface with a hole therefore bounds no region.
            sides.Join(2 * users[0], 2 * users[0] + 1);
            continue;
        }
        V3 pa = PointOf(points, key.first), pb = PointOf(points, key.second);
        V3 d = pb - pa;
        d = (1 / Norm(d)) * d;
        std::vector<std::pair<double, int>> around; // angle, triangle
        std::vector<V3> dirs(users.size());
        V3 e1{}, e2{};
        for (size_t i = 0; i < users.size(); i++) {
            const Tri& t = tris[users[i]];
            int c = t.v[0];
            for (int k = 0; k < 3; k++)
                if (t.v[k] != key.first && t.v[k] != key.second)
                    c = t.v[k];
            V3 u = PointOf(points, c) - pa;
            // Removing the part along the edge leaves the direction from the edge into the
            // triangle, so the angles are measured in the plane perpendicular to the edge.
            u = u - Dot(u, d) * d;
            double l = Norm(u);
            dirs[i] = l > 0 ? (1 / l) * u : u;
            if (i == 0) {
                // The first triangle sets angle zero and e2 completes the frame, so angles grow
                // anticlockwise about `d`. Only the cyclic order matters, and any start would do.
                e1 = dirs[0];
                e2 = Cross(d, e1);
            }
            around.push_back({std::atan2(Dot(dirs[i], e2), Dot(dirs[i], e1)), static_cast<int>(i)});
        }
        std::sort(around.begin(), around.end());
        // The side of each triangle that faces the next one in increasing angle.
        auto sideTowardsIncreasing = [&](int i) {
            V3 w = Cross(d, dirs[i]);
            // `w` points from triangle i towards larger angles. If the normal agrees with it, the
            // front side 1 faces that way, otherwise the back side 0.
            return Dot(normal(users[i]), w) > 0 ? 1 : 0;
        };
        for (size_t k = 0; k < around.size(); k++) {
            // The modulo closes the circle from the last triangle to the first. For two triangles
            // at 0° and 90° the first pass joins the sides facing the 90° wedge, the second those
            // facing the other 270°.
            int i = around[k].second, j = around[(k + 1) % around.size()].second;
            sides.Join(2 * users[i] + sideTowardsIncreasing(i),
                       2 * users[j] + 1 - sideTowardsIncreasing(j));
        }
    }
    // Shells: groups of sides; a shell holding both sides of a triangle is open.
    // In the order of their first side, so regions come in the order of their faces.
    std::map<int, size_t> shellOfRoot;
    std::vector<std::vector<int>> shellSides;
    for (int s = 0; s < 2 * nt; s++) {
        auto [it, added] = shellOfRoot.emplace(sides.Find(s), shellSides.size());
        if (added)
            shellSides.emplace_back();
        shellSides[it->second].push_back(s);
    }
    // The signed volume of a closed shell is the same from any origin; one on the mesh keeps the
    // products small and loses fewer digits when the model lies far from zero.
    V3 origin = nt ? PointOf(points, tris[0].v[0]) : V3{0, 0, 0};
    struct Shell {
        std::vector<int> sides;
        double volume = 0;
        std::set<int> triangles;
    };
    std::vector<Shell> shells;
    for (auto& list : shellSides) {
        Shell s;
        bool open = false;
        for (int side : list)
            if (!s.triangles.insert(side / 2).second)
                open = true;
        if (open)
            continue;
        for (int side : list) {
            const Tri& t = tris[side / 2];
            V3 a = PointOf(points, t.v[0]) - origin, b = PointOf(points, t.v[1]) - origin,
               c = PointOf(points, t.v[2]) - origin;
            double v = Dot(a, Cross(b, c)) / 6;
            // A back side counts the tetrahedron as the winding gives it, a front side with the
            // opposite sign. A closed surface with outward normals thus gets a positive volume
            // from its back sides and the equal negative volume from its front sides.
            s.volume += side % 2 ? -v : v;
        }
        s.sides = list;
        shells.push_back(std::move(s));
    }
    // Winding number of the point p about a shell (1 inside a positive shell).
    auto winding = [&](const Shell& s, V3 p) {
        double sum = 0;
        for (int side : s.sides) {
            const Tri& t = tris[side / 2];
            V3 a = PointOf(points, t.v[0]) - p, b = PointOf(points, t.v[1]) - p,
               c = PointOf(points, t.v[2]) - p;
            sum += side % 2 ? -SolidAngle(a, b, c) : SolidAngle(a, b, c);
        }
        return sum / (4 * M_PI);
    };
    // -1 means that the shell belongs to no region; it remains for the outer side of bodies that
    // lie in nothing else.
    std::vector<int> regionOfShell(shells.size(), -1);
    for (size_t s = 0; s < shells.size(); s++)
        if (shells[s].volume > 0) {
            regionOfShell[s] = static_cast<int>(regions.size());
            regions.emplace_back();
            regions.back().kind = kRegion;
            // The size is read after the append, so the tag is the list position plus one.
            // EntityByTag finds regions by this rule without an index.
            regions.back().tag = static_cast<int>(regions.size());
            regions.back().part = parts_ - 1;
            regions.back().volume = shells[s].volume;
        }
    std::vector<size_t> order; // outer shells first, then the cavities
    for (size_t s = 0; s < shells.size(); s++)
        if (shells[s].volume > 0)
            order.push_back(s);
    for (size_t s = 0; s < shells.size(); s++) {
        if (shells[s].volume > 0)
            continue;
        const Tri& t = tris[shells[s].sides[0] / 2];
        // The centroid of one triangle stands for the whole shell, which is enough if shells do
        // not cross each other.
        V3 p = (1.0 / 3) *
               (PointOf(points, t.v[0]) + PointOf(points, t.v[1]) + PointOf(points, t.v[2]));
        int best = -1;
        for (size_t o = 0; o < shells.size(); o++) {
            // Among shells that hold the point, the smallest is the direct container. With bodies
            // nested as A around B around C, the outer side of C goes to B, not to A.
            if (shells[o].volume <= 0 || (best >= 0 && shells[o].volume >= shells[best].volume))
                continue;
            // A body's inner shell uses the same triangles as its outer view, so the probe point
            // lies on it and the winding number is near the 0.5 threshold. Skipping shells with a
            // common triangle avoids a choice by rounding error.
            bool sharesTriangle = false;
            for (int tri : shells[s].triangles)
                if (shells[o].triangles.count(tri)) {
                    sharesTriangle = true;
                    break;
                }
            if (!sharesTriangle && winding(shells[o], p) > 0.5)
                best = static_cast<int>(o);
        }
        if (best >= 0) {
            regionOfShell[s] = regionOfShell[best];
            // The cavity volume is negative, so adding it subtracts: 8 with a cavity of -1 leaves
            // 7. `shells[best].volume` stays unchanged, so later searches for the smallest
            // container still compare full outer volumes.
            regions[regionOfShell[best]].volume += shells[s].volume;
            order.push_back(s);
        }
    }
    // Because `order` lists the outer shells first, the first entry of a region's `shells` is its
    // outer boundary and the rest are cavities.
    for (size_t s : order) {
        ModelRegion& r = regions[regionOfShell[s]];
        std::vector<FaceUse> uses;
        std::set<std::pair<int, int>> seen;
        for (int side : shells[s].sides) {
            int f = tris[side / 2].face;
            // Many triangles of one face lie in the same shell; the set keeps one use per face and
            // side. A face with both sides in different shells gets a region on each side.
            if (seen.insert({f, side % 2}).second) {
                uses.push_back({f, side % 2});
                faces[f].regions[side % 2] = regionOfShell[s];
            }
        }
        r.shells.push_back(std::move(uses));
    }
}

// Rebuilds the index from scratch and must run after any change to these lists, since it stores
// positions. Regions are left out because their tag already gives their position.
void DiscreteModel::reindex() {
    index_.clear();
    for (size_t i = 0; i < vertices.size(); i++)
        index_[{kVertex, vertices[i].tag}] = i;
    for (size_t i = 0; i < edges.size(); i++)
        index_[{kEdge, edges[i].tag}] = i;
    for (size_t i = 0; i < faces.size(); i++)
        index_[{kFace, faces[i].tag}] = i;
}

// Copies the other model behind this one and shifts every stored position by the old list sizes.
// Vertex, edge and face tags are kept, so they must not clash with those here, while regions get
// new tags. `other` must be a different model, as the loops append to the lists they would be
// reading.
void DiscreteModel::AddAsPart(const DiscreteModel& other) {
    // The offsets must be taken before anything is appended. With 4 points here, point 0 of the
    // other model becomes point 4.
    const int32_t offset = static_cast<int32_t>(points.size() / 3);
    const int part = parts_;
    const int faceOffset = static_cast<int>(faces.size());
    const int regionOffset = static_cast<int>(regions.size());
    points.insert(points.end(), other.points.begin(), other.points.end());
    for (ModelVertex v : other.vertices) {
        v.point += offset;
        v.part = part;
        vertices.push_back(v);
    }
    for (ModelEdge e : other.edges) {
        for (auto& p : e.segments)
            p += offset;
        e.part = part;
        edges.push_back(e);
    }
    for (ModelFace f : other.faces) {
        for (auto& p : f.triangles)
            p += offset;
        for (int& r : f.regions)
            if (r >= 0)
                r += regionOffset;
        f.part = part;
        faces.push_back(f);
    }
    for (ModelRegion r : other.regions) {
        for (auto& shell : r.shells)
            for (FaceUse& u : shell)
                u.face += faceOffset;
        r.part = part;
        // Renumbering keeps the tag equal to position plus one: with two regions present, the
        // first one added gets tag 3.
        r.tag = static_cast<int>(regions.size()) + 1;
        regions.push_back(r);
    }
    // The joined model counts as a single new part, even if it was itself made of several.
    parts_++;
    reindex();
}

// Returns null for an unknown tag or kind. The index holds vertices, edges and faces only, so the
// default case below is reached by faces alone.
Entity* DiscreteModel::EntityByTag(int kind, int tag) {
    if (kind == kRegion)
        return tag >= 1 && tag <= static_cast<int>(regions.size()) ? &regions[tag - 1] : nullptr;
    auto it = index_.find({kind, tag});
    if (it == index_.end())
        return nullptr;
    switch (kind) {
    case kVertex:
        return &vertices[it->second];
    case kEdge:
        return &edges[it->second];
    default:
        return &faces[it->second];
    }
}

const Entity* DiscreteModel::EntityByTag(int kind, int tag) const {
    // Dropping const is allowed here because the other overload only looks things up and changes
    // nothing; the result becomes const again on return.
    return const_cast<DiscreteModel*>(this)->EntityByTag(kind, tag);
}

} // namespace mesher

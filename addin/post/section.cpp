// Sections and section integrals.
//
// Tables of a builder between Reset and the next Reset:
//  1. values_[n] is n . p of node n for the last plane; level_ is n . origin (lowered by the
//     tolerance for drawn sections).
//  2. points_ holds each section point once: a cut edge (a < b) or a node on the plane
//     (b = -1); buckets_ and next_ chain the points of one hash bucket. There is always at
//     least one bucket, whatever the node count.
//  3. faces_ holds the polygons as (count, indices...), each ordered around its centroid.
#include "addin/post/section.h"

#include <algorithm>
#include <cmath>

namespace {

// Element edges as pairs of local node positions.
const int kTetra4Edges[] = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3};
// Each edge of the tetrahedron is split at its midside node, giving twelve pairs: 0-1 and 1-2 are
// the halves of edge 0-2. The corners are 0, 2, 5 and 9.
const int kTetra10Edges[] = {0, 1, 1, 2, 2, 4, 4, 5, 5, 3, 3, 0,
                             0, 6, 6, 9, 2, 7, 7, 9, 5, 8, 8, 9};
// Corners are numbered along x first, then y, then z, so a face runs 0, 1, 3, 2 and not 0, 1, 2,
// 3. The table holds four edges of one face, the four joining edges, then four of the opposite
// face.
const int kHexa8Edges[] = {0, 1, 1, 3, 3, 2, 2, 0, 0, 4, 1, 5, 3, 7, 2, 6, 4, 5, 5, 7, 7, 6, 6, 4};
// Positions of the eight corners in the 3 x 3 x 3 node grid, in hexa8 order, so that kHexa8Edges
// serves both types: its corner 3 is position 8 here.
const int kHexa27Corners[] = {0, 2, 6, 8, 18, 20, 24, 26};

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Distance(const float* p, const float* q) {
    const double dx = double(p[0]) - q[0], dy = double(p[1]) - q[1], dz = double(p[2]) - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// `recorded` tells "no call yet" from a recorded empty list of planes.
struct PlaneHistory {
    bool recorded = false;
    std::vector<PlaneRecord> planes;
};
PlaneHistory& History() {
    static PlaneHistory history;
    return history;
}

} // namespace

bool NormalizeVector(double v[3]) {
    const double length = std::sqrt(Dot(v, v));
    // The negated comparison also catches a NaN length, and the second test an infinite one. Both
    // leave `v` untouched.
    if (!(length > 0) || !std::isfinite(length))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return true;
}

// Also drops the buckets, so CutWithPlane must run before GetEdgePoint is used again. Several
// planes may be cut after one Reset; their points and polygons add up.
void SectionBuilder::Reset(const float boxSize[3], bool duplicateCheck) {
    for (int i = 0; i < 3; ++i)
        box_[i] = boxSize[i];
    duplicateCheck_ = duplicateCheck;
    points_.clear();
    next_.clear();
    faces_.clear();
    polygons_ = 0;
    emitted_.clear();
    buckets_.clear();
}

int SectionBuilder::GetEdgePoint(int a, int b) {
    // Neighbouring elements may list the same edge in opposite directions; ordering the ends makes
    // both find one point. A node point keeps b = -1.
    if (b >= 0 && b < a)
        std::swap(a, b);
    const int buckets = int(buckets_.size());
    // The 64-bit factor keeps large node numbers from overflowing, and the second modulo keeps the
    // bucket non-negative. With 10 buckets, edge (3, 7) gives 87 + 7 + 29 = 123, bucket 3, and
    // node 3 alone gives 87 - 1 + 29 = 115, bucket 5.
    const int bucket = int(((29LL * a + b + 29) % buckets + buckets) % buckets);
    for (int p = buckets_[size_t(bucket)]; p >= 0; p = next_[size_t(p)])
        if (points_[size_t(p)].a == a && points_[size_t(p)].b == b)
            return p;
    Point point{{0, 0, 0}, 0, a, b};
    const float* pa = source_->points + 3 * size_t(a);
    const float* colors = source_->colorIndex;
    if (b < 0) {
        for (int i = 0; i < 3; ++i)
            point.x[i] = pa[i];
        point.color = colors ? colors[a] : 0.0f;
    } else {
        const float* pb = source_->points + 3 * size_t(b);
        const double va = values_[size_t(a)], vb = values_[size_t(b)];
        // The fraction of the way from a to b: values 2 and 6 with level 3 give 0.25. Equal values
        // would divide by zero, so the point is then put at b. The colour index uses the same
        // fraction.
        const double t = vb == va ? 1.0 : (level_ - va) / (vb - va);
        for (int i = 0; i < 3; ++i)
            point.x[i] = float(pa[i] + t * (double(pb[i]) - pa[i]));
        point.color = colors ? float(colors[a] + t * (double(colors[b]) - colors[a])) : 0.0f;
    }
    points_.push_back(point);
    // The new point becomes the head of its bucket's chain. `next_` runs parallel to `points_`, so
    // both must grow together.
    next_.push_back(buckets_[size_t(bucket)]);
    buckets_[size_t(bucket)] = int(points_.size()) - 1;
    return int(points_.size()) - 1;
}

void SectionBuilder::addPolygon(std::vector<int>& pts) {
    // Fewer than three points means the plane only touches the element at a node or along an edge,
    // which has no area.
    if (pts.size() < 3)
        return;
    if (duplicateCheck_ && pts.size() <= 4) {
        // The key is the sorted point indices, with -1 filling the free place of a triangle:
        // points 7, 2, 5 give {-1, 2, 5, 7}. This works because elements on both sides of a face
        // get the same indices from GetEdgePoint. Another plane makes new points, so its polygons
        // don't match earlier keys.
        std::array<int, 4> key = {-1, -1, -1, -1};
        std::copy(pts.begin(), pts.end(), key.begin());
        std::sort(key.begin(), key.end());
        if (std::find(emitted_.begin(), emitted_.end(), key) != emitted_.end())
            return;
        emitted_.push_back(key);
    }
    // Order the points around their centroid by the angle in the plane basis.
    double centre[3] = {0, 0, 0};
    for (int p : pts)
        for (int i = 0; i < 3; ++i)
            centre[i] += points_[size_t(p)].x[i];
    for (double& c : centre)
        c /= double(pts.size());
    std::vector<std::pair<double, int>> keyed;
    for (int p : pts) {
        double d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = points_[size_t(p)].x[i] - centre[i];
        const double x = Dot(d, basis_[0]), y = Dot(d, basis_[1]);
        const double r = std::sqrt(x * x + y * y);
        // At the centroid itself r is 0 and the division is left out.
        const double c = r > 0 ? x / r : x;
        // A sort key that replaces the angle without calling atan2. For y >= 0 it is the cosine,
        // from -1 to 1; for y < 0 it is -2 minus the cosine, from -3 to -1. Directions at 270,
        // 180, 90 and 0 degrees get -2, -1, 0 and 1, so ascending keys go round once with falling
        // angle.
        keyed.push_back({y >= 0 ? c : -2 - c, p});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    // The count must come first: Integrate steps from polygon to polygon by it.
    faces_.push_back(int(keyed.size()));
    for (const auto& k : keyed)
        faces_.push_back(k.second);
    ++polygons_;
}

void SectionBuilder::CutWithPlane(const SectionSource& source, const PlaneRecord& plane,
                                  bool shift) {
    double n[3] = {plane.normal[0], plane.normal[1], plane.normal[2]};
    if (!NormalizeVector(n) || source.nodeCount <= 0 || !source.points)
        return;
    // Kept for GetEdgePoint and Integrate. Only the last source is remembered, so planes cut
    // between two Resets need the same node numbering and coordinates.
    source_ = &source;
    // The edge hash: node count / 8 buckets, and at least one. Each plane starts with empty
    // buckets: an edge cut by two planes gives a point on each (earlier points keep their
    // places in the point list).
    buckets_.assign(size_t(std::max(1, source.nodeCount / 8)), -1);
    for (int i = 0; i < 3; ++i)
        normal_[i] = n[i];
    double aux[3] = {1, 0, 0};
    // The helper axis must not be nearly parallel to the normal, or the cross product would be
    // close to zero; a normal close to x uses y instead. The second basis vector needs no
    // normalising, being the product of two perpendicular unit vectors.
    if (std::fabs(n[0]) > 0.9) {
        aux[0] = 0;
        aux[1] = 1;
    }
    Cross(n, aux, basis_[0]);
    NormalizeVector(basis_[0]);
    Cross(n, basis_[0], basis_[1]);

    values_.assign(size_t(source.nodeCount), 0.0);
    for (int k = 0; k < source.nodeCount; ++k) {
        const float* p = source.points + 3 * size_t(k);
        values_[size_t(k)] = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
    }
    const double origin[3] = {plane.origin[0], plane.origin[1], plane.origin[2]};
    const double size[3] = {box_[0], box_[1], box_[2]};
    // Scales with the mesh box: for a box 10 x 20 x 50 and a normal along z it is 50 / 100000 =
    // 0.0005. With `shift` the level drops by that much, ten times the on-plane band used in
    // `side`, so a node exactly on the given plane then counts as above.
    const double tolerance = std::fabs(Dot(n, size)) / 100000.0;
    level_ = Dot(n, origin) - (shift ? tolerance : 0.0);

    std::vector<int> nodes, polygon;
    for (int e = 0; e < source.elementCount; ++e) {
        int type = 0;
        nodes.clear();
        if (!source.element || !source.element(e, &type, &nodes))
            continue;
        const int* edges = nullptr;
        int edgeCount = 0;
        std::vector<int> corners; // positions that may lie on the plane
        switch (type) {
        case kTypeTetra4: edges = kTetra4Edges; edgeCount = 6; break;
        case kTypeTetra10: edges = kTetra10Edges; edgeCount = 12; break;
        case kTypeHexa8: edges = kHexa8Edges; edgeCount = 12; break;
        case kTypeHexa27: edges = kHexa8Edges; edgeCount = 12; break;
        default: continue;
        }
        const size_t needed = type == kTypeTetra4 ? 4 : type == kTypeTetra10 ? 10
                              : type == kTypeHexa8 ? 8 : 27;
        // An element with a short node list is skipped, since the tables below index up to
        // `needed` - 1.
        if (nodes.size() < needed)
            continue;
        if (type == kTypeHexa27)
            corners.assign(kHexa27Corners, kHexa27Corners + 8);
        else
            for (size_t i = 0; i < needed; ++i)
                corners.push_back(int(i));
        // Maps an end from the edge table to a node number; for hexa27 it goes through the corner
        // table, so local 1 is position 2 of the node list.
        auto node = [&](int local) {
            return type == kTypeHexa27 ? nodes[size_t(kHexa27Corners[local])] : nodes[size_t(local)];
        };
        // Gives 1 above, -1 below and 0 within a tenth of the tolerance of the level. The band
        // keeps a node that is off by rounding from producing tiny slivers next to the plane.
        auto side = [&](int number) {
            if (number < 0 || number >= source.nodeCount)
                return 2; // no coordinates: never cut
            const double v = values_[size_t(number)];
            return v > level_ + tolerance / 10 ? 1 : v < level_ - tolerance / 10 ? -1 : 0;
        };
        int above = 0, below = 0, bad = 0;
        for (int c : corners) {
            const int s = side(nodes[size_t(c)]);
            above += s == 1;
            below += s == -1;
            bad += s == 2;
        }
        // An element with an unusable node, or with its nodes all strictly on one side, has no
        // section. One with a face on the plane goes on, and so does its neighbour across that
        // face; the duplicate check in addPolygon exists for this.
        if (bad || above == int(corners.size()) || below == int(corners.size()))
            continue;
        polygon.clear();
        // Nodes on the plane are entered once here, not once for each edge that meets there.
        for (int c : corners)
            if (side(nodes[size_t(c)]) == 0)
                polygon.push_back(GetEdgePoint(nodes[size_t(c)], -1));
        for (int k = 0; k < edgeCount && polygon.size() < 28; ++k) {
            const int a = node(edges[2 * k]), b = node(edges[2 * k + 1]);
            // The product is -1 only for ends strictly on opposite sides. An end on the plane
            // gives 0, and its point is already in the polygon. The order in which points are
            // collected doesn't matter, as addPolygon sorts them.
            if (side(a) * side(b) == -1)
                polygon.push_back(GetEdgePoint(a, b));
        }
        addPolygon(polygon);
    }
}

void SectionBuilder::Integrate(const std::function<double(int node)>& value, double* area,
                               double* integral) const {
    *area = 0;
    *integral = 0;
    // Values are worked out once per point, since neighbouring polygons share points.
    std::vector<double> pointValue(points_.size());
    for (size_t p = 0; p < points_.size(); ++p) {
        const Point& pt = points_[p];
        if (pt.b < 0) {
            pointValue[p] = value(pt.a);
            continue;
        }
        const float* pa = source_->points + 3 * size_t(pt.a);
        const float* pb = source_->points + 3 * size_t(pt.b);
        const double da = Distance(pt.x, pa), db = Distance(pt.x, pb);
        // The nearer end weighs more: distances 1 to a and 3 to b give a weight of 0.75 for a. An
        // edge of zero length takes the mean.
        const double wa = da + db > 0 ? db / (da + db) : 0.5;
        pointValue[p] = wa * value(pt.a) + (1 - wa) * value(pt.b);
    }
    // Steps over the count and its indices. Each polygon is split into a fan from its first point:
    // 0, 1, 2, 3 gives triangles (0, 1, 2) and (0, 2, 3), which relies on the order made by
    // addPolygon.
    for (size_t f = 0; f < faces_.size(); f += size_t(faces_[f]) + 1) {
        const int count = faces_[f];
        const int i = faces_[f + 1];
        for (int k = 1; k + 1 < count; ++k) {
            const int j = faces_[f + 1 + size_t(k)], l = faces_[f + 2 + size_t(k)];
            double u[3], v[3], c[3];
            for (int m = 0; m < 3; ++m) {
                u[m] = double(points_[size_t(j)].x[m]) - points_[size_t(i)].x[m];
                v[m] = double(points_[size_t(l)].x[m]) - points_[size_t(i)].x[m];
            }
            Cross(u, v, c);
            // Half the length of the cross product is the triangle's area; triangles without area,
            // or with a NaN one, are left out of both sums.
            const double a = 0.5 * std::sqrt(Dot(c, c));
            if (!(a > 0))
                continue;
            *area += a;
            // The exact integral of the linear interpolant over the triangle.
            *integral += a * (pointValue[size_t(i)] + pointValue[size_t(j)] + pointValue[size_t(l)]) / 3.0;
        }
    }
}

bool HasCuttingPlanesChanged(const std::vector<PlaneRecord>& planes) {
    PlaneHistory& h = History();
    if (!h.recorded) {
        h.recorded = true;
        h.planes = planes;
        return false;
    }
    // Every plane counts: moving the second or third plane changes its section too.
    const bool changed = planes != h.planes;
    // The planes are recorded on every call, so a change is reported once and the next call with
    // the same planes answers false. The comparison is exact, without a tolerance.
    h.planes = planes;
    return changed;
}

// The next HasCuttingPlanesChanged call counts as the first again: it records and answers false.
void ResetCuttingPlaneHistory() { History() = PlaneHistory(); }

// Run this before Evaluate, which uses the item positions found here as offsets without checking
// them. Positions are reset to -1 first, so nothing remains from an earlier kind.
bool IntegralSetup::Prepare(const double planeNormal[3], const double userDirection[3], int k,
                            const std::vector<std::string>& names, int itemCount,
                            bool dielectric, int* message) {
    *message = 0;
    kind = k;
    directionUsed = false;
    stress = field = field2 = -1;
    for (int i = 0; i < 3; ++i) {
        normal[i] = planeNormal[i];
        direction[i] = userDirection[i];
    }
    NormalizeVector(normal);
    auto find = [&](const char* name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int(i);
        return -1;
    };
    auto fail = [&](int id) {
        *message = id;
        return false;
    };
    // A plain item needs only a valid position. The limit is `itemCount`, not the size of `names`,
    // because user items come after the file items.
    if (kind >= 0)
        return kind < itemCount ? true : fail(3416);
    // Only these kinds need a direction; for the others the user's vector is copied but neither
    // checked nor normalised.
    if (kind == -1 || kind == -3 || kind == -5) {
        if (!NormalizeVector(direction))
            return fail(3417);
        directionUsed = true;
    }
    switch (kind) {
    case -1: {
        // Removes the part along the normal: n = (0, 0, 1) and d = (0.6, 0, 0.8) leave (0.6, 0,
        // 0), normalised to (1, 0, 0). If almost nothing is left, d was parallel to the normal and
        // there is no shear direction. The stress lookup is then shared with kind -2.
        const double dn = Dot(direction, normal);
        for (int i = 0; i < 3; ++i)
            direction[i] -= dn * normal[i];
        if (std::sqrt(Dot(direction, direction)) < 1e-9)
            return fail(3425);
        NormalizeVector(direction);
        [[fallthrough]];
    }
    case -2:
        stress = find("sig_xx");
        return stress >= 0 ? true : fail(3416);
    case -3:
        if (!dielectric)
            return fail(3421);
        // Both fields are needed, and each has its own message; the displacement is looked up
        // first, so its message wins if both are missing.
        field2 = find("elecdisp_x");
        if (field2 < 0)
            return fail(3420);
        field = find("eintensity_x");
        return field >= 0 ? true : fail(3423);
    case -4:
        field = find(dielectric ? "elecdisp_x" : "currdensity_x");
        return field >= 0 ? true : fail(dielectric ? 3420 : 3422);
    case -5:
    case -6:
        field = find("tflux_x");
        return field >= 0 ? true : fail(3419);
    case -7: return true;
    default: return fail(3416);
    }
}

double IntegralSetup::Evaluate(const double* v) const {
    const double* n = normal;
    switch (kind) {
    case -1:
    case -2: {
        // Only the position of sig_xx is looked up; the other five components must follow it in
        // this order. The tensor is symmetric, so six values make the full product: for n along z
        // it is (xz, yz, zz), and kind -2 returns zz.
        const double* s = v + stress; // xx, xy, xz, yy, yz, zz
        const double sn[3] = {s[0] * n[0] + s[1] * n[1] + s[2] * n[2],
                              s[1] * n[0] + s[3] * n[1] + s[4] * n[2],
                              s[2] * n[0] + s[4] * n[1] + s[5] * n[2]};
        return Dot(kind == -1 ? direction : n, sn);
    }
    case -3: {
        // The position found is that of the x component; y and z are read from the next two. With
        // n and d along z, E = 2 and D = 3 along z, the result is 2 * 3 - 6 * 1 / 2 = 3.
        const double* e = v + field;
        const double* d = v + field2;
        return Dot(n, e) * Dot(direction, d) - Dot(e, d) * Dot(direction, n) / 2;
    }
    // The absolute value is taken at each node, so flows in opposite directions add up. Kind -6
    // keeps the sign, and there they cancel.
    case -4: return std::fabs(Dot(n, v + field));
    case -5: return Dot(direction, v + field);
    case -6: return Dot(n, v + field);
    case -7: return 1.0;
    default: return kind >= 0 ? v[kind] : 0.0;
    }
}

// The area-weighted view factors of a group of triangular facets.
//
// For two triangles t and u the exchange A_t F_tu is the double integral of
// cos(a_t) cos(a_u) / (pi r^2) over both. It is computed in three parts:
//  1. Far pairs (both triangles small against their distance): the kernel at the two
//     centroids times both areas; pairs at middle distance: the kernel at three points of
//     each (nine pairs), the rule exact for quadratics.
//  2. Near pairs: the inner integral over u is exact for every point x of t (the edge formula
//     for the view factor from a small patch to a polygon), after u has been clipped to the
//     side(s) of t's plane through which t exchanges; the outer integral over t uses a
//     three-point rule on sub-triangles, split while a sub-triangle is large against its
//     distance to u (down to a depth set by the integration level). The same is done from u
//     to t and the two are averaged, so G = A F is symmetric by construction.
//  3. Occlusion: e x e segments between sample points of t and u are tested against the
//     other triangles of the group (a bounding-volume tree); the exchange is scaled by the
//     kernel-weighted share of free segments.
// Each pair is computed on its own, in a fixed way, so the result does not depend on the
// thread that computes it. Rows are handed to the threads one at a time.
#include "viewfactor/vf_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <numeric>
#include <thread>

namespace vf {
namespace {

constexpr double kPi = 3.14159265358979323846;

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Quadrature and sampling settings of the integration level d (index d - 1).
struct LevelSettings {
    double farRatio;  // a pair is far when (diameter t + diameter u) < farRatio x distance
    double midRatio;  // ... and at middle distance below midRatio x distance
    double nearRatio; // a sub-triangle is split while its diameter > nearRatio x distance
    int maxDepth;     // at most this many splits of the outer triangle
};
constexpr LevelSettings kLevels[5] = {{0.10, 0.60, 0.50, 6},
                                      {0.07, 0.45, 0.35, 7},
                                      {0.05, 0.35, 0.25, 8},
                                      {0.035, 0.25, 0.18, 9},
                                      {0.025, 0.18, 0.12, 10}};

const LevelSettings& levelOf(int d) { return kLevels[std::clamp(d, 1, 5) - 1]; }

// Closest distance from point p to triangle t (by the Voronoi region of p).
double pointTriangleDistance(const Vec3& p, const Triangle& t) {
    const Vec3 &a = t.p[0], &b = t.p[1], &c = t.p[2];
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return norm(ap);
    const Vec3 bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return norm(bp);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return norm(p - (a + (d1 / (d1 - d3)) * ab));
    const Vec3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return norm(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return norm(p - (a + (d2 / (d2 - d6)) * ac));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return norm(p - (b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b)));
    const double denom = 1.0 / (va + vb + vc);
    return norm(p - (a + (vb * denom) * ab + (vc * denom) * ac));
}

// The part of triangle u on the side `sign` (+1 or -1) of the plane through `origin` with
// normal `n`: a convex polygon of up to four corners; returns the corner count.
int clipTriangle(const Triangle& u, const Vec3& origin, const Vec3& n, double sign,
                 Vec3* out) {
    double s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = sign * dot(n, u.p[k] - origin);
    int count = 0;
    for (int k = 0; k < 3; ++k) {
        const int m = (k + 1) % 3;
        if (s[k] >= 0)
            out[count++] = u.p[k];
        if ((s[k] > 0 && s[m] < 0) || (s[k] < 0 && s[m] > 0))
            out[count++] = u.p[k] + (s[k] / (s[k] - s[m])) * (u.p[m] - u.p[k]);
    }
    // A polygon with no corner strictly inside the side exchanges nothing.
    if (!(s[0] > 0 || s[1] > 0 || s[2] > 0))
        return 0;
    return count;
}

// Whether a point on the side `s` of a facet's plane (s = n . (x - p)) is seen by the facet.
inline bool sideOpen(const ViewSet& v, double s) { return (s > 0 && v.front) || (s < 0 && v.back); }

struct SubTriangle {
    Vec3 p[3];
};

// The directed exchange from t to u: the area integral over t of the view factor from each
// point of t to the visible part of u.
class DirectedExchange {
public:
    DirectedExchange(const Triangle& t, const ViewSet& tv, const Triangle& u, const ViewSet& uv,
                     const LevelSettings& level)
        : t_(t), u_(u), uv_(uv), level_(level) {
        const double signs[2] = {1.0, -1.0};
        const bool open[2] = {tv.front, tv.back};
        for (int k = 0; k < 2; ++k) {
            parts_[k] = open[k] ? clipTriangle(u, t.p[0], t.normal, signs[k], clip_[k]) : 0;
            normals_[k] = signs[k] * t.normal;
        }
    }
    double Compute() {
        if (parts_[0] == 0 && parts_[1] == 0)
            return 0.0;
        SubTriangle whole{{t_.p[0], t_.p[1], t_.p[2]}};
        return integrate(whole, t_.area, 0);
    }

private:
    // The view factor from a patch of t at x to the visible part of u.
    double pointValue(const Vec3& x) const {
        if (!sideOpen(uv_, dot(u_.normal, x - u_.p[0])))
            return 0.0;
        double value = 0.0;
        for (int k = 0; k < 2; ++k)
            if (parts_[k] > 0)
                value += PointToPolygon(x, normals_[k], clip_[k], parts_[k]);
        return value;
    }
    double integrate(const SubTriangle& s, double area, int depth) const {
        const Vec3 c = (1.0 / 3.0) * (s.p[0] + s.p[1] + s.p[2]);
        const double diameter =
            std::max({norm(s.p[1] - s.p[0]), norm(s.p[2] - s.p[1]), norm(s.p[0] - s.p[2])});
        const double distance = pointTriangleDistance(c, u_) - diameter;
        if (depth < level_.maxDepth && diameter > level_.nearRatio * std::max(distance, 0.0)) {
            const Vec3 m01 = 0.5 * (s.p[0] + s.p[1]), m12 = 0.5 * (s.p[1] + s.p[2]),
                       m20 = 0.5 * (s.p[2] + s.p[0]);
            const SubTriangle children[4] = {{{s.p[0], m01, m20}},
                                             {{m01, s.p[1], m12}},
                                             {{m20, m12, s.p[2]}},
                                             {{m12, m20, m01}}};
            double sum = 0.0;
            for (const SubTriangle& child : children)
                sum += integrate(child, 0.25 * area, depth + 1);
            return sum;
        }
        // Three-point rule (exact for quadratics): points at 2/3 towards each corner's side.
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            const Vec3 x = (2.0 / 3.0) * s.p[k] + (1.0 / 6.0) * (s.p[(k + 1) % 3] + s.p[(k + 2) % 3]);
            sum += pointValue(x);
        }
        return area * sum / 3.0;
    }

    const Triangle& t_;
    const Triangle& u_;
    const ViewSet& uv_;
    const LevelSettings& level_;
    Vec3 clip_[2][4];
    Vec3 normals_[2];
    int parts_[2] = {0, 0};
};

// The kernel cos cos / (pi r^2) between two points with their normals and view sets (0 when
// either side is closed).
double pointKernel(const Vec3& x, const Vec3& nx, const ViewSet& vx, const Vec3& y,
                   const Vec3& ny, const ViewSet& vy) {
    const Vec3 r = y - x;
    const double r2 = dot(r, r);
    if (r2 <= 0)
        return 0.0;
    const double cx = dot(nx, r), cy = -dot(ny, r);
    if (!sideOpen(vx, cx) || !sideOpen(vy, cy))
        return 0.0;
    return std::fabs(cx) * std::fabs(cy) / (kPi * r2 * r2);
}

// Bounding-volume tree over the triangles of the group, for the occlusion tests.
class Occluders {
public:
    // With `enabled` false nothing blocks.
    // Only triangles with other triangles' corners on both sides of their plane can block a
    // segment between two other triangles (its ends lie on one side otherwise): the tree
    // holds those alone, none in a convex enclosure.
    Occluders(const std::vector<Triangle>& triangles, bool enabled) : tris_(triangles) {
        if (!enabled)
            return;
        double size = 0.0;
        for (const Triangle& t : tris_)
            size = std::max({size, std::fabs(t.centroid.x), std::fabs(t.centroid.y),
                             std::fabs(t.centroid.z), t.radius});
        const double tolerance = 1e-9 * size;
        for (size_t i = 0; i < tris_.size(); ++i)
            if (splitsOthers(tris_[i], tolerance))
                order_.push_back(static_cast<int>(i));
        if (!order_.empty()) {
            nodes_.push_back(Node{});
            build(0, 0, static_cast<int>(order_.size()), 0);
        }
    }
    // True when a triangle other than those of facets `a` and `b` crosses the open segment
    // from p to q.
    bool Blocked(const Vec3& p, const Vec3& q, int a, int b) const {
        if (nodes_.empty())
            return false;
        const Vec3 d = q - p;
        const Vec3 inv{1.0 / d.x, 1.0 / d.y, 1.0 / d.z};
        int stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[static_cast<size_t>(stack[--top])];
            if (!segmentHitsBox(p, inv, node))
                continue;
            if (node.count > 0) {
                for (int k = node.first; k < node.first + node.count; ++k) {
                    const Triangle& t = tris_[static_cast<size_t>(order_[static_cast<size_t>(k)])];
                    if (t.facet != a && t.facet != b && segmentHitsTriangle(p, d, t))
                        return true;
                }
            } else {
                stack[top++] = node.left;
                stack[top++] = node.left + 1;
            }
        }
        return false;
    }

    // Number of triangles that may block (for tests).
    size_t Count() const { return order_.size(); }

private:
    bool splitsOthers(const Triangle& w, double tolerance) const {
        bool above = false, below = false;
        for (const Triangle& t : tris_)
            for (const Vec3& p : t.p) {
                const double s = dot(w.normal, p - w.p[0]);
                above = above || s > tolerance;
                below = below || s < -tolerance;
                if (above && below)
                    return true;
            }
        return false;
    }
    struct Node {
        Vec3 lo, hi;
        int left = -1;  // first of two children (inner node)
        int first = 0;  // first entry of order_ (leaf)
        int count = 0;  // triangles of a leaf; 0 for an inner node
    };
    // Fills node `index` (already reserved) for the triangles order_[first, end).
    void build(int index, int first, int end, int depth) {
        Node node;
        node.lo = {1e300, 1e300, 1e300};
        node.hi = {-1e300, -1e300, -1e300};
        Vec3 clo = node.lo, chi = node.hi;
        for (int k = first; k < end; ++k) {
            const Triangle& t = tris_[static_cast<size_t>(order_[static_cast<size_t>(k)])];
            for (const Vec3& p : t.p) {
                node.lo = {std::min(node.lo.x, p.x), std::min(node.lo.y, p.y),
                           std::min(node.lo.z, p.z)};
                node.hi = {std::max(node.hi.x, p.x), std::max(node.hi.y, p.y),
                           std::max(node.hi.z, p.z)};
            }
            const Vec3& c = t.centroid;
            clo = {std::min(clo.x, c.x), std::min(clo.y, c.y), std::min(clo.z, c.z)};
            chi = {std::max(chi.x, c.x), std::max(chi.y, c.y), std::max(chi.z, c.z)};
        }
        // Depth stays below 60, so the stack of Blocked (128 entries) never overflows.
        if (end - first <= 4 || depth >= 60) {
            node.first = first;
            node.count = end - first;
            nodes_[static_cast<size_t>(index)] = node;
            return;
        }
        const Vec3 extent = chi - clo;
        const int axis =
            extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
        const int mid = (first + end) / 2;
        auto key = [&](int i) {
            const Vec3& c = tris_[static_cast<size_t>(i)].centroid;
            return axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
        };
        std::nth_element(order_.begin() + first, order_.begin() + mid, order_.begin() + end,
                         [&](int i, int j) { return key(i) < key(j) || (key(i) == key(j) && i < j); });
        node.left = static_cast<int>(nodes_.size());
        nodes_.push_back(Node{});
        nodes_.push_back(Node{});
        nodes_[static_cast<size_t>(index)] = node;
        build(node.left, first, mid, depth + 1);
        build(node.left + 1, mid, end, depth + 1);
    }
    static bool segmentHitsBox(const Vec3& p, const Vec3& inv, const Node& n) {
        double t0 = 0.0, t1 = 1.0;
        const double o[3] = {p.x, p.y, p.z}, iv[3] = {inv.x, inv.y, inv.z};
        const double lo[3] = {n.lo.x, n.lo.y, n.lo.z}, hi[3] = {n.hi.x, n.hi.y, n.hi.z};
        for (int k = 0; k < 3; ++k) {
            double a = (lo[k] - o[k]) * iv[k], b = (hi[k] - o[k]) * iv[k];
            if (std::isnan(a) || std::isnan(b)) { // parallel and on a slab face
                if (o[k] < lo[k] || o[k] > hi[k])
                    return false;
                continue;
            }
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1)
                return false;
        }
        return true;
    }
    // The open segment p + s d, 0 < s < 1, crosses the triangle (Moller-Trumbore).
    static bool segmentHitsTriangle(const Vec3& p, const Vec3& d, const Triangle& t) {
        const Vec3 e1 = t.p[1] - t.p[0], e2 = t.p[2] - t.p[0];
        const Vec3 h = cross(d, e2);
        const double det = dot(e1, h);
        if (std::fabs(det) < 1e-300)
            return false;
        const double f = 1.0 / det;
        const Vec3 s = p - t.p[0];
        const double a = f * dot(s, h);
        if (a < 0.0 || a > 1.0)
            return false;
        const Vec3 q = cross(s, e1);
        const double b = f * dot(d, q);
        if (b < 0.0 || a + b > 1.0)
            return false;
        const double along = f * dot(e2, q);
        return along > 1e-9 && along < 1.0 - 1e-9;
    }

    const std::vector<Triangle>& tris_;
    std::vector<int> order_;
    std::vector<Node> nodes_;
};

// The e x e sample points of a triangle (e at most 5): the centroids of its split into
// e x e sub-triangles. Returns their number.
int samplePoints(const Triangle& t, int e, Vec3* points) {
    const Vec3 &a = t.p[0], &b = t.p[1], &c = t.p[2];
    auto at = [&](double i, double j) { return a + (i / e) * (b - a) + (j / e) * (c - a); };
    int count = 0;
    for (int i = 0; i < e; ++i)
        for (int j = 0; i + j < e; ++j) {
            points[count++] = (1.0 / 3.0) * (at(i, j) + at(i + 1, j) + at(i, j + 1));
            if (i + j + 1 < e)
                points[count++] = (1.0 / 3.0) * (at(i + 1, j) + at(i, j + 1) + at(i + 1, j + 1));
        }
    return count;
}

// The share of the exchange of t and u that no other facet blocks.
double visibleShare(const Triangle& t, const ViewSet& tv, const Triangle& u, const ViewSet& uv,
                    int e, const Occluders& occluders) {
    e = std::clamp(e, 1, 5);
    Vec3 pt[25], pu[25];
    samplePoints(t, e, pt);
    const size_t m = static_cast<size_t>(samplePoints(u, e, pu));
    // Pair sample k of t with sample (k * step) mod m of u: every sample is used once and the
    // segments spread over both triangles.
    size_t step = 1;
    for (size_t s = m / 2 + 1; s < m; ++s)
        if (std::gcd(s, m) == 1) {
            step = s;
            break;
        }
    double weighted = 0.0, weights = 0.0;
    int free = 0;
    for (size_t k = 0; k < m; ++k) {
        const Vec3& x = pt[k];
        const Vec3& y = pu[(k * step) % m];
        const double w = pointKernel(x, t.normal, tv, y, u.normal, uv);
        const bool open = !occluders.Blocked(x, y, t.facet, u.facet);
        free += open ? 1 : 0;
        weights += w;
        weighted += open ? w : 0.0;
    }
    return weights > 0 ? weighted / weights : static_cast<double>(free) / static_cast<double>(m);
}

void threePoints(const Triangle& t, Vec3* x) {
    for (int k = 0; k < 3; ++k)
        x[k] = (2.0 / 3.0) * t.p[k] + (1.0 / 6.0) * (t.p[(k + 1) % 3] + t.p[(k + 2) % 3]);
}

// The unoccluded exchange of a pair of triangles (see the note at the top).
double pairExchange(const Triangle& t, const ViewSet& tv, const Triangle& u, const ViewSet& uv,
                    const LevelSettings& level) {
    const double r = norm(u.centroid - t.centroid);
    if (2.0 * (t.radius + u.radius) < level.farRatio * r)
        return t.area * u.area * pointKernel(t.centroid, t.normal, tv, u.centroid, u.normal, uv);
    if (2.0 * (t.radius + u.radius) < level.midRatio * r) {
        // Three points on each (the rule exact for quadratics), kernel at the nine pairs.
        Vec3 xt[3], xu[3];
        threePoints(t, xt);
        threePoints(u, xu);
        double sum = 0.0;
        for (const Vec3& x : xt)
            for (const Vec3& y : xu)
                sum += pointKernel(x, t.normal, tv, y, u.normal, uv);
        return t.area * u.area * sum / 9.0;
    }
    DirectedExchange forward(t, tv, u, uv, level), backward(u, uv, t, tv, level);
    return 0.5 * (forward.Compute() + backward.Compute());
}

} // namespace

Triangle MakeTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    Triangle t;
    t.p[0] = a;
    t.p[1] = b;
    t.p[2] = c;
    const Vec3 n = cross(b - a, c - a);
    const double len = norm(n);
    t.area = 0.5 * len;
    t.normal = len > 0 ? (1.0 / len) * n : Vec3{0, 0, 0};
    t.centroid = (1.0 / 3.0) * (a + b + c);
    t.radius = std::max({norm(a - t.centroid), norm(b - t.centroid), norm(c - t.centroid)});
    return t;
}

double PointToPolygon(const Vec3& x, const Vec3& n, const Vec3* polygon, int count) {
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        const Vec3 a = polygon[k] - x, b = polygon[(k + 1) % count] - x;
        const Vec3 g = cross(a, b);
        const double gl = norm(g);
        if (gl <= 1e-300)
            continue;
        sum += std::atan2(gl, dot(a, b)) * dot(n, g) / gl;
    }
    return std::fabs(sum) / (2.0 * kPi);
}

double TrianglePairExchange(const Triangle& t, const ViewSet& tv, const Triangle& u,
                            const ViewSet& uv, int level) {
    return pairExchange(t, tv, u, uv, levelOf(level));
}

std::vector<float> ComputeMatrix(const Model& model, const Options& options) {
    const size_t n = model.facets.size();
    std::vector<float> upper(RowOffset(n, n), 0.0f);
    const Occluders occluders(model.triangles, options.occlusion);
    const bool anyOccluder = occluders.Count() > 0;
    // Exchange between facets i <= j: the sum over their triangle pairs.
    auto facetPair = [&](size_t i, size_t j) {
        const ViewSet &vi = model.facetView[i], &vj = model.facetView[j];
        const LevelSettings& level = levelOf(std::max(vi.integration, vj.integration));
        const int e = std::max(vi.occlusion, vj.occlusion);
        double sum = 0.0;
        for (int a = model.firstTriangle[i]; a < model.firstTriangle[i + 1]; ++a)
            for (int b = model.firstTriangle[j]; b < model.firstTriangle[j + 1]; ++b) {
                if (a == b)
                    continue; // a flat triangle does not see itself
                const Triangle &t = model.triangles[static_cast<size_t>(a)],
                               &u = model.triangles[static_cast<size_t>(b)];
                double g = pairExchange(t, vi, u, vj, level);
                if (g > 0 && anyOccluder)
                    g *= visibleShare(t, vi, u, vj, e, occluders);
                sum += g;
            }
        return sum;
    };
    std::atomic<size_t> nextRow{0};
    std::atomic<bool> failed{false};
    auto worker = [&]() {
        try {
            for (size_t i = nextRow++; i < n && !failed; i = nextRow++) {
                float* row = upper.data() + RowOffset(i, n);
                for (size_t j = i; j < n; ++j)
                    row[j - i] = static_cast<float>(facetPair(i, j));
            }
        } catch (...) {
            failed = true;
        }
    };
    int threads = options.threads;
    if (threads < 1)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), std::max<size_t>(n, 1)));
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k) {
        try {
            pool.emplace_back(worker);
        } catch (...) {
            break; // fewer threads: the rows are still all computed
        }
    }
    worker();
    for (std::thread& t : pool)
        t.join();
    if (failed)
        throw std::bad_alloc(); // the only failure a pair computation can meet
    return upper;
}

} // namespace vf

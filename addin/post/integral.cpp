// Face and side integrals. Each face is integrated with nodal weights: a triangle face gives a
// third of its area to each corner (the exact integral of the linear interpolant), a
// quadrilateral face of k x k nodes the tensor product of the k-point weights, an element side
// of n nodes the n-point weights along its length. Shell surfaces use Gauss points.
#include "addin/post/integral.h"

#include "addin/post/section.h"
#include "core/gauss.h"
#include "core/topo_tables.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void Sub(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

double TriangleArea(const double* a, const double* b, const double* c) {
    double u[3], v[3], w[3];
    Sub(b, a, u);
    Sub(c, a, v);
    Cross(u, v, w);
    return 0.5 * std::sqrt(Dot(w, w));
}

// The k-point nodal weights of a side or face row: 1/2 1/2; 1/6 2/3 1/6; 1/12 5/12 5/12 1/12.
bool RowWeights(int k, double* w) {
    // Each row of weights sums to 1, so multiplying them by a length or an area shares it out
    // without loss. `w` needs room for k values, and other row lengths are refused.
    switch (k) {
    case 2: w[0] = w[1] = 0.5; return true;
    case 3: w[0] = w[2] = 1.0 / 6; w[1] = 2.0 / 3; return true;
    case 4: w[0] = w[3] = 1.0 / 12; w[1] = w[2] = 5.0 / 12; return true;
    default: return false;
    }
}

// The contribution of one node: v is its share of the area (times 2 pi r or thickness).
double NodeTerm(const FaceIntegrand& g, const double* val, const double n[3], const double t[3],
                const double m[3]) {
    // A node without values adds nothing to the integral, though the caller has already counted
    // its share of the area.
    if (!val)
        return 0;
    switch (g.quantity) {
    case 0: return 0;
    case 1:
    case 2: return Dot(m, val + g.item);
    // The absolute value is taken node by node, so inflow and outflow add up instead of
    // cancelling.
    case 3: return std::fabs(Dot(m, val + g.item));
    // With E = 2n, D = 3n and the direction equal to n, the term is 3 x 2 - 0.5 x 6 x 1 = 3.
    case 4: {
        const double* e = val + g.item;
        const double* d = val + g.item2;
        // d . (D (E . n) - 1/2 (D . E) n)
        return Dot(g.direction, d) * Dot(e, n) - 0.5 * Dot(d, e) * Dot(g.direction, n);
    }
    case 5:
    case 6: {
        // The six stresses are stored as xx, xy, xz, yy, yz, zz. `sn` is the traction on the face;
        // quantity 5 takes its part along the normal, quantity 6 its part along the in-plane
        // direction `t`.
        const double* s = val + g.item;
        const double sn[3] = {s[0] * n[0] + s[1] * n[1] + s[2] * n[2],
                              s[1] * n[0] + s[3] * n[1] + s[4] * n[2],
                              s[2] * n[0] + s[4] * n[1] + s[5] * n[2]};
        return g.quantity == 5 ? Dot(n, sn) : Dot(t, sn);
    }
    default: return val[g.item];
    }
}

// Builds a list of sample points for the shell type, each with its weight, shape functions and
// their u and v derivatives, then runs one summing loop over them. The caller has zeroed both
// sums, and a refused type or too short a node list returns before anything is added.
bool IntegrateShell(int type, const std::vector<double>& x, int nodeCount,
                    const FaceIntegrand& g, const std::function<const double*(int)>& values,
                    const std::vector<int>& nodes, double* integral, double* area) {
    struct Sample {
        double weight;
        std::vector<double> N, dNu, dNv;
    };
    std::vector<Sample> samples;
    // One sample is enough for the flat triangle: J is twice its area and the weight 0.5 halves
    // it. Legs of 3 and 4 at a right angle give J = 12 and an area of 6.
    if (type == 18 && nodeCount >= 3) {
        // N = (u, v, 1 - u - v) at the centroid.
        samples.push_back({0.5, {1.0 / 3, 1.0 / 3, 1.0 / 3}, {1, 0, -1}, {0, 1, -1}});
    } else if (type == 19 && nodeCount >= 6) {
        // The samples lie on the six nodes, in corner and mid-side positions, where one shape
        // function is 1 and the rest are 0. The six weights of 1/12 add up to 0.5, the area of the
        // reference triangle. The order of `N` must match the element's node order: corner,
        // middle, corner, middle, middle, corner.
        const double pts[6][2] = {{1, 0}, {0, 1}, {0, 0}, {0.5, 0.5}, {0, 0.5}, {0.5, 0}};
        for (const auto& p : pts) {
            const double u = p[0], v = p[1], b = 1 - u - v;
            Sample s{1.0 / 12, {}, {}, {}};
            s.N = {u * (2 * u - 1), 4 * u * v, v * (2 * v - 1), 4 * u * b, 4 * v * b, b * (2 * b - 1)};
            s.dNu = {4 * u - 1, 4 * v, 0, 4 * (b - u), -4 * v, -(4 * b - 1)};
            s.dNv = {0, 4 * u, 4 * v - 1, -4 * u, 4 * (b - v), -(4 * b - 1)};
            samples.push_back(s);
        }
    } else if (type >= 21 && type <= 23) {
        const int k = type - 19; // 2, 3, 4 nodes per direction
        if (nodeCount < k * k)
            return false;
        // The two-point Gauss positions, plus and minus 1/sqrt(3), each with weight 1. All three
        // quadrilateral orders use the same 2 x 2 points.
        const double gp[2] = {-0.5773502691896, 0.5773502691896};
        for (double v : gp)
            for (double u : gp) {
                double Nu[5], dNu[5], Nv[5], dNv[5];
                ShapeFunctions1D(u, k, Nu, dNu);
                ShapeFunctions1D(v, k, Nv, dNv);
                Sample s{1.0, {}, {}, {}};
                // `i` runs fastest, so the entry for (i, j) belongs to element node i + k * j.
                // Swapping the loops would pair shape functions with the wrong coordinates.
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i) {
                        s.N.push_back(Nu[i] * Nv[j]);
                        s.dNu.push_back(dNu[i] * Nv[j]);
                        s.dNv.push_back(Nu[i] * dNv[j]);
                    }
                samples.push_back(s);
            }
    } else {
        return false;
    }
    for (const Sample& s : samples) {
        // The tangents along u and v come from the node coordinates. Their cross product `a` is
        // normal to the surface and its length J is the local area factor.
        double t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0}, a[3];
        for (size_t k = 0; k < s.N.size(); ++k)
            for (int i = 0; i < 3; ++i) {
                t1[i] += s.dNu[k] * x[3 * k + size_t(i)];
                t2[i] += s.dNv[k] * x[3 * k + size_t(i)];
            }
        Cross(t1, t2, a);
        const double J = std::sqrt(Dot(a, a));
        *area += J * s.weight;
        // Without a user direction, `a` is left unnormalised and already carries J, so `w` leaves
        // J out. A user direction has no such factor, and J is multiplied in. Normalising `a`
        // alone would lose the area.
        const double* f = g.useDirection ? g.direction : a;
        const double w = g.useDirection ? J * s.weight : s.weight;
        for (size_t k = 0; k < s.N.size(); ++k) {
            const double* val = values ? values(nodes[k]) : nullptr;
            if (!val)
                continue;
            if (g.quantity == 1 || g.quantity == 2)
                *integral += Dot(f, val + g.item) * w * s.N[k];
            else if (g.quantity >= 7)
                *integral += val[g.item] * J * s.N[k] * s.weight;
        }
    }
    return true;
}

} // namespace

bool ChooseIntegralItems(int q, const std::vector<std::string>& names, bool dielectric,
                         FaceIntegrand* g, int* message) {
    // Returns the position of the first item with exactly this name, or -1. For vectors and
    // stresses only the first component is looked up; NodeTerm reads the others from the positions
    // that follow, so they must be stored consecutively.
    auto find = [&](const char* name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int(i);
        return -1;
    };
    *message = 0;
    g->quantity = q;
    g->item = g->item2 = -1;
    switch (q) {
    case 0: return true;
    case 1:
    case 2:
        g->item = find("tflux_x");
        *message = g->item < 0 ? 2018 : 0;
        return g->item >= 0;
    case 3:
        g->item = find(dielectric ? "elecdisp_x" : "currdensity_x");
        *message = g->item < 0 ? (dielectric ? 3424 : -1) : 0;
        return g->item >= 0;
    case 4:
        // The force acts on the electric displacement D: "elecdisp_x" when the file has it,
        // the current density only in its absence.
        g->item2 = find("elecdisp_x");
        if (g->item2 < 0)
            g->item2 = find("currdensity_x");
        g->item = find("eintensity_x");
        *message = g->item < 0 || g->item2 < 0 ? 3423 : 0;
        return *message == 0;
    case 5:
    case 6:
        g->item = find("sig_xx");
        *message = g->item < 0 ? 2021 : 0;
        return g->item >= 0;
    default:
        // Node items need no lookup: quantity 9 reads value 2.
        g->item = q - 7;
        return true;
    }
}

bool IntegrateFace(int type, int face, const std::vector<int>& nodes,
                   const std::vector<double>& x, const FaceIntegrand& g,
                   const std::function<const double*(int node)>& values, double* integral,
                   double* area) {
    *integral = 0;
    *area = 0;
    const int nodeCount = int(nodes.size());
    if (x.size() < 3 * nodes.size())
        return false;
    // Shell types never reach the face tables below, and `face` is not used for them.
    if (type >= 18 && type <= 23)
        return IntegrateShell(type, x, nodeCount, g, values, nodes, integral, area);

    // The four faces of the ten-node tetrahedron by corner nodes 0, 2, 5 and 9, three per face.
    // Type 13 uses this table instead of the topology tables, so its mid-edge nodes take no share
    // of the area.
    static const int kTetra10Corners[] = {0, 5, 2, 0, 2, 9, 0, 9, 5, 2, 5, 9};
    int faces = 0, perFace = 0, corners = 0;
    const int *faceNodes = nullptr, *cornerNodes = nullptr;
    if (type == 13) {
        faces = 4;
        perFace = 3;
        faceNodes = kTetra10Corners;
    } else {
        TopoGetFaces(type, &faces, &perFace, &faceNodes, &corners, &cornerNodes, 0, 0);
    }
    if (faces <= 0 || face < 0 || face >= faces || !faceNodes)
        return false;
    // Copies the row of local node indices for this face. With three nodes per face, face 2 takes
    // entries 6 to 8, which for type 13 are nodes 0, 9 and 5.
    std::vector<int> local(faceNodes + size_t(face) * size_t(perFace),
                           faceNodes + size_t(face + 1) * size_t(perFace));
    // The coordinates and node numbers are indexed with these values below, so a face that refers
    // past the given nodes is refused here.
    for (int l : local)
        if (l < 0 || l >= nodeCount)
            return false;
    auto at = [&](int l) { return &x[3 * size_t(l)]; };

    double A = 0, n[3] = {0, 0, 0};
    std::vector<double> W(local.size(), 0.0);
    if (g.planar) {
        const int k = int(local.size());
        if (!RowWeights(k, W.data()) || nodeCount < 3)
            return false;
        // `A` is the straight distance between the ends of the side. The element's plane normal
        // `p` comes from nodes 0, 1 and the last one, and d x p lies in the plane, square to the
        // side. For a unit square with node 1 at (1,0) and the last node at (1,1), the side from
        // (0,0) to (1,0) gets the normal (0,-1,0), which points outwards.
        double d[3], e[3], p[3];
        Sub(at(local.back()), at(local.front()), d);
        A = std::sqrt(Dot(d, d));
        Sub(at(1), at(0), e);
        double f[3];
        Sub(at(nodeCount - 1), at(0), f);
        Cross(e, f, p);
        Cross(d, p, n);
    } else if (type == 12 || type == 13) {
        const double *a = at(local[0]), *b = at(local[1]), *c = at(local[2]);
        A = TriangleArea(a, b, c);
        W.assign(local.size(), 1.0 / 3);
        double u[3], v[3];
        Sub(b, a, u);
        Sub(c, a, v);
        Cross(u, v, n);
    } else if (type >= 15 && type <= 17) {
        // The face nodes form k rows of k. The corners are the ends of the first and last rows,
        // for k = 3 the local positions 0, 2, 6 and 8.
        const int k = type == 15 ? 2 : type == 16 ? 3 : 4;
        double w[4];
        if (int(local.size()) != k * k || !RowWeights(k, w))
            return false;
        const double *c0 = at(local[0]), *c1 = at(local[size_t(k) - 1]),
                     *c2 = at(local[size_t(k * (k - 1))]), *c3 = at(local.back());
        // The area is that of two triangles sharing the diagonal c1-c2, so curved edges count as
        // straight.
        A = TriangleArea(c0, c1, c2) + TriangleArea(c1, c2, c3);
        // For k = 3 a corner gets 1/36, an edge node 1/9 and the centre 4/9, which together make
        // 1.
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                W[size_t(i * k + j)] = w[i] * w[j];
        // The normal is the cross product of the two diagonals, so all four corners of a warped
        // face influence it.
        double u[3], v[3];
        Sub(c3, c0, u);
        Sub(c2, c1, v);
        Cross(u, v, n);
    } else {
        return false;
    }
    NormalizeVector(n);

    double t[3] = {0, 0, 0}, m[3];
    // The shear direction is the user direction with its normal part removed, scaled back to unit
    // length. For (0.6, 0, 0.8) on a face with normal (0, 0, 1) this leaves (0.6, 0, 0), hence (1,
    // 0, 0).
    if (g.quantity == 6) {
        const double dn = Dot(g.direction, n);
        for (int i = 0; i < 3; ++i)
            t[i] = g.direction[i] - dn * n[i];
        NormalizeVector(t);
    }
    for (int i = 0; i < 3; ++i)
        m[i] = g.useDirection ? g.direction[i] : n[i];

    for (size_t i = 0; i < local.size(); ++i) {
        const double* p = at(local[i]);
        // In an axisymmetric model the circumference at the node's radius replaces the thickness.
        // A side of length 2 with weight 0.5 at radius 3 gives 6 pi, and a node on the axis adds
        // nothing.
        const double v = A * W[i] * (g.axisymmetric ? 2 * kPi * p[0] : g.thickness);
        *area += v;
        // `local` holds positions within the element; `nodes` turns them into the node numbers
        // that `values` expects.
        const double* val = values ? values(nodes[size_t(local[i])]) : nullptr;
        *integral += NodeTerm(g, val, n, t, m) * v;
    }
    return true;
}

// Entry (i, j) is the stress component between frame rows i and j; a first row of (0, 1, 0) puts
// yy into out[0][0]. `f` is still read after the first entries are written, so `out` must not be
// the same array.
void StressInFrame(const double* s, const double f[3][3], double out[3][3]) {
    const double sigma[3][3] = {{s[0], s[1], s[2]}, {s[1], s[3], s[4]}, {s[2], s[4], s[5]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    sum += f[i][a] * sigma[a][b] * f[j][b];
            out[i][j] = sum;
        }
}

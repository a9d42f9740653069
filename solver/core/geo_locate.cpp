// Point location in elements: whether a point lies inside an element, and the element's
// shape values there.
//
// Owns no tables and keeps no state. Triangles and tetrahedra have closed forms (area and
// volume coordinates of the corner simplex, then the linear or quadratic shape values);
// lines, quadrilaterals and hexahedra are searched for the natural coordinates whose mapped
// point lies on the given one, by Newton steps on the distance along each direction in turn
// with central-difference slopes and step halving as the only safeguard. Shape values of
// the tensor-product families are products of the 1-D Lagrange values, the first natural
// direction running fastest (the row-wise node order of those families).
#include "core/geo_contact.h"

#include "core/gauss.h"
#include "core/inp.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kProbe = 1e-4; // natural-coordinate step of the slope probes
constexpr int kPassLimit = 501;

double distance(const double* a, const double* b, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

// The element's families as the location needs them.
enum class Family { Triangle, Tetrahedron, Search, ShellCentre, Unknown };

struct FamilyOf {
    Family family = Family::Unknown;
    bool quadratic = false;  // simplices: the six- and ten-node forms
    int counts[3] = {1, 1, 1}; // tensor-product families: nodes per direction
};

FamilyOf familyOf(int type) {
    FamilyOf f;
    switch (type) {
    case 9:
    case 18:
        f.family = Family::Triangle;
        break;
    case 10:
    case 19:
        f.family = Family::Triangle, f.quadratic = true;
        break;
    case 12:
        f.family = Family::Tetrahedron;
        break;
    case 13:
        f.family = Family::Tetrahedron, f.quadratic = true;
        break;
    case 2:
    case 3:
        f.family = Family::Search, f.counts[0] = 2;
        break;
    case 6:
    case 7:
    case 8:
        f.family = Family::Search, f.counts[0] = f.counts[1] = type - 4;
        break;
    case 15:
    case 16:
    case 17:
        f.family = Family::Search, f.counts[0] = f.counts[1] = f.counts[2] = type - 13;
        break;
    case 21:
    case 22:
    case 23:
        f.family = Family::ShellCentre, f.counts[0] = f.counts[1] = type - 19;
        break;
    default:
        break;
    }
    return f;
}

// N = the tensor-product shape values at xi, x = the mapped point (width components).
void tensorValues(const int* counts, const double* xi, const double* X, int count, double* N,
                  double* x) {
    double A[4], B[4], C[4];
    ShapeValues1D(xi[0], counts[0], A);
    ShapeValues1D(xi[1], counts[1], B);
    ShapeValues1D(xi[2], counts[2], C);
    const int a = counts[0], b = counts[1], c = counts[2];
    const int n = std::min(count, a * b * c);
    for (int k = 0; k < c; ++k)
        for (int j = 0; j < b; ++j)
            for (int i = 0; i < a; ++i) {
                const int node = i + a * j + a * b * k;
                if (node < n)
                    N[node] = A[i] * B[j] * C[k];
            }
    for (int d = 0; d < 3; ++d)
        x[d] = 0.0;
    for (int node = 0; node < n; ++node)
        for (int d = 0; d < 3; ++d)
            x[d] += N[node] * X[3 * node + d];
}

// Centre and radius of the element: C = centre or the node average, u = the largest distance
// from C to a node.
double centreAndRadius(const double* X, int count, const double* centre, double* C, int w) {
    for (int d = 0; d < 3; ++d)
        C[d] = 0.0;
    if (centre) {
        for (int d = 0; d < w; ++d)
            C[d] = centre[d];
    } else if (count > 0) {
        for (int node = 0; node < count; ++node)
            for (int d = 0; d < w; ++d)
                C[d] += X[3 * node + d] / count;
    }
    double u = 0.0;
    for (int node = 0; node < count; ++node)
        u = std::max(u, distance(C, X + 3 * node, w));
    return u;
}

// u = the element's radius (centreAndRadius); false when P lies farther than 2u from the
// centre, where the element cannot hold it.
bool withinReach(const double* P, const double* X, int count, const double* centre, int w,
                 double& u) {
    double C[3];
    u = centreAndRadius(X, count, centre, C, w);
    return !(distance(P, C, w) > 2.0 * u);
}

int locateTriangle(const double* P, const double* X, double* N, bool quadratic, double tolTri) {
    const int c0 = 0, c1 = quadratic ? 2 : 1, c2 = quadratic ? 5 : 2;
    double w[3];
    if (GeoTriangleCoords(P, X + 3 * c0, X + 3 * c1, X + 3 * c2, w) == 0)
        return 0;
    for (double v : w)
        if (v < -tolTri || v > 1.0 + tolTri)
            return 0;
    const double E = w[0], F = w[1], G = w[2];
    if (!quadratic) {
        N[0] = E, N[1] = F, N[2] = G;
        return 1;
    }
    N[0] = (2 * E - 1) * E;
    N[1] = 4 * E * F;
    N[2] = (2 * F - 1) * F;
    N[3] = 4 * G * E;
    N[4] = 4 * F * G;
    N[5] = (2 * G - 1) * G;
    return 1;
}

int locateTetrahedron(const double* P, const double* X, double* N, bool quadratic,
                      double tolNat, double tolVol) {
    const int corners[4] = {0, quadratic ? 2 : 1, quadratic ? 5 : 2, quadratic ? 9 : 3};
    const double* c[4] = {X + 3 * corners[0], X + 3 * corners[1], X + 3 * corners[2],
                          X + 3 * corners[3]};
    const double V = GeoTetraVolume(c[0], c[1], c[2], c[3]);
    if (V < tolVol * tolVol * tolVol)
        return 0;
    double L[4];
    for (int k = 0; k < 4; ++k) {
        const double* p[4] = {c[0], c[1], c[2], c[3]};
        p[k] = P;
        L[k] = GeoTetraVolume(p[0], p[1], p[2], p[3]) / V;
        if (L[k] < -tolNat || L[k] > 1.0 + tolNat)
            return 0;
    }
    if (!quadratic) {
        for (int k = 0; k < 4; ++k)
            N[k] = L[k];
        return 1;
    }
    N[0] = (2 * L[0] - 1) * L[0];
    N[1] = 4 * L[0] * L[1];
    N[2] = (2 * L[1] - 1) * L[1];
    N[3] = 4 * L[2] * L[0];
    N[4] = 4 * L[1] * L[2];
    N[5] = (2 * L[2] - 1) * L[2];
    N[6] = 4 * L[0] * L[3];
    N[7] = 4 * L[1] * L[3];
    N[8] = 4 * L[2] * L[3];
    N[9] = (2 * L[3] - 1) * L[3];
    return 1;
}

// Gauss-Newton steps with the exact Jacobian of the mapping from the search's end point xi:
// the derivative-free search stops at a distance of about tolNat x 2u x 1e-3, while ties
// interpolate with the shape values and need them to rounding precision. Directions with one
// node are left alone. xi is replaced only when the distance to P does not grow.
void polish(const double* P, const double* X, const int* counts, int count, int w, double* xi) {
    int dirs[3], nd = 0;
    for (int k = 0; k < 3; ++k)
        if (counts[k] > 1)
            dirs[nd++] = k;
    if (nd == 0 || nd > w)
        return;
    const int n = std::min(count, counts[0] * counts[1] * counts[2]);
    double start[3] = {xi[0], xi[1], xi[2]}, x[3], N[64];
    if (n > 64)
        return;
    tensorValues(counts, xi, X, count, N, x);
    const double before = distance(x, P, w);
    for (int pass = 0; pass < 20; ++pass) {
        double A[3][4] = {}, v[3][4], dv[3][4];
        for (int k = 0; k < 3; ++k)
            ShapeFunctions1D(xi[k], counts[k], v[k], dv[k]);
        double J[3][3] = {}, r[3] = {};
        for (int d = 0; d < 3; ++d)
            r[d] = d < w ? P[d] : 0.0;
        const int a = counts[0], b = counts[1];
        for (int node = 0; node < n; ++node) {
            const int i = node % a, j = (node / a) % b, l = node / (a * b);
            const double value = v[0][i] * v[1][j] * v[2][l];
            const double slope[3] = {dv[0][i] * v[1][j] * v[2][l], v[0][i] * dv[1][j] * v[2][l],
                                     v[0][i] * v[1][j] * dv[2][l]};
            for (int d = 0; d < w; ++d) {
                r[d] -= value * X[3 * node + d];
                for (int q = 0; q < nd; ++q)
                    J[d][q] += slope[dirs[q]] * X[3 * node + d];
            }
        }
        // Normal equations (J^T J) step = J^T r, solved by elimination with pivoting.
        for (int q = 0; q < nd; ++q) {
            for (int t = 0; t < nd; ++t)
                for (int d = 0; d < w; ++d)
                    A[q][t] += J[d][q] * J[d][t];
            for (int d = 0; d < w; ++d)
                A[q][3] += J[d][q] * r[d];
        }
        bool singular = false;
        for (int c = 0; c < nd && !singular; ++c) {
            int pivot = c;
            for (int q = c + 1; q < nd; ++q)
                if (std::fabs(A[q][c]) > std::fabs(A[pivot][c]))
                    pivot = q;
            if (std::fabs(A[pivot][c]) < 1e-300) {
                singular = true;
                break;
            }
            for (int t = 0; t < 4; ++t)
                std::swap(A[c][t], A[pivot][t]);
            for (int q = 0; q < nd; ++q) {
                if (q == c)
                    continue;
                const double f = A[q][c] / A[c][c];
                for (int t = c; t < 4; ++t)
                    A[q][t] -= f * A[c][t];
            }
        }
        if (singular)
            break;
        double size = 0.0;
        for (int q = 0; q < nd; ++q) {
            const double step = A[q][3] / A[q][q];
            xi[dirs[q]] += step;
            size = std::max(size, std::fabs(step));
        }
        if (!(size < 1.0))
            break;
        if (size < 1e-15)
            break;
    }
    tensorValues(counts, xi, X, count, N, x);
    if (!(distance(x, P, w) <= before))
        for (int k = 0; k < 3; ++k)
            xi[k] = start[k];
}

// The search of the natural coordinates (tensor-product families).
int locateBySearch(const double* P, const double* X, double* N, const int* counts, int count,
                   const double* centre, double tolNat) {
    const int w = InpSpaceWidth();
    double u = 0.0;
    if (!withinReach(P, X, count, centre, w, u))
        return 0;
    const double tol = tolNat * 2.0 * u * 0.001;
    double xi[3] = {0, 0, 0}, saved[3] = {0, 0, 0}, next[3], x[3];
    double f = 1.0, J = 0.0, t = 0.0;
    bool success = false;
    auto distanceAt = [&](const double* at) {
        tensorValues(counts, at, X, count, N, x);
        return distance(x, P, w);
    };
    for (int pass = 0; pass < kPassLimit; ++pass) {
        t = distanceAt(xi);
        if (t < tol) {
            success = true;
            break;
        }
        if (pass > 0 && t > J) {
            f *= 0.5;
            for (int k = 0; k < 3; ++k)
                xi[k] = saved[k];
            t = J;
        } else {
            f = 1.0;
        }
        success = pass > 0;
        for (int k = 0; k < 3; ++k)
            next[k] = xi[k];
        for (int k = 0; k < w; ++k) {
            double probe[3] = {xi[0], xi[1], xi[2]};
            probe[k] = xi[k] + kProbe;
            const double plus = distanceAt(probe);
            probe[k] = xi[k] - kProbe;
            const double minus = distanceAt(probe);
            if (std::fabs(minus - plus) > tol) {
                const double s = f * t * 2.0 * kProbe / (w * (minus - plus));
                next[k] += s;
                if (std::fabs(s) > 2.5e-5)
                    success = false;
            }
        }
        for (int k = 0; k < 3; ++k) {
            saved[k] = xi[k];
            xi[k] = next[k];
        }
        J = t;
    }
    if (success) {
        polish(P, X, counts, count, w, xi);
        t = distanceAt(xi);
    }
    for (int k = 0; k < 3; ++k)
        if (xi[k] < -(1.0 + tolNat) || xi[k] > 1.0 + tolNat)
            return 0;
    return t <= 2.0 * u && success ? 1 : 0;
}

int locateShellCentre(const double* P, const double* X, double* N, const int* counts, int count,
                      const double* centre, double tolNat) {
    const int w = InpSpaceWidth();
    double u = 0.0;
    if (!withinReach(P, X, count, centre, w, u))
        return 0;
    const double xi[3] = {0, 0, 0};
    const int shellCounts[3] = {counts[0], counts[1], 1};
    double x[3];
    tensorValues(shellCounts, xi, X, count, N, x);
    const double t = distance(x, P, w);
    return t < tolNat * 2.0 * u * 1e-4 && t <= 2.0 * u ? 1 : 0;
}

} // namespace

int GeoLocateInElement(const double* P, const double* X, double* N, int type, int count,
                       const double* centre, double tolNat, double tolVol, double tolTri) {
    if (tolNat <= 0.0)
        tolNat = 0.001;
    if (tolVol <= 0.0)
        tolVol = 1e-6;
    if (tolTri <= 0.0)
        tolTri = 0.001;
    const FamilyOf f = familyOf(type);
    switch (f.family) {
    case Family::Triangle:
        return locateTriangle(P, X, N, f.quadratic, tolTri);
    case Family::Tetrahedron:
        return locateTetrahedron(P, X, N, f.quadratic, tolNat, tolVol);
    case Family::Search:
        return locateBySearch(P, X, N, f.counts, count, centre, tolNat);
    case Family::ShellCentre:
        return locateShellCentre(P, X, N, f.counts, count, centre, tolNat);
    case Family::Unknown:
        break;
    }
    MsgPrint("point element relationship is not available\n");
    FatalStop(StopInput);
}

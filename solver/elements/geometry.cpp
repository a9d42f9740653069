// Continuum element geometry.
//
// Owns two globals: the loop settings `ElemSettings` (written by ElemBeginLoop on the analysis
// thread before the element tasks start, read-only during the loop) and the distortion flag
// `ElemDistortionFound` (cleared by ElemBeginLoop, set atomically by any task). Everything
// else lives on the call's stack. One call:
//  1. chooses the rule (tensor families: points per direction from the kind, the collapsed
//     test and the reduction; simplex families: fixed tables), stopping after the sizes in
//     size-query mode;
//  2. evaluates shape values and natural derivatives at the P regular points and the E extra
//     (element centre) points;
//  3. per point builds J0 and J1, inverts them, replaces non-positive determinants (logging
//     the distortion), and forms global derivatives, weights, coordinates and volumes;
//  4. builds B1 (and G1) per regular point and blends the normal rows of quad4, hexa8 and
//     shell4 towards their element mean (selective volumetric averaging).
// Invariants: weights of regular points are positive after step 3 (a point whose J1 is not
// positive gets |det| or a tiny substitute); the extra points add nothing to the volumes.
//
// The volumetric blend uses the volume-averaged derivatives of the element, not the
// derivatives at the centre point: with centre values the blended rows do not integrate to
// the element's mean dilatation on a distorted element, and a linear displacement field is
// then not reproduced (the distorted seven-element patch test fails by several percent).
// The blend factor and the rows blended are unchanged.
#include "elements/geometry.h"

#include "core/gauss.h"
#include "core/inp.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "elements/loop.h"

#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

ElemLoopSettings ElemSettings;
std::atomic<int> ElemDistortionFound{0};

void ElemBeginLoop(const ElemLoopSettings& settings) {
    // The settings are written before the element tasks start, never by a task.
    assert(ThrWorkerContext() == 0);
    ElemSettings = settings;
    ElemDistortionFound.store(0);
}

ElemLoopSettings ElemSettingsFromModel(int dynamicStep, int initialStress) {
    ElemLoopSettings s;
    s.dimension = ModelDimension;
    s.axisymmetric = MdbHasRecord(db_opt_axisymmetric, 0, 0) ? 1 : 0;
    s.velocityUnknowns = (FieldContinuum || FieldFlow) ? 1 : 0;
    s.displacementUnknowns = ModelSwitchOf(SwDisplacement) ? 1 : 0;
    // Off again once the Torvi sets were dropped at the size limit.
    s.strainEnriched = TorviActive();
    s.dynamicStep = dynamicStep;
    s.initialStress = initialStress;
    return s;
}

namespace {

constexpr int kMaxNat = 64; // largest natural node count (hexa64)
constexpr double kTwoPi = 6.283185307179586;

// Log lines go to the analysis log file only, each line whole.
std::mutex logLock;
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(logLock);
    if (MsgLogFile) {
        std::fputs(buffer, MsgLogFile);
        std::fflush(MsgLogFile);
    }
}

void flagDistortion() { ElemDistortionFound.store(1, std::memory_order_relaxed); }

// The integration kind of a material: the negated plain code of its `prop_integration_type`
// record, -default without one.
int materialIntegrationKind(int material) {
    int ints[8] = {0};
    double values[8] = {0};
    int count = 8;
    if (MdbAccessRecord(db_prop_integration_type, material, ints, values, &count, 0,
                        MdbModeGetIfPresent) &&
        count > 0) {
        const int code = MdbGetValueType(db_prop_integration_type) == 3
                             ? ints[0]
                             : static_cast<int>(values[0]);
        return -AbsInt(code);
    }
    return -kw_default;
}

// Rule of one element call: natural positions, weights, shape values and natural derivatives
// of every point (regular points then extra points).
struct Rule {
    int P = 0;          // regular points
    int E = 0;          // extra points evaluated
    int reportedE = 0;  // extra points reported (0 under a strain-enriched formulation)
    int counts[3] = {1, 1, 1};
    int nat = 0;        // natural node count of the type
    int family = 0;     // 0 tensor, 1 simplex table, 2 exact one-point simplex
    int shapeDims = 0;  // natural directions the shape functions depend on
    int shellN = 0;     // nodes per direction of a tensor shell, 3 for shell triangles
    double zeta[kElemMaxPointsAll] = {};    // thickness coordinate of shell points
    double w[kElemMaxPointsAll] = {};
    double N[kElemMaxPointsAll][kMaxNat];           // written for the points in use only
    double dN[kElemMaxPointsAll][3][kMaxNat];       // likewise
    double thicknessPoints[4] = {};
    double thicknessWeights[4] = {};
};

int tensorNodesPerDirection(int type) {
    switch (type) {
    case db_quad4:
    case db_hexa8:
    case db_shell4:
        return 2;
    case db_quad9:
    case db_hexa27:
    case db_shell9:
        return 3;
    case db_quad16:
    case db_hexa64:
    case db_shell16:
        return 4;
    default:
        return 0;
    }
}

bool isShellType(int type) { return type >= db_shell3 && type <= db_shell16; }

// Fills one direction's 1-D rule; Gauss-Legendre or the rule with end points.
void oneDirectionRule(int count, bool lobatto, double* x, double* h) {
    if (lobatto)
        LobattoRule(count, x, h);
    else
        GaussLegendreRule(count, x, h);
}

// Shape values and natural derivatives of a tensor family at (xi, eta, zeta); shells and
// quadrilaterals use two directions.
void tensorShape(int n, int dims, const double xi[3], double* N, double (*dN)[kMaxNat]) {
    double v[3][4], d[3][4];
    for (int k = 0; k < 3; ++k) {
        if (k < dims) {
            ShapeFunctions1D(xi[k], n, v[k], d[k]);
        } else {
            for (int a = 0; a < n; ++a)
                v[k][a] = 1.0, d[k][a] = 0.0;
        }
    }
    const int nk = dims == 3 ? n : 1;
    for (int k = 0; k < nk; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int node = i + n * j + n * n * k;
                const double vk = dims == 3 ? v[2][k] : 1.0, dk = dims == 3 ? d[2][k] : 0.0;
                N[node] = v[0][i] * v[1][j] * vk;
                dN[0][node] = d[0][i] * v[1][j] * vk;
                dN[1][node] = v[0][i] * d[1][j] * vk;
                dN[2][node] = dims == 3 ? v[0][i] * v[1][j] * dk : 0.0;
            }
}

void triShape(int nat, double s, double t, double* N, double (*dN)[kMaxNat]) {
    const double c = 1.0 - s - t;
    if (nat == 3) {
        const double n[3] = {s, t, c}, ds[3] = {1, 0, -1}, dt[3] = {0, 1, -1};
        for (int a = 0; a < 3; ++a)
            N[a] = n[a], dN[0][a] = ds[a], dN[1][a] = dt[a], dN[2][a] = 0.0;
        return;
    }
    const double n[6] = {(2 * s - 1) * s, 4 * s * t, (2 * t - 1) * t,
                         4 * c * s,       4 * t * c, (2 * c - 1) * c};
    const double ds[6] = {4 * s - 1, 4 * t, 0.0, 4 * c - 4 * s, -4 * t, 1 - 4 * c};
    const double dt[6] = {0.0, 4 * s, 4 * t - 1, -4 * s, 4 * c - 4 * t, 1 - 4 * c};
    for (int a = 0; a < 6; ++a)
        N[a] = n[a], dN[0][a] = ds[a], dN[1][a] = dt[a], dN[2][a] = 0.0;
}

// Tetrahedra: node 0 at the origin (c = 1), then the xi, eta and zeta vertices (tetra4); the
// tetra10 order is that of its corner/mid-side lattice (corners 0, 2, 5, 9).
void tetShape(int nat, double s, double t, double u, double* N, double (*dN)[kMaxNat]) {
    const double c = 1.0 - s - t - u;
    if (nat == 4) {
        const double n[4] = {c, s, t, u};
        for (int a = 0; a < 4; ++a) {
            N[a] = n[a];
            for (int k = 0; k < 3; ++k)
                dN[k][a] = a == 0 ? -1.0 : (a == k + 1 ? 1.0 : 0.0);
        }
        return;
    }
    const double n[10] = {(2 * c - 1) * c, 4 * s * c, (2 * s - 1) * s, 4 * t * c, 4 * s * t,
                          (2 * t - 1) * t, 4 * u * c, 4 * s * u,       4 * t * u, (2 * u - 1) * u};
    const double dc = 1 - 4 * c;
    const double ds[10] = {dc, 4 * c - 4 * s, 4 * s - 1, -4 * t, 4 * t, 0, -4 * u, 4 * u, 0, 0};
    const double dt[10] = {dc, -4 * s, 0, 4 * c - 4 * t, 4 * s, 4 * t - 1, -4 * u, 0, 4 * u, 0};
    const double du[10] = {dc, -4 * s, 0, -4 * t, 0, 0, 4 * c - 4 * u, 4 * s, 4 * t, 4 * u - 1};
    for (int a = 0; a < 10; ++a)
        N[a] = n[a], dN[0][a] = ds[a], dN[1][a] = dt[a], dN[2][a] = du[a];
}

[[noreturn]] void orderTooLarge() {
    MsgPrint("Error! Integration order too large!");
    FatalStop(StopInput);
}

// Chooses the rule of a tensor-product family. Fills sizes always and, unless sizeOnly, the
// points with their shape values.
void tensorRule(const ElemGeometryInput& in, int kind, bool sizeOnly, Rule& r) {
    const int n = tensorNodesPerDirection(in.type);
    const bool shell = isShellType(in.type);
    const int dims = (in.type == db_hexa8 || in.type == db_hexa27 || in.type == db_hexa64)
                         ? 3
                         : 2;
    r.family = 0;
    r.nat = shell ? n * n : (dims == 3 ? n * n * n : n * n);
    r.shapeDims = dims;
    r.shellN = shell ? n : 0;
    r.counts[0] = r.counts[1] = n;
    r.counts[2] = shell ? (n > 2 ? n : 2) : (dims == 3 ? n : 1);
    if (in.ne >= 2 && in.nodes && in.nodes[in.ne - 2] == in.nodes[in.ne - 1])
        kind = -kw_intreduced; // collapsed element
    if (kind == -kw_intreduced || (shell && in.sectionShell)) {
        r.counts[0] -= 1;
        r.counts[1] -= 1;
        if (dims == 3)
            r.counts[2] -= 1;
    }
    r.P = r.counts[0] * r.counts[1] * r.counts[2];
    const bool averagingType =
        in.type == db_quad4 || in.type == db_hexa8 || (in.type == db_shell4 && !in.sectionShell);
    bool extra = false;
    if (kind == -kw_default || kind == -kw_intbbar) {
        kind = -kw_intgauss;
        extra = averagingType;
    } else {
        extra = averagingType && ElemSettings.strainEnriched;
    }
    r.E = extra ? (shell ? 2 : 1) : 0;
    r.reportedE = ElemSettings.strainEnriched ? 0 : r.E;
    if (r.P > kElemMaxPoints)
        orderTooLarge();
    if (sizeOnly)
        return;
    if (n == 4 && ElemSettings.velocityUnknowns && kind == -kw_intlobatto)
        kind = -kw_intgauss;

    double x[3][8], h[3][8];
    for (int d = 0; d < 3; ++d) {
        bool lobatto;
        if (kind == -kw_intgauss || kind == -kw_intreduced || (shell && in.sectionShell))
            lobatto = false;
        else if (kind == -kw_intlobatto)
            lobatto = true;
        else
            lobatto = r.counts[d] >= n;
        if (r.counts[d] == 1 && !(shell && d == 2)) {
            x[d][0] = 0.0, h[d][0] = 1.0;
        } else {
            oneDirectionRule(r.counts[d], lobatto, x[d], h[d]);
        }
    }
    if (shell) {
        for (int k = 0; k < r.counts[2] && k < 4; ++k)
            r.thicknessPoints[k] = x[2][k], r.thicknessWeights[k] = h[2][k];
    }
    int q = 0;
    for (int k = 0; k < r.counts[2]; ++k)
        for (int j = 0; j < r.counts[1]; ++j)
            for (int i = 0; i < r.counts[0]; ++i, ++q) {
                const double xi[3] = {x[0][i], x[1][j], x[2][k]};
                r.w[q] = h[0][i] * h[1][j] * h[2][k];
                tensorShape(n, shell ? 2 : dims, xi, r.N[q], r.dN[q]);
                r.zeta[q] = shell ? x[2][k] : 0.0;
            }
    // Extra points: the element centre (solids), or the in-plane centre at the two thickness
    // points (shells).
    for (int e = 0; e < r.E; ++e, ++q) {
        const double xi[3] = {0.0, 0.0, 0.0};
        tensorShape(n, shell ? 2 : dims, xi, r.N[q], r.dN[q]);
        r.w[q] = shell ? r.thicknessWeights[e] : 1.0;
        r.zeta[q] = shell ? r.thicknessPoints[e] : 0.0;
    }
}

// The simplex families; returns false for an unsupported type.
bool simplexRule(const ElemGeometryInput& in, int kind, bool sizeOnly, Rule& r) {
    r.E = r.reportedE = 0;
    r.family = 1;
    switch (in.type) {
    case db_tri3:
        r.nat = 3, r.shapeDims = 2;
        if (kind == -kw_intlobatto && !ElemSettings.axisymmetric) {
            r.P = 3;
            if (!sizeOnly) {
                const double s[3] = {1, 0, 0}, t[3] = {0, 1, 0};
                for (int q = 0; q < 3; ++q) {
                    triShape(3, s[q], t[q], r.N[q], r.dN[q]);
                    r.w[q] = 1.0 / 3.0;
                }
            }
        } else {
            r.P = 1, r.family = 2;
        }
        break;
    case db_tri6:
        r.nat = 6, r.shapeDims = 2, r.P = 6;
        if (!sizeOnly) {
            const double s[6] = {1, 0, 0, 0.5, 0, 0.5}, t[6] = {0, 1, 0, 0.5, 0.5, 0};
            for (int q = 0; q < 6; ++q) {
                triShape(6, s[q], t[q], r.N[q], r.dN[q]);
                r.w[q] = 1.0 / 6.0;
            }
        }
        break;
    case db_tetra4:
        r.nat = 4, r.shapeDims = 3;
        if (kind == -kw_intlobatto) {
            r.P = 4;
            if (!sizeOnly) {
                for (int q = 0; q < 4; ++q) {
                    const double p[3] = {q == 1 ? 1.0 : 0.0, q == 2 ? 1.0 : 0.0,
                                         q == 3 ? 1.0 : 0.0};
                    tetShape(4, p[0], p[1], p[2], r.N[q], r.dN[q]);
                    r.w[q] = 0.25;
                }
            }
        } else {
            r.P = 1, r.family = 2;
        }
        break;
    case db_tetra10: {
        r.nat = 10, r.shapeDims = 3;
        static const double a = 0.13819660112501, b = 0.585410196624968;
        static const double s4[4] = {a, b, a, a}, t4[4] = {a, a, b, a}, u4[4] = {a, a, a, b};
        static const double s5[5] = {1. / 6, 0.5, 1. / 6, 1. / 6, 0.25};
        static const double t5[5] = {1. / 6, 1. / 6, 0.5, 1. / 6, 0.25};
        static const double u5[5] = {1. / 6, 1. / 6, 1. / 6, 0.5, 0.25};
        static const double w5[5] = {0.45, 0.45, 0.45, 0.45, -0.8};
        static const double A = 0.7857142857, B = 0.0714285714, C = 0.3994035762,
                            D = 0.1005964238;
        static const double s11[11] = {0.25, A, B, B, B, C, C, C, D, D, D};
        static const double t11[11] = {0.25, B, A, B, B, D, D, C, C, C, D};
        static const double u11[11] = {0.25, B, B, A, B, C, D, D, C, D, C};
        static const double w11[11] = {-0.0789333333, 0.0457333333, 0.0457333333, 0.0457333333,
                                       0.0457333333,  0.1493333333, 0.1493333333, 0.1493333333,
                                       0.1493333333,  0.1493333333, 0.1493333333};
        const double *s, *t, *u, *w = nullptr;
        if (kind == -kw_default || kind == -kw_intbbar)
            r.P = 4, s = s4, t = t4, u = u4;
        else if (kind == -kw_intreduced || kind == -kw_intgauss)
            r.P = 5, s = s5, t = t5, u = u5, w = w5;
        else
            r.P = 11, s = s11, t = t11, u = u11, w = w11;
        if (!sizeOnly)
            for (int q = 0; q < r.P; ++q) {
                tetShape(10, s[q], t[q], u[q], r.N[q], r.dN[q]);
                r.w[q] = w ? w[q] : 0.25;
            }
        break;
    }
    case db_shell3:
    case db_shell6: {
        const int nat = in.type == db_shell3 ? 3 : 6;
        const int inPlane = nat == 3 ? 1 : 6;
        r.nat = nat, r.shapeDims = 2, r.shellN = 3;
        r.counts[0] = inPlane, r.counts[1] = 1, r.counts[2] = 2;
        r.P = 2 * inPlane;
        double z[2], h[2];
        GaussLegendreRule(2, z, h);
        for (int k = 0; k < 2; ++k)
            r.thicknessPoints[k] = z[k], r.thicknessWeights[k] = h[k];
        if (!sizeOnly) {
            const double s6[6] = {1, 0, 0, 0.5, 0, 0.5}, t6[6] = {0, 1, 0, 0.5, 0.5, 0};
            int q = 0;
            for (int k = 0; k < 2; ++k)
                for (int p = 0; p < inPlane; ++p, ++q) {
                    if (nat == 3)
                        triShape(3, 1.0 / 3.0, 1.0 / 3.0, r.N[q], r.dN[q]);
                    else
                        triShape(6, s6[p], t6[p], r.N[q], r.dN[q]);
                    r.w[q] = nat == 3 ? 2.0 * h[k] : h[k] / 3.0;
                    r.zeta[q] = z[k];
                }
        }
        return true;
    }
    default:
        return false;
    }
    r.counts[0] = r.P, r.counts[1] = 1, r.counts[2] = 1;
    return true;
}

// Type factor restoring the reference measure of the normalised rules.
double typeFactor(int type, int dimension) {
    switch (type) {
    case db_tri3:
    case db_tri6:
    case db_shell3:
    case db_shell6:
        return 0.5;
    case db_tetra4:
    case db_tetra10:
        return 1.0 / 6.0;
    default:
        return dimension == 1 ? 2.0 : dimension == 2 ? 4.0 : 8.0;
    }
}

// Inverts the dim x dim matrix J; the determinant is returned through det.
int invert(const double J[3][3], double inv[3][3], double* det, int dim) {
    double a[9] = {}, b[9] = {};
    for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j)
            a[i * dim + j] = J[i][j];
    const int rc = MatInverse(a, b, det, dim);
    for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j)
            inv[i][j] = b[i * dim + j];
    return rc;
}

// Largest node count of a shell family (shell16).
constexpr int kMaxShellNodes = 16;

// Per-call work on the stack.
struct Work {
    double weight0[kElemMaxPointsAll] = {}; // w x det J0 x factor per point
    int sign[kElemMaxPointsAll] = {};       // +1 good, -1 bad point
    // Shells in 3-D: d(zeta N_i)/dx of every node at every point in X0 and X1, written by
    // pointGeometry for the points in use (left uninitialised otherwise: 23 kB per call).
    double g0[kElemMaxPointsAll][kMaxShellNodes][3];
    double g1[kElemMaxPointsAll][kMaxShellNodes][3];
};

// A solid whose reference Jacobian vanishes or is negative at an integration point (a
// repeated node that is not the collapsed last pair, nodes out of order, an element inside
// out) has no volume there: replacing the determinant by a tiny or mirrored value would run
// a different, much softer model. The run stops naming the element.
[[noreturn]] void refuseReferenceJacobian(int element, int point, double det) {
    MsgPrintf("Error! Element %d has a %s Jacobian (%g) at integration point %d: check its "
              "node numbers and their order.\n",
              element, det == 0.0 ? "vanishing" : "negative", det, point);
    FatalStop(StopInput);
}

// The per-point geometry for point q: shape values, Jacobians, derivative rows.
void pointGeometry(const ElemGeometryInput& in, ElemGeometryOutput& out, const Rule& r, int q,
                   bool collapsed, Work& wk) {
    const int dim = ElemSettings.dimension;
    const int ns = in.ns;
    const bool shell = isShellType(in.type);
    double J0[3][3] = {}, J1[3][3] = {};
    for (int a = 0; a < dim; ++a)
        for (int c = 0; c < dim; ++c)
            for (int i = 0; i < in.ne && i < r.nat; ++i) {
                J0[a][c] += r.dN[q][a][i] * in.X0[i * dim + c];
                J1[a][c] += r.dN[q][a][i] * in.X1[i * dim + c];
            }
    if (shell && dim == 3) {
        double nat[2 * kMaxNat];
        for (int i = 0; i < r.nat; ++i)
            nat[i] = r.dN[q][0][i], nat[r.nat + i] = r.dN[q][1][i];
        const double* v0 = in.initialDirectors;
        const double* v1 = in.formulation == -kw_linear || !in.currentDirectors
                               ? in.initialDirectors
                               : in.currentDirectors;
        if (v0)
            ElemShellJacobianTerm(r.nat, r.nat, J0, v0, nat, r.N[q], r.zeta[q], in.thickness);
        if (v1)
            ElemShellJacobianTerm(r.nat, r.nat, J1, v1, nat, r.N[q], r.zeta[q], in.thickness);
    }
    double I0[3][3] = {}, I1[3][3] = {}, det0 = 0.0, det1 = 0.0;
    invert(J0, I0, &det0, dim);
    if (q < r.P && !collapsed && !shell && (det0 == 0.0 || (dim == 3 && det0 < 0.0)))
        refuseReferenceJacobian(in.element, q, det0);
    if (det0 == 0.0) {
        if (!collapsed)
            logLine("Warning! Distorted element found, element=%d ip=%d (strain/load rate is "
                    "too fast?)\n",
                    in.element, q);
        det0 = 1e-16;
    }
    invert(J1, I1, &det1, dim);
    if (det1 <= 0.0) {
        wk.sign[q] = -1;
        flagDistortion();
        if (dim == 3)
            logLine("Warning J<=0! el=%d ip=%d J=%g\n", in.element, q, det1);
        if (det1 == 0.0) {
            det1 = 1e-16;
        } else if (dim == 3) {
            det1 = std::fabs(det1) * 1e-10;
            if (det1 < 1e-16)
                det1 = 1e-16;
        } else {
            det1 = -det1;
            if (det0 <= 0.0)
                det0 = -det0;
        }
    } else {
        wk.sign[q] = 1;
    }
    // Thickness derivatives of a shell: d(zeta N_i)/dx = J^-1 (zeta dN/dxi, zeta dN/deta, N).
    if (shell && dim == 3 && r.nat <= kMaxShellNodes)
        for (int i = 0; i < r.nat; ++i) {
            const double nat[3] = {r.zeta[q] * r.dN[q][0][i], r.zeta[q] * r.dN[q][1][i],
                                   r.N[q][i]};
            for (int a = 0; a < 3; ++a) {
                wk.g0[q][i][a] = I0[a][0] * nat[0] + I0[a][1] * nat[1] + I0[a][2] * nat[2];
                wk.g1[q][i][a] = I1[a][0] * nat[0] + I1[a][1] * nat[1] + I1[a][2] * nat[2];
            }
        }
    // Global derivatives, columns beyond the natural nodes zero.
    for (int a = 0; a < dim; ++a)
        for (int i = 0; i < ns; ++i) {
            double g0 = 0.0, g1 = 0.0;
            if (i < r.nat)
                for (int b = 0; b < dim; ++b) {
                    g0 += I0[a][b] * r.dN[q][b][i];
                    g1 += I1[a][b] * r.dN[q][b][i];
                }
            if (out.dN0)
                out.dN0[(q * dim + a) * ns + i] = g0;
            if (out.dN1)
                out.dN1[(q * dim + a) * ns + i] = g1;
        }
    double f = typeFactor(in.type, dim);
    for (int c = 0; c < 3; ++c) {
        double x = 0.0;
        if (c < dim)
            for (int i = 0; i < in.ne && i < r.nat; ++i)
                x += r.N[q][i] * in.X1[i * dim + c];
        out.coords[q][c] = x;
    }
    if (ElemSettings.axisymmetric)
        f *= kTwoPi * std::fabs(out.coords[q][0]);
    out.weight[q] = r.w[q] * det1 * f;
    wk.weight0[q] = r.w[q] * det0 * f;
}

// The exact one-point path of tri3 and tetra4.
void exactSimplex(const ElemGeometryInput& in, ElemGeometryOutput& out, Work& wk) {
    const int dim = ElemSettings.dimension;
    const int ns = in.ns;
    const bool tri = in.type == db_tri3;
    const int nn = tri ? 3 : 4;
    double m0 = 0.0, m1 = 0.0, n0[4][3], n1[4][3], a0[4], a1[4];
    if (tri) {
        ElemTriangleGeometry(in.X0, in.X0 + dim, in.X0 + 2 * dim, dim, &m0, n0, a0);
        ElemTriangleGeometry(in.X1, in.X1 + dim, in.X1 + 2 * dim, dim, &m1, n1, a1);
    } else {
        const double* c0[4] = {in.X0, in.X0 + 3, in.X0 + 6, in.X0 + 9};
        const double* c1[4] = {in.X1, in.X1 + 3, in.X1 + 6, in.X1 + 9};
        ElemTetraGeometry(c0, &m0, n0, a0);
        ElemTetraGeometry(c1, &m1, n1, a1);
    }
    const bool distorted = !(m1 > 0.0);
    const double found = m1;
    if (distorted) {
        if (m0 == 0.0)
            m0 = 1e-16;
        else if (m0 < 0.0)
            m0 = std::fabs(m0) < 1e-16 ? 1e-16 : std::fabs(m0);
        m1 = m0;
        std::memcpy(n1, n0, sizeof n1);
        std::memcpy(a1, a0, sizeof a1);
    }
    // Constant derivatives: the gradient of N_i is minus the outward normal of the entity
    // opposite node i times its measure, over 2 x area (3 x volume).
    for (int a = 0; a < dim; ++a)
        for (int i = 0; i < ns; ++i) {
            double g0 = 0.0, g1 = 0.0;
            if (i < nn) {
                // Triangle edges: edge k runs from node k to node k+1; the edge opposite node
                // i is edge (i + 1) % 3. Tetrahedron: face i is opposite node i.
                const int e = tri ? (i + 1) % 3 : i;
                const double s = tri ? 2.0 : 3.0;
                g0 = -n0[e][a] * a0[e] / (s * m0);
                g1 = -n1[e][a] * a1[e] / (s * m1);
            }
            if (out.dN0)
                out.dN0[a * ns + i] = g0;
            if (out.dN1)
                out.dN1[a * ns + i] = g1;
        }
    for (int c = 0; c < 3; ++c) {
        double x = 0.0;
        if (c < dim)
            for (int i = 0; i < nn; ++i)
                x += in.X1[i * dim + c] / nn;
        out.coords[0][c] = x;
    }
    if (out.shape)
        for (int i = 0; i < ns; ++i)
            out.shape[i] = i < nn ? 1.0 / nn : 0.0;
    double f = 1.0;
    if (ElemSettings.axisymmetric)
        f = kTwoPi * std::fabs(out.coords[0][0]);
    out.weight[0] = m1 * f;
    wk.weight0[0] = m0 * f;
    wk.sign[0] = 1;
    out.volume1 += out.weight[0];
    out.volume0 += m0 * f;
    if (distorted) {
        flagDistortion();
        logLine("Warning! Distorted element %d volume is %g/old %g/new (deformation/load rate "
                "is too fast?)\n",
                in.element, found, m1);
    }
}

// B1 and G1 rows of one regular point from the X1 derivatives.
void strainRows(const ElemGeometryInput& in, ElemGeometryOutput& out, int q, int m) {
    static const int voigt[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    const int dim = ElemSettings.dimension;
    const int ns = in.ns;
    const double* d1 = out.dN1 + q * dim * ns;
    const double r = out.coords[q][0];
    const bool axis = ElemSettings.axisymmetric && dim < 3;
    if (out.B1) {
        double* B = out.B1 + q * 6 * ns * m;
        for (int row = 0; row < 6; ++row) {
            const int i = voigt[row][0], j = voigt[row][1];
            if (j >= dim)
                continue;
            for (int node = 0; node < ns; ++node) {
                B[(row * ns + node) * m + i] = d1[j * ns + node];
                if (i != j)
                    B[(row * ns + node) * m + j] = d1[i * ns + node];
            }
        }
        if (axis)
            for (int node = 0; node < ns; ++node)
                B[(5 * ns + node) * m + 0] = r > 1e-9 ? out.shape[q * ns + node] / r
                                                      : B[(0 * ns + node) * m + 0];
    }
    if (out.G1 && ElemSettings.initialStress) {
        double* G = out.G1 + q * 9 * ns * m;
        for (int a = 0; a < dim; ++a)
            for (int b = 0; b < dim; ++b)
                for (int node = 0; node < ns; ++node)
                    G[((3 * a + b) * ns + node) * m + a] = d1[b * ns + node];
        if (axis)
            for (int node = 0; node < ns; ++node)
                G[(8 * ns + node) * m + 0] =
                    r > 1e-9 ? out.shape[q * ns + node] / r : d1[0 * ns + node];
    }
}

// True when the call builds the rotation columns and director terms of a degenerated shell.
bool shellWithRotations(const ElemGeometryInput& in, const Rule& r) {
    return isShellType(in.type) && in.rotations && !in.sectionShell &&
           ElemSettings.dimension == 3 && r.nat <= kMaxShellNodes;
}

// The director terms of every point (regular and extra) and node in X0 and X1.
void shellDirectorTerms(const ElemGeometryInput& in, ElemGeometryOutput& out, const Rule& r,
                        const Work& wk) {
    const double* D0 = in.initialDirectors;
    const double* D1 = in.currentDirectors ? in.currentDirectors : D0;
    const double* Dn = in.startDirectors ? in.startDirectors : D1;
    const double h = 0.5 * in.thickness;
    const bool linear = in.formulation == -kw_linear;
    const int all = r.P + r.E;
    for (int q = 0; q < all; ++q)
        for (int i = 0; i < in.ns; ++i) {
            double* t0 = out.terms0 ? out.terms0 + (static_cast<size_t>(q) * in.ns + i) * 9
                                    : nullptr;
            double* t1 = out.terms1 ? out.terms1 + (static_cast<size_t>(q) * in.ns + i) * 9
                                    : nullptr;
            for (int k = 0; k < 3; ++k) {
                const bool own = i < r.nat && D0;
                const double change = own ? h * (D1[3 * i + k] - D0[3 * i + k]) : 0.0;
                const double start = own ? h * (Dn[3 * i + k] - D0[3 * i + k]) : 0.0;
                if (t0) {
                    t0[k] = i < r.nat ? wk.g0[q][i][k] : 0.0;
                    t0[3 + k] = change;
                    t0[6 + k] = linear ? change : start;
                }
                if (t1) {
                    t1[k] = i < r.nat ? wk.g1[q][i][k] : 0.0;
                    t1[3 + k] = t1[6 + k] = change;
                }
            }
        }
}

// Rotation columns (dim .. dim + 2 of each node) of B1 and G1 at regular point q. A small
// rotation theta of node i changes its director by e1 (e2 . theta) - e2 (e1 . theta), so the
// displacement gradient gains (t/2) d(zeta N_i)/dx_b (e1_a e2 - e2_a e1) . theta in row
// (a, b).
void shellRotationColumns(const ElemGeometryInput& in, ElemGeometryOutput& out, int q, int m,
                          const Rule& r, const Work& wk) {
    const int ns = in.ns;
    double* B1q = out.B1 ? out.B1 + static_cast<size_t>(q) * 6 * ns * m : nullptr;
    double* G1q = out.G1 && ElemSettings.initialStress
                      ? out.G1 + static_cast<size_t>(q) * 9 * ns * m
                      : nullptr;
    for (int i = 0; i < r.nat && i < ns; ++i)
        ElemShellNodeRotationColumns(in.frames + 6 * i, wk.g1[q][i], 0.5 * in.thickness, i, ns, m,
                                     ElemSettings.dimension, B1q, G1q);
}

// Selective volumetric averaging of the normal rows towards the element's volume-averaged
// derivatives, in X1 (B1) and X0 (B0).
void averageNormalRows(const ElemGeometryInput& in, ElemGeometryOutput& out, int m,
                       const Work& wk) {
    const int dim = ElemSettings.dimension;
    const int ns = in.ns;
    const int P = out.P;
    const double beta = ElemBlendFactor(in.poisson, ElemSettings.dynamicStep);
    out.beta = beta;
    // Mean derivatives over the regular points, weighted by their measures in X1 and X0.
    double* mean1 = MemAllocDoubles(dim * ns);
    double* mean0 = MemAllocDoubles(dim * ns);
    double v1 = 0.0, v0 = 0.0;
    for (int k = 0; k < dim * ns; ++k)
        mean1[k] = mean0[k] = 0.0;
    for (int q = 0; q < P; ++q) {
        v1 += out.weight[q];
        v0 += wk.weight0[q];
        for (int k = 0; k < dim * ns; ++k) {
            mean1[k] += out.weight[q] * out.dN1[q * dim * ns + k];
            mean0[k] += wk.weight0[q] * out.dN0[q * dim * ns + k];
        }
    }
    for (int k = 0; k < dim * ns; ++k) {
        mean1[k] = v1 != 0.0 ? mean1[k] / v1 : 0.0;
        mean0[k] = v0 != 0.0 ? mean0[k] / v0 : 0.0;
    }
    static const int normalRow[3] = {0, 3, 5};
    const double c = (1.0 - beta) / 3.0;
    for (int q = 0; q < P; ++q) {
        const double* p1 = out.dN1 + q * dim * ns;
        const double* p0 = out.dN0 + q * dim * ns;
        for (int ii = 0; ii < dim; ++ii) {
            const int row = normalRow[ii];
            for (int node = 0; node < ns; ++node)
                for (int j = 0; j < dim; ++j) {
                    const double d1 = p1[j * ns + node], d0 = p0[j * ns + node];
                    const double delta = ii == j ? 1.0 : 0.0;
                    if (out.B1)
                        out.B1[((q * 6 + row) * ns + node) * m + j] =
                            delta * d1 + c * (mean1[j * ns + node] - d1);
                    if (out.B0)
                        out.B0[((q * 6 + row) * ns + node) * m + j] =
                            delta * d0 + c * (mean0[j * ns + node] - d0);
                }
        }
    }
    MemFreeDoubles(mean1);
    MemFreeDoubles(mean0);
}

} // namespace

int ElemNaturalShape(int type, const double* xi, double* N, double* dN) {
    double n[kMaxNat], d[3][kMaxNat];
    int nat = 0;
    switch (type) {
    case db_quad4:
    case db_quad9:
    case db_quad16:
    case db_hexa8:
    case db_hexa27:
    case db_hexa64: {
        const int per = tensorNodesPerDirection(type);
        const int dims = type == db_hexa8 || type == db_hexa27 || type == db_hexa64 ? 3 : 2;
        nat = dims == 3 ? per * per * per : per * per;
        tensorShape(per, dims, xi, n, d);
        break;
    }
    case db_tri3:
    case db_tri6:
        nat = type == db_tri3 ? 3 : 6;
        triShape(nat, xi[0], xi[1], n, d);
        break;
    case db_tetra4:
    case db_tetra10:
        nat = type == db_tetra4 ? 4 : 10;
        tetShape(nat, xi[0], xi[1], xi[2], n, d);
        break;
    default:
        return 0;
    }
    for (int a = 0; a < nat; ++a) {
        N[a] = n[a];
        for (int k = 0; k < 3; ++k)
            dN[k * nat + a] = d[k][a];
    }
    return nat;
}

double ElemBlendFactor(double nu, int dynamicStep) {
    if (nu > 0.47)
        return 0.05 + (nu - 0.47) * 0.1 / 0.03;
    return dynamicStep ? 0.1 : 0.05;
}

int ElemMatrixColumns(const ElemGeometryInput& in) {
    return ElemSettings.dimension + (isShellType(in.type) && in.rotations ? 3 : 0);
}

void ElemPointGeometry(const ElemGeometryInput& in, ElemGeometryOutput& out) {
    const int kind = in.integrationKind != 0 ? in.integrationKind
                                             : materialIntegrationKind(in.material);
    const bool sizeOnly = in.sizeQuery != 0;
    Rule r; // shape tables of every point, about 60 kB on the task's stack

    if (tensorNodesPerDirection(in.type) > 0) {
        tensorRule(in, kind, sizeOnly, r);
    } else if (in.type == db_shell10) {
        // A model may hold shell10 elements (the reader accepts them), but no rule integrates
        // them: name the element rather than report its record as missing.
        MsgPrintf("Error! Element %d is a shell10 element (type %d), which has no integration "
                  "rule in this solver.\n",
                  in.element, in.type);
        FatalStop(StopInput);
    } else if (!simplexRule(in, kind, sizeOnly, r)) {
        MdbReportMissing(db_elements, in.element, 1); // the element records
        return;
    }
    if (r.P > kElemMaxPoints)
        orderTooLarge();
    out.P = r.P;
    out.E = r.reportedE;
    for (int d = 0; d < 3; ++d)
        out.pointsPerDirection[d] = r.counts[d];
    for (int k = 0; k < 4; ++k)
        out.thicknessPoints[k] = r.thicknessPoints[k], out.thicknessWeights[k] = r.thicknessWeights[k];
    if (sizeOnly)
        return;

    const int dim = ElemSettings.dimension;
    const int ns = in.ns;
    const int all = r.P + r.E;
    const bool collapsed = in.ne >= 2 && in.nodes && in.nodes[in.ne - 2] == in.nodes[in.ne - 1];
    out.volume0 = out.volume1 = 0.0;
    out.beta = 0.0;
    Work wk;

    if (r.family == 2) {
        exactSimplex(in, out, wk);
    } else {
        if (out.shape)
            for (int q = 0; q < all; ++q)
                for (int i = 0; i < ns; ++i)
                    out.shape[q * ns + i] = i < r.nat ? r.N[q][i] : 0.0;
        int good = 0, bad = 0;
        for (int q = 0; q < all; ++q) {
            pointGeometry(in, out, r, q, collapsed, wk);
            if (q < r.P) {
                (wk.sign[q] > 0 ? good : bad) += 1;
                out.volume1 += out.weight[q];
                out.volume0 += wk.weight0[q];
            }
        }
        // 2-D: points whose Jacobian sign is in the minority get a negligible weight.
        if (dim == 2 && good > 0 && bad > 0 && good != bad) {
            const int minority = good > bad ? -1 : 1;
            for (int q = 0; q < r.P; ++q)
                if (wk.sign[q] == minority) {
                    logLine("Warning J<=0! el=%d ip=%d\n", in.element, q);
                    out.weight[q] = 1e-15;
                }
        }
    }

    const bool rotations = shellWithRotations(in, r);
    if (rotations && (out.terms0 || out.terms1))
        shellDirectorTerms(in, out, r, wk);
    if (!ElemSettings.velocityUnknowns)
        return;
    const int m = ElemMatrixColumns(in);
    if (out.B1)
        std::memset(out.B1, 0, sizeof(double) * r.P * 6 * ns * m);
    if (out.B0)
        std::memset(out.B0, 0, sizeof(double) * r.P * 6 * ns * m);
    if (out.G1)
        std::memset(out.G1, 0, sizeof(double) * r.P * 9 * ns * m);
    if (!out.dN1 || !out.shape)
        return;
    for (int q = 0; q < r.P; ++q) {
        strainRows(in, out, q, m);
        if (rotations && in.frames)
            shellRotationColumns(in, out, q, m, r, wk);
    }
    if (r.E >= 1 && !ElemSettings.strainEnriched && out.dN0)
        averageNormalRows(in, out, m, wk);
}

void ElemTriangleGeometry(const double* p0, const double* p1, const double* p2, int dimension,
                          double* area, double normals[3][3], double lengths[3]) {
    double p[3][3] = {};
    const double* src[3] = {p0, p1, p2};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3 && c < dimension; ++c)
            p[k][c] = src[k][c];
    double e[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            e[k][c] = p[(k + 1) % 3][c] - p[k][c];
    double n[3] = {e[0][1] * (-e[2][2]) - e[0][2] * (-e[2][1]),
                   e[0][2] * (-e[2][0]) - e[0][0] * (-e[2][2]),
                   e[0][0] * (-e[2][1]) - e[0][1] * (-e[2][0])};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    *area = 0.5 * len;
    for (int c = 0; c < 3; ++c)
        n[c] = len > 0.0 ? n[c] / len : 0.0;
    for (int k = 0; k < 3; ++k) {
        lengths[k] = std::sqrt(e[k][0] * e[k][0] + e[k][1] * e[k][1] + e[k][2] * e[k][2]);
        double t[3] = {e[k][1] * n[2] - e[k][2] * n[1], e[k][2] * n[0] - e[k][0] * n[2],
                       e[k][0] * n[1] - e[k][1] * n[0]};
        const double tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (int c = 0; c < 3; ++c)
            normals[k][c] = tl > 0.0 ? t[c] / tl : 0.0;
    }
}

void ElemTetraGeometry(const double* const corners[4], double* volume, double normals[4][3],
                       double areas[4]) {
    // Face i is opposite corner i, its corners ordered so that the normal points outward for a
    // positive volume.
    static const int face[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
    const double* x = corners[0];
    double a[3], b[3], c[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = corners[1][k] - x[k];
        b[k] = corners[2][k] - x[k];
        c[k] = corners[3][k] - x[k];
    }
    *volume = (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0])) /
              6.0;
    for (int f = 0; f < 4; ++f) {
        const double* p = corners[face[f][0]];
        const double* q = corners[face[f][1]];
        const double* s = corners[face[f][2]];
        double u[3], v[3];
        for (int k = 0; k < 3; ++k)
            u[k] = q[k] - p[k], v[k] = s[k] - p[k];
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        areas[f] = 0.5 * len;
        for (int k = 0; k < 3; ++k)
            normals[f][k] = len > 0.0 ? n[k] / len : 0.0;
    }
}

void ElemShellJacobianTerm(int ne, int ns, double J[3][3], const double* directors,
                           const double* dN, const double* N, double zeta, double thickness) {
    const double h = 0.5 * thickness;
    for (int i = 0; i < ne; ++i)
        for (int c = 0; c < 3; ++c) {
            const double v = directors[3 * i + c];
            J[0][c] += zeta * h * dN[i] * v;
            J[1][c] += zeta * h * dN[ns + i] * v;
            J[2][c] += h * N[i] * v;
        }
}

void ElemPointNormalStrains(const double* nodal, double* gradient, const double* pointB, int ns,
                            int u, int velocityOffset, int displacementOffset, int m) {
    static const int normalRow[3] = {0, 3, 5};
    const int dim = ElemSettings.dimension;
    for (int k = 0; k < dim; ++k) {
        const double* row = pointB + normalRow[k] * ns * m;
        double v = 0.0, d = 0.0;
        for (int node = 0; node < ns; ++node)
            for (int c = 0; c < dim; ++c) {
                const double b = row[node * m + c];
                v += b * nodal[node * u + velocityOffset + c];
                if (displacementOffset >= 0)
                    d += b * nodal[node * u + displacementOffset + c];
            }
        gradient[k * u + velocityOffset + k] = v;
        if (displacementOffset >= 0)
            gradient[k * u + displacementOffset + k] = d;
    }
}

// The rotation columns of one shell node at one point (declared in geometry.h).
void ElemShellNodeRotationColumns(const double* frame, const double* g, double h, int i, int n,
                                  int m, int dim, double* B1q, double* G1q) {
    static const int voigt[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    const double* e1 = frame;
    const double* e2 = frame + 3;
    double A[3][3]; // A[a] = e1_a e2 - e2_a e1: d(director change)_a / d theta
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c)
            A[a][c] = e1[a] * e2[c] - e2[a] * e1[c];
    if (B1q)
        for (int row = 0; row < 6; ++row) {
            const int a = voigt[row][0], b = voigt[row][1];
            for (int c = 0; c < 3; ++c) {
                double v = g[b] * A[a][c];
                if (a != b)
                    v += g[a] * A[b][c];
                B1q[(row * n + i) * m + dim + c] = h * v;
            }
        }
    if (G1q)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int c = 0; c < 3; ++c)
                    G1q[((3 * a + b) * n + i) * m + dim + c] = h * g[b] * A[a][c];
}

// Shell directors, rotations and drilling stabilisation.
//
// Nothing here owns a table. The element procedure keeps the directors in the element's
// history (initial director D0 and current director D per node, in both slots) and hands
// them in; these routines only compute. Invariants the callers rely on:
//  1. every frame built here is orthonormal and right-handed with its director (e1 x e2 = D)
//     whenever the director is a unit vector;
//  2. the exact rotation keeps a director at unit length; the small-rotation update of the
//     linear formulation does not (|D + theta x D| = sqrt(1 + phi^2)), so that the linear
//     kinematics stay linear in the rotations.
#include "elements/shell.h"

#include "core/mdb_keywords.h"
#include "core/vec.h"

#include <cmath>

namespace {

// The frame {e1, e2} of the vector w.
void frameOf(const double* w, double* frame) {
    static const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
    double* e1 = frame;
    double* e2 = frame + 3;
    VecCross(w, VecIsAlongX(w) ? ey : ex, e2);
    VecNormalize(e2, 3);
    VecCross(e2, w, e1);
    VecNormalize(e1, 3);
}

int cornerNodes(int type, int corners[4]) {
    int N = 0;
    switch (type) {
    case db_shell4:
        N = 2;
        break;
    case db_shell9:
        N = 3;
        break;
    case db_shell16:
        N = 4;
        break;
    default:
        return 0;
    }
    corners[0] = 0;
    corners[1] = N - 1;
    corners[2] = N * (N - 1);
    corners[3] = N * N - 1;
    return N;
}

void addGradient(const double* terms, double* gradient, int ns, int u, int disp, int triple) {
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int node = 0; node < ns; ++node)
                sum += terms[9 * node + k] * terms[9 * node + triple + i];
            gradient[k * u + disp + i] += sum;
        }
}

} // namespace

void ElemShellNormal(int type, const double* coords, double* normal, double* copy) {
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    auto x = [coords](int node, int k) { return coords[3 * node + k]; };
    int c[4];
    if (type == db_shell3 || type == db_shell6) {
        const int first = type == db_shell3 ? 1 : 2, second = type == db_shell3 ? 2 : 5;
        for (int k = 0; k < 3; ++k) {
            a[k] = x(first, k) - x(0, k);
            b[k] = x(second, k) - x(0, k);
        }
    } else if (cornerNodes(type, c) > 0) {
        for (int k = 0; k < 3; ++k) {
            a[k] = (x(c[1], k) + x(c[3], k)) - (x(c[0], k) + x(c[2], k));
            b[k] = (x(c[2], k) + x(c[3], k)) - (x(c[0], k) + x(c[1], k));
        }
    }
    double n[3];
    VecCross(a, b, n);
    VecNormalize(n, 3);
    for (int k = 0; k < 3; ++k)
        normal[k] = copy[k] = n[k];
}

void ElemSpreadDirector(int count, const double* vector, double* array) {
    for (int node = 0; node < count; ++node)
        for (int k = 0; k < 3; ++k)
            array[3 * node + k] = vector[k];
}

bool VecIsAlongX(const double* v) { return std::fabs(1.0 - std::fabs(v[0])) < 1e-4; }

void ElemDirectorFrame(double* frame, const double* D, double* w, const double* theta, int mode) {
    if (mode == 2) {
        frameOf(w, frame);
        return;
    }
    frameOf(D, frame);
    for (int k = 0; k < 3; ++k)
        w[k] = D[k] + theta[1] * frame[k] - theta[0] * frame[3 + k];
}

void ElemFrameTransform(const double* frame, const double* e3, double* v, int direction) {
    const double* e1 = frame;
    const double* e2 = frame + 3;
    double out[3];
    if (direction == 1) {
        out[0] = VecDot(e1, v, 3);
        out[1] = VecDot(e2, v, 3);
        out[2] = VecDot(e3, v, 3);
    } else {
        for (int k = 0; k < 3; ++k)
            out[k] = v[0] * e1[k] + v[1] * e2[k] + v[2] * e3[k];
    }
    for (int k = 0; k < 3; ++k)
        v[k] = out[k];
}

void ElemRotateDirector(double* Dout, const double* D, const double* theta) {
    const double phi = std::sqrt(theta[0] * theta[0] + theta[1] * theta[1]);
    if (phi <= 1e-30) {
        for (int k = 0; k < 3; ++k)
            Dout[k] = D[k];
        return;
    }
    double frame[6];
    frameOf(D, frame);
    const double c = std::cos(phi), s = std::sin(phi) / phi;
    double r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = c * D[k] + s * (theta[1] * frame[k] - theta[0] * frame[3 + k]);
    VecNormalize(r, 3);
    for (int k = 0; k < 3; ++k)
        Dout[k] = r[k];
}

void ElemUpdateDirectors(int n, int formulation, const double* rot0, const double* rot1,
                         const double* D0slot0, const double* D0slot1, double* frames,
                         const double* Dn, double* D1) {
    for (int i = 0; i < n; ++i) {
        const double* d0 = D0slot0 + 3 * i;
        double frame0[6];
        double w[3] = {d0[0], d0[1], d0[2]};
        ElemDirectorFrame(frame0, d0, w, nullptr, 2);
        double theta[3], delta[3];
        for (int k = 0; k < 3; ++k) {
            theta[k] = rot1[3 * i + k];
            delta[k] = rot1[3 * i + k] - rot0[3 * i + k];
        }
        ElemFrameTransform(frame0, d0, theta, 1);
        ElemFrameTransform(frame0, d0, delta, 1);
        double* frame = frames + 6 * i;
        double* d1 = D1 + 3 * i;
        if (formulation == -kw_linear) {
            ElemDirectorFrame(frame, d0, d1, theta, 0);
        } else {
            frameOf(formulation == -kw_updated_lagrangian ? d1 : D0slot1 + 3 * i, frame);
            ElemRotateDirector(d1, Dn + 3 * i, delta);
        }
    }
}

void ElemShellRotationGradient(const double* terms, double* gradient, int ns, int u, int disp) {
    addGradient(terms, gradient, ns, u, disp, 3);
}

void ElemShellRotationGradientB(const double* terms, double* gradient, int ns, int u, int disp) {
    addGradient(terms, gradient, ns, u, disp, 6);
}

void ElemShellDrillingStiffness(const ShellDrillingArrays& a, const double* directors, int n,
                                int formulation, int second) {
    const int order = n * a.nv;
    const double factor = formulation == -kw_linear ? 1e-6 : 1e-5;
    for (int i = 0; i < n; ++i) {
        const int row = i * a.nv + a.rotVel;
        const double* D = directors + 3 * i;
        double trace = 0.0;
        for (int j = 0; j < 3; ++j)
            trace += a.K[static_cast<size_t>(row + j) * order + row + j];
        const double k = trace * factor;
        if (k == 0.0)
            continue;
        const double* v = a.U1 + static_cast<size_t>(i) * a.nvt + a.rotVel;
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l) {
                const double kjl = k * D[j] * D[l];
                a.K[static_cast<size_t>(row + j) * order + row + l] += kjl;
                if (second && a.M)
                    a.M[static_cast<size_t>(row + j) * order + row + l] += kjl * 1e-50;
                a.residual[row + j] -= kjl * v[l];
            }
        for (int j = 0; j < 3; ++j)
            a.diagonal[row + j] += k * D[j] * D[j];
    }
}

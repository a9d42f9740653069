// Least-squares continuum form: the continuum written as a first-order system in the nodal
// velocities and the nodal stresses, assembled as L^T L per integration point.
//
// Per point: the coefficient matrices of ElemLsqOperator3D/2D give the rows
// L[i][(k, j)] = Ax[i][j] dN_k/dx + Ay[i][j] dN_k/dy (+ Az[i][j] dN_k/dz) + A0[i][j] N_k over
// the n nodes (node-major columns, c per node). Each row is scaled by 1 / (g_i sqrt(w)), g_i
// its largest entry, so that with the assembly's factor w every row has the net weight
// 1 / g_i^2 whatever the point weight: the momentum and constitutive rows, whose sizes differ
// by the material moduli, count alike. K = L^T L and Q = K u_e - L^T f go into the element
// arrays; residual = load - K u, so one solve of a linear problem reaches the minimum of the
// least-squares functional. Nothing is kept between calls; the work arrays are the calling
// thread's scratch.
#include "elements/kernels.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mat.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int L9 = kElemLsqRowLength;
constexpr double kCentreShare = 0.995;

// Positions of xx, xy, xz, yy, yz, zz in the six-component order.
enum { XX, XY, XZ, YY, YZ, ZZ };

double& at(double* A, int row, int column) {
    return A[row * L9 + column];
}

void clear(double* A) {
    std::memset(A, 0, sizeof(double) * L9 * L9);
}

} // namespace

void ElemLsqOperator3D(int* rows, int* columns, double* Ax, double* Ay, double* Az, double* A0,
                       double* f, double rho, const double* b, const double* a, const double* D) {
    clear(Ax), clear(Ay), clear(Az), clear(A0);
    std::memset(f, 0, sizeof(double) * L9);
    *rows = *columns = 9;
    // Columns: velocity 0-2, stress 3 + component.
    const int s = 3;
    // Momentum: d sigma_ij / dx_j = rho (a_i - b_i).
    at(Ax, 0, s + XX) = at(Ay, 0, s + XY) = at(Az, 0, s + XZ) = 1.0;
    at(Ax, 1, s + XY) = at(Ay, 1, s + YY) = at(Az, 1, s + YZ) = 1.0;
    at(Ax, 2, s + XZ) = at(Ay, 2, s + YZ) = at(Az, 2, s + ZZ) = 1.0;
    for (int i = 0; i < 3; i++)
        f[i] = rho * (a[i] - b[i]);
    // Constitutive: sigma_k - (D eps(v))_k = 0. eps_xy = (dv_x/dy + dv_y/dx) / 2 enters twice
    // (xy and yx) with C_kxy, so each velocity derivative of a shear carries C_kxy whole.
    for (int k = 0; k < 6; k++) {
        const int row = 3 + k;
        const double* m = D + 6 * k;
        at(A0, row, s + k) = 1.0;
        at(Ax, row, 0) = -m[XX];
        at(Ax, row, 1) = -m[XY];
        at(Ax, row, 2) = -m[XZ];
        at(Ay, row, 0) = -m[XY];
        at(Ay, row, 1) = -m[YY];
        at(Ay, row, 2) = -m[YZ];
        at(Az, row, 0) = -m[XZ];
        at(Az, row, 1) = -m[YZ];
        at(Az, row, 2) = -m[ZZ];
    }
}

void ElemLsqOperator2D(int* rows, int* columns, double* Ax, double* Ay, double* A0, double* f,
                       double rho, const double* b, const double* a, const double* D) {
    clear(Ax), clear(Ay), clear(A0);
    std::memset(f, 0, sizeof(double) * L9);
    *rows = *columns = 5;
    // Columns: velocity 0-1, stress 2 xx, 3 xy, 4 yy.
    at(Ax, 0, 2) = at(Ay, 0, 3) = 1.0;
    at(Ax, 1, 3) = at(Ay, 1, 4) = 1.0;
    for (int i = 0; i < 2; i++)
        f[i] = rho * (a[i] - b[i]);
    const int component[3] = {XX, XY, YY};
    for (int k = 0; k < 3; k++) {
        const int row = 2 + k;
        const double* m = D + 6 * component[k];
        at(A0, row, 2 + k) = 1.0;
        at(Ax, row, 0) = -m[XX];
        at(Ax, row, 1) = -m[XY];
        at(Ay, row, 0) = -m[XY];
        at(Ay, row, 1) = -m[YY];
    }
}

void ElemLsqContinuumPoint(const ElemPointInput& in, const double* D, double rho,
                           const double* body, const double* accel, ElemPointOutput& out) {
    const int dim = ModelDimension;
    const int n = in.n;
    const double w = in.w;
    if (!(w > 0.0) || n <= 0)
        return;
    double Ax[L9 * L9], Ay[L9 * L9], Az[L9 * L9], A0[L9 * L9], f[L9];
    int rows = 0, c = 0;
    if (dim == 3)
        ElemLsqOperator3D(&rows, &c, Ax, Ay, Az, A0, f, rho, body, accel, D);
    else
        ElemLsqOperator2D(&rows, &c, Ax, Ay, A0, f, rho, body, accel, D);
    // Node slot of every column.
    int slot[L9];
    for (int j = 0; j < dim; j++)
        slot[j] = LayoutOffsets[BlkVelocity] + j;
    for (int j = dim; j < c; j++)
        slot[j] = LayoutOffsets[BlkStressUnknowns] + j - dim;

    const int M = n * c;
    const int order = n * NV;
    thread_local std::vector<double> scratch;
    const size_t need = static_cast<size_t>(rows) * M + static_cast<size_t>(M) * M + 2 * M;
    if (scratch.size() < need)
        scratch.resize(need);
    double* L = scratch.data();
    double* K = L + static_cast<size_t>(rows) * M;
    double* ue = K + static_cast<size_t>(M) * M;
    double* Q = ue + M;

    // Rows, with the centre blend where the element provides centre values.
    const bool blend = in.centreN && in.centreDN;
    for (int k = 0; k < n; k++) {
        double Nk = in.N[k], d[3] = {0, 0, 0};
        for (int g = 0; g < dim; g++)
            d[g] = in.dN[g * n + k];
        if (blend) {
            Nk = kCentreShare * in.centreN[k] + (1.0 - kCentreShare) * Nk;
            for (int g = 0; g < dim; g++)
                d[g] = kCentreShare * in.centreDN[g * n + k] + (1.0 - kCentreShare) * d[g];
        }
        for (int j = 0; j < c; j++) {
            const int col = k * c + j;
            for (int i = 0; i < rows; i++) {
                double v = Ax[i * L9 + j] * d[0] + Ay[i * L9 + j] * d[1] + A0[i * L9 + j] * Nk;
                if (dim == 3)
                    v += Az[i * L9 + j] * d[2];
                L[static_cast<size_t>(i) * M + col] = v;
            }
            ue[col] = in.U1[static_cast<size_t>(k) * NVT + slot[j]];
        }
    }
    // Row scaling.
    const double root = std::sqrt(w);
    for (int i = 0; i < rows; i++) {
        double* row = L + static_cast<size_t>(i) * M;
        double g = 0.0;
        for (int col = 0; col < M; col++)
            g = std::fmax(g, std::fabs(row[col]));
        if (g > 0.0) {
            const double s = 1.0 / (g * root);
            for (int col = 0; col < M; col++)
                row[col] *= s;
            f[i] *= s;
        }
    }
    // K = L^T L, Q = K u_e - L^T f.
    MatMulSym(L, L, K, rows, M, M);
    for (int col = 0; col < M; col++) {
        double q = 0.0;
        const double* Kc = K + static_cast<size_t>(col) * M;
        for (int c2 = 0; c2 < M; c2++)
            q += Kc[c2] * ue[c2];
        for (int i = 0; i < rows; i++)
            q -= L[static_cast<size_t>(i) * M + col] * f[i];
        Q[col] = q;
    }
    // Assembly.
    for (int a = 0; a < n; a++)
        for (int l = 0; l < c; l++) {
            const int p = a * NV + slot[l];
            const int ca = a * c + l;
            out.residual[p] -= Q[ca] * w;
            double* row = out.stiffness + static_cast<size_t>(p) * order;
            const double* Kc = K + static_cast<size_t>(ca) * M;
            for (int b = 0; b < n; b++)
                for (int l2 = 0; l2 < c; l2++) {
                    const int q = b * NV + slot[l2];
                    const double kv = Kc[b * c + l2] * w;
                    row[q] += kv;
                    if (q == p)
                        out.diagonal[p] += 0.5 * n * kv;
                }
        }
}

// Magnetic point kernel.
//
// Design note. Per point the kernel builds the first-order Maxwell rows L (rows x node
// columns) from the coefficient matrices of ElemMagneticOperator2D/3D, scales each row by
// 1 / (g_i sqrt(w)) with g_i its largest entry (so, with the assembly's factor w, a point's
// least-squares share does not depend on its weight), and adds K += w L^T L and
// C -= w (L^T L u - L^T f): residual = load - K u, so one solve reaches the least-squares
// solution of a linear problem.
//
// Element arrays are addressed by node position (position x NV + slot). A node on a material
// interface (database 247: bit 8 in the first value, last value another material) uses the
// position of its partner node among the extra nodes m .. n-1 of the node set, so that each
// side of the interface carries its own field values.
//
// The flux density B and the current density are not unknowns: each node's value is pulled
// to mu H (eps E) of the same node through a lumped projection with weight u w / dt; the
// nodal update adds residual / diagonal, so the node value becomes the weighted mean of the
// material values mu H of the elements around it (exactly mu H inside one material).
//
// Tables read: 244 slot 1 (increment, must exist), 247 (interface nodes), the material's
// magnetic and electric properties, const_permeability0 and const_permittivity0. Nothing is
// owned; work arrays are allocated per call and freed before return.
#include "elements/magnetic.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "elements/electric.h"
#include "elements/prop.h"
#include "physics/mat.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int L8 = kElemMagneticRowLength;
constexpr double kTwoPi = 6.283185307179586;

// Property values at the point into v (up to `capacity`); returns the count, 0 when absent.
int lookup(int db, const ElemPointInput& in, double* v, int capacity) {
    int count = 0;
    if (MdbRecordLength(db, in.material, 0) > capacity ||
        ElemLookupProperty(db, in.material, in.element, in.values, v, &count) != 1)
        return 0;
    return count;
}

double scalar(int db, const ElemPointInput& in) {
    double v[64];
    return lookup(db, in, v, 64) >= 1 ? v[0] : 0.0;
}

// The first value of a model constant, or 1 when the record does not exist.
double constantFactor(int db) {
    int length = 0;
    const double* v = MdbGetDoublesLen(db, 0, 0, &length);
    return v && length > 0 ? v[0] : 1.0;
}

// J = J0 - Sigma grad V when the model carries the voltage (3-D; in 2-D only J_z is used,
// which the voltage does not change).
void sourceCurrent(const ElemPointInput& in, double* J) {
    double j0[64] = {};
    lookup(db_prop_magnetic_japplied, in, j0, 64);
    for (int k = 0; k < 3; k++)
        J[k] = j0[k];
    if (!ModelSwitchOf(SwVoltage) || !in.grad)
        return;
    const int voltage = LayoutOffsets[BlkVoltage];
    double gradV[3] = {0, 0, 0};
    for (int d = 0; d < ModelDimension && d < 3; d++)
        gradV[d] = in.grad[d * NVT + voltage];
    double s[64];
    if (lookup(db_prop_electric_aniso_conductivity, in, s, 64) >= 3) {
        double S[9], R[9];
        ElemElectromagneticTensor(in.material, s, S, R);
        for (int k = 0; k < 3; k++)
            J[k] -= S[k * 3] * gradV[0] + S[k * 3 + 1] * gradV[1] + S[k * 3 + 2] * gradV[2];
        return;
    }
    const double sigma = scalar(db_prop_electric_conductivity, in);
    for (int k = 0; k < 3; k++)
        J[k] -= sigma * gradV[k];
}

// Position of every node k < m: k itself, or the position of its interface partner.
void nodePositions(const ElemPointInput& in, int m, const int* nodes, int* position) {
    for (int k = 0; k < m; k++) {
        position[k] = k;
        if (m >= in.n || !nodes)
            continue;
        int length = 0;
        const int* r = MdbGetIntsLen(db_node_face_links, nodes[k], 0, &length);
        if (!r || length < 3 || (r[0] & 8) == 0 || r[length - 1] == in.material)
            continue;
        const int partner = r[length - 2];
        int found = -1;
        for (int j = m; j < in.n && found < 0; j++)
            if (nodes[j] == partner)
                found = j;
        if (found < 0) {
            MsgPrintf("Error! The interface partner %d of node %d is not in the node set of "
                      "element %d.\n",
                      partner, nodes[k], in.element);
            FatalStop(StopSolver);
        }
        position[k] = found;
    }
}

} // namespace

void ElemMagneticOperator3D(int* rows, int* columns, double* Ax, double* Ay, double* Az,
                            double* A0, double* f, double /*mu*/, double /*eps*/, double sigma,
                            double /*timeCoefficient*/, const double* J, const double* K0) {
    std::memset(Ax, 0, sizeof(double) * L8 * L8);
    std::memset(Ay, 0, sizeof(double) * L8 * L8);
    std::memset(Az, 0, sizeof(double) * L8 * L8);
    std::memset(A0, 0, sizeof(double) * L8 * L8);
    std::memset(f, 0, sizeof(double) * L8);
    *rows = 8;
    *columns = 6;
    auto at = [](double* A, int i, int l) -> double& { return A[i * L8 + l]; };
    // Columns 0-2 E, 3-5 H.
    at(Ax, 0, 0) = at(Ay, 0, 1) = at(Az, 0, 2) = 1.0; // div E
    at(Ax, 1, 3) = at(Ay, 1, 4) = at(Az, 1, 5) = 1.0; // div H
    // curl H + sigma E = J
    at(Ay, 2, 5) = 1.0, at(Az, 2, 4) = -1.0, at(A0, 2, 0) = sigma, f[2] = J[0];
    at(Az, 3, 3) = 1.0, at(Ax, 3, 5) = -1.0, at(A0, 3, 1) = sigma, f[3] = J[1];
    at(Ax, 4, 4) = 1.0, at(Ay, 4, 3) = -1.0, at(A0, 4, 2) = sigma, f[4] = J[2];
    // curl E = -K0
    at(Ay, 5, 2) = 1.0, at(Az, 5, 1) = -1.0, f[5] = -K0[0];
    at(Az, 6, 0) = 1.0, at(Ax, 6, 2) = -1.0, f[6] = -K0[1];
    at(Ax, 7, 1) = 1.0, at(Ay, 7, 0) = -1.0, f[7] = -K0[2];
}

void ElemMagneticOperator2D(int* rows, int* columns, double* Ax, double* Ay, double* A0,
                            double* f, double /*mu*/, double /*eps*/, double sigma,
                            double /*timeCoefficient*/, const double* J, const double* K0,
                            int transverseElectric, int axisymmetric, double radius) {
    std::memset(Ax, 0, sizeof(double) * L8 * L8);
    std::memset(Ay, 0, sizeof(double) * L8 * L8);
    std::memset(A0, 0, sizeof(double) * L8 * L8);
    std::memset(f, 0, sizeof(double) * L8);
    *rows = 4;
    *columns = 3;
    auto at = [](double* A, int i, int l) -> double& { return A[i * L8 + l]; };
    const bool te = transverseElectric != 0;
    // Column 0 the scalar a, 1 and 2 the in-plane pair p_x, p_y.
    at(Ax, 0, 2) = 1.0, at(Ay, 0, 1) = -1.0, f[0] = J[2];
    if (!te)
        at(A0, 0, 0) = -sigma;
    at(Ay, 1, 0) = 1.0, f[1] = -K0[0];
    at(Ax, 2, 0) = -1.0, f[2] = -K0[1];
    if (te) {
        at(A0, 1, 1) = -sigma;
        at(A0, 2, 2) = -sigma;
    }
    at(Ax, 3, 1) = 1.0, at(Ay, 3, 2) = 1.0;
    if (axisymmetric) {
        at(A0, 2, 0) -= 1.0 / radius;
        at(A0, 3, 1) += 1.0 / radius;
    }
}

void ElemMagneticPoint(const ElemPointInput& in, int m, ElemPointOutput& out) {
    const int n = in.n, D = ModelDimension, order = n * NV;
    const double w = in.w;
    if (m > n || m <= 0)
        m = n;

    const double* dtRecord = MdbGetDoubles(db_time_increment, 0, 1);
    if (!dtRecord)
        MdbReportMissing(db_time_increment, 0, 1);
    const double dt = dtRecord[0];

    // Material and model data.
    const double mu = scalar(db_prop_magnetic_permeability, in) *
                      constantFactor(db_const_permeability0);
    const double eps = scalar(db_prop_electric_permittivity, in) *
                       constantFactor(db_const_permittivity0);
    const double sigma = scalar(db_prop_electric_conductivity, in);
    double J[3], K0[64] = {};
    sourceCurrent(in, J);
    lookup(db_prop_magnetic_kapplied, in, K0, 64);
    const bool te = D == 2 && MdbHasRecord(db_opt_magnetics_transverseelectric, 0, 0);
    const bool axisymmetric = D == 2 && MdbHasRecord(db_opt_axisymmetric, 0, 0);
    double radius = in.coords ? in.coords[0] : 0.0;
    if (radius <= 0.0)
        radius = 1e-10;
    const double u = axisymmetric ? kTwoPi * radius : 1.0;

    // Coefficients and the layout slot of every column.
    double Ax[L8 * L8], Ay[L8 * L8], Az[L8 * L8] = {}, A0[L8 * L8], f[L8];
    int rows = 0, cols = 0, slot[6];
    const int hFirst = LayoutOffsets[BlkMagneticIntensity];
    const int eFirst = LayoutOffsets[BlkMagneticElectricIntensity];
    if (D == 3) {
        ElemMagneticOperator3D(&rows, &cols, Ax, Ay, Az, A0, f, mu, eps, sigma, 0.0, J, K0);
        for (int l = 0; l < 3; l++) {
            slot[l] = eFirst + l;
            slot[3 + l] = hFirst + l;
        }
    } else {
        ElemMagneticOperator2D(&rows, &cols, Ax, Ay, A0, f, mu, eps, sigma, 0.0, J, K0, te,
                               axisymmetric, radius);
        slot[0] = te ? hFirst : eFirst;
        slot[1] = (te ? eFirst : hFirst);
        slot[2] = slot[1] + 1;
    }
    const double* dNx = in.dN;
    const double* dNy = in.dN + n;
    const double* dNz = D == 3 ? in.dN + 2 * n : nullptr;

    // Work arrays: L (rows x n cols), K_p, Q, u_e, positions.
    const int width = n * cols;
    double* L = MemAllocDoubles(rows * width);
    double* Kp = MemAllocDoubles(width * width);
    double* Q = MemAllocDoubles(width);
    double* ue = MemAllocDoubles(width);
    int* position = MemAllocInts(m);
    std::memset(L, 0, sizeof(double) * rows * width);
    std::memset(ue, 0, sizeof(double) * width);
    try {
        nodePositions(in, m, out.nodes, position);
    } catch (...) {
        MemFreeDoubles(L), MemFreeDoubles(Kp), MemFreeDoubles(Q), MemFreeDoubles(ue);
        MemFreeInts(position);
        throw;
    }

    // Rows of the point, node k's columns at its position.
    for (int k = 0; k < m; k++) {
        const int pk = position[k];
        for (int l = 0; l < cols; l++) {
            const int c = pk * cols + l;
            for (int i = 0; i < rows; i++) {
                double v = Ax[i * L8 + l] * dNx[k] + Ay[i * L8 + l] * dNy[k] +
                           A0[i * L8 + l] * in.N[k];
                if (dNz)
                    v += Az[i * L8 + l] * dNz[k];
                L[i * width + c] = v;
            }
            ue[c] = in.U1[pk * NVT + slot[l]];
        }
    }
    // Row scaling; a row without coefficients stays as it is and adds nothing.
    for (int i = 0; i < rows; i++) {
        double g = 0.0;
        for (int c = 0; c < width; c++)
            g = std::fmax(g, std::fabs(L[i * width + c]));
        if (g > 0.0 && w > 0.0) {
            const double s = 1.0 / (g * std::sqrt(w));
            for (int c = 0; c < width; c++)
                L[i * width + c] *= s;
            f[i] *= s;
        }
    }
    // K_p = L^T L, Q = K_p u_e - L^T f.
    MatMulSym(L, L, Kp, rows, width, width);
    for (int c = 0; c < width; c++) {
        double q = 0.0;
        for (int c2 = 0; c2 < width; c2++)
            q += Kp[c * width + c2] * ue[c2];
        for (int i = 0; i < rows; i++)
            q -= L[i * width + c] * f[i];
        Q[c] = q;
    }
    // Assembly.
    for (int a = 0; a < m; a++) {
        const int pa = position[a];
        for (int l = 0; l < cols; l++) {
            const int p = pa * NV + slot[l];
            const int ca = pa * cols + l;
            out.residual[p] -= w * Q[ca];
            for (int b = 0; b < m; b++) {
                const int pb = position[b];
                for (int l2 = 0; l2 < cols; l2++) {
                    const int q = pb * NV + slot[l2];
                    const double kv = w * Kp[static_cast<size_t>(ca) * width + pb * cols + l2];
                    out.stiffness[static_cast<size_t>(p) * order + q] += kv;
                    if (q == p)
                        out.diagonal[p] += 0.5 * n * kv;
                }
            }
        }
    }
    MemFreeDoubles(L), MemFreeDoubles(Kp), MemFreeDoubles(Q), MemFreeDoubles(ue);

    // Projections of B = mu H and of eps E onto their node variables.
    const bool density = ModelSwitchOf(SwMagneticDensity) && mu != 0.0;
    const bool current = ModelSwitchOf(SwCurrentDensity) && eps != 0.0;
    const double lambda = dt != 0.0 ? u * w / dt : 0.0;
    for (int a = 0; a < m && lambda != 0.0; a++) {
        if (std::fabs(in.N[a]) <= 1e-10)
            continue;
        const int pa = position[a];
        const double* va = in.U1 + static_cast<size_t>(pa) * NVT;
        if (density)
            for (int k = 0; k < MagneticCount; k++) {
                const int r = pa * NV + LayoutOffsets[BlkMagneticDensity] + k;
                out.diagonal[r] += lambda;
                out.residual[r] += lambda * (mu * va[hFirst + k] - va[LayoutOffsets[BlkMagneticDensity] + k]);
            }
        if (current)
            for (int k = 0; k < ElectricCount; k++) {
                const int r = pa * NV + LayoutOffsets[BlkCurrentDensity] + k;
                out.diagonal[r] += lambda;
                out.residual[r] += lambda * (eps * va[eFirst + k] - va[LayoutOffsets[BlkCurrentDensity] + k]);
            }
    }
    MemFreeInts(position);
}

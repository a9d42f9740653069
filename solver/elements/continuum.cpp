// Continuum point kernel: kinematics, stress update through the material laws, internal
// force, tangent, stiffness damping, body force, geometric stiffness and the nodal rates of
// the point's history groups.
//
// Tensors are 3 x 3 row-major with tensor shears; six-component groups of the node layout
// are in the order xx, xy, xz, yy, yz, zz (MatVoigtIndex). Work arrays live on the stack or
// in vectors owned by the call; nothing is kept between calls.
#include "elements/kernels.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/timetab.h"
#include "elements/geometry.h" // ElemSettings
#include "elements/pointstate.h"
#include "elements/prop.h"
#include "physics/mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool has(int sw) { return ModelSwitchOf(sw) != 0; }

void identity(double* A) {
    for (int k = 0; k < 9; k++)
        A[k] = (k % 4 == 0) ? 1.0 : 0.0;
}
// R A R^T into out.
void rotate(const double* R, const double* A, double* out) {
    double W[9];
    MatMul(R, A, W, 3, 3, 3);
    MatMulNT(W, R, out, 3, 3, 3);
}
// R^T A R into out.
void rotateBack(const double* R, const double* A, double* out) {
    double W[9];
    MatMulTN(R, A, W, 3, 3, 3);
    MatMul(W, R, out, 3, 3, 3);
}

double propertyValue(int db, const ElemPointInput& in, double fallback, bool* found = nullptr) {
    double v[64];
    int count = 0;
    if (MdbRecordLength(db, in.material, 0) > 64 ||
        !ElemLookupProperty(db, in.material, in.element, in.values, v, &count) || count < 1) {
        if (found)
            *found = false;
        return fallback;
    }
    if (found)
        *found = true;
    return v[0];
}

double increment() {
    double* dt = MdbGetDoubles(db_time_increment, 0, 1);
    if (!dt)
        MdbReportMissing(db_time_increment, 0, 1);
    return dt[0];
}

// The 6 x 6 tangent D (MatVoigtIndex order, engineering shear columns) turned by the rotation
// R: c'_ijkl = R_ia R_jb R_kc R_ld c_abcd.
void rotateTangent(const double* R, double* D) {
    double c[81], t[81];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++)
                    c[((i * 3 + j) * 3 + k) * 3 + l] =
                        D[MatVoigtIndex(i, j) * 6 + MatVoigtIndex(k, l)];
    for (int stride : {27, 9, 3, 1}) {
        for (int at = 0; at < 81; at++) {
            const int a = at / stride % 3, base = at - a * stride;
            double sum = 0.0;
            for (int b = 0; b < 3; b++)
                sum += R[a * 3 + b] * c[base + b * stride];
            t[at] = sum;
        }
        std::memcpy(c, t, sizeof c);
    }
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            for (int k = 0; k < 3; k++)
                for (int l = k; l < 3; l++)
                    D[MatVoigtIndex(i, j) * 6 + MatVoigtIndex(k, l)] =
                        c[((i * 3 + j) * 3 + k) * 3 + l];
}

// K[a][b] = grad N_a . sigma . grad N_b over the current coordinates (n x n, the same for
// every direction; the hoop term of an axisymmetric model is the caller's).
void initialStressStiffness(const ElemPointInput& in, const double* sigma,
                            std::vector<double>& K) {
    const int dim = ModelDimension, n = in.n;
    K.assign(static_cast<size_t>(n) * n, 0.0);
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++) {
            double sum = 0.0;
            for (int k = 0; k < dim; k++)
                for (int l = 0; l < dim; l++)
                    sum += in.dNCurrent[k * n + a] * sigma[k * 3 + l] * in.dNCurrent[l * n + b];
            K[static_cast<size_t>(a) * n + b] = sum;
        }
}

} // namespace

int ElemPolarDecompose(const double* F, double* U, double* R) {
    double C[9], d[3], V[9];
    MatMulTN(F, F, C, 3, 3, 3);
    int rotations = 0;
    MatJacobiEigen(C, 3, d, V, &rotations);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += std::sqrt(std::fabs(d[k])) * V[i * 3 + k] * V[j * 3 + k];
            U[i * 3 + j] = s;
        }
    double Uinv[9], det = 0;
    if (MatInverse(U, Uinv, &det, 3) == 1) {
        MatMul(F, Uinv, R, 3, 3, 3);
        return 1;
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            U[i * 3 + j] = 0.5 * (F[i * 3 + j] + F[j * 3 + i]);
    identity(R);
    return 0;
}

void ElemStressBlockMatrix(const double* sigma6, double* S) {
    std::memset(S, 0, sizeof(double) * 81);
    for (int b = 0; b < 3; b++)
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                S[(b * 3 + i) * 9 + b * 3 + j] = sigma6[MatVoigtIndex(i, j)];
}

void ElemPointKinematics(const ElemPointInput& in, double* Fstart, double* Fcur,
                         const double* epsStart, double* dEps, double* eps, double* Rstart,
                         double* Rinc, double* Rcur) {
    const int dim = ModelDimension;
    const double dt = increment();
    double Finc[9], U[9];
    for (int k = 0; k < 9; k++)
        eps[k] = dEps[k] = 0.0;
    identity(Rstart);
    identity(Rcur);
    identity(Rinc);
    identity(Fstart);
    identity(Fcur);
    identity(Finc);
    const int vel = LayoutOffsets[BlkVelocity];
    const bool displacements = has(SwDisplacement);
    const int disp = LayoutOffsets[BlkDisplacement];
    for (int i = 0; i < dim; i++)
        for (int j = 0; j < dim; j++) {
            if (displacements) {
                Fstart[i * 3 + j] += in.gradStart[j * NVT + disp + i];
                Fcur[i * 3 + j] += in.grad[j * NVT + disp + i];
            }
            Finc[i * 3 + j] += dt * in.grad[j * NVT + vel + i];
        }
    const double r = std::fabs(in.coords[0]);
    if (MdbHasRecord(db_opt_axisymmetric, 0, 0) && r > 1e-9) {
        if (displacements) {
            Fstart[8] += in.startValues[disp] / r;
            Fcur[8] += in.values[disp] / r;
        }
        Finc[8] += dt * in.values[vel] / r;
    }

    const int code = AbsInt(in.formulation);
    if (code == kw_linear || code == kElemCompressibleFlow) {
        // Compressible flow has no strain measure of its own: the linear one serves it. The
        // linear measure needs no rotation: Rinc stays the identity.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                eps[i * 3 + j] =
                    0.5 * (Fcur[i * 3 + j] + Fcur[j * 3 + i]) - (i == j ? 1.0 : 0.0);
                dEps[i * 3 + j] = eps[i * 3 + j] - epsStart[i * 3 + j];
            }
    } else if (code == kw_updated_lagrangian) {
        ElemPolarDecompose(Finc, U, Rinc);
        if (in.smallRotation) {
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    dEps[i * 3 + j] =
                        0.5 * (Finc[i * 3 + j] + Finc[j * 3 + i]) - (i == j ? 1.0 : 0.0);
        } else {
            double Us[9];
            ElemPolarDecompose(Fstart, Us, Rstart);
            ElemPolarDecompose(Fcur, Us, Rcur);
            for (int k = 0; k < 9; k++)
                dEps[k] = U[k] - (k % 4 == 0 ? 1.0 : 0.0);
        }
        for (int k = 0; k < 9; k++)
            eps[k] = epsStart[k] + dEps[k];
    } else if (code == kw_total_lagrangian) {
        double Us[9], Uc[9];
        ElemPolarDecompose(Fstart, Us, Rstart);
        ElemPolarDecompose(Fcur, Uc, Rcur);
        ElemPolarDecompose(Finc, U, Rinc);
        for (int k = 0; k < 9; k++) {
            eps[k] = Uc[k] - (k % 4 == 0 ? 1.0 : 0.0);
            dEps[k] = eps[k] - epsStart[k];
        }
    } else {
        MdbReportMissing(db_opt_geometry_formulation, in.material, 1);
    }
}

namespace {

// K (n x n) = B^T D B for B (k x n, row-major) and D (k x k); W (k x n) is work space. A
// symmetric D (every elastic tangent) gives a symmetric K: only the rows' nonzero strain
// components and one triangle are multiplied, the other triangle copied. Any other D takes
// the general product.
void tripleProduct(const double* B, const double* D, double* K, double* W, int k, int n) {
    for (int r = 0; r < k; r++)
        for (int e = 0; e < r; e++)
            if (D[r * k + e] != D[e * k + r]) {
                MatTripleProduct(B, D, K, W, k, n);
                return;
            }
    for (int r = 0; r < k; r++) {
        double* w = W + static_cast<size_t>(r) * n;
        std::fill_n(w, n, 0.0);
        for (int e = 0; e < k; e++) {
            const double d = D[r * k + e];
            if (d == 0.0)
                continue;
            const double* b = B + static_cast<size_t>(e) * n;
            for (int j = 0; j < n; j++)
                w[j] += d * b[j];
        }
    }
    for (int i = 0; i < n; i++) {
        double* Ki = K + static_cast<size_t>(i) * n;
        std::fill_n(Ki + i, n - i, 0.0);
        for (int r = 0; r < k; r++) {
            const double b = B[static_cast<size_t>(r) * n + i];
            if (b == 0.0)
                continue;
            const double* w = W + static_cast<size_t>(r) * n;
            for (int j = i; j < n; j++)
                Ki[j] += b * w[j];
        }
        for (int j = i + 1; j < n; j++)
            K[static_cast<size_t>(j) * n + i] = Ki[j];
    }
}

} // namespace

void ElemContinuumPoint(const ElemPointInput& in, ElemPointOutput& out) {
    const int dim = ModelDimension;
    const int n = in.n;
    const int m = in.rotations ? dim + 3 : dim; // columns per node of B and G
    const int M = n * m;
    const int order = n * NV;
    const double dt = increment();
    const double w = in.w;
    const bool geometric = ElemSettings.geometricStiffness != 0 && out.geometric && in.G;

    // Material data. Stiffness damping is a force of the rate of deformation and acts in
    // dynamic steps only: in a static step it would stay in the converged answer (c_K K du/dt,
    // so the answer would depend on the step size), in an eigen step it would scale the
    // stiffness, and frequency-domain steps have damping of their own.
    const bool dynamic = ElemSettings.dynamicStep != 0;
    double cK = dynamic ? propertyValue(db_prop_stiffness_damping, in, 0.0) : 0.0;
    if (dynamic && in.hyperelastic) {
        int it = std::max(0, ElemSettings.iteration);
        cK += std::max(1, 4 - it) * (cK + 0.01);
    }
    const bool damping = cK > 0;
    const double beta = propertyValue(db_prop_plastic_heatgeneration, in, 0.0);
    double rho = 0.0;
    if (has(SwDensity))
        rho = std::max(0.0, in.values[LayoutOffsets[BlkDensity]]);
    else
        rho = propertyValue(db_prop_mass_density, in, 0.0);
    const bool thermal = has(SwTemperature);
    const int temp = LayoutOffsets[BlkTemperature];
    if (FieldThermal && thermal) {
        const double alpha = propertyValue(db_prop_thermal_expansion, in, 0.0);
        const double Tref = propertyValue(db_prop_thermal_expansion_ref, in, 0.0);
        rho *= 1.0 - (in.values[temp] - Tref) * alpha;
    }
    const int vel = LayoutOffsets[BlkVelocity];
    double body[3] = {0, 0, 0};
    int bodyBits = BodyAccelVector(body, in.coords);
    if (ElemSettings.dynamicStep != 0) {
        double v[3] = {0, 0, 0};
        for (int i = 0; i < dim; i++)
            v[i] = in.values[vel + i];
        bodyBits += RotatingFrameForce(body, v);
    }
    const bool bodyForce = bodyBits != 0;

    // History groups at the start of the increment.
    ElemPointState ps;
    ElemGatherPointState(in, ps);

    // Kinematics.
    double Fstart[9], Fcur[9], Rstart[9], Rinc[9], Rcur[9];
    if (in.firstHistory)
        std::memset(ps.epsStart, 0, sizeof ps.epsStart);
    ElemPointKinematics(in, Fstart, Fcur, ps.epsStart, ps.dEps, ps.eps, Rstart, Rinc, Rcur);
    if (in.firstHistory)
        std::memset(ps.epsStart, 0, sizeof ps.epsStart);

    // Stress in the frame of the formulation.
    const int code = AbsInt(in.formulation);
    if (code == kw_total_lagrangian) {
        rotateBack(Rstart, ps.sStart, ps.sHat);
        rotateBack(Rstart, ps.rhoStart, ps.rhoHat);
        for (int s = 0; s < ps.tensorSets; s++)
            rotateBack(Rstart, &ps.setStart[9 * s], &ps.setHat[9 * s]);
    } else if (code != kw_linear && code != kw_updated_lagrangian &&
               code != kElemCompressibleFlow) {
        std::memset(ps.sHat, 0, sizeof ps.sHat);
        std::memset(ps.rhoHat, 0, sizeof ps.rhoHat);
    }

    MaterialPointState st;
    ElemBindPointState(in, ps, st);
    st.formulation = in.formulation;
    st.membraneNormal = in.shellNormal;
    st.membrane = in.shellNormal ? 1 : 0;
    MatUpdateStress(&st);
    const double heat = 0.0; // the laws here produce no heat term of their own
    double* D = ps.D;

    // Back into the global frame.
    const double* Rpost = code == kw_updated_lagrangian ? Rinc
                          : code == kw_total_lagrangian ? Rcur
                                                        : nullptr;
    if (Rpost) {
        double tmp[9];
        for (double* X : {ps.sigma, ps.rhoNew}) {
            rotate(Rpost, X, tmp);
            std::memcpy(X, tmp, sizeof tmp);
        }
        for (int s = 0; s < ps.tensorSets; s++) {
            rotate(Rpost, &ps.setNew[9 * s], tmp);
            std::memcpy(&ps.setNew[9 * s], tmp, sizeof tmp);
        }
    }
    const double* sNew = ps.sigma;

    // A hyperelastic tangent depends on the deformation, so it turns with the stress. (The
    // isotropic tensors of the other laws are the same in every frame.)
    if (in.hyperelastic && Rpost)
        rotateTangent(Rpost, D);

    // Internal force and tangents.
    double s6[6];
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            s6[MatVoigtIndex(i, j)] = sNew[i * 3 + j];
    if (LeastSquares) {
        // The least-squares form replaces the internal force, the tangent, damping and the
        // body-force term: inertia and body force act through the momentum rows.
        double accel[3] = {0, 0, 0};
        if (dynamic && dt != 0.0)
            for (int i = 0; i < dim; i++)
                accel[i] = (in.values[vel + i] - in.startValues[vel + i]) / dt;
        ElemLsqContinuumPoint(in, D, rho, body, accel, out);
    } else {
        // The point's arrays live in the calling thread's scratch, reused from point to point.
        thread_local std::vector<double> scratch;
        const size_t square = static_cast<size_t>(M) * M;
        if (scratch.size() < 2 * square + 10 * static_cast<size_t>(M) + NVT)
            scratch.resize(2 * square + 10 * static_cast<size_t>(M) + NVT);
        double* K = scratch.data();
        double* Ks = K + square;
        double* W = Ks + square; // 9 x M
        double* f = W + 9 * static_cast<size_t>(M);
        MatMulTN(in.B, s6, f, 6, M, 1);
        tripleProduct(in.B, D, K, W, 6, M);
        if (geometric) {
            double S[81];
            ElemStressBlockMatrix(s6, S);
            tripleProduct(in.G, S, Ks, W, 9, M);
        }
        // Initial-stress stiffness of a hyperelastic point at finite strain: with it the tangent
        // is the consistent linearisation of the internal force of the current configuration.
        // In an axisymmetric model the radial direction adds N_a N_b sigma_zz / r^2 (hoop).
        std::vector<double> Kinitial;
        double hoop = 0.0;
        if (in.hyperelastic && code != kw_linear && in.dNCurrent) {
            initialStressStiffness(in, sNew, Kinitial);
            const double r = std::fabs(in.coords[0]);
            if (MdbHasRecord(db_opt_axisymmetric, 0, 0) && r > 1e-9)
                hoop = sNew[8] / (r * r);
        }
        const double kScale = w * (dt + (damping ? cK : 0.0));
        // Degree c of node a is a translation's velocity row (c < dim) or, for a shell with
        // rotations, a rotation's rotational-velocity row.
        const int rotVel = in.rotations ? LayoutOffsets[BlkRotVelocity] : 0;
        auto place = [&](int a, int c) { return a * NV + (c < dim ? vel + c : rotVel + c - dim); };
        // row[column of (b, j)] += scale x source[b m + j] over every node b and degree j.
        auto addRow = [&](double* row, const double* source, double scale) {
            for (int b = 0; b < n; b++) {
                double* t = row + b * NV;
                const double* s = source + b * m;
                for (int j = 0; j < dim; j++)
                    t[vel + j] += s[j] * scale;
                for (int j = dim; j < m; j++)
                    t[rotVel + j - dim] += s[j] * scale;
            }
        };
        for (int a = 0; a < n; a++)
            for (int i = 0; i < m; i++) {
                const int p = place(a, i);
                const int ai = a * m + i;
                if (bodyForce && i < dim)
                    out.residual[p] += rho * in.N[a] * body[i] * w;
                out.residual[p] -= f[ai] * w;
                const double* Krow = K + static_cast<size_t>(ai) * M;
                double* row = out.stiffness + static_cast<size_t>(p) * order;
                addRow(row, Krow, kScale);
                double diagonalAdd = Krow[ai] * kScale;
                if (!Kinitial.empty() && i < dim)
                    for (int b = 0; b < n; b++) {
                        const double add = (Kinitial[static_cast<size_t>(a) * n + b] +
                                            (i == 0 ? hoop * in.N[a] * in.N[b] : 0.0)) *
                                           w * dt;
                        row[b * NV + vel + i] += add;
                        if (b == a)
                            diagonalAdd += add;
                    }
                out.diagonal[p] += 0.5 * n * diagonalAdd;
                if (damping) {
                    double force = 0.0;
                    for (int b = 0; b < n; b++)
                        for (int j = 0; j < m; j++)
                            force += Krow[b * m + j] * in.U1[b * NVT + place(b, j) - b * NV];
                    out.residual[p] -= w * cK * force;
                }
                if (geometric)
                    addRow(out.geometric + static_cast<size_t>(p) * order,
                           Ks + static_cast<size_t>(ai) * M, dt * w);
            }
    }

    // Nodal rates of the history groups and the new history values.
    thread_local std::vector<double> rates;
    if (rates.size() < static_cast<size_t>(NVT))
        rates.resize(static_cast<size_t>(NVT));
    double* rate = rates.data();
    std::fill_n(rate, NVT, 0.0);
    const double invDt = dt != 0.0 ? 1.0 / dt : 0.0;
    ElemWritePointHistory(in, ps);
    ElemPointStateRates(in, ps, invDt, rate);
    if (thermal) {
        double q = heat;
        if (ps.plastic)
            q += beta * ElemContract(sNew, ps.plInc);
        in.history[temp] = in.values[temp] + q;
        rate[temp] += q;
    }
    ElemAddPointRates(in, rate, out.residual);
}

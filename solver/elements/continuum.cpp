// Continuum point kernel: kinematics, stress update through the material laws, internal
// force, tangent, stiffness damping, body force, geometric stiffness and the nodal rates of
// the point's history groups.
//
// Tensors are 3 x 3 row-major with tensor shears; six-component groups of the node layout
// are in the order xx, xy, xz, yy, yz, zz (MatVoigtIndex). Work arrays live on the stack or
// in vectors owned by the call; nothing is kept between calls.
#include "elements/kernels.h"

#include "analysis/control.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/timetab.h"
#include "elements/prop.h"
#include "physics/mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxUser = 64;
constexpr int kMaxTensorSets = 50;

bool has(int sw) { return ModelSwitchOf(sw) != 0; }

// 3 x 3 tensor from the six values at `values + offset`.
void gather(const double* values, int offset, double* T) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            T[i * 3 + j] = values[offset + MatVoigtIndex(i, j)];
}
void scatter(const double* T, double* values, int offset) {
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            values[offset + MatVoigtIndex(i, j)] = T[i * 3 + j];
}
double contract(const double* A, const double* B) {
    double s = 0;
    for (int k = 0; k < 9; k++)
        s += A[k] * B[k];
    return s;
}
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
    double* dt = MdbGetDoubles(244, 0, 1);
    if (!dt)
        MdbReportMissing(244, 0, 1);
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
    const bool geometric = AnaControl.geometricStiffness != 0 && out.geometric && in.G;

    // Material data. Stiffness damping is a force of the rate of deformation and acts in
    // dynamic steps only: in a static step it would stay in the converged answer (c_K K du/dt,
    // so the answer would depend on the step size), in an eigen step it would scale the
    // stiffness, and frequency-domain steps have damping of their own.
    const bool dynamic = AnaControl.dynamicSwitch == -kw_on;
    double cK = dynamic ? propertyValue(db_prop_stiffness_damping, in, 0.0) : 0.0;
    if (dynamic && in.hyperelastic) {
        int it = std::max(0, AnaControl.iteration);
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
    if (AnaControl.dynamicSwitch == -kw_on) {
        double v[3] = {0, 0, 0};
        for (int i = 0; i < dim; i++)
            v[i] = in.values[vel + i];
        bodyBits += RotatingFrameForce(body, v);
    }
    const bool bodyForce = bodyBits != 0;

    // History groups at the start of the increment.
    const bool hasStress = has(SwStress), hasEps = has(SwTotalStrain),
               hasEl = has(SwElasticStrain), hasPl = has(SwPlasticStrainTensor),
               hasCr = has(SwCreepStrain), hasRho = has(SwBackStress);
    const int oStress = LayoutOffsets[BlkStress], oEps = LayoutOffsets[BlkTotalStrain],
              oEl = LayoutOffsets[BlkElasticStrain], oPl = LayoutOffsets[BlkPlasticStrainTensor],
              oCr = LayoutOffsets[BlkCreepStrain], oRho = LayoutOffsets[BlkBackStress];
    const int tensorSets = std::min(kMaxTensorSets, std::max(0, ModelSwitchOf(SwTensorBlocks)));
    const int oSets = LayoutOffsets[BlkTensorBlocks];
    const int users = std::min(kMaxUser, std::max(0, ModelSwitchOf(SwUserVariables)));
    const int oUser = LayoutOffsets[BlkUserVariables];
    const bool hasDamage = has(SwDamage), hasEpsP = has(SwPlasticStrain),
               hasYield = has(SwYieldFunction), hasVoid = has(SwVoidRatio),
               hasEnergy = has(SwEnergy);

    double sStart[9] = {}, epsStart[9] = {}, elStart[9] = {}, plStart[9] = {}, crStart[9] = {},
           rhoStart[9] = {};
    if (hasStress)
        gather(in.startValues, oStress, sStart);
    if (hasEps)
        gather(in.startValues, oEps, epsStart);
    if (hasEl)
        gather(in.startValues, oEl, elStart);
    if (hasPl)
        gather(in.startValues, oPl, plStart);
    if (hasCr)
        gather(in.startValues, oCr, crStart);
    if (hasRho)
        gather(in.startValues, oRho, rhoStart);
    double setStart[9 * kMaxTensorSets] = {}, setHat[9 * kMaxTensorSets] = {},
           setNew[9 * kMaxTensorSets] = {};
    for (int s = 0; s < tensorSets; s++)
        gather(in.startValues, oSets + 6 * s, &setStart[9 * s]);
    double userStart[kMaxUser] = {}, user[kMaxUser] = {};
    for (int u = 0; u < users; u++) {
        userStart[u] = in.startValues[oUser + u];
        user[u] = in.values[oUser + u];
    }
    const double damageStart = hasDamage ? in.startValues[LayoutOffsets[BlkDamage]] : 0.0;
    double damage = hasDamage ? in.values[LayoutOffsets[BlkDamage]] : 0.0;
    const double epsPStart = hasEpsP ? in.startValues[LayoutOffsets[BlkPlasticStrain]] : 0.0;
    double epsP = hasEpsP ? in.values[LayoutOffsets[BlkPlasticStrain]] : 0.0;
    const double yieldStart = hasYield ? in.startValues[LayoutOffsets[BlkYieldFunction]] : 0.0;
    double yield = yieldStart;

    // Kinematics.
    double Fstart[9], Fcur[9], dEps[9], eps[9], Rstart[9], Rinc[9], Rcur[9];
    if (in.firstHistory)
        std::memset(epsStart, 0, sizeof epsStart);
    ElemPointKinematics(in, Fstart, Fcur, epsStart, dEps, eps, Rstart, Rinc, Rcur);
    if (in.firstHistory)
        std::memset(epsStart, 0, sizeof epsStart);

    // Stress in the frame of the formulation.
    const int code = AbsInt(in.formulation);
    double sHat[9] = {}, rhoHat[9] = {};
    if (code == kw_linear || code == kw_updated_lagrangian || code == kElemCompressibleFlow) {
        std::memcpy(sHat, sStart, sizeof sHat);
        std::memcpy(rhoHat, rhoStart, sizeof rhoHat);
        std::memcpy(setHat, setStart, sizeof setHat);
    } else if (code == kw_total_lagrangian) {
        rotateBack(Rstart, sStart, sHat);
        rotateBack(Rstart, rhoStart, rhoHat);
        for (int s = 0; s < tensorSets; s++)
            rotateBack(Rstart, &setStart[9 * s], &setHat[9 * s]);
    }

    double sigma[9], elInc[9] = {}, plInc[9] = {}, crNew[9], rhoNew[9] = {}, D[36] = {};
    std::memcpy(sigma, sHat, sizeof sigma);
    std::memcpy(crNew, crStart, sizeof crNew);
    MaterialPointState st;
    st.element = in.element;
    st.material = in.material;
    st.point = in.point;
    st.startValues = in.startValues;
    st.values = in.values;
    st.startHistory = in.startHistory;
    st.history = in.history;
    st.derivatives = in.grad;
    st.startStress = sHat;
    st.stress = sigma;
    st.startVisco = setHat;
    st.visco = setNew;
    st.startTotalStrain = epsStart;
    st.strainIncrement = dEps;
    st.totalStrain = eps;
    st.startElasticStrain = elStart;
    st.elasticIncrement = elInc;
    st.startPlastic = plStart;
    st.plasticIncrement = plInc;
    st.startCreep = crStart;
    st.creep = crNew;
    st.startBackStress = rhoHat;
    st.backStress = rhoNew;
    st.startUser = userStart;
    st.user = user;
    st.startDamage = damageStart;
    st.damage = &damage;
    st.startEpsPlastic = epsPStart;
    st.epsPlastic = &epsP;
    st.yieldValue = &yield;
    st.tangent = D;
    st.formulation = in.formulation;
    st.hyperelastic = in.hyperelastic;
    st.membraneNormal = in.shellNormal;
    st.membrane = in.shellNormal ? 1 : 0;
    MatUpdateStress(&st);
    const double heat = 0.0; // the laws here produce no heat term of their own

    // Back into the global frame.
    double sNew[9];
    const double* Rpost = code == kw_updated_lagrangian ? Rinc
                          : code == kw_total_lagrangian ? Rcur
                                                        : nullptr;
    if (Rpost) {
        double tmp[9];
        rotate(Rpost, sigma, sNew);
        rotate(Rpost, rhoNew, tmp);
        std::memcpy(rhoNew, tmp, sizeof tmp);
        for (int s = 0; s < tensorSets; s++) {
            rotate(Rpost, &setNew[9 * s], tmp);
            std::memcpy(&setNew[9 * s], tmp, sizeof tmp);
        }
    } else {
        std::memcpy(sNew, sigma, sizeof sNew);
    }

    // A hyperelastic tangent depends on the deformation, so it turns with the stress. (The
    // isotropic tensors of the other laws are the same in every frame.)
    if (in.hyperelastic && Rpost)
        rotateTangent(Rpost, D);

    // Internal force and tangents.
    double s6[6];
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            s6[MatVoigtIndex(i, j)] = sNew[i * 3 + j];
    // The point's arrays live in the calling thread's scratch, reused from point to point.
    thread_local std::vector<double> scratch;
    const size_t square = static_cast<size_t>(M) * M;
    if (scratch.size() < 2 * square + 10 * static_cast<size_t>(M) + NVT)
        scratch.resize(2 * square + 10 * static_cast<size_t>(M) + NVT);
    double* K = scratch.data();
    double* Ks = K + square;
    double* W = Ks + square;             // 9 x M
    double* f = W + 9 * static_cast<size_t>(M);
    double* rate = f + M;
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

    // Nodal rates of the history groups and the new history values.
    std::fill_n(rate, NVT, 0.0);
    auto rate6 = [&](int offset, const double* A, const double* B0, double scale) {
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                rate[offset + MatVoigtIndex(i, j)] +=
                    (A[i * 3 + j] - (B0 ? B0[i * 3 + j] : 0.0)) * scale;
    };
    const double invDt = dt != 0.0 ? 1.0 / dt : 0.0;
    double* h = in.history;
    if (hasStress) {
        rate6(oStress, sNew, sStart, invDt);
        scatter(sNew, h, oStress);
    }
    if (hasEps) {
        rate6(oEps, dEps, nullptr, invDt);
        scatter(eps, h, oEps);
    }
    if (hasEl) {
        rate6(oEl, elInc, nullptr, invDt);
        double v[9], s0[9];
        gather(in.startHistory, oEl, s0);
        for (int k = 0; k < 9; k++)
            v[k] = s0[k] + elInc[k];
        scatter(v, h, oEl);
    }
    if (hasPl) {
        rate6(oPl, plInc, nullptr, invDt);
        double v[9], s0[9];
        gather(in.startHistory, oPl, s0);
        for (int k = 0; k < 9; k++)
            v[k] = s0[k] + plInc[k];
        scatter(v, h, oPl);
    }
    if (hasCr) {
        rate6(oCr, crNew, crStart, invDt);
        scatter(crNew, h, oCr);
    }
    if (hasRho) {
        rate6(oRho, rhoNew, rhoStart, invDt);
        scatter(rhoNew, h, oRho);
    }
    for (int s = 0; s < tensorSets; s++) {
        rate6(oSets + 6 * s, &setNew[9 * s], &setStart[9 * s], invDt);
        scatter(&setNew[9 * s], h, oSets + 6 * s);
    }
    auto scalar = [&](bool present, int block, double value, double start) {
        if (!present)
            return;
        rate[LayoutOffsets[block]] += (value - start) * invDt;
        h[LayoutOffsets[block]] = value;
    };
    scalar(hasDamage, BlkDamage, damage, damageStart);
    scalar(hasEpsP, BlkPlasticStrain, epsP, epsPStart);
    scalar(hasYield, BlkYieldFunction, yield, yieldStart);
    for (int u = 0; u < users; u++) {
        rate[oUser + u] += (user[u] - userStart[u]) * invDt;
        h[oUser + u] = user[u];
    }
    if (thermal) {
        double q = heat;
        if (hasPl)
            q += beta * contract(sNew, plInc);
        h[temp] = in.values[temp] + q;
        rate[temp] += q;
    }
    if (hasVoid && hasPl) {
        const int o = LayoutOffsets[BlkVoidRatio];
        const double e = in.values[o];
        const double v = (plInc[0] + plInc[4] + plInc[8]) * (1 - e) * e;
        h[o] = v;
        rate[o] += v;
    }
    if (hasEnergy) {
        const int o = LayoutOffsets[BlkEnergy];
        double ds[9];
        for (int k = 0; k < 9; k++)
            ds[k] = sNew[k] - sStart[k];
        const double e = contract(ds, dEps);
        h[o] = e;
        rate[o] += e - in.startValues[o];
    }
    for (int a = 0; a < n; a++) {
        if (std::fabs(in.N[a]) <= 1e-10)
            continue;
        for (int j = 0; j < NV; j++)
            if (rate[j] != 0.0)
                out.residual[a * NV + j] += rate[j] * in.N[a] * w;
    }
}

// Elastic tensors and six-component storage.
//
// Every constitutive matrix is first built as a 6 x 6 engineering stiffness M in the order of
// MatVoigtIndex2 (xx, yy, zz, xy, xz, yz), rotated and condensed there, and then expanded into
// the 81-value tensor C_ijkl = M[V2(i,j)][V2(k,l)], which the builders add into the caller's
// tensor. The routines keep no state.
#include "physics/mat.h"

#include "core/vec.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kOn = 0x400000E8;

// The (i, j) pair of each MatVoigtIndex2 slot.
constexpr int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};

// Adds C_ijkl = M[V2(i,j)][V2(k,l)] into C.
void expandInto(const double* M, double* C) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++)
                    C[((i * 3 + j) * 3 + k) * 3 + l] +=
                        M[MatVoigtIndex2(i, j) * 6 + MatVoigtIndex2(k, l)];
}

void setRows(double* R, const double* e1, const double* e2, const double* e3) {
    for (int c = 0; c < 3; c++) {
        R[c] = e1[c];
        R[3 + c] = e2[c];
        R[6 + c] = e3[c];
    }
}

// Rotates M into the frame R (rows are the frame axes) in place, all six rows and columns.
void rotateInPlace(double* M, const double* R) {
    double out[36] = {};
    MatTransformVoigt6(M, R, out, 6);
    std::memcpy(M, out, sizeof out);
}

// The first axes of a membrane frame: e3 the unit normal, e2 = e3 x a1 unless a1 is (nearly)
// along the normal, when e1 = a2 x e3 and e2 = e3 x e1. True in that second case, the only
// one that sets e1. Only e3 is normalised here.
bool membraneAxes(const double* normal, const double* a1, const double* a2, double* e1, double* e2,
                  double* e3) {
    for (int c = 0; c < 3; c++)
        e3[c] = normal[c];
    VecNormalize(e3, 3);
    VecCross(e3, a1, e2);
    if (VecDot(e2, e2, 3) < 1e-8) {
        VecCross(a2, e3, e1);
        VecCross(e3, e1, e2);
        return true;
    }
    return false;
}

// The frame of a membrane: e3 the normal, e2 = e3 x a1 unless a1 is (nearly) along the normal,
// when e1 = a2 x e3 and e2 = e3 x e1; else e1 = e2 x e3.
void membraneFrame(const double* normal, const double* a1, const double* a2, double* R) {
    double e1[3], e2[3], e3[3];
    if (!membraneAxes(normal, a1, a2, e1, e2, e3))
        VecCross(e2, e3, e1);
    VecNormalize(e1, 3);
    VecNormalize(e2, 3);
    setRows(R, e1, e2, e3);
}

// The frame of material axes a1, a2: e1 = a1, e3 = a1 x a2, e2 = e3 x e1 (all normalised).
void materialFrame(const double* a1, const double* a2, double* R) {
    double e1[3] = {a1[0], a1[1], a1[2]}, e2[3], e3[3];
    VecNormalize(e1, 3);
    VecCross(e1, a2, e3);
    VecNormalize(e3, 3);
    VecCross(e3, e1, e2);
    VecNormalize(e2, 3);
    setRows(R, e1, e2, e3);
}

const double kAxisX[3] = {1, 0, 0};
const double kAxisY[3] = {0, 1, 0};
const double kGlobalAxes[6] = {1, 0, 0, 0, 1, 0};

} // namespace

int MatVoigtIndex(int i, int j) {
    static const int table[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    return table[i][j];
}

int MatVoigtIndex2(int i, int j) {
    static const int table[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
    return table[i][j];
}

void MatIsotropicElasticTensor(double E, double nu, double* C, int* flag, const int* mode,
                               const double* normal, int membrane, int ownAxes) {
    if (mode[0] != kMatIsotropic)
        return;
    double M[36] = {};
    if (membrane) {
        double e = E / (1 - nu * nu);
        M[0 * 6 + 0] = M[1 * 6 + 1] = e;
        M[0 * 6 + 1] = M[1 * 6 + 0] = nu * e;
        M[3 * 6 + 3] = M[4 * 6 + 4] = M[5 * 6 + 5] = (1 - nu) * e / 2;
        if (!ownAxes) {
            double R[9];
            membraneFrame(normal, kAxisX, kAxisY, R);
            rotateInPlace(M, R);
        }
    } else {
        double d = (1 - nu) * E / ((1 - 2 * nu) * (1 + nu));
        double g = E / (2 * (1 + nu));
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                M[a * 6 + b] = a == b ? d : nu * d / (1 - nu);
        M[3 * 6 + 3] = M[4 * 6 + 4] = M[5 * 6 + 5] = g;
        if (mode[1] == -kOn)
            MatCondenseZz(M);
    }
    expandInto(M, C);
    *flag = 1;
}

void MatLocalFrameTransform(const double* E, const double* nu, const double* G, const double* axes,
                            double* C, int* flag, const int* mode, const double* normal,
                            const double* reference, int membrane, int ownAxes) {
    const double* a1 = axes ? axes : kGlobalAxes;
    const double* a2 = a1 + 3;
    const bool planeStress = mode[1] == -kOn;
    if (MatLayout.dimension == 1 && planeStress) {
        C[0] += E[0];
        *flag = 1;
        return;
    }
    double M[36] = {};
    double R[9];
    if (membrane) {
        double nu21 = nu[0] * E[1] / E[0];
        double d = 1 - nu21 * nu[0];
        M[0 * 6 + 0] = E[0] / d;
        M[1 * 6 + 1] = E[1] / d;
        M[0 * 6 + 1] = M[1 * 6 + 0] = nu21 * E[0] / d;
        M[3 * 6 + 3] = G[0];
        M[4 * 6 + 4] = G[1];
        M[5 * 6 + 5] = G[2];
        double e1[3], e2[3], e3[3];
        membraneAxes(normal, a1, a2, e1, e2, e3);
        if (ownAxes) {
            double in1 = VecDot(e2, reference, 3), in2 = VecDot(e2, reference + 3, 3);
            e2[0] = in1;
            e2[1] = in2;
            e2[2] = 0;
            e3[0] = e3[1] = 0;
            e3[2] = 1;
        }
        VecNormalize(e2, 3);
        VecCross(e2, e3, e1);
        VecNormalize(e1, 3);
        setRows(R, e1, e2, e3);
        rotateInPlace(M, R);
    } else {
        // Compliance of the normal block, inverted by cofactors.
        double s11 = 1 / E[0], s22 = 1 / E[1], s33 = 1 / E[2];
        double s12 = -nu[0] / E[1], s13 = -nu[1] / E[2], s23 = -nu[2] / E[2];
        double det = s22 * s11 * s33 - s23 * s23 * s11 - s13 * s13 * s22 - s12 * s12 * s33 +
                     2 * s23 * s12 * s13;
        M[0 * 6 + 0] = (s22 * s33 - s23 * s23) / det;
        M[1 * 6 + 1] = (s11 * s33 - s13 * s13) / det;
        M[2 * 6 + 2] = (s11 * s22 - s12 * s12) / det;
        M[0 * 6 + 1] = M[1 * 6 + 0] = (s13 * s23 - s12 * s33) / det;
        M[0 * 6 + 2] = M[2 * 6 + 0] = (s12 * s23 - s13 * s22) / det;
        M[1 * 6 + 2] = M[2 * 6 + 1] = (s12 * s13 - s11 * s23) / det;
        M[3 * 6 + 3] = G[0];
        M[4 * 6 + 4] = G[1];
        M[5 * 6 + 5] = G[2];
        materialFrame(a1, a2, R);
        double out[36] = {};
        if (planeStress) {
            MatTransformVoigt6(M, R, out, 4);
            MatCondenseZz(out);
        } else {
            MatTransformVoigt6(M, R, out, 6);
        }
        std::memcpy(M, out, sizeof out);
    }
    expandInto(M, C);
    *flag = 1;
}

void MatTransformVoigt6(const double* M, const double* R, double* Mout, int n) {
    // T maps global engineering strains to the frame: normal rows R_ab^2 and R_ab R_ac,
    // shear rows 2 R_ab R_a'b and R_ab R_a'c + R_ac R_a'b.
    double T[36];
    for (int p = 0; p < 6; p++) {
        int a = kPair[p][0], a2 = kPair[p][1];
        for (int q = 0; q < 6; q++) {
            int b = kPair[q][0], c = kPair[q][1];
            double v;
            if (p < 3)
                v = q < 3 ? R[a * 3 + b] * R[a * 3 + b] : R[a * 3 + b] * R[a * 3 + c];
            else if (q < 3)
                v = 2 * R[a * 3 + b] * R[a2 * 3 + b];
            else
                v = R[a * 3 + b] * R[a2 * 3 + c] + R[a * 3 + c] * R[a2 * 3 + b];
            T[p * 6 + q] = v;
        }
    }
    double MT[36] = {}; // M T over the leading n rows and columns
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k < n; k++)
                s += M[i * 6 + k] * T[k * 6 + j];
            MT[i * 6 + j] = s;
        }
    for (int i = 0; i < n; i++)
        for (int j = i; j < n; j++) {
            double s = 0;
            for (int k = 0; k < n; k++)
                s += T[k * 6 + i] * MT[k * 6 + j];
            Mout[i * 6 + j] = s;
            Mout[j * 6 + i] = s;
        }
}

void MatCondenseZz(double* M) {
    constexpr int zz = 2;
    double d = M[zz * 6 + zz];
    double c = d == 0 ? 0 : 1 / d;
    static const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 3}, {1, 1}, {1, 3}, {3, 3}};
    for (const auto& pq : pairs)
        M[pq[0] * 6 + pq[1]] -= M[pq[0] * 6 + zz] * M[zz * 6 + pq[1]] * c;
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            M[j * 6 + i] = M[i * 6 + j];
    for (int k = 0; k < 6; k++)
        M[zz * 6 + k] = M[k * 6 + zz] = 0;
    for (int s = 4; s < 6; s++)
        for (int k = 0; k < 4; k++)
            M[s * 6 + k] = M[k * 6 + s] = 0;
}

void MatAnisotropicMatrix(const double* s, double* B, const double* axes, double* R,
                          const double* normal, int membrane) {
    const double* a1 = axes ? axes : kGlobalAxes;
    if (membrane)
        membraneFrame(normal, a1, a1 + 3, R);
    else
        materialFrame(a1, a1 + 3, R);
    // The property tensor in global axes: B_ij = sum_k R_ki s_k R_kj.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double v = 0;
            for (int k = 0; k < 3; k++)
                v += R[k * 3 + i] * s[k] * R[k * 3 + j];
            B[i * 3 + j] = v;
        }
}

void MatRotateDiagonal(const double* S, const double* R, double* B, int n) {
    double Q[9];
    for (int k = 0; k < 9; k++)
        Q[k] = R[k] * R[k];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double v = 0;
            for (int a = 0; a < n; a++)
                for (int b = 0; b < n; b++)
                    v += Q[a * n + i] * S[a * n + b] * Q[b * n + j];
            B[i * n + j] = v;
        }
}

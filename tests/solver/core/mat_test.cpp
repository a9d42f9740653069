// Small dense matrix kernels, checked against Eigen on random matrices and against the
// closed-form cases of singular, diagonal and rank-deficient input.
#include "core/mat.h"
#include "support/log_capture.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Entries are drawn row by row from the caller's generator, so a test's matrices depend on its
// seed and on the order of its draws. Adding or moving a call changes the matrices that come after
// it.
RowMatrix randomMatrix(std::mt19937& rng, int r, int c) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    RowMatrix m(r, c);
    for (int i = 0; i < r; i++)
        for (int j = 0; j < c; j++)
            m(i, j) = u(rng);
    return m;
}

// Averaging with the transpose gives exact symmetry, since both mirrored entries come from the
// same sum, and keeps the entries between -1 and 1. The RowMatrix return type evaluates the
// expression before m goes out of scope.
RowMatrix randomSymmetric(std::mt19937& rng, int n) {
    RowMatrix m = randomMatrix(rng, n, n);
    return (m + m.transpose()) / 2.0;
}

// Largest entry difference relative to the largest entry of the reference.
double relError(const double* got, const RowMatrix& want) {
    // The floor of 1.0 turns this into an absolute error when the reference is small, so a
    // reference near zero does not blow up the ratio.
    double scale = std::max(1.0, want.cwiseAbs().maxCoeff());
    double err = 0.0;
    // Flat indexing pairs equal entries only because both sides are row-major. An Eigen expression
    // passed as want is first evaluated into a RowMatrix, which keeps that true.
    for (int i = 0; i < want.size(); i++)
        err = std::max(err, std::fabs(got[i] - want.data()[i]));
    return err / scale;
}

// Row pointers into a row-major copy of m.
struct Rows {
    // ptr refers to this object's own data, so a copied Rows would still point into the source.
    // The matrix m itself is left unchanged by kernels that work through ptr, and tests can go on
    // using it as the reference.
    explicit Rows(const RowMatrix& m) : data(m.data(), m.data() + m.size()), ptr(m.rows()) {
        for (int i = 0; i < m.rows(); i++)
            ptr[i] = data.data() + i * m.cols();
    }
    std::vector<double> data;
    std::vector<double*> ptr;
};

using CapturedLog = LogCapture;

constexpr double kTol = 1e-12;

} // namespace

TEST(MatProducts, AgreeWithEigen) {
    std::mt19937 rng(7);
    // Sizes are m, k, n for an m x k matrix times a k x n one. The single-row and single-column
    // shapes catch swapped dimensions that square cases would hide.
    for (auto [m, k, n] : {std::array{6, 6, 6}, {24, 24, 24}, {3, 7, 5}, {1, 9, 2}, {5, 1, 3}}) {
        RowMatrix A = randomMatrix(rng, m, k), B = randomMatrix(rng, k, n);
        std::vector<double> C(m * n);
        MatMul(A.data(), B.data(), C.data(), m, k, n);
        EXPECT_LT(relError(C.data(), A * B), kTol) << m << "x" << k << "x" << n;

        // The operand to be transposed is stored as k x m, so the size arguments start with the
        // shared dimension k, while the result stays m x n and reuses C.
        RowMatrix At = randomMatrix(rng, k, m);
        MatMulTN(At.data(), B.data(), C.data(), k, m, n);
        EXPECT_LT(relError(C.data(), At.transpose() * B), kTol);

        // P^T Q over the first n columns of a wider Q.
        RowMatrix P = randomMatrix(rng, k, n), Q = randomMatrix(rng, k, n + 2);
        // No true entry can reach -99, because a sum of k products of numbers within 1 is at most
        // 24 in size here. An entry left unwritten therefore fails the comparison.
        std::vector<double> S(n * n, -99.0);
        // The last argument is the row stride of Q, n + 2, whereas P and S are packed with n
        // columns.
        MatMulSym(P.data(), Q.data(), S.data(), k, n, n + 2);
        // P and Q are independent, so this product is not symmetric in general. The lower triangle
        // is compared with it, and the upper one must be an exact copy of the lower, not a second
        // computation.
        RowMatrix want = P.transpose() * Q.leftCols(n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++) {
                EXPECT_NEAR(S[i * n + j], want(i, j), kTol);
                EXPECT_EQ(S[j * n + i], S[i * n + j]);
            }
    }
    // These two kernels are checked on square input. MatSimilarity forms A B A^T, with A on the
    // outside, and takes W as n x n scratch space.
    for (int n : {3, 6, 9}) {
        RowMatrix A = randomMatrix(rng, n, n), B = randomMatrix(rng, n, n);
        std::vector<double> C(n * n), W(n * n);
        MatMulNT(A.data(), B.data(), C.data(), n, n, n);
        EXPECT_LT(relError(C.data(), A * B.transpose()), kTol);
        MatSimilarity(A.data(), B.data(), C.data(), W.data(), n);
        EXPECT_LT(relError(C.data(), A * B * A.transpose()), kTol);
    }
}

TEST(MatProducts, TripleProductAgreesWithEigen) {
    std::mt19937 rng(11);
    for (auto [k, n] : {std::array{6, 24}, {6, 60}, {3, 8}, {1, 4}}) {
        // D is k x k and symmetric, B is k x n, and the result B^T D B is n x n. The scratch array
        // W needs n * k entries, one k-vector for each column of B.
        RowMatrix B = randomMatrix(rng, k, n), D = randomSymmetric(rng, k);
        std::vector<double> K(n * n), W(n * k);
        MatTripleProduct(B.data(), D.data(), K.data(), W.data(), k, n);
        EXPECT_LT(relError(K.data(), B.transpose() * D * B), kTol) << k << "x" << n;
    }
}

TEST(MatProducts, SmallHelpers) {
    const double S[6] = {1, 2, 3, 4, 5, 6}; // 2 x 3
    double T[6];
    // The block is transposed as it is copied: S[3], at row 1 and column 0, lands in T[1], so T[1]
    // is 4.
    MatCopyBlock(S, T, 2, 3);
    const double transposed[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(T[i], transposed[i]);
    // A single row becomes a single column, which has the same order in memory, so here the call
    // acts as a plain copy.
    MatCopyBlock(S, T, 1, 6);
    EXPECT_EQ(T[5], 6.0);

    double A[9];
    // A is uninitialised before this call, so the zero in A[1] shows that the off-diagonal entries
    // are written as well.
    MatDiagonal(A, 2.5, 3);
    EXPECT_EQ(A[0], 2.5);
    EXPECT_EQ(A[1], 0.0);
    EXPECT_EQ(A[8], 2.5);

    const double x[2] = {2, 3}, y[2] = {5, 7};
    double C[4] = {100, 100, 100, 100};
    // Rows follow x and columns follow y: C[1] is 2 * 7 = 14 and C[2] is 3 * 5 = 15. Swapped
    // operands would exchange the two.
    MatOuter(x, y, C, 2);
    EXPECT_EQ(C[1], 14.0); // written, not added
    EXPECT_EQ(C[2], 15.0);

    double big[16] = {};
    big[5] = 1.0;
    const double block[4] = {1, 2, 3, 4};
    // The block's corner goes to row 1, column 1 of a matrix 4 wide, which is index 1 * 4 + 1 = 5.
    // The 1 already there becomes 1 + 1 = 2, so the block is added and not assigned.
    MatScatterBlock(block, 2, 2, big, 1, 1, 4);
    EXPECT_EQ(big[5], 2.0);
    EXPECT_EQ(big[6], 2.0);
    EXPECT_EQ(big[9], 3.0);
    EXPECT_EQ(big[10], 4.0);
    EXPECT_EQ(big[0], 0.0);

    // The six values are the upper triangle row by row: 11, 12, 13, 22, 23, 33. The 4 is therefore
    // the middle diagonal entry, not an off-diagonal one.
    const double s[6] = {1, 2, 3, 4, 5, 6};
    MatSymToFull3(s, A);
    const double full[9] = {1, 2, 3, 2, 4, 5, 3, 5, 6};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(A[i], full[i]);

    double U[9] = {1, 2, 3, 0, 4, 5, 0, 0, 6};
    MatMirrorUpper(U, 3);
    EXPECT_EQ(U[3], 2.0);
    EXPECT_EQ(U[6], 3.0);
    EXPECT_EQ(U[7], 5.0);

    // A 9x9 identity plus a transpose map applied to a tensor.
    double M[81] = {};
    // Row r * 3 + c selects component c * 3 + r, so M is a permutation and the results are exact.
    // For r = 0 and c = 1, out[1] takes t[3], which is 4.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            M[(r * 3 + c) * 9 + (c * 3 + r)] = 1.0;
    const double t[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    double out[9];
    MatApply9(M, t, out);
    const double tT[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out[i], tT[i]);
}

TEST(MatAlgebra, DeterminantInverseInvariantsAgainstEigen) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 20; trial++) {
        for (int n : {2, 3}) {
            RowMatrix A = randomMatrix(rng, n, n);
            EXPECT_NEAR(MatDeterminant(A.data(), n), A.determinant(), kTol);
            double inv[9], det;
            int rc = MatInverse(A.data(), inv, &det, n);
            EXPECT_EQ(rc, 1);
            EXPECT_NEAR(det, A.determinant(), kTol);
            RowMatrix want = A.inverse();
            // relError already divides by the largest entry of the inverse. The bound is widened
            // by that entry once more because a nearly singular random matrix loses relative
            // accuracy as its inverse grows.
            EXPECT_LT(relError(inv, want), 1e-10 * std::max(1.0, want.cwiseAbs().maxCoeff()));
        }
        RowMatrix A = randomMatrix(rng, 3, 3);
        double I[3];
        MatInvariants3(A.data(), I);
        // I2 is the sum of the principal 2x2 minors.
        double i2 = A(1, 1) * A(2, 2) - A(1, 2) * A(2, 1) + A(0, 0) * A(1, 1) -
                    A(0, 1) * A(1, 0) + A(0, 0) * A(2, 2) - A(0, 2) * A(2, 0);
        EXPECT_NEAR(I[0], A.trace(), kTol);
        EXPECT_NEAR(I[1], i2, kTol);
        EXPECT_NEAR(I[2], A.determinant(), kTol);
    }
    const double one = 4.0;
    double inv1, det1;
    EXPECT_EQ(MatInverse(&one, &inv1, &det1, 1), 1);
    EXPECT_EQ(inv1, 0.25);
    // The expected result for size 7 is the first entry. The pointer leads to a single double, so
    // a kernel that read further for such a size would run past it.
    EXPECT_EQ(MatDeterminant(&one, 7), 4.0);
}

TEST(MatInverse, SingularAndNearlySingular) {
    // The capture has to start before the first inversion, since the later checks compare the
    // whole text and not just its end.
    CapturedLog log;
    const double zero3[9] = {};
    // The ones and the 5 are markers: the zeros checked below must have been written by the
    // failing call.
    double inv[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1}, det = 5;
    EXPECT_EQ(MatInverse(zero3, inv, &det, 3), 0);
    EXPECT_EQ(det, 0.0);
    for (double v : inv)
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(log.Text(), "warning, matrix inversion failed!\n");

    const double zero2[4] = {};
    EXPECT_EQ(MatInverse(zero2, inv, &det, 2), 0);
    EXPECT_EQ(inv[3], 0.0);
    EXPECT_EQ(log.Text(), "warning, matrix inversion failed!\n"); // no second line

    // The determinant is 1e-21, small enough to be reported as -1, yet the inverse is still
    // delivered, with 1 / 1e-7 = 1e7 on the diagonal. A caller has to tell -1 from 0, where the
    // inverse is zeroed.
    const double tiny[9] = {1e-7, 0, 0, 0, 1e-7, 0, 0, 0, 1e-7};
    EXPECT_EQ(MatInverse(tiny, inv, &det, 3), -1);
    EXPECT_DOUBLE_EQ(inv[0], 1e7);
    EXPECT_EQ(inv[1], 0.0);
    EXPECT_DOUBLE_EQ(inv[8], 1e7);

    double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(MatInverse(id, id, &det, 3), 1); // in place
    EXPECT_EQ(id[0], 1.0);
    EXPECT_EQ(id[1], 0.0);

    const double nan = std::nan("");
    // Comparisons with NaN are false, so a NaN determinant does not count as small. The code is 1
    // and the NaN travels on into the inverse, so a return of 1 does not promise finite values.
    const double withNan[4] = {nan, 0, 0, 1};
    EXPECT_EQ(MatInverse(withNan, inv, &det, 2), 1);
    EXPECT_TRUE(std::isnan(inv[0]));
}

TEST(MatInverse, NoLogFileNoLine) {
    // The log file is a global shared with other tests, so it is put back at the end. With it
    // null, the singular case must still return 0 instead of writing through the null pointer.
    FILE* saved = MsgLogFile;
    MsgLogFile = nullptr;
    const double zero3[9] = {};
    double inv[9], det;
    EXPECT_EQ(MatInverse(zero3, inv, &det, 3), 0);
    MsgLogFile = saved;
}

TEST(MatPrincipalValues, FormulaOrderAndEigenAgreement) {
    // The values come back in the order of the formula, not sorted: 3, 2, 1 gives (1, 3, 2), while
    // 4, 2, 1 gives (4, 1, 2). Callers that need an order must sort.
    const double d321[9] = {3, 0, 0, 0, 2, 0, 0, 0, 1};
    double v[3];
    MatPrincipalValues(d321, v);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 3.0);
    EXPECT_EQ(v[2], 2.0);

    const double d421[9] = {4, 0, 0, 0, 2, 0, 0, 0, 1};
    MatPrincipalValues(d421, v);
    EXPECT_NEAR(v[0], 4.0, 1e-12);
    EXPECT_NEAR(v[1], 1.0, 1e-12);
    EXPECT_NEAR(v[2], 2.0, 1e-12);

    // The angle offsets are 10-digit decimals, so agreement is to about 1e-12 relative.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 50; trial++) {
        RowMatrix A = randomSymmetric(rng, 3);
        MatPrincipalValues(A.data(), v);
        // Eigen's self-adjoint solver returns ascending eigenvalues, so the kernel's values are
        // sorted before they are paired by index.
        std::sort(v, v + 3);
        Eigen::SelfAdjointEigenSolver<RowMatrix> es(A);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v[i], es.eigenvalues()(i), 1e-11) << trial;
    }
}

TEST(MatSortPrincipal3, RowsFollowValues) {
    double v[3] = {1, 3, 2};
    // Each row is filled with its own original index, so the first column of the sorted R shows
    // which row went where.
    double R[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    MatSortPrincipal3(v, R);
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], 2.0);
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(R[0], 1.0); // rows (1, 2, 0)
    EXPECT_EQ(R[3], 2.0);
    EXPECT_EQ(R[6], 0.0);

    // With equal values there is nothing to reorder, and the rows must stay in place. Picking one
    // row as both largest and smallest would duplicate it and lose another.
    double same[3] = {5, 5, 5};
    double Q[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    MatSortPrincipal3(same, Q);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(Q[i], i + 1.0);

    double pair[3] = {2, 7, 2};
    double P[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    // The tied 2s must still use two different rows. Row 1 is the largest and row 0 the smallest,
    // which leaves row 2 for the middle.
    MatSortPrincipal3(pair, P);
    EXPECT_EQ(pair[0], 7.0);
    EXPECT_EQ(P[0], 1.0); // largest: row 1; smallest: the first minimum, row 0
    EXPECT_EQ(P[3], 2.0);
    EXPECT_EQ(P[6], 0.0);
}

TEST(MatJacobiEigen, AgreesWithEigen) {
    std::mt19937 rng(13);
    // Size 10 is the largest one accepted; the next test expects 11 to throw.
    for (int n = 1; n <= 10; n++) {
        RowMatrix A = randomSymmetric(rng, n);
        // The kernel overwrites the part of its input above the diagonal, so it gets a copy and A
        // remains for the reference solution and the residuals.
        RowMatrix work = A;
        std::vector<double> d(n), V(n * n);
        int nrot = -1;
        MatJacobiEigen(work.data(), n, d.data(), V.data(), &nrot);
        Eigen::SelfAdjointEigenSolver<RowMatrix> es(A);
        // A copy is sorted because d[i] belongs to column i of V. Sorting d itself would break the
        // pairing the residual check relies on.
        std::vector<double> sorted = d;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(sorted[i], es.eigenvalues()(i), kTol) << "n=" << n;
        // Each column of V is a unit eigenvector of its value.
        Eigen::Map<RowMatrix> Vm(V.data(), n, n);
        for (int i = 0; i < n; i++) {
            // The residual A v - d v is used instead of comparing with Eigen's vectors, since an
            // eigenvector is fixed only up to its sign.
            Eigen::VectorXd r = A * Vm.col(i) - d[i] * Vm.col(i);
            EXPECT_LT(r.norm(), kTol) << "n=" << n << " column " << i;
            EXPECT_NEAR(Vm.col(i).norm(), 1.0, kTol);
        }
        // The diagonal and lower triangle of A are untouched.
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                EXPECT_EQ(work(i, j), A(i, j));
    }
}

TEST(MatJacobiEigen, DiagonalAndTooLarge) {
    double A[9] = {3, 0, 0, 0, -1, 0, 0, 0, 2};
    double d[3], V[9];
    int nrot = -1;
    // A diagonal matrix needs no rotation: nrot must go from -1 to 0, V becomes the identity and
    // the values keep their places, with -1 still in the middle. In a 3 x 3 array the indices
    // divisible by 4 are the diagonal.
    MatJacobiEigen(A, 3, d, V, &nrot);
    EXPECT_EQ(nrot, 0);
    EXPECT_EQ(d[1], -1.0);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(V[i], i % 4 == 0 ? 1.0 : 0.0);

    CapturedLog log;
    std::vector<double> big(121, 0.0), dd(11), VV(121);
    EXPECT_THROW(MatJacobiEigen(big.data(), 11, dd.data(), VV.data(), &nrot), FailureText);
    EXPECT_NE(log.Text().find("Jacobi eigen calc error!"), std::string::npos);
}

TEST(MatDecompose, SolvesLikeEigenAndReusesFactors) {
    std::mt19937 rng(17);
    for (int n : {1, 2, 5, 10, 24}) {
        RowMatrix A = randomMatrix(rng, n, n);
        // Eigen's Random draws from std::rand, not from rng, so the right-hand sides do not shift
        // the sequence that produces the matrices.
        Eigen::VectorXd b1 = Eigen::VectorXd::Random(n), b2 = Eigen::VectorXd::Random(n);
        Eigen::VectorXd want1 = A.partialPivLu().solve(b1), want2 = A.partialPivLu().solve(b2);
        Rows rows(A);
        std::vector<double> w(n), x(b1.data(), b1.data() + n);
        std::vector<int> perm(n);
        // Mode 1 factors the rows in place and solves; x holds the right-hand side on entry and
        // the solution on return. The factors and perm are what mode 2 needs later.
        ASSERT_EQ(MatDecompose(rows.ptr.data(), x.data(), w.data(), 1, n, perm.data()), 0);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(x[i], want1(i), 1e-12 * std::max(1.0, want1.cwiseAbs().maxCoeff()));
        std::vector<double> factors = rows.data;
        std::vector<int> permSaved = perm;
        x.assign(b2.data(), b2.data() + n);
        // Mode 2 solves for a new right-hand side from the stored factors. They and perm must come
        // out bit for bit unchanged, or a third solve would go wrong.
        ASSERT_EQ(MatDecompose(rows.ptr.data(), x.data(), w.data(), 2, n, perm.data()), 0);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(x[i], want2(i), 1e-12 * std::max(1.0, want2.cwiseAbs().maxCoeff()));
        EXPECT_EQ(rows.data, factors);
        EXPECT_EQ(perm, permSaved);
    }
}

TEST(MatDecompose, SingularInput) {
    RowMatrix zeroRow(3, 3);
    zeroRow << 1, 2, 3, 0, 0, 0, 4, 5, 6;
    Rows rows(zeroRow);
    double b[3] = {1, 2, 3}, w[3];
    int perm[3];
    EXPECT_EQ(MatDecompose(rows.ptr.data(), b, w, 1, 3, perm), 1);

    RowMatrix rank2(3, 3);
    // The third row is the sum of the first two (1 + 4 = 5, 2 + 5 = 7, 3 + 6 = 9). No row is zero,
    // so the singularity shows up only during elimination.
    rank2 << 1, 2, 3, 4, 5, 6, 5, 7, 9;
    Rows r2(rank2);
    EXPECT_EQ(MatDecompose(r2.ptr.data(), b, w, 1, 3, perm), 1);
}

TEST(MatSolve, CompletePivotingAgreesWithEigen) {
    std::mt19937 rng(19);
    for (int n : {1, 3, 6, 10}) {
        RowMatrix A = randomMatrix(rng, n, n);
        Eigen::VectorXd b1 = Eigen::VectorXd::Random(n), b2 = Eigen::VectorXd::Random(n);
        Eigen::VectorXd want1 = A.fullPivLu().solve(b1), want2 = A.fullPivLu().solve(b2);
        Rows rows(A);
        std::vector<double> x(b1.data(), b1.data() + n);
        // Complete pivoting swaps columns as well as rows, so both permutations have to be kept
        // from the mode 1 call to the mode 2 call.
        std::vector<int> rp(n), cp(n);
        ASSERT_EQ(MatSolve(rows.ptr.data(), x.data(), 1, n, rp.data(), cp.data()), 0);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(x[i], want1(i), 1e-12 * std::max(1.0, want1.cwiseAbs().maxCoeff()));
        x.assign(b2.data(), b2.data() + n);
        ASSERT_EQ(MatSolve(rows.ptr.data(), x.data(), 2, n, rp.data(), cp.data()), 0);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(x[i], want2(i), 1e-12 * std::max(1.0, want2.cwiseAbs().maxCoeff()));
    }
    RowMatrix rank2(3, 3);
    // The first row minus twice the second plus the third is zero. Division by 9 is inexact in
    // binary, so elimination can leave a tiny last pivot in place of an exact zero, and this must
    // still be reported as singular.
    rank2 << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    Rows rows(rank2);
    double b[3] = {1, 2, 3};
    int rp[3], cp[3];
    EXPECT_EQ(MatSolve(rows.ptr.data(), b, 1, 3, rp, cp), 1);
}

namespace {
// A symmetric positive definite band matrix held as a skyline of the given bandwidth.
struct Skyline {
    // n is declared first, so it is already set when it sizes the other members. Reordering the
    // declarations would size them from an uninitialised value.
    Skyline(const RowMatrix& K, int band) : n(K.rows()), first(n), store(n), rows(n) {
        for (int i = 0; i < n; i++) {
            // Row i is stored from column first[i] up to the diagonal. With band 3, row 5 starts
            // at column 2, holds columns 2 to 5, and has its diagonal at rows[5][3].
            first[i] = std::max(0, i - band);
            for (int j = first[i]; j <= i; j++)
                store[i].push_back(K(i, j));
            // The address is taken after the row is complete, because push_back may move the
            // storage.
            rows[i] = store[i].data();
        }
    }
    int n;
    std::vector<int> first;
    std::vector<std::vector<double>> store;
    std::vector<double*> rows;
};

RowMatrix bandSpd(std::mt19937& rng, int n, int band) {
    RowMatrix K = RowMatrix::Zero(n, n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n; i++)
        for (int j = std::max(0, i - band); j < i; j++)
            K(i, j) = K(j, i) = u(rng);
    // A row has at most 2 * band off-diagonal entries, each within 1, so their sum does not exceed
    // the diagonal's lower bound of 2 * band. For band 3 the diagonal lies between 6 and 8. This
    // dominance makes the symmetric matrix positive definite.
    for (int i = 0; i < n; i++)
        K(i, i) = 2.0 * band + 1.0 + u(rng);
    return K;
}
} // namespace

TEST(MatSkyline, PrescribedVariablesAndReactions) {
    std::mt19937 rng(23);
    const int n = 8, band = 3;
    RowMatrix K = bandSpd(rng, n, band);
    Skyline sky(K, band);
    // A 1 marks a prescribed unknown, here 1 and 5. The factorisation and the solve must be given
    // the same flags.
    std::vector<int> flags = {0, 1, 0, 0, 0, 1, 0, 0};
    Eigen::VectorXd f = Eigen::VectorXd::Random(n), given = Eigen::VectorXd::Random(n);
    ASSERT_EQ(MatSkylineFactor(n, sky.rows.data(), sky.first.data(), flags.data()), 1);
    // On entry b is the load and x carries the prescribed values; on return x is the full solution
    // and b holds reactions in the prescribed rows.
    std::vector<double> x(n), b(f.data(), f.data() + n);
    for (int i = 0; i < n; i++)
        if (flags[i])
            x[i] = given(i);
    MatSkylineSolve(n, sky.rows.data(), sky.first.data(), x.data(), b.data(), flags.data());
    // The full solution satisfies K x = f on the free rows; the reactions are K x on the
    // prescribed rows; the prescribed values are kept.
    Eigen::Map<Eigen::VectorXd> xm(x.data(), n);
    // The dense K is used because the factorisation has replaced the values in the skyline.
    Eigen::VectorXd Kx = K * xm;
    for (int i = 0; i < n; i++) {
        if (flags[i]) {
            EXPECT_EQ(x[i], given(i));
            EXPECT_NEAR(b[i], Kx(i), kTol);
        } else {
            EXPECT_NEAR(Kx(i), f(i), kTol);
        }
    }
}

TEST(MatSkyline, PivotRatio) {
    // diag(1, 1e-12, 1): the ratio is below 1e-10.
    RowMatrix K = RowMatrix::Identity(3, 3);
    K(1, 1) = 1e-12;
    // Band 0 stores just the diagonal, so the pivots are the diagonal entries themselves and the
    // ratio can be read off directly.
    Skyline sky(K, 0);
    std::vector<int> free3(3, 0);
    EXPECT_EQ(MatSkylineFactor(3, sky.rows.data(), sky.first.data(), free3.data()), 0);
    // A tiny prescribed first row takes no part in the ratio.
    RowMatrix L = RowMatrix::Identity(3, 3);
    L(0, 0) = 1e-12;
    Skyline sky2(L, 0);
    std::vector<int> flags = {1, 0, 0};
    EXPECT_EQ(MatSkylineFactor(3, sky2.rows.data(), sky2.first.data(), flags.data()), 1);
    // A zero pivot is floored and reported.
    RowMatrix Z = RowMatrix::Zero(2, 2);
    Skyline sky3(Z, 1);
    std::vector<int> free2(2, 0);
    EXPECT_EQ(MatSkylineFactor(2, sky3.rows.data(), sky3.first.data(), free2.data()), 0);
    // The factor is written into the skyline's own storage, so the replaced pivot can be read back
    // here. The return value of 0 is the caller's only sign that the solution would be
    // meaningless.
    EXPECT_EQ(sky3.rows[0][0], 1e-50);
}

TEST(PolyFitLeastSquares, LineAndQuadratic) {
    // Points are interleaved x, y pairs. The second argument counts points, the last counts
    // coefficients, and these come back from the constant term upwards.
    const double line[6] = {0, 1, 1, 3, 2, 5}; // y = 1 + 2x
    double coef[3] = {-7, -7, -7};
    EXPECT_EQ(PolyFitLeastSquares(line, 3, coef, 2), 1);
    EXPECT_NEAR(coef[0], 1.0, 1e-12);
    EXPECT_NEAR(coef[1], 2.0, 1e-12);

    std::vector<double> pts;
    for (int i = 0; i < 6; i++) {
        // x runs from -1.0 to 1.5 in steps of 0.5. Six points for three coefficients make the
        // system overdetermined but consistent, so the exact quadratic is recovered.
        double x = 0.5 * i - 1.0;
        pts.push_back(x);
        pts.push_back(2.0 - x + 0.5 * x * x);
    }
    EXPECT_EQ(PolyFitLeastSquares(pts.data(), 6, coef, 3), 1);
    EXPECT_NEAR(coef[0], 2.0, 1e-10);
    EXPECT_NEAR(coef[1], -1.0, 1e-10);
    EXPECT_NEAR(coef[2], 0.5, 1e-10);

    double untouched[2] = {-7, -7};
    // One point cannot fix two coefficients. Like the empty and singular cases below, this returns
    // 0 and leaves the output as it was, so a caller can keep its defaults.
    EXPECT_EQ(PolyFitLeastSquares(line, 1, untouched, 2), 0);
    EXPECT_EQ(PolyFitLeastSquares(line, 0, untouched, 1), 0);
    const double same[4] = {1, 2, 1, 3}; // two pairs at one abscissa: singular for a line
    // With both abscissas at 1, the normal matrix of a line is {2, 2; 2, 2}, whose determinant is
    // 0.
    EXPECT_EQ(PolyFitLeastSquares(same, 2, untouched, 2), 0);
    EXPECT_EQ(untouched[0], -7.0);
}

// The numerical kernels of the VIVIRI stand-in, on compressed active equations: a sparse
// LDL^T factorisation with a singularity check, preconditioned conjugate gradients and the
// Lanczos eigen solutions of K x = lambda M x (shift-invert, lowest modes first) and of the
// buckling problem.
#pragma once

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <functional>
#include <vector>

class VivTeam;

using VivMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
using VivVector = Eigen::VectorXd;

// Statuses of the kernels (the library's status codes).
enum VivStatus {
    VivOk = 0,
    VivNotConverged = 1,
    VivFactorFailed = 2,
    VivNoMemory = 6,
    VivInconsistent = 7,
    VivFileError = 8,
    VivSingular = 9,
    VivAborted = 11,
    VivShiftTooLow = 13,
    VivFatal = 999,
};

// A pivot whose magnitude is at most this fraction of its row's diagonal makes the matrix
// singular.
constexpr double kVivSingularPivot = 1e-12;

// Sparse direct -----------------------------------------------------------------------------

using VivLdlt = Eigen::SimplicialLDLT<VivMatrix, Eigen::Lower, Eigen::AMDOrdering<int>>;

// Factorises the symmetric matrix `a` (both triangles stored) into `factor`. Returns VivOk,
// VivSingular when a pivot is zero relative to its diagonal (a free-floating body, an
// unconstrained DOF), VivFactorFailed when the factorisation itself fails.
int VivFactor(const VivMatrix& a, VivLdlt& factor);

// Preconditioned conjugate gradients ---------------------------------------------------------

// Incomplete Cholesky preconditioner, with a diagonal (Jacobi) one when the incomplete
// factorisation fails.
struct VivPreconditioner {
    Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::AMDOrdering<int>> ic;
    VivVector inverseDiagonal;
    bool useIc = false;
};
// Prepares the preconditioner of `a`. Returns VivOk; VivSingular when a diagonal entry is
// not positive (the matrix cannot be positive definite).
int VivPrepare(const VivMatrix& a, VivPreconditioner& pre);

// Called every iteration with the iteration count and ||r||^2 / ||b||^2; a true result stops
// the iteration (aborted).
using VivMonitor = std::function<bool(long count, double relativeResidualSquare)>;

// Solves a x = b from x = 0 until the true residual ||b - a x|| <= tolerance ||b||. Returns VivOk with x and
// *iterations; VivNotConverged after maxIterations; VivSingular when a search direction has
// no positive curvature (the matrix is not positive definite); VivAborted when the monitor
// asks. x holds the last iterate in every case.
// The matrix products, inner products and vector updates run on `team` when one is given,
// in fixed slices summed in a fixed order: the iterates do not depend on the team's size.
int VivPcg(const VivMatrix& a, const VivPreconditioner& pre, const VivVector& b,
           double tolerance, long maxIterations, const VivMonitor& monitor, VivVector& x,
           long* iterations, VivTeam* team = nullptr);

// Lanczos ------------------------------------------------------------------------------------

// The largest relative residual (VivEigenResidual) of an eigenpair the library returns.
constexpr double kVivEigenResidual = 1e-8;

// The `modes` lowest eigenpairs of k x = lambda m x (k symmetric positive semi-definite, m
// symmetric positive semi-definite, both triangles stored), eigenvalues ascending, vectors
// m-orthonormal in the columns of `vectors`. Fewer pairs than asked when the problem has
// fewer equations. Returns VivOk; VivSingular when neither k nor a shifted k can be
// factorised; VivNotConverged when the iteration does not converge; VivFatal on another
// failure of the eigen iteration.
int VivLanczos(const VivMatrix& k, const VivMatrix& m, int modes, std::vector<double>& values,
               Eigen::MatrixXd& vectors);
// The `modes` lowest buckling factors of k x = lambda g x, k symmetric positive definite and
// g symmetric, possibly indefinite (the geometric stiffness of the load, negated, so that the
// factors of a buckling load are positive). They are the largest eigenvalues theta = 1 / lambda
// of g x = theta k x, found with the inner product of k (k-orthonormal vectors). Factors
// ascending; a theta that is not positive gives a factor that is not positive or not finite,
// which the caller must refuse. Returns as VivLanczos; VivSingular when k cannot be factorised.
int VivLanczosBuckling(const VivMatrix& k, const VivMatrix& g, int modes,
                       std::vector<double>& values, Eigen::MatrixXd& vectors);
// The largest relative residual ||k x - lambda m x|| / ((|k| + |lambda| |m|) |x|) of the
// pairs (|.| of a matrix: its largest absolute entry); a pair whose lambda is not finite
// counts as the residual 1.
double VivEigenResidual(const VivMatrix& k, const VivMatrix& m, const std::vector<double>& values,
                        const Eigen::MatrixXd& vectors);

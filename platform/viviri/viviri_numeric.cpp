// Sparse direct factorisation and preconditioned conjugate gradients of the stand-in.
#include "viviri/viviri_numeric.h"

#include <cmath>

int VivFactor(const VivMatrix& a, VivLdlt& factor) {
    factor.compute(a);
    // Eigen reports an exactly zero pivot as a numerical issue.
    if (factor.info() == Eigen::NumericalIssue)
        return VivSingular;
    if (factor.info() != Eigen::Success)
        return VivFactorFailed;
    // P A P^T = L D L^T: compare each pivot with the diagonal it started from.
    const VivVector diagonal = factor.permutationP() * VivVector(a.diagonal());
    const VivVector& d = factor.vectorD();
    for (Eigen::Index i = 0; i < d.size(); ++i)
        if (!(std::fabs(d[i]) > kVivSingularPivot * std::fabs(diagonal[i])) || d[i] == 0)
            return VivSingular;
    return VivOk;
}

int VivPrepare(const VivMatrix& a, VivPreconditioner& pre) {
    const VivVector diagonal = a.diagonal();
    pre.inverseDiagonal.resize(diagonal.size());
    for (Eigen::Index i = 0; i < diagonal.size(); ++i) {
        if (!(diagonal[i] > 0))
            return VivSingular;
        pre.inverseDiagonal[i] = 1.0 / diagonal[i];
    }
    pre.ic.compute(a);
    pre.useIc = pre.ic.info() == Eigen::Success;
    return VivOk;
}

namespace {

VivVector Apply(const VivPreconditioner& pre, const VivVector& r) {
    if (pre.useIc)
        return pre.ic.solve(r);
    return pre.inverseDiagonal.cwiseProduct(r);
}

} // namespace

int VivPcg(const VivMatrix& a, const VivPreconditioner& pre, const VivVector& b,
           double tolerance, long maxIterations, const VivMonitor& monitor, VivVector& x,
           long* iterations) {
    x = VivVector::Zero(b.size());
    *iterations = 0;
    const double bb = b.squaredNorm();
    if (bb == 0)
        return VivOk;
    VivVector r = b;
    VivVector z = Apply(pre, r);
    VivVector p = z;
    double rz = r.dot(z);
    for (long it = 1; it <= maxIterations; ++it) {
        const VivVector ap = a * p;
        const double curvature = p.dot(ap);
        if (!(curvature > 0))
            return VivSingular;
        const double alpha = rz / curvature;
        x += alpha * p;
        r -= alpha * ap;
        *iterations = it;
        double rr = r.squaredNorm();
        if (rr <= tolerance * tolerance * bb) {
            // The updated residual drifts from the true one (badly so for a singular matrix
            // whose load it cannot balance): accept only a true residual within tolerance,
            // else restart from it.
            r = b - a * x;
            rr = r.squaredNorm();
            if (rr <= tolerance * tolerance * bb)
                return VivOk;
            z = Apply(pre, r);
            p = z;
            rz = r.dot(z);
            continue;
        }
        if (monitor && monitor(it, rr / bb))
            return VivAborted;
        z = Apply(pre, r);
        const double rzNext = r.dot(z);
        p = z + (rzNext / rz) * p;
        rz = rzNext;
    }
    return VivNotConverged;
}

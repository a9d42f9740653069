// Sparse direct factorisation and preconditioned conjugate gradients of the stand-in.
#include "viviri/viviri_numeric.h"

#include "viviri/viviri_team.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// Vector work of the iteration in fixed slices, on the team when there is one.
class SliceRunner {
public:
    SliceRunner(Eigen::Index n, VivTeam* team)
        : n_(n), team_(team), slices_((int)((n + kSlice - 1) / kSlice)), partial_(slices_) {}

    template <typename Body> void Each(const Body& body) {
        auto run = [&](int s, int) {
            const Eigen::Index from = (Eigen::Index)s * kSlice;
            body(from, std::min(n_, from + kSlice));
        };
        if (team_)
            team_->Run(slices_, run);
        else
            for (int s = 0; s < slices_; ++s)
                run(s, 0);
    }
    // The sum of body(from, to) over the slices, in slice order.
    template <typename Body> double Sum(const Body& body) {
        auto run = [&](int s, int) {
            const Eigen::Index from = (Eigen::Index)s * kSlice;
            partial_[(size_t)s] = body(from, std::min(n_, from + kSlice));
        };
        if (team_)
            team_->Run(slices_, run);
        else
            for (int s = 0; s < slices_; ++s)
                run(s, 0);
        double sum = 0;
        for (double v : partial_)
            sum += v;
        return sum;
    }

private:
    static constexpr Eigen::Index kSlice = 8192;
    Eigen::Index n_;
    VivTeam* team_;
    int slices_;
    std::vector<double> partial_;
};

// y = a x for a symmetric a with both triangles stored: row j is column j.
void Multiply(const VivMatrix& a, const VivVector& x, VivVector& y, SliceRunner& slices) {
    const int* outer = a.outerIndexPtr();
    const int* inner = a.innerIndexPtr();
    const double* value = a.valuePtr();
    slices.Each([&](Eigen::Index from, Eigen::Index to) {
        for (Eigen::Index j = from; j < to; ++j) {
            double sum = 0;
            for (int q = outer[j]; q < outer[j + 1]; ++q)
                sum += value[q] * x[inner[q]];
            y[j] = sum;
        }
    });
}

double Dot(const VivVector& u, const VivVector& v, SliceRunner& slices) {
    return slices.Sum([&](Eigen::Index from, Eigen::Index to) {
        return u.segment(from, to - from).dot(v.segment(from, to - from));
    });
}

} // namespace

int VivPcg(const VivMatrix& a, const VivPreconditioner& pre, const VivVector& b,
           double tolerance, long maxIterations, const VivMonitor& monitor, VivVector& x,
           long* iterations, VivTeam* team) {
    const Eigen::Index n = b.size();
    SliceRunner slices(n, team);
    x = VivVector::Zero(n);
    *iterations = 0;
    const double bb = Dot(b, b, slices);
    if (bb == 0)
        return VivOk;
    VivVector r = b, ap(n);
    VivVector z = Apply(pre, r);
    VivVector p = z;
    double rz = Dot(r, z, slices);
    auto trueResidual = [&] {
        Multiply(a, x, ap, slices);
        slices.Each([&](Eigen::Index from, Eigen::Index to) {
            r.segment(from, to - from) = b.segment(from, to - from) - ap.segment(from, to - from);
        });
        return Dot(r, r, slices);
    };
    for (long it = 1; it <= maxIterations; ++it) {
        Multiply(a, p, ap, slices);
        const double curvature = Dot(p, ap, slices);
        if (!(curvature > 0))
            return VivSingular;
        const double alpha = rz / curvature;
        double rr = slices.Sum([&](Eigen::Index from, Eigen::Index to) {
            const Eigen::Index m = to - from;
            x.segment(from, m) += alpha * p.segment(from, m);
            r.segment(from, m) -= alpha * ap.segment(from, m);
            return r.segment(from, m).squaredNorm();
        });
        *iterations = it;
        if (rr <= tolerance * tolerance * bb) {
            // The updated residual drifts from the true one (badly so for a singular matrix
            // whose load it cannot balance): accept only a true residual within tolerance,
            // else restart from it.
            rr = trueResidual();
            if (rr <= tolerance * tolerance * bb)
                return VivOk;
            z = Apply(pre, r);
            p = z;
            rz = Dot(r, z, slices);
            continue;
        }
        if (monitor && monitor(it, rr / bb))
            return VivAborted;
        z = Apply(pre, r);
        const double rzNext = Dot(r, z, slices);
        const double beta = rzNext / rz;
        slices.Each([&](Eigen::Index from, Eigen::Index to) {
            p.segment(from, to - from) = z.segment(from, to - from) + beta * p.segment(from, to - from);
        });
        rz = rzNext;
    }
    return VivNotConverged;
}

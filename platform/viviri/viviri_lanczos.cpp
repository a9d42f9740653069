// Lanczos eigen solutions of the stand-in, by ARPACK's implicitly restarted Lanczos:
//  - vibration, K x = lambda M x with M positive semi-definite: shift-invert mode
//    (OP = (K - sigma M)^-1 M, B = M), so the eigenvalues nearest the shift, the lowest ones,
//    converge first;
//  - buckling, K x = lambda G x with G indefinite (no inner product of its own): the
//    regular inverse mode on G x = theta K x (OP = K^-1 G, B = K), whose largest eigenvalues
//    theta = 1 / lambda are the lowest positive factors.
// ARPACK's C header pulls in <complex.h>, whose macro `I` clashes with other code: it is
// included in this file only.
#include "viviri/viviri_numeric.h"

#include <arpack/arpack.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Small problems: all pairs from the dense generalized solver (m positive definite).
int DenseEigen(const VivMatrix& k, const VivMatrix& m, int modes, std::vector<double>& values,
               Eigen::MatrixXd& vectors) {
    const Eigen::MatrixXd kd(k), md(m);
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(kd, md);
    if (solver.info() != Eigen::Success)
        return VivSingular;
    const int count = std::min<int>(modes, (int)k.rows());
    values.assign(solver.eigenvalues().data(), solver.eigenvalues().data() + count);
    vectors = solver.eigenvectors().leftCols(count);
    return VivOk;
}

// Factorises k - sigma m, trying the shift 0 first and then a small negative one (a model
// with rigid-body modes has a singular k).
int FactorShifted(const VivMatrix& k, const VivMatrix& m, VivLdlt& factor, double* sigma) {
    *sigma = 0;
    if (VivFactor(k, factor) == VivOk)
        return VivOk;
    const double traceM = m.diagonal().sum(), traceK = k.diagonal().sum();
    if (!(traceM > 0) || !(traceK > 0))
        return VivSingular;
    *sigma = -1e-4 * traceK / traceM;
    VivMatrix shifted = k - *sigma * m;
    return VivFactor(shifted, factor) == VivOk ? VivOk : VivSingular;
}

// Small buckling problems: all pairs of g x = theta k x from the dense generalized solver
// (k positive definite), the largest theta first.
int DenseBuckling(const VivMatrix& k, const VivMatrix& g, int modes, std::vector<double>& values,
                  Eigen::MatrixXd& vectors) {
    const Eigen::MatrixXd kd(k), gd(g);
    Eigen::LLT<Eigen::MatrixXd> definite(kd);
    if (definite.info() != Eigen::Success)
        return VivSingular;
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(gd, kd);
    if (solver.info() != Eigen::Success)
        return VivSingular;
    const int n = (int)k.rows(), count = std::min(modes, n);
    values.clear();
    vectors.resize(n, count);
    for (int j = 0; j < count; ++j) {
        values.push_back(1.0 / solver.eigenvalues()(n - 1 - j));
        vectors.col(j) = solver.eigenvectors().col(n - 1 - j);
    }
    return VivOk;
}

} // namespace

int VivLanczosBuckling(const VivMatrix& k, const VivMatrix& g, int modes,
                       std::vector<double>& values, Eigen::MatrixXd& vectors) {
    const int n = (int)k.rows();
    values.clear();
    vectors.resize(n, 0);
    if (n == 0 || modes < 1)
        return VivOk;
    if (modes + 2 > n)
        return DenseBuckling(k, g, modes, values, vectors);

    VivLdlt factor;
    if (VivFactor(k, factor) != VivOk)
        return VivSingular;

    const int nev = modes;
    const int ncv = std::min(n, std::max(2 * nev + 1, 20));
    const int lworkl = ncv * (ncv + 8);
    std::vector<double> resid(n, 0.0), v((size_t)n * ncv), workd(3 * (size_t)n), workl(lworkl);
    a_int iparam[11] = {}, ipntr[14] = {};
    iparam[0] = 1;                     // exact shifts
    iparam[2] = std::max(300, 10 * n); // restart limit
    iparam[6] = 2;                     // regular inverse: OP = K^-1 G, B = K
    a_int ido = 0, info = 0;
    const double tol = 0; // machine precision
    VivVector gx(n);
    for (;;) {
        dsaupd_c(&ido, "G", n, "LA", nev, tol, resid.data(), ncv, v.data(), n, iparam, ipntr,
                 workd.data(), workl.data(), lworkl, &info);
        if (ido != -1 && ido != 1 && ido != 2)
            break;
        Eigen::Map<VivVector> xv(workd.data() + ipntr[0] - 1, n), yv(workd.data() + ipntr[1] - 1, n);
        if (ido == 2) {
            yv = k * xv; // B x
        } else {
            // This mode wants x overwritten with G x.
            gx = g * xv;
            xv = gx;
            yv = factor.solve(gx);
        }
    }
    if (info == 1)
        return VivNotConverged;
    if (info < 0)
        return VivFatal;

    std::vector<a_int> select(ncv, 1);
    std::vector<double> d(nev), z((size_t)n * nev);
    dseupd_c(1, "A", select.data(), d.data(), z.data(), n, 0.0, "G", n, "LA", nev, tol,
             resid.data(), ncv, v.data(), n, iparam, ipntr, workd.data(), workl.data(), lworkl,
             &info);
    if (info != 0)
        return VivFatal;
    const int found = (int)iparam[4];
    std::vector<int> order(found);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return d[a] > d[b]; });
    vectors.resize(n, found);
    for (int j = 0; j < found; ++j) {
        values.push_back(1.0 / d[order[j]]);
        vectors.col(j) = Eigen::Map<VivVector>(z.data() + (size_t)order[j] * n, n);
    }
    return found < nev ? VivNotConverged : VivOk;
}

double VivEigenResidual(const VivMatrix& k, const VivMatrix& m, const std::vector<double>& values,
                        const Eigen::MatrixXd& vectors) {
    auto largest = [](const VivMatrix& a) {
        double s = 0;
        for (int c = 0; c < a.outerSize(); ++c)
            for (VivMatrix::InnerIterator it(a, c); it; ++it)
                s = std::max(s, std::fabs(it.value()));
        return s;
    };
    const double kNorm = largest(k), mNorm = largest(m);
    double worst = 0;
    for (size_t j = 0; j < values.size(); ++j) {
        const double lambda = values[j];
        if (!std::isfinite(lambda))
            return 1.0;
        const VivVector x = vectors.col((Eigen::Index)j);
        const double scale = (kNorm + std::fabs(lambda) * mNorm) * x.norm();
        const double r = (k * x - lambda * (m * x)).norm();
        worst = std::max(worst, scale > 0 ? r / scale : r);
    }
    return worst;
}

int VivLanczos(const VivMatrix& k, const VivMatrix& m, int modes, std::vector<double>& values,
               Eigen::MatrixXd& vectors) {
    const int n = (int)k.rows();
    values.clear();
    vectors.resize(n, 0);
    if (n == 0 || modes < 1)
        return VivOk;
    if (modes + 2 > n)
        return DenseEigen(k, m, modes, values, vectors);

    VivLdlt factor;
    double sigma = 0;
    if (FactorShifted(k, m, factor, &sigma) != VivOk)
        return VivSingular;

    const int nev = modes;
    const int ncv = std::min(n, std::max(2 * nev + 1, 20));
    const int lworkl = ncv * (ncv + 8);
    std::vector<double> resid(n, 0.0), v((size_t)n * ncv), workd(3 * (size_t)n), workl(lworkl);
    a_int iparam[11] = {}, ipntr[14] = {};
    iparam[0] = 1;                    // exact shifts
    iparam[2] = std::max(300, 10 * n); // restart limit
    iparam[6] = 3;                    // shift-invert
    a_int ido = 0, info = 0;
    const double tol = 0; // machine precision
    VivVector in(n), out(n);
    for (;;) {
        dsaupd_c(&ido, "G", n, "LM", nev, tol, resid.data(), ncv, v.data(), n, iparam, ipntr,
                 workd.data(), workl.data(), lworkl, &info);
        if (ido != -1 && ido != 1 && ido != 2)
            break;
        double* x = workd.data() + ipntr[0] - 1;
        double* y = workd.data() + ipntr[1] - 1;
        Eigen::Map<VivVector> xv(x, n), yv(y, n);
        if (ido == 2) {
            yv = m * xv; // B x
        } else if (ido == -1) {
            in = m * xv;
            yv = factor.solve(in);
        } else {
            Eigen::Map<VivVector> bx(workd.data() + ipntr[2] - 1, n); // M x, given
            in = bx;
            yv = factor.solve(in);
        }
    }
    if (info == 1)
        return VivNotConverged;
    if (info < 0)
        return VivFatal;

    std::vector<a_int> select(ncv, 1);
    std::vector<double> d(nev), z((size_t)n * nev);
    dseupd_c(1, "A", select.data(), d.data(), z.data(), n, sigma, "G", n, "LM", nev, tol,
             resid.data(), ncv, v.data(), n, iparam, ipntr, workd.data(), workl.data(), lworkl,
             &info);
    if (info != 0)
        return VivFatal;
    const int found = (int)iparam[4];
    std::vector<int> order(found);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return d[a] < d[b]; });
    vectors.resize(n, found);
    for (int j = 0; j < found; ++j) {
        values.push_back(d[order[j]]);
        vectors.col(j) = Eigen::Map<VivVector>(z.data() + (size_t)order[j] * n, n);
    }
    return found < nev ? VivNotConverged : VivOk;
}

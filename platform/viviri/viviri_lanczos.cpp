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
#include <functional>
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

// The products one ARPACK iteration asks for: ido 2 is y = B x; ido -1 and 1 are y = OP x,
// where ido 1 of shift-invert hands B x in bx and the regular inverse mode wants x
// overwritten with A x.
using ArpackProducts = std::function<void(int ido, Eigen::Map<VivVector>& x,
                                          Eigen::Map<VivVector>& y, const double* bx)>;

// One implicitly restarted Lanczos run on n equations for nev eigenvalues at the `which` end
// of the spectrum ("LM" of shift-invert, "LA" of the regular inverse mode), `mode` 2 or 3
// (ARPACK's numbering), `sigma` the shift of mode 3. Ritz values (ARPACK's) go to d in the
// order `before` gives, their vectors to the columns of `vectors`. Returns VivOk,
// VivNotConverged (also when fewer than nev converged), VivFatal on another failure.
int RunArpack(int n, int nev, int mode, const char* which, double sigma,
              const ArpackProducts& products, const std::function<bool(double, double)>& before,
              std::vector<double>& d, Eigen::MatrixXd& vectors) {
    const int ncv = std::min(n, std::max(2 * nev + 1, 20));
    const int lworkl = ncv * (ncv + 8);
    std::vector<double> resid(n, 0.0), v((size_t)n * ncv), workd(3 * (size_t)n), workl(lworkl);
    a_int iparam[11] = {}, ipntr[14] = {};
    iparam[0] = 1;                     // exact shifts
    iparam[2] = std::max(300, 10 * n); // restart limit
    iparam[6] = mode;
    a_int ido = 0, info = 0;
    const double tol = 0; // machine precision
    for (;;) {
        dsaupd_c(&ido, "G", n, which, nev, tol, resid.data(), ncv, v.data(), n, iparam, ipntr,
                 workd.data(), workl.data(), lworkl, &info);
        if (ido != -1 && ido != 1 && ido != 2)
            break;
        Eigen::Map<VivVector> x(workd.data() + ipntr[0] - 1, n), y(workd.data() + ipntr[1] - 1, n);
        products((int)ido, x, y, workd.data() + ipntr[2] - 1);
    }
    if (info == 1)
        return VivNotConverged;
    if (info < 0)
        return VivFatal;

    std::vector<a_int> select(ncv, 1);
    std::vector<double> ritz(nev), z((size_t)n * nev);
    dseupd_c(1, "A", select.data(), ritz.data(), z.data(), n, sigma, "G", n, which, nev, tol,
             resid.data(), ncv, v.data(), n, iparam, ipntr, workd.data(), workl.data(), lworkl,
             &info);
    if (info != 0)
        return VivFatal;
    const int found = (int)iparam[4];
    std::vector<int> order(found);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return before(ritz[a], ritz[b]); });
    d.clear();
    vectors.resize(n, found);
    for (int j = 0; j < found; ++j) {
        d.push_back(ritz[order[j]]);
        vectors.col(j) = Eigen::Map<VivVector>(z.data() + (size_t)order[j] * n, n);
    }
    return found < nev ? VivNotConverged : VivOk;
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
    // Regular inverse mode on g x = theta k x: OP = k^-1 g, B = k, the largest theta first.
    VivVector gx(n);
    auto products = [&](int ido, Eigen::Map<VivVector>& x, Eigen::Map<VivVector>& y,
                        const double*) {
        if (ido == 2) {
            y = k * x;
        } else {
            gx = g * x;
            x = gx;
            y = factor.solve(gx);
        }
    };
    std::vector<double> theta;
    const int status = RunArpack(n, modes, 2, "LA", 0.0, products, std::greater<double>(),
                                 theta, vectors);
    for (double t : theta)
        values.push_back(1.0 / t);
    return status;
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
    // Shift-invert mode: OP = (k - sigma m)^-1 m, B = m; dseupd returns the eigenvalues.
    VivVector in(n);
    auto products = [&](int ido, Eigen::Map<VivVector>& x, Eigen::Map<VivVector>& y,
                        const double* bx) {
        if (ido == 2) {
            y = m * x;
        } else if (ido == -1) {
            in = m * x;
            y = factor.solve(in);
        } else {
            in = Eigen::Map<const VivVector>(bx, n); // m x, given
            y = factor.solve(in);
        }
    };
    return RunArpack(n, modes, 3, "LM", sigma, products, std::less<double>(), values, vectors);
}

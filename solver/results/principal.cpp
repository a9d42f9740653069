// Principal directions of a symmetric tensor: the directions of the largest and smallest
// principal values by elimination, the middle one as their cross product. No state.
#include "results/principal.h"

#include "core/vec.h"

#include <cmath>

namespace {

// Solves (T - s I) x = 0 for a non-zero x by elimination with complete pivoting over two
// pivots, the remaining variable set to 1; writes the unit solution into column k of R.
void eigenDirection(const double* t, double s, double* R, int k) {
    double A[3][3] = {{t[0] - s, t[1], t[2]}, {t[1], t[3] - s, t[4]}, {t[2], t[4], t[5] - s}};
    int col[3] = {0, 1, 2}; // column order after the exchanges
    double first = 0.0;
    int rank = 0;
    for (int p = 0; p < 2; p++) {
        int br = p, bc = p;
        double best = -1.0;
        for (int r = p; r < 3; r++)
            for (int c = p; c < 3; c++)
                if (std::fabs(A[r][c]) > best) {
                    best = std::fabs(A[r][c]);
                    br = r;
                    bc = c;
                }
        if (p == 0)
            first = best;
        // A pivot that vanishes against the first one: the eigenspace has a further
        // dimension; its remaining variables are chosen, not solved for.
        if (best == 0.0 || best <= 1e-12 * first)
            break;
        for (int c = 0; c < 3; c++) {
            double tmp = A[p][c];
            A[p][c] = A[br][c];
            A[br][c] = tmp;
        }
        for (int r = 0; r < 3; r++) {
            double tmp = A[r][p];
            A[r][p] = A[r][bc];
            A[r][bc] = tmp;
        }
        int tc = col[p];
        col[p] = col[bc];
        col[bc] = tc;
        for (int r = p + 1; r < 3; r++) {
            double m = A[r][p] / A[p][p];
            for (int c = p; c < 3; c++)
                A[r][c] -= m * A[p][c];
        }
        rank++;
    }
    // Variables beyond the rank: the last one 1, any other free one 0; back-substitute.
    double y[3] = {0.0, 0.0, 0.0};
    y[2] = 1.0;
    for (int p = rank - 1; p >= 0; p--) {
        double s2 = 0.0;
        for (int c = p + 1; c < 3; c++)
            s2 += A[p][c] * y[c];
        y[p] = -s2 / A[p][p];
    }
    double x[3];
    for (int i = 0; i < 3; i++)
        x[col[i]] = y[i];
    VecNormalize(x, 3);
    R[k] = x[0];
    R[k + 3] = x[1];
    R[k + 6] = x[2];
}

} // namespace

double ResPrincipalDirections(const double* tensor, const double* values, double* out) {
    const double s1 = values[0], s2 = values[1], s3 = values[2];
    // Equal values: the coordinate axes.
    double tol = 1e-6 * std::fabs(s1 != 0.0 ? s1 : s3);
    if (s1 - s3 <= tol) {
        VecFillDoubles(out, 0.0, 9);
        out[0] = out[4] = out[8] = 1.0;
        return tol;
    }
    // The directions of the extreme values; the better separated one first.
    const double spread = s1 - s3;
    if (s1 - s2 < 0.01 * spread && s2 - s3 >= 0.01 * spread) {
        eigenDirection(tensor, s3, out, 2);
        eigenDirection(tensor, s1, out, 0);
    } else {
        eigenDirection(tensor, s1, out, 0);
        eigenDirection(tensor, s3, out, 2);
    }
    // The middle direction: (direction 3) x (direction 1).
    const double d1[3] = {out[0], out[3], out[6]}, d3[3] = {out[2], out[5], out[8]};
    double mid[3], len;
    VecCross(d3, d1, mid);
    VecNormalizeLen(mid, &len, 3);
    out[1] = mid[0];
    out[4] = mid[1];
    out[7] = mid[2];
    return len;
}

// Geometric measures of triangles, quadrilaterals, tetrahedra and elements, and the
// rotation of a point about an axis. Stateless; the dimension d is the model's field
// dimension (`ModelDimension`), taken as 3 while no model has set it.
#include "core/table.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/vec.h"

#include <cmath>

namespace {

// out = a - b over the first d components, 0 in the others.
void difference(const double* a, const double* b, double* out, int d) {
    for (int i = 0; i < 3; i++)
        out[i] = i < d ? a[i] - b[i] : 0.0;
}

// The coordinates of a node (slot), zero-padded to three; a missing record stops the run.
void nodePosition(int node, int slot, double* p, int d) {
    int length = 0;
    const double* x = MdbGetDoublesLen(db_node, node, slot, &length);
    if (!x)
        MdbReportMissing(db_node, node, 1);
    for (int i = 0; i < 3; i++)
        p[i] = i < d && i < length ? x[i] : 0.0;
}

} // namespace

double GeoTriangleNormal(const double* p0, const double* p1, const double* p2, double* n) {
    int d = InpSpaceWidth();
    double a[3], b[3], local[3];
    difference(p1, p0, a, d);
    difference(p2, p0, b, d);
    double* out = n ? n : local;
    VecCross(a, b, out);
    return 0.5 * VecNorm(out, 3);
}

double GeoQuadNormal(const double* p0, const double* p1, const double* p2, const double* p3,
                     double* n) {
    int d = InpSpaceWidth();
    double a[3], b[3], c[3], ab[3], bc[3];
    difference(p1, p0, a, d);
    difference(p2, p0, b, d);
    difference(p3, p0, c, d);
    VecCross(a, b, ab);
    VecCross(b, c, bc);
    // All three components are written: in 2-D the normal is the third one, which a write
    // of the first d components alone would leave undefined.
    if (n)
        VecAdd(bc, ab, n, 3);
    return 0.5 * (VecNorm(ab, 3) + VecNorm(bc, 3));
}

double GeoTetraVolume(const double* p0, const double* p1, const double* p2, const double* p3) {
    double a[3], b[3], c[3], bc[3];
    difference(p1, p0, a, 3);
    difference(p2, p0, b, 3);
    difference(p3, p0, c, 3);
    VecCross(b, c, bc);
    return VecDot(a, bc, 3) / 6.0;
}

void GeoRotateAboutAxis(double* p, const double* cosTheta, const double* sinTheta,
                        const double* c, const double* k, double* out) {
    const double co = *cosTheta, si = *sinTheta;
    VecSub(p, c, p, 3);
    double kxp[3];
    VecCross(k, p, kxp);
    double kp = VecDot(k, p, 3);
    for (int i = 0; i < 3; i++)
        out[i] = c[i] + co * p[i] + si * kxp[i] + (1.0 - co) * kp * k[i];
}

void GeoSimplexMeasure(int type, const int* nodes, int slot, double* m) {
    int d = InpSpaceWidth();
    double p[4][3];
    if (d == 1) {
        double diff[3];
        nodePosition(nodes[0], slot, p[0], d);
        nodePosition(nodes[1], slot, p[1], d);
        *m = VecDistance(p[0], p[1], diff, 1);
        return;
    }
    if (d == 2) {
        const int corners[3] = {0, type == 9 ? 1 : 2, type == 9 ? 2 : 5};
        for (int i = 0; i < 3; i++)
            nodePosition(nodes[corners[i]], slot, p[i], d);
        *m = GeoTriangleNormal(p[0], p[1], p[2], nullptr);
        return;
    }
    const int corners[4] = {0, type == 12 ? 1 : 2, type == 12 ? 2 : 5, type == 12 ? 3 : 9};
    for (int i = 0; i < 4; i++)
        nodePosition(nodes[corners[i]], slot, p[i], d);
    *m = GeoTetraVolume(p[0], p[1], p[2], p[3]);
}

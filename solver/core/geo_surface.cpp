// Rigid analytic contact surfaces: the gap of a node to a line, circle, cylinder, sphere,
// point or plane record, and the node-boundary-face pseudo-surface.
//
// Owns no tables. Reads the surface records (databases 202 to 208), the node positions
// (database 254 or the named one) and the node-face links (database 247). The one write is
// the completion of a line record (unit direction and normal); the contact set-up completes
// every line record before the search tasks run, and GeoSurfaceGap never stores from a task
// that runs on several threads, so a task never reallocates a record another task reads.
//
// Sign conventions of the kinds, as the callers rely on them:
//  - plane, point, cylinder and line: gap < 0 is penetration and the normal points to the
//    side where the node belongs;
//  - sphere and circle: the gap is the depth beyond the surface on the contact side (>= 0 in
//    contact) and the normal points away from the centre in both senses of the inside
//    switch.
#include "core/geo_contact.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/thr.h"
#include "core/vec.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kLineComplete = 11; // values of a completed line record

// Normalises the first n values; returns the length (the vector unchanged when it is 0).
double normalise(double* v, int n) {
    const double l = std::sqrt(VecDot(v, v, n));
    if (l > 0.0)
        for (int i = 0; i < n; ++i)
            v[i] /= l;
    return l;
}

// The node's position (three doubles, the components beyond width 0).
void nodePosition(int node, const double* position, int source, int slot, double* x) {
    const int w = InpSpaceWidth();
    x[0] = x[1] = x[2] = 0.0;
    if (node < 0) {
        for (int i = 0; i < w; ++i)
            x[i] = position[i];
        return;
    }
    int length = 0;
    const int db = source == kGeoPositionContactNode ? db_node_positions : source;
    const int s = source == kGeoPositionContactNode ? 0 : slot;
    const double* record = MdbGetDoublesLen(db, node, s, &length);
    const int first = source == kGeoPositionContactNode ? w : 0;
    if (!record || length < first + w) {
        MdbReportMissing(db, node, 1);
        return;
    }
    for (int i = 0; i < w; ++i)
        x[i] = record[first + i];
}

// The completed values of a line record (unit direction, normal in 8 to 10); false when the
// record cannot be completed.
bool completedLine(const double* record, int length, double* out) {
    if (!record || length < 6)
        return false;
    for (int i = 0; i < kLineComplete; ++i)
        out[i] = i < length ? record[i] : 0.0;
    if (length >= 9)
        return true;
    if (normalise(out + 3, 3) <= 0.0)
        return false;
    const double side = length > 7 ? record[7] : 0.0;
    const double* d = out + 3;
    double n[3] = {-d[1], d[0], 0.0}; // (0, 0, 1) x direction
    if (side > 1e-9)
        n[0] = -n[0], n[1] = -n[1];
    out[8] = n[0], out[9] = n[1], out[10] = n[2];
    return true;
}

void plane(const double* x, const double* rec, int length, const double* offset, int* contact,
           double* normal, double* gap, double* point) {
    if (length < 6)
        return;
    double n[3] = {rec[3], rec[4], rec[5]};
    if (length > 6 && rec[6] > 1e-9)
        n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    double P0[3] = {rec[0], rec[1], rec[2]};
    if (offset && *offset != 0.0)
        for (int i = 0; i < 3; ++i)
            P0[i] += *offset * n[i];
    double proj[3], dist = 0.0;
    GeoProjectToPlane(x, P0, n, proj, &dist);
    for (int i = 0; i < 3; ++i)
        normal[i] = n[i];
    for (int i = 0; i < InpSpaceWidth(); ++i)
        point[i] = proj[i];
    *gap = dist;
    *contact = dist < 1e-9 ? 1 : 0;
}

void pointSurface(const double* x, const double* rec, int length, int* contact, double* normal,
                  double* gap, double* point) {
    const int w = InpSpaceWidth();
    if (length < w + 1)
        return;
    const double rho = rec[w];
    double d[3] = {0, 0, 0};
    for (int i = 0; i < w; ++i)
        d[i] = x[i] - rec[i];
    const double h = normalise(d, w);
    *contact = h <= rho + 1e-9 ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        normal[i] = d[i];
    *gap = h - rho;
    for (int i = 0; i < w; ++i)
        point[i] = rec[i];
}

// Sphere (database 205) and circle (203): radius, centre, inside switch, tolerance.
void sphere(const double* x, const double* rec, int length, int* contact, double* normal,
            double* gap, double* point) {
    const int w = InpSpaceWidth();
    if (length < 1 + w)
        return;
    const double r = rec[0];
    const double* C = rec + 1;
    double t = std::min(r * 1e-5, 1e-5);
    if (length > 5 && rec[5] > t)
        t = rec[5];
    double d[3] = {0, 0, 0};
    for (int i = 0; i < w; ++i)
        d[i] = x[i] - C[i];
    const double o = std::sqrt(VecDot(d, d, w));
    for (int i = 0; i < w; ++i) {
        normal[i] = o > 0.0 ? d[i] / o : 0.0;
        point[i] = o < 1e-9 ? C[i] : C[i] + (r / o) * d[i];
    }
    const bool inside = length > 4 && rec[4] > 1e-9;
    if (inside) {
        const double R = r - t;
        *contact = o <= R ? 1 : 0;
        *gap = R - o;
    } else {
        const double R = r + t;
        *contact = o >= R ? 1 : 0;
        *gap = o - R;
    }
}

void cylinder(const double* x, const double* rec, int length, int index, int* contact,
              double* normal, double* gap, double* point) {
    const int w = InpSpaceWidth();
    if (length < 7) {
        MdbReportMissing(db_geom_cylinder, index, 1);
        return;
    }
    const double* start = rec + 1;
    double a[3] = {0, 0, 0};
    for (int i = 0; i < w; ++i)
        a[i] = rec[4 + i] - start[i];
    const double L = normalise(a, w);
    if (L <= 0.0) {
        MdbReportMissing(db_geom_cylinder, index, 1);
        return;
    }
    double v[3] = {0, 0, 0};
    for (int i = 0; i < w; ++i)
        v[i] = x[i] - start[i];
    const double s = VecDot(v, a, w);
    if (s < -1e-9 || s > L + 1e-9)
        return;
    const double tau = length > 8 && rec[8] > 1e-9 ? rec[8] : 1e-9;
    double radial[3] = {0, 0, 0};
    for (int i = 0; i < w; ++i)
        radial[i] = v[i] - s * a[i];
    const double m = std::sqrt(VecDot(radial, radial, w));
    const double K = rec[0];
    for (int i = 0; i < w; ++i)
        normal[i] = m > 0.0 ? radial[i] / m : 0.0;
    if (length > 7 && rec[7] > 0.0) {
        *gap = m - K;
    } else {
        for (int i = 0; i < w; ++i)
            normal[i] = -normal[i];
        *gap = K - m;
    }
    *contact = *gap < tau ? 1 : 0;
    const double ratio = m > 0.0 ? K / m : 0.0;
    for (int i = 0; i < w; ++i)
        point[i] = start[i] + s * a[i] + (ratio < 1e-9 ? 0.0 : ratio * radial[i]);
}

void line(const double* x, const double* rec, int length, int index, const double* offset,
          int* contact, double* normal, double* gap, double* point) {
    double full[kLineComplete];
    if (!completedLine(rec, length, full))
        return;
    if (length < 9 && ThrParallelFlag.load() == 0)
        GeoCompleteLineRecord(index);
    const int w = InpSpaceWidth();
    const double K = full[6];
    const double* D = full + 3;
    const double* n = full + 8;
    double P0[3] = {full[0], full[1], full[2]};
    if (offset && *offset != 0.0)
        for (int i = 0; i < w; ++i)
            P0[i] += *offset * n[i];
    double v[3] = {0, 0, 0};
    for (int i = 0; i < w; ++i)
        v[i] = x[i] - P0[i];
    const double s = VecDot(v, D, w);
    if (!(K <= 0.0 || (s >= 0.0 && s <= K)))
        return;
    double F[3] = {0, 0, 0}, rel[3] = {0, 0, 0};
    for (int i = 0; i < w; ++i) {
        F[i] = P0[i] + s * D[i];
        point[i] = F[i];
        rel[i] = x[i] - F[i];
    }
    if (w != 2)
        return;
    for (int i = 0; i < 3; ++i)
        normal[i] = n[i];
    *gap = VecDot(n, rel, w);
    *contact = *gap < 1e-9 ? 1 : 0;
}

} // namespace

int GeoCompleteLineRecord(int index) {
    int length = 0;
    const double* record = MdbGetDoublesLen(db_geom_line, index, 0, &length);
    double full[kLineComplete];
    if (!completedLine(record, length, full))
        return 0;
    if (length < 9) {
        int count = kLineComplete;
        MdbAccessRecord(db_geom_line, index, nullptr, full, &count, 0, MdbModePut);
    }
    return 1;
}

void GeoSurfaceGap(int node, const double* position, const int* surface, int* contact,
                   const double* offset, double* normal, double* gap, double* point,
                   int positionSource, int slot) {
    *contact = 0;
    normal[0] = normal[1] = normal[2] = 0.0;
    const int kind = surface[0], index = surface[1];
    if (kind == -db_node_face_links) {
        *contact = MdbHasRecord(db_node_face_links, node, slot) ? 1 : 0;
        return;
    }
    if (kind != -db_geom_line && kind != -db_geom_circle && kind != -db_geom_cylinder &&
        kind != -db_geom_sphere && kind != -db_geom_point && kind != -db_geom_plane)
        return;
    double x[3];
    nodePosition(node, position, positionSource, slot, x);
    int length = 0;
    const double* rec = MdbGetDoublesLen(-kind, index, 0, &length);
    if (!rec)
        return;
    switch (-kind) {
    case db_geom_plane:
        plane(x, rec, length, offset, contact, normal, gap, point);
        break;
    case db_geom_point:
        pointSurface(x, rec, length, contact, normal, gap, point);
        break;
    case db_geom_sphere:
    case db_geom_circle:
        sphere(x, rec, length, contact, normal, gap, point);
        break;
    case db_geom_cylinder:
        cylinder(x, rec, length, index, contact, normal, gap, point);
        break;
    case db_geom_line:
        line(x, rec, length, index, offset, contact, normal, gap, point);
        break;
    default:
        break;
    }
}

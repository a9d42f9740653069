// The local frame of one element face.
//
// Owns no tables. The face's nodes come from the topology tables of its element type; the
// normal is the vector area of the polygon of the face's corners, which is exact for every
// plane face and for the bilinear faces of hexa8 elements, and a corner average for curved
// faces of higher order.
#include "core/geo_frame.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/topo_tables.h"

#include <cmath>

namespace {

void cross(const double* a, const double* b, double* c) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double length(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The current position of a node (slot 1 when present, else slot 0); false when none.
bool currentPosition(int node, double* x) {
    int len = 0;
    double* p = MdbGetDoublesLen(db_node, node, 1, &len);
    if (p == nullptr || len < 1)
        p = MdbGetDoublesLen(db_node, node, 0, &len);
    if (p == nullptr || len < 1)
        return false;
    for (int k = 0; k < 3; ++k)
        x[k] = k < len ? p[k] : 0.0;
    return true;
}

} // namespace

int GeoLocalFrame(int element, int localFace, int shellFlag, const double* positions,
                  int* nodeCount, int* nodes, double* frame, double* normal, double* measure) {
    *nodeCount = 0;
    *measure = 0.0;
    for (int k = 0; k < 9; ++k)
        frame[k] = 0.0;
    for (int k = 0; k < 3; ++k)
        normal[k] = 0.0;
    int type = 0, count = 0;
    int* elementNodes = nullptr;
    if (MdbGetElement(element, type, count, elementNodes) <= 0)
        return 0;
    int faces = 0, perFace = 0, corners = 0;
    const int *faceList = nullptr, *cornerList = nullptr;
    TopoGetFaces(type, &faces, &perFace, &faceList, &corners, &cornerList, shellFlag ? 1 : 0, 0);
    if (localFace < 0 || localFace >= faces || perFace > kGeoMaxFaceNodes || corners < 2 ||
        cornerList == nullptr)
        return 0;
    // Corner positions.
    double x[4][3];
    const int* c = cornerList + localFace * corners;
    for (int k = 0; k < corners && k < 4; ++k) {
        if (c[k] >= count)
            return 0;
        if (positions != nullptr) {
            for (int d = 0; d < 3; ++d)
                x[k][d] = positions[3 * c[k] + d];
        } else if (!currentPosition(elementNodes[c[k]], x[k])) {
            return 0;
        }
    }
    double n[3] = {0, 0, 0}, t[3] = {0, 0, 0};
    double m = 0.0;
    const double e01[3] = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
    if (corners == 2) {
        // A side: the chord, its length and the normal to its right in the x-y plane. A line
        // in space has no normal of its own.
        if (ModelDimension == 3)
            return 0;
        const int last = corners - 1;
        const double chord[3] = {x[last][0] - x[0][0], x[last][1] - x[0][1], 0.0};
        m = length(chord);
        if (m > 0.0) {
            t[0] = chord[0] / m;
            t[1] = chord[1] / m;
            n[0] = t[1];
            n[1] = -t[0];
        }
    } else {
        // Vector area: a triangle (corners in turning order), or a quadrilateral in lattice
        // order (corners 0, 1 on the first row, 2, 3 on the second): half the cross product
        // of its diagonals.
        double a[3];
        if (corners == 3) {
            const double e02[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
            cross(e01, e02, a);
        } else {
            const double d1[3] = {x[3][0] - x[0][0], x[3][1] - x[0][1], x[3][2] - x[0][2]};
            const double d2[3] = {x[2][0] - x[1][0], x[2][1] - x[1][1], x[2][2] - x[1][2]};
            cross(d1, d2, a);
        }
        const double twice = length(a);
        m = 0.5 * twice;
        if (twice > 0.0) {
            for (int k = 0; k < 3; ++k)
                n[k] = a[k] / twice;
            // The first corner edge without its normal part.
            const double dn = e01[0] * n[0] + e01[1] * n[1] + e01[2] * n[2];
            for (int k = 0; k < 3; ++k)
                t[k] = e01[k] - dn * n[k];
            const double lt = length(t);
            if (lt > 0.0)
                for (int k = 0; k < 3; ++k)
                    t[k] /= lt;
        }
    }
    if (!(m > 0.0) || length(t) == 0.0)
        return 0;
    double b[3];
    cross(n, t, b);
    for (int k = 0; k < 3; ++k) {
        normal[k] = n[k];
        frame[k] = n[k];
        frame[3 + k] = t[k];
        frame[6 + k] = b[k];
    }
    *measure = m;
    const int* f = faceList + localFace * perFace;
    for (int k = 0; k < perFace; ++k) {
        if (f[k] >= count) {
            *measure = 0.0;
            for (int j = 0; j < 9; ++j)
                frame[j] = 0.0;
            for (int j = 0; j < 3; ++j)
                normal[j] = 0.0;
            return 0;
        }
        nodes[k] = elementNodes[f[k]];
    }
    *nodeCount = perFace;
    return 1;
}

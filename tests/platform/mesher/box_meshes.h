// Tagged triangle meshes of boxes, built in code: each side two triangles with its own face
// tag, each box edge a segment with its own edge tag, each corner a tagged vertex.
#pragma once

#include "mesher/model.h"

#include <array>

namespace boxes {

// Appends the box [x0, x0 + dx] x ... to `mesh`, faces wound outwards (inwards when
// `inwards`: the sides of a cavity seen from the solid around it). Tags come from `nextTag`.
inline void AddBox(mesher::ImportMesh& mesh, double x0, double y0, double z0, double dx, double dy,
                   double dz, int& nextTag, bool inwards = false) {
    const int base = mesh.VertexCount();
    for (int k = 0; k < 8; k++) {
        mesh.coords.push_back(x0 + ((k & 1) ? dx : 0));
        mesh.coords.push_back(y0 + ((k & 2) ? dy : 0));
        mesh.coords.push_back(z0 + ((k & 4) ? dz : 0));
        mesh.vertexTags.push_back(0);
    }
    // Sides as corner quadruples wound outwards (corner k: x bit 1, y bit 2, z bit 4).
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : sides) {
        int tag = nextTag++;
        int a = base + q[0], b = base + q[1], c = base + q[2], d = base + q[3];
        if (inwards)
            std::swap(b, d);
        mesh.triangles.insert(mesh.triangles.end(), {a, b, c, a, c, d});
        mesh.triangleTags.insert(mesh.triangleTags.end(), {tag, tag});
    }
    const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges)
        mesh.segments.push_back({base + e[0], base + e[1], nextTag++});
    for (int k = 0; k < 8; k++)
        mesh.vertexTags[base + k] = nextTag++;
}

} // namespace boxes

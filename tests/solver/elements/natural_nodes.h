// Natural node positions of every element family, in the model's local node order.
#pragma once

#include "core/mdb.h"

#include <vector>

namespace elemtest {

// Natural coordinates of the nodes of a family (3 values per node; unused ones zero).
inline std::vector<double> NaturalNodes(int type) {
    // Stays empty for a type the switch does not list, so NodeCount then returns 0.
    std::vector<double> x;
    // Tensor grid with i running fastest, then j, then k. With n = 2 and dims = 2 the order is
    // (-1,-1), (1,-1), (-1,1), (1,1), row by row and not around the perimeter. n must be 2, 3 or
    // 4, since pos4 holds four positions.
    auto lattice = [&](int n, int dims) {
        const double pos4[4] = {-1.0, -1.0 / 3.0, 1.0 / 3.0, 1.0};
        auto at = [&](int i) { return n == 2 ? (i == 0 ? -1.0 : 1.0)
                                             : n == 3 ? -1.0 + i : pos4[i]; };
        // A 2-D family gets a single layer, whose third coordinate is written as zero to keep
        // three values per node.
        const int nk = dims == 3 ? n : 1;
        for (int k = 0; k < nk; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    x.push_back(at(i));
                    x.push_back(at(j));
                    x.push_back(dims == 3 ? at(k) : 0.0);
                }
    };
    switch (type) {
    case db_quad4: case db_shell4: lattice(2, 2); break;
    case db_quad9: case db_shell9: lattice(3, 2); break;
    case db_quad16: case db_shell16: lattice(4, 2); break;
    case db_hexa8: lattice(2, 3); break;
    case db_hexa27: lattice(3, 3); break;
    case db_hexa64: lattice(4, 3); break;
    // The origin comes last in the triangles but first in the tetrahedra below.
    case db_tri3: case db_shell3: x = {1, 0, 0, 0, 1, 0, 0, 0, 0}; break;
    // Nodes run row by row, so midside nodes sit between corners: the corners are entries 0, 2 and
    // 5.
    case db_tri6: case db_shell6:
        x = {1, 0, 0, .5, .5, 0, 0, 1, 0, .5, 0, 0, 0, .5, 0, 0, 0, 0};
        break;
    case db_tetra4: x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}; break;
    // Same row-wise order, layer by layer in the third coordinate; the corners are entries 0, 2, 5
    // and 9.
    case db_tetra10:
        x = {0, 0, 0, .5, 0, 0, 1, 0, 0, 0, .5, 0, .5, .5, 0,
             0, 1, 0, 0, 0, .5, .5, 0, .5, 0, .5, .5, 0, 0, 1};
        break;
    default: break;
    }
    return x;
}

inline int NodeCount(int type) { return static_cast<int>(NaturalNodes(type).size() / 3); }

inline bool IsSimplex(int type) {
    return type == db_tri3 || type == db_tri6 || type == db_tetra4 ||
           type == db_tetra10 || type == db_shell3 || type == db_shell6;
}

} // namespace elemtest

// Natural node positions of every element family, in the model's local node order.
#pragma once

#include "elements/eltype.h"

#include <vector>

namespace elemtest {

// Natural coordinates of the nodes of a family (3 values per node; unused ones zero).
inline std::vector<double> NaturalNodes(int type) {
    std::vector<double> x;
    auto lattice = [&](int n, int dims) {
        const double pos4[4] = {-1.0, -1.0 / 3.0, 1.0 / 3.0, 1.0};
        auto at = [&](int i) { return n == 2 ? (i == 0 ? -1.0 : 1.0)
                                             : n == 3 ? -1.0 + i : pos4[i]; };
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
    case kElemQuad4: case kElemShell4: lattice(2, 2); break;
    case kElemQuad9: case kElemShell9: lattice(3, 2); break;
    case kElemQuad16: case kElemShell16: lattice(4, 2); break;
    case kElemHexa8: lattice(2, 3); break;
    case kElemHexa27: lattice(3, 3); break;
    case kElemHexa64: lattice(4, 3); break;
    case kElemTri3: case kElemShell3: x = {1, 0, 0, 0, 1, 0, 0, 0, 0}; break;
    case kElemTri6: case kElemShell6:
        x = {1, 0, 0, .5, .5, 0, 0, 1, 0, .5, 0, 0, 0, .5, 0, 0, 0, 0};
        break;
    case kElemTetra4: x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}; break;
    case kElemTetra10:
        x = {0, 0, 0, .5, 0, 0, 1, 0, 0, 0, .5, 0, .5, .5, 0,
             0, 1, 0, 0, 0, .5, .5, 0, .5, 0, .5, .5, 0, 0, 1};
        break;
    default: break;
    }
    return x;
}

inline int NodeCount(int type) { return static_cast<int>(NaturalNodes(type).size() / 3); }

inline bool IsSimplex(int type) {
    return type == kElemTri3 || type == kElemTri6 || type == kElemTetra4 ||
           type == kElemTetra10 || type == kElemShell3 || type == kElemShell6;
}

} // namespace elemtest

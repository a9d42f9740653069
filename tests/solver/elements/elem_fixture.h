// Small fixtures for the element geometry tests: a kernel call with caller arrays and a log
// capture.
#pragma once

#include "core/msg.h"
#include "support/log_capture.h"
#include "natural_nodes.h"
#include "core/mdb.h"
#include "elements/geometry.h"

#include <cstdio>
#include <string>
#include <vector>

namespace elemtest {

// One kernel call with all caller arrays.
struct Call {
    ElemGeometryInput in;
    ElemGeometryOutput out;
    std::vector<double> shape, dN0, dN1, B1, B0, G1;
    std::vector<int> nodes;
    std::vector<double> X0, X1, directors;

    // Coordinates in model dimension `dim` per node.
    Call(int type, const std::vector<double>& X, int dim, int kind) {
        const int ne = static_cast<int>(X.size()) / dim;
        in.type = type;
        in.ne = in.ns = ne;
        in.integrationKind = kind;
        nodes.resize(ne);
        for (int i = 0; i < ne; ++i)
            nodes[i] = i + 1;
        // Both coordinate sets start equal; a caller that wants them to differ edits one of them
        // before Run.
        X0 = X1 = X;
        // Sets the room per node in B1, B0 and G1: 5 columns in 2-D, 6 in 3-D. The count from
        // ElemMatrixColumns must not exceed it, or B can index past the end.
        const int m = dim + 3;
        shape.assign(kElemMaxPointsAll * ne, 0.0);
        dN0.assign(kElemMaxPointsAll * dim * ne, 0.0);
        dN1 = dN0;
        B1.assign(kElemMaxPointsAll * 6 * ne * m, 0.0);
        B0 = B1;
        G1.assign(kElemMaxPointsAll * 9 * ne * m, 0.0);
    }
    // Pointers are taken here and not in the constructor, so the vectors may be refilled or
    // resized until this call.
    void Run() {
        in.nodes = nodes.data();
        in.X0 = X0.data();
        in.X1 = X1.data();
        if (!directors.empty())
            in.initialDirectors = in.currentDirectors = directors.data();
        out.shape = shape.data();
        out.dN0 = dN0.data();
        out.dN1 = dN1.data();
        out.B1 = B1.data();
        out.B0 = B0.data();
        out.G1 = G1.data();
        ElemPointGeometry(in, out);
    }
    // Entries are packed by point, row, node, then column: with ns = 4 and m = 5, B(1, 2, 3, 1)
    // reads ((6 + 2) * 4 + 3) * 5 + 1 = 176.
    double B(int q, int row, int node, int col) const {
        const int m = ElemMatrixColumns(in);
        return B1[((q * 6 + row) * in.ns + node) * m + col];
    }
};

using LogCapture = ::LogCapture;

} // namespace elemtest

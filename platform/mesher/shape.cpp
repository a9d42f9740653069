// The signed scaled Jacobian of linear volume elements (see shape.h).
#include "mesher/shape.h"

#include <algorithm>
#include <cmath>

namespace mesher {

namespace {

// The three corners each corner's edges lead to, in an order that gives the positive
// determinant for a positively oriented element.
const int kTetraCorners[4][3] = {{1, 2, 3}, {2, 0, 3}, {0, 1, 3}, {2, 1, 0}};
const int kHexaCorners[8][3] = {{1, 3, 4}, {2, 0, 5}, {3, 1, 6}, {0, 2, 7},
                                {7, 5, 0}, {4, 6, 1}, {5, 7, 2}, {6, 4, 3}};

// det[e1 e2 e3] / (|e1| |e2| |e3|) at corner `c`; 0 when an edge has no length.
double CornerMeasure(const double* xyz, int c, const int (&to)[3]) {
    double e[3][3], length = 1;
    for (int k = 0; k < 3; k++) {
        double squared = 0;
        for (int a = 0; a < 3; a++) {
            e[k][a] = xyz[3 * to[k] + a] - xyz[3 * c + a];
            squared += e[k][a] * e[k][a];
        }
        length *= std::sqrt(squared);
    }
    if (!(length > 0))
        return 0;
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                       e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    return det / length;
}

} // namespace

double ElementScaledJacobian(int corners, const double* xyz) {
    if (corners != 4 && corners != 8)
        return 0;
    double worst = 1;
    for (int c = 0; c < corners; c++)
        worst = std::min(worst, corners == 4 ? CornerMeasure(xyz, c, kTetraCorners[c])
                                             : CornerMeasure(xyz, c, kHexaCorners[c]));
    // The regular tetrahedron's corners give 1 / sqrt(2); the cube's give 1.
    return corners == 4 ? std::max(-1.0, std::min(1.0, worst * std::sqrt(2.0))) : worst;
}

} // namespace mesher

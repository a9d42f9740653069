// The signed scaled Jacobian of tetrahedra and hexahedra against its closed forms.
#include "mesher/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct ShapeCase {
    const char* name;
    std::vector<double> xyz; // x, y, z per corner
    double expected;
};

// The tetrahedron (0,0,0), (1,0,h), (1,1,0), (0,1,h): every corner has one edge of length
// sqrt(2) and two of sqrt(1 + h^2) and six times the volume is 2h, so the measure is
// sqrt(2) * 2h / (sqrt(2) (1 + h^2)) = 2h / (1 + h^2): 1 for h = 1 (a regular tetrahedron of
// edge sqrt(2)), a sliver for small h, flat for h = 0.
std::vector<double> Sliver(double h) {
    return {0, 0, 0, 1, 0, h, 1, 1, 0, 0, 1, h};
}

// The unit cube sheared by x' = x + s z: every corner's edges are two unit edges and one of
// length sqrt(1 + s^2), the determinant 1, so the measure is 1 / sqrt(1 + s^2).
std::vector<double> ShearedCube(double s) {
    std::vector<double> xyz;
    const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const auto& c : corner) {
        xyz.push_back(c[0] + s * c[2]);
        xyz.push_back(c[1]);
        xyz.push_back(c[2]);
    }
    return xyz;
}

std::vector<double> CornerPushedThrough() {
    std::vector<double> xyz = ShearedCube(0);
    xyz[18] = xyz[19] = xyz[20] = -0.5;
    return xyz;
}

// The same element with two corners exchanged (turned inside out).
std::vector<double> Swapped(std::vector<double> xyz, int a, int b) {
    for (int k = 0; k < 3; k++)
        std::swap(xyz[3 * a + k], xyz[3 * b + k]);
    return xyz;
}

} // namespace

TEST(MesherShape, SignedScaledJacobianOfTetrahedraAndHexahedra) {
    const double h = 0.01;
    const std::vector<ShapeCase> cases = {
        {"regular tetrahedron", Sliver(1), 1},
        {"regular tetrahedron inside out", Swapped(Sliver(1), 1, 2), -1},
        // Corner 0: three orthogonal unit edges, 1; the other corners: 1 / (1 x sqrt2 x sqrt2).
        {"corner of a cube", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.5 * std::sqrt(2.0)},
        {"sliver h = 0.1", Sliver(0.1), 0.2 / 1.01},
        {"sliver h = 0.01", Sliver(h), 2 * h / (1 + h * h)},
        {"sliver h = 0.01 inside out", Swapped(Sliver(h), 0, 3), -2 * h / (1 + h * h)},
        {"flat tetrahedron", Sliver(0), 0},
        {"tetrahedron with two corners in one place", {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}, 0},
        {"cube", ShearedCube(0), 1},
        {"cube sheared by 1", ShearedCube(1), 1 / std::sqrt(2.0)},
        {"cube inside out",
         Swapped(Swapped(Swapped(Swapped(ShearedCube(0), 0, 4), 1, 5), 2, 6), 3, 7), -1},
        // Corner 6 moved to (-0.5, -0.5, -0.5), through the cube: its edges to corners 5, 7
        // and 2 become (1.5, 0.5, 1.5), (0.5, 1.5, 1.5), (1.5, 1.5, 0.5), of determinant -3.5
        // and length sqrt(4.75) each; corners 2, 5 and 7 give -0.5 / sqrt(4.75), less negative.
        {"cube with a corner pushed through", CornerPushedThrough(), -3.5 / std::pow(4.75, 1.5)},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int corners = static_cast<int>(c.xyz.size() / 3);
        EXPECT_NEAR(mesher::ElementScaledJacobian(corners, c.xyz.data()), c.expected, 1e-12);
    }
    // A corner count of neither element has no measure.
    const double triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(mesher::ElementScaledJacobian(3, triangle), 0);
}

// Face frames: normals and measures of element faces against hand-computed geometry.
#include "core/geo_frame.h"

#include "../physics/bc_fixture.h"

#include <cmath>

namespace {

using GeoFrame = bctest::BcModel;

struct FaceCase {
    int face;
    double normal[3];
    double measure;
};

void ExpectFrame(int element, const FaceCase& c, int shellFlag = 0) {
    int count = 0, nodes[kGeoMaxFaceNodes];
    double frame[9], normal[3], measure = 0.0;
    ASSERT_EQ(GeoLocalFrame(element, c.face, shellFlag, nullptr, &count, nodes, frame, normal,
                            &measure),
              1)
        << "face " << c.face;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(normal[k], c.normal[k], 1e-12) << "face " << c.face << " component " << k;
        EXPECT_EQ(frame[k], normal[k]);
    }
    EXPECT_NEAR(measure, c.measure, 1e-12) << "face " << c.face;
    // The frame is orthonormal: tangent and binormal are unit vectors normal to the face.
    const double* t = frame + 3;
    const double* b = frame + 6;
    EXPECT_NEAR(t[0] * normal[0] + t[1] * normal[1] + t[2] * normal[2], 0.0, 1e-12);
    EXPECT_NEAR(b[0] * normal[0] + b[1] * normal[1] + b[2] * normal[2], 0.0, 1e-12);
    EXPECT_NEAR(b[0] * t[0] + b[1] * t[1] + b[2] * t[2], 0.0, 1e-12);
    EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0, 1e-12);
    EXPECT_NEAR(b[0] * b[0] + b[1] * b[1] + b[2] * b[2], 1.0, 1e-12);
}

} // namespace

// A 2 x 3 x 4 box: every face normal points out of the element; the areas are 12, 8 and 6.
TEST_F(GeoFrame, HexaFacesPointOutward) {
    SetUpModel(3);
    Hexa(1, 1, 0, 2, 0, 3, 0, 4);
    const FaceCase cases[] = {
        {0, {-1, 0, 0}, 12}, {1, {1, 0, 0}, 12}, {2, {0, -1, 0}, 8},
        {3, {0, 1, 0}, 8},   {4, {0, 0, -1}, 6}, {5, {0, 0, 1}, 6},
    };
    for (const FaceCase& c : cases)
        ExpectFrame(1, c);
    // The face's nodes are the element's nodes of that face: face 1 (x = 2) holds the nodes
    // with i = 1 of the lattice.
    int count = 0, nodes[kGeoMaxFaceNodes];
    double frame[9], normal[3], measure = 0.0;
    ASSERT_EQ(GeoLocalFrame(1, 1, 0, nullptr, &count, nodes, frame, normal, &measure), 1);
    ASSERT_EQ(count, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ((nodes[k] - 1) % 2, 1) << nodes[k];
}

// The slanted face of the unit tetrahedron: area sqrt(3)/2, normal (1,1,1)/sqrt(3).
TEST_F(GeoFrame, TetraSlantedFace) {
    SetUpModel(3);
    Node(1, 0, 0, 0);
    Node(2, 1, 0, 0);
    Node(3, 0, 1, 0);
    Node(4, 0, 0, 1);
    Element(1, 12, {1, 2, 3, 4});
    const double s = 1.0 / std::sqrt(3.0);
    ExpectFrame(1, {3, {s, s, s}, std::sqrt(3.0) / 2.0});
    ExpectFrame(1, {0, {0, 0, -1}, 0.5});
}

// Sides of a counter-clockwise 2 x 1 quad4: outward in-plane normals, lengths 1 and 2.
TEST_F(GeoFrame, QuadSidesIn2D) {
    SetUpModel(2);
    Node(1, 0, 0);
    Node(2, 2, 0);
    Node(3, 0, 1);
    Node(4, 2, 1);
    Element(1, 6, {1, 2, 3, 4});
    const FaceCase cases[] = {
        {0, {-1, 0, 0}, 1}, {1, {1, 0, 0}, 1}, {2, {0, -1, 0}, 2}, {3, {0, 1, 0}, 2}};
    for (const FaceCase& c : cases)
        ExpectFrame(1, c);
}

// A shell's surface (shell flag) follows the right-hand rule of its lattice; its sides in a
// 3-D model have no normal of their own.
TEST_F(GeoFrame, ShellSurfaceAndSides) {
    SetUpModel(3);
    Node(1, 0, 0, 1);
    Node(2, 0, 2, 1);
    Node(3, 0, 0, 3);
    Node(4, 0, 2, 3);
    Element(1, 21, {1, 2, 3, 4});
    ExpectFrame(1, {0, {1, 0, 0}, 4}, 1);
    int count = 0, nodes[kGeoMaxFaceNodes];
    double frame[9], normal[3], measure = 0.0;
    EXPECT_EQ(GeoLocalFrame(1, 0, 0, nullptr, &count, nodes, frame, normal, &measure), 0);
    EXPECT_EQ(count, 0);
}

// Failures leave zeros: a missing element, a face out of range and a face collapsed into an
// edge. Given positions take the place of the stored ones.
TEST_F(GeoFrame, FailuresAndGivenPositions) {
    SetUpModel(3);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    int count = 0, nodes[kGeoMaxFaceNodes];
    double frame[9], normal[3], measure = 0.0;
    EXPECT_EQ(GeoLocalFrame(7, 0, 0, nullptr, &count, nodes, frame, normal, &measure), 0);
    EXPECT_EQ(GeoLocalFrame(1, 6, 0, nullptr, &count, nodes, frame, normal, &measure), 0);
    // Element 2 is closed into a wedge: nodes 0 = 2 and 4 = 6 collapse its face 0.
    Element(2, 15, {1, 2, 1, 4, 5, 6, 5, 8});
    EXPECT_EQ(GeoLocalFrame(2, 0, 0, nullptr, &count, nodes, frame, normal, &measure), 0);
    EXPECT_EQ(measure, 0.0);
    EXPECT_EQ(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 0.0);
    EXPECT_EQ(count, 0);
    // The unit cube stretched to x in [0, 5] through the positions argument: face 4 (z = 0)
    // has area 5.
    double positions[8 * 3];
    for (int n = 0; n < 8; ++n) {
        const double* x = MdbGetDoubles(db_node, n + 1, 0);
        positions[3 * n] = 5.0 * x[0];
        positions[3 * n + 1] = x[1];
        positions[3 * n + 2] = x[2];
    }
    ASSERT_EQ(GeoLocalFrame(1, 4, 0, positions, &count, nodes, frame, normal, &measure), 1);
    EXPECT_NEAR(measure, 5.0, 1e-12);
    EXPECT_NEAR(normal[2], -1.0, 1e-12);
}

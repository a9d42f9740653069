// Geometric services of contact: segment, triangle and face tests, point location in
// elements and gaps to rigid analytic surfaces.
#include "core/geo_contact.h"
#include "core/runtime.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Sets the global ModelDimension for one scope. The destructor puts the old value back even when a
// failed ASSERT leaves the test early, so a later test does not run in the wrong dimension.
struct Dimension {
    explicit Dimension(int d) : saved(ModelDimension) { ModelDimension = d; }
    ~Dimension() { ModelDimension = saved; }
    int saved;
};

// Unit square in the plane z = 0, corners in row-wise order c0, c1, c2, c3.
const double kSquare[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const double* C(int k) { return kSquare + 3 * k; }

} // namespace

// Segments and triangles ---------------------------------------------------------------------

TEST(GeoContact, SegmentWeights) {
    Dimension three(3);
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    double w[2] = {7, 7};
    // Start and end coincide, so there is no direction to project on. The call returns 0 and
    // leaves the weights untouched.
    EXPECT_EQ(GeoSegmentParam(b, a, a, w), 0) << "zero-length segment";
    EXPECT_EQ(w[0], 7.0);
    // x lies at 3 on a segment from 0 to 2, so t = 1.5 and the weights are 1 - 1.5 = -0.5 and 1.5.
    // The offset of 5 across the segment has no effect.
    const double x[3] = {3, 5, 0};
    EXPECT_EQ(GeoSegmentParam(x, a, b, w), 1);
    EXPECT_DOUBLE_EQ(w[0], -0.5); // not clamped
    EXPECT_DOUBLE_EQ(w[1], 1.5);
    EXPECT_EQ(GeoClosestPoint(x, a, b, w), 1);
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[1], 1.0);
    // Here t is -0.5, and the closest point is clamped to the start, all the weight on a.
    const double before[3] = {-1, 1, 0};
    GeoClosestPoint(before, a, b, w);
    EXPECT_EQ(w[0], 1.0);
    EXPECT_EQ(w[1], 0.0);
}

TEST(GeoContact, TriangleCoordinatesOfCornersAndOffPlanePoints) {
    Dimension three(3);
    double w[3];
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(GeoTriangleCoords(C(k), C(0), C(1), C(2), w), 1);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(w[j], j == k ? 1.0 : 0.0, 1e-15) << k << " " << j;
    }
    // On this triangle the weights are 1 - x - y, x and y, so they come out as 0.5, 0.2 and 0.3.
    // The height of 4 drops out.
    const double above[3] = {0.2, 0.3, 4.0}; // projects to (0.2, 0.3, 0)
    ASSERT_EQ(GeoTriangleCoords(above, C(0), C(1), C(2), w), 1);
    EXPECT_NEAR(w[0], 0.5, 1e-14);
    EXPECT_NEAR(w[1], 0.2, 1e-14);
    EXPECT_NEAR(w[2], 0.3, 1e-14);
    // Three points on one line span no area. The result is 0, and the first weight, 0.5 from the
    // call before, is overwritten with 0.
    const double line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(GeoTriangleCoords(above, line, line + 3, line + 6, w), 0);
    EXPECT_EQ(w[0], 0.0);
}

TEST(GeoContact, ClampedTriangleCoordinatesFallBackToTheOppositeSide) {
    Dimension three(3);
    struct Case {
        double wa;
        int result;
    };
    // Result 1 means the point lies in the triangle. A weight slightly below zero gives 0 and one
    // further below gives 2, and in both cases the point is moved onto side b-c. For w_a = -0.01,
    // s is 0.505 and the moved point is the middle of that side.
    for (const Case& c : {Case{-0.001, 0}, Case{-0.01, 2}, Case{0.2, 1}}) {
        // w_a = 1 - x - y with x = y: the point lies on the diagonal.
        const double s = (1.0 - c.wa) / 2.0;
        const double x[3] = {s, s, 0};
        double w[3];
        EXPECT_EQ(GeoTriangleCoordsClamped(x, C(0), C(1), C(2), w), c.result) << c.wa;
        if (c.result != 1) {
            EXPECT_EQ(w[0], 0.0) << "moved onto side b-c";
            EXPECT_NEAR(w[1], 0.5, 1e-12);
            EXPECT_NEAR(w[2], 0.5, 1e-12);
        }
    }
}

TEST(GeoContact, SegmentPlaneCodes) {
    Dimension three(3);
    struct Case {
        double qz, rz;
        char code;
        const char* why;
    };
    // With the plane at z = 0 the crossing lies at t = qz / (qz - rz). The cases give t = 0.5,
    // none for the segment in the plane, then -0.25, 1.25, -1 and -5. Codes 'q' and 'r' need an
    // end point within the tolerance of 1e-3, while '2' reports a crossing outside the segment
    // that is still near it.
    const Case cases[] = {
        {1.0, -1.0, '1', "crossing at t = 0.5"},
        {0.0, 0.0, 'p', "lying in the plane"},
        {-5e-4, -2.5e-3, 'q', "first point within tol, crossing behind it"},
        {2.5e-3, 5e-4, 'r', "second point within tol, crossing beyond it"},
        {0.5, 1.0, '2', "crossing one segment length behind the first point"},
        {0.5, 0.6, '0', "far behind"},
    };
    for (const Case& c : cases) {
        const double q[3] = {0.2, 0.2, c.qz}, r[3] = {0.2, 0.2, c.rz};
        double p[3], n[3];
        EXPECT_EQ(GeoSegmentPlane(q, r, p, n, C(0), C(1), C(2), 1e-3, 0.1, 1), c.code) << c.why;
        // The normal follows the corner order c0, c1, c2 by the right-hand rule, so it points to
        // +z for every code.
        EXPECT_NEAR(n[2], 1.0, 1e-15);
    }
    const double q[3] = {0.2, 0.2, 1.0}, r[3] = {0.2, 0.2, -1.0};
    double p[3], n[3];
    GeoSegmentPlane(q, r, p, n, C(0), C(1), C(2), 1e-6, 1e-6, 1);
    EXPECT_NEAR(p[2], 0.0, 1e-15);
}

TEST(GeoContact, SegmentTriangleAndFace) {
    Dimension three(3);
    double p[3], n[3] = {0, 0, 1}, w[3];
    const double q[3] = {0.25, 0.25, 1.0}, r[3] = {0.25, 0.25, -1.0};
    EXPECT_TRUE(GeoSegmentTest(q, r, C(0), C(1), C(2), n, p, w, 1e-9, 1e-5));
    EXPECT_NEAR(w[0], 0.5, 1e-14);
    // At (0.75, 0.75) the weight of c0 is 1 - 1.5 = -0.5, so the first triangle is missed. The
    // face test below still finds the point through its second triangle.
    const double q2[3] = {0.75, 0.75, 1.0}, r2[3] = {0.75, 0.75, -1.0};
    EXPECT_FALSE(GeoSegmentTest(q2, r2, C(0), C(1), C(2), n, p, w, 1e-9, 1e-5));
    int hit[2];
    double out[3];
    EXPECT_EQ(GeoSegmentFaceTest(q2, r2, kSquare, out, hit, 4, 1e-9), 1);
    EXPECT_EQ(hit[0], 0);
    EXPECT_EQ(hit[1], 1) << "the second triangle (c1, c3, c2)";
    // With three nodes the face is only the first triangle, so the same segment misses.
    EXPECT_EQ(GeoSegmentFaceTest(q2, r2, kSquare, out, hit, 3, 1e-9), 0);
}

TEST(GeoContact, BoxesOverlap) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    const double a[3] = {-1, 0.5, 0.5}, touching[3] = {0, 0.5, 0.5}, short_[3] = {-0.5, 0.5, 0.5};
    // '?' means that the boxes cannot be ruled out, and touching at x = 0 is enough for that. '0'
    // means a gap along some axis, here 0.5 in x. With zero dimensions no axis is compared, so
    // nothing can be ruled out.
    EXPECT_EQ(GeoBoxesOverlap(a, touching, lo, hi, 3), '?');
    EXPECT_EQ(GeoBoxesOverlap(a, short_, lo, hi, 3), '0');
    EXPECT_EQ(GeoBoxesOverlap(a, short_, lo, hi, 0), '?');
}

// Four-corner faces ------------------------------------------------------------------------

TEST(GeoContact, ProjectPointOnAFaceGivesRowWiseWeights) {
    Dimension three(3);
    const double centre[3] = {0.5, 0.5, 0.3};
    double w[4];
    // The corners are passed going round the face, c0, c1, c3, c2, but the weights come back in
    // row-wise order, so w[j] belongs to C(j). Mixing up the two orders would swap the last two
    // weights.
    ASSERT_EQ(GeoProjectPoint(centre, C(0), C(1), C(3), C(2), w), 1);
    for (double v : w)
        EXPECT_DOUBLE_EQ(v, 0.25);
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(GeoProjectPoint(C(k), C(0), C(1), C(3), C(2), w), 1);
        for (int j = 0; j < 4; ++j)
            EXPECT_DOUBLE_EQ(w[j], j == k ? 1.0 : 0.0) << k;
    }
    const double q[3] = {0.25, 0.75, 1.0}, r[3] = {0.25, 0.75, -1.0};
    ASSERT_EQ(GeoIntersect(q, r, C(0), C(1), C(3), C(2), w, 1e-9, 0.001), 1);
    // At x = 0.25, y = 0.75 the bilinear weights are (1-x)(1-y) = 0.1875, x(1-y) = 0.0625, (1-x)y
    // = 0.5625 and xy = 0.1875.
    const double expected[4] = {0.1875, 0.0625, 0.5625, 0.1875};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(w[j], expected[j], 1e-14);
    const double q2[3] = {2, 2, 1.0}, r2[3] = {2, 2, -1.0};
    EXPECT_EQ(GeoIntersect(q2, r2, C(0), C(1), C(3), C(2), w, 1e-9, 0.001), 0);
}

// Polygons and node tests ------------------------------------------------------------------

TEST(GeoContact, PointInPolygonOnTheUnitSquare) {
    const double xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
    struct Case {
        double x, y;
        int result;
    };
    // The results are 0 outside, 1 inside, 2 on a side and 3 on a corner. The corner (1, 1) also
    // lies on two sides, and the corner code wins.
    for (const Case& c : {Case{0.5, 0.5, 1}, Case{1, 0.5, 2}, Case{1, 1, 3}, Case{2, 0.5, 0},
                          Case{0.5, 0, 2}, Case{-0.1, 0.5, 0}}) {
        const double pt[2] = {c.x, c.y};
        EXPECT_EQ(GeoPointInPolygon(4, xs, ys, pt), c.result) << c.x << " " << c.y;
    }
}

TEST(GeoContact, EdgeDistanceAcceptsOnePercentOutsideNotThree) {
    Dimension two(2);
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    const double mean[3] = {1, -1, 0}, centroid[3] = {1, 0, 0}; // element below the edge
    struct Case {
        double height, along;
        int result;
    };
    // The edge has length 2, so 0.02 above it is 1% and accepted and 0.06 is 3% and refused. Past
    // the end, 2.03 is 1.5% and accepted and 2.1 is 5% and refused. A node 0.5 deep on the
    // element's side is accepted.
    for (const Case& c : {Case{0.01 * 2, 1.0, 1}, Case{0.03 * 2, 1.0, 0}, Case{-0.5, 1.0, 1},
                          Case{0.0, 2.03, 1}, Case{0.0, 2.1, 0}}) {
        const double x[3] = {c.along, c.height, 0};
        double w[2], n[3];
        EXPECT_EQ(GeoEdgeDistance(x, a, b, w, n, mean, centroid), c.result)
            << c.height << " " << c.along;
        EXPECT_EQ(n[1], 1.0) << "the normal points out of the element";
        // The weights stay within 0 to 1 even past the end, where 2.03 along would give 1 - 1.015
        // = -0.015 for the first.
        EXPECT_GE(w[0], 0.0);
        EXPECT_LE(w[0], 1.0);
    }
}

TEST(GeoContact, NodeToTriangleAndFace) {
    Dimension three(3);
    // The first weight is 1 - 0.6 - 0.45 = -0.05, which a tolerance of 0.1 accepts and 0.01
    // refuses. The whole face accepts the node even at 0.001, since its second triangle contains
    // it.
    const double x[3] = {0.6, 0.45, -0.2};
    double w[3];
    ASSERT_EQ(GeoNodeToTriangle(x, kSquare, w, 0.1), 1) << "w_a = -0.05 is within 0.1";
    EXPECT_EQ(w[0], 0.0) << "moved onto side c1-c2";
    EXPECT_NEAR(w[1] + w[2], 1.0, 1e-14);
    EXPECT_EQ(GeoNodeToTriangle(x, kSquare, w, 0.01), 0);
    int hit[2];
    EXPECT_EQ(GeoNodeToFace(x, kSquare, hit, 0.001), 1);
    EXPECT_EQ(hit[1], 1);
    const double outside[3] = {1.2, 0.5, 0};
    EXPECT_EQ(GeoNodeToFace(outside, kSquare, hit, 0.001), 0);

    double n[3], point[3], gap = 0;
    const double below[3] = {0.2, 0.3, -0.05};
    // The gap is signed along the normal: 0.05 below a face whose normal is +z gives -0.05, and
    // the point returned is the foot on the face.
    ASSERT_EQ(GeoNodeToEdge(below, kSquare, w, n, point, &gap, 0.001), 1);
    EXPECT_NEAR(gap, -0.05, 1e-15);
    EXPECT_NEAR(point[0], 0.2, 1e-15);
    EXPECT_NEAR(point[1], 0.3, 1e-15);
    EXPECT_EQ(n[2], 1.0);
}

TEST(GeoContact, EdgeTestAsksWhereTheNodeStarted) {
    const double centre[3] = {0.5, 0.5, 0}, n[3] = {0, 0, 1};
    // A start of 0.0004 behind the face still counts as in front, so rounding does not lose a node
    // that began on the face. A start of 0.1 behind does not count.
    const double inFront[3] = {0.5, 0.5, 0.1}, justBehind[3] = {0.5, 0.5, -0.0004},
                 behind[3] = {0.5, 0.5, -0.1};
    EXPECT_EQ(GeoEdgeTest(inFront, centre, n, 0.7, 0.001), 1);
    EXPECT_EQ(GeoEdgeTest(justBehind, centre, n, 0.7, 0.001), 1);
    EXPECT_EQ(GeoEdgeTest(behind, centre, n, 0.7, 0.001), 0);
}

TEST(GeoContact, ShellFaceDistanceFindsNodesNearEverySide) {
    Dimension three(3);
    // Near each of the four sides, 0.04 above a shell of thickness 0.1.
    const double points[4][3] = {{0.5, 0.01, 0.04}, {0.99, 0.5, 0.04}, {0.5, 0.99, 0.04},
                                 {0.01, 0.5, 0.04}};
    for (const auto& x : points) {
        double w[4], n[3], dist = 0;
        // The pair is cleared for each point, so the sum of 1 below means that this call marked
        // one entry.
        int hit[2] = {0, 0};
        EXPECT_EQ(GeoFaceDistance(x, kSquare, w, n, &dist, hit, 21, 0.1), 1) << x[0] << x[1];
        EXPECT_NEAR(dist, 0.04, 1e-15);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-14);
        EXPECT_EQ(hit[0] + hit[1], 1);
    }
    // Half the thickness is 0.05. The points at 0.04 lie within it, this one at 0.2 does not.
    const double far[3] = {0.5, 0.5, 0.2};
    double w[4], n[3], dist = 0;
    int hit[2] = {0, 0};
    EXPECT_EQ(GeoFaceDistance(far, kSquare, w, n, &dist, hit, 21, 0.1), 0) << "beyond t/2";
    EXPECT_EQ(GeoFaceDistance(points[0], kSquare, w, n, &dist, hit, 20, 0.1), 0) << "shell10";
    // Type 18 uses only the first three corners, so the first weight is 1 - 0.2 - 0.2 = 0.6. A
    // node 0.03 under the shell is found just like one above it.
    const double inTriangle[3] = {0.2, 0.2, -0.03};
    ASSERT_EQ(GeoFaceDistance(inTriangle, kSquare, w, n, &dist, hit, 18, 0.1), 1);
    EXPECT_NEAR(w[0], 0.6, 1e-14);
}

// Point location -----------------------------------------------------------------------------

namespace {

// Nodes of the unit cube in tensor order (x fastest).
std::vector<double> unitCube() {
    std::vector<double> X;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                X.insert(X.end(), {double(i), double(j), double(k)});
    return X;
}

} // namespace

TEST(GeoLocate, QuadNodeIsFoundWithUnitShapeValue) {
    Dimension two(2);
    const double X[12] = {0, 0, 0, 2, 0, 0, 0, 1, 0, 2, 1, 0};
    for (int k = 0; k < 4; ++k) {
        double N[4];
        // Every node lies on the element's border, and its own shape value must be 1 and the
        // others 0.
        ASSERT_EQ(GeoLocateInElement(X + 3 * k, X, N, 6, 4, nullptr, 0.001, 0, 0), 1) << k;
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(N[j], j == k ? 1.0 : 0.0, 1e-5) << k << " " << j;
    }
}

TEST(GeoLocate, HexaToleranceDecidesAPointJustOutsideAFace) {
    Dimension three(3);
    const std::vector<double> X = unitCube();
    // xi = 1.0005 (0.05% of the natural range beyond the face x = 1).
    const double P[3] = {1.00025, 0.3, 0.6};
    double N[8];
    EXPECT_EQ(GeoLocateInElement(P, X.data(), N, 15, 8, nullptr, 0.001, 0, 0), 1);
    double sum = 0;
    for (double v : N)
        sum += v;
    // The shape values still sum to 1 for a point accepted slightly outside.
    EXPECT_NEAR(sum, 1.0, 1e-9);
    EXPECT_EQ(GeoLocateInElement(P, X.data(), N, 15, 8, nullptr, 0.0001, 0, 0), 0);
    const double inside[3] = {0.25, 0.5, 0.75};
    ASSERT_EQ(GeoLocateInElement(inside, X.data(), N, 15, 8, nullptr, 0, 0, 0), 1);
    // Node 7 is the corner (1, 1, 1), so its shape value is the product of the coordinates,
    // 0.09375.
    EXPECT_NEAR(N[7], 0.25 * 0.5 * 0.75, 1e-6);
    const double far[3] = {5, 5, 5};
    EXPECT_EQ(GeoLocateInElement(far, X.data(), N, 15, 8, nullptr, 0, 0, 0), 0);
}

TEST(GeoLocate, TetrahedraUseVolumeCoordinates) {
    Dimension three(3);
    // tetra10: corners at positions 0, 2, 5, 9, mid-nodes between them.
    const double c[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each node is the midpoint of the two corners in its pair. A corner paired with itself gives
    // the corner, which puts the corners at positions 0, 2, 5 and 9.
    const int pairs[10][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2},
                              {2, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
    std::vector<double> X;
    for (const auto& p : pairs)
        for (int d = 0; d < 3; ++d)
            X.push_back(0.5 * (c[p[0]][d] + c[p[1]][d]));
    const double centroid[3] = {0.25, 0.25, 0.25};
    double N[10];
    ASSERT_EQ(GeoLocateInElement(centroid, X.data(), N, 13, 10, nullptr, 0, 0, 0), 1);
    // All four volume coordinates are 0.25 at the centroid. A corner gives 0.25 * (2 * 0.25 - 1) =
    // -0.125 and a mid-node 4 * 0.25 * 0.25 = 0.25, and the ten values sum to 1.
    const double expected[10] = {-0.125, 0.25, -0.125, 0.25, 0.25,
                                 -0.125, 0.25, 0.25,   0.25, -0.125};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(N[k], expected[k], 1e-14) << k;
    // An inverted tetra4 never contains a point.
    const double inverted[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1};
    const double inside[3] = {0.1, 0.1, 0.1};
    EXPECT_EQ(GeoLocateInElement(inside, inverted, N, 12, 4, nullptr, 0, 0, 0), 0);
    const double upright[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(GeoLocateInElement(inside, upright, N, 12, 4, nullptr, 0, 0, 0), 1);
    EXPECT_NEAR(N[0], 0.7, 1e-14);
}

TEST(GeoLocate, ShellFourFindsOnlyItsCentre) {
    Dimension three(3);
    double N[4];
    const double centre[3] = {0.5, 0.5, 0}, other[3] = {0.3, 0.5, 0};
    EXPECT_EQ(GeoLocateInElement(centre, kSquare, N, 21, 4, nullptr, 0, 0, 0), 1);
    EXPECT_DOUBLE_EQ(N[0], 0.25);
    EXPECT_EQ(GeoLocateInElement(other, kSquare, N, 21, 4, nullptr, 0, 0, 0), 0);
}

TEST_F(MdbFixture, LocateInAnUnknownElementTypeStopsTheRun) {
    MessageCapture log;
    double N[20];
    const double P[3] = {0, 0, 0};
    // Twenty nodes would need 60 coordinates and kSquare has 12, so the run must stop on the type
    // before it reads that far.
    EXPECT_THROW(GeoLocateInElement(P, kSquare, N, 14, 20, nullptr, 0, 0, 0), FailureText);
    EXPECT_NE(log.Text().find("point element relationship is not available"), std::string::npos);
}

// Rigid analytic surfaces --------------------------------------------------------------------

namespace {

// Collects what one gap call returns. The start values cannot be real results here, so a test can
// tell a field that was written from one left alone.
struct Gap {
    int contact = -1;
    double normal[3] = {9, 9, 9};
    double gap = 99;
    double point[3] = {99, 99, 99};
};

Gap surfaceGap(int kind, int index, const double* x, double offset = 0.0) {
    Gap g;
    // A surface is named by a pair: the negative number of its geometry record, then the record's
    // index.
    const int surface[2] = {kind, index};
    GeoSurfaceGap(-1, x, surface, &g.contact, &offset, g.normal, &g.gap, g.point,
                  kGeoPositionContactNode, 0);
    return g;
}

} // namespace

TEST_F(MdbFixture, PlaneSurfaceGaps) {
    const double plane[7] = {0, 0, 0, 0, 0, 1, 0};
    MdbSetDoubles(db_geom_plane, 0, plane, 7);
    const double below[3] = {0.3, 0.4, -0.1}, above[3] = {0.3, 0.4, 0.1};
    Gap g = surfaceGap(-db_geom_plane, 0, below);
    EXPECT_EQ(g.contact, 1);
    EXPECT_NEAR(g.gap, -0.1, 1e-15);
    EXPECT_NEAR(g.point[0], 0.3, 1e-15);
    EXPECT_NEAR(g.point[2], 0.0, 1e-15);
    EXPECT_EQ(g.normal[2], 1.0);
    EXPECT_EQ(surfaceGap(-db_geom_plane, 0, above).contact, 0);
    // The offset is taken off the distance: 0.1 - 0.2 = -0.1, so a node above the plane now
    // touches it.
    g = surfaceGap(-db_geom_plane, 0, above, 0.2);
    EXPECT_EQ(g.contact, 1);
    EXPECT_NEAR(g.gap, -0.1, 1e-15);
    // The side switch turns the plane's normal.
    const double flipped[7] = {0, 0, 0, 0, 0, 1, 1};
    MdbSetDoubles(db_geom_plane, 1, flipped, 7);
    // With the normal turned to -z, the node at z = 0.1 lies behind the plane and is in contact
    // without an offset.
    g = surfaceGap(-db_geom_plane, 1, above);
    EXPECT_EQ(g.contact, 1);
    EXPECT_EQ(g.normal[2], -1.0);
}

TEST_F(MdbFixture, PointSphereAndCylinderSurfaces) {
    const double point[4] = {0, 0, 0, 1};
    MdbSetDoubles(db_geom_point, 0, point, 4);
    const double half[3] = {0.5, 0, 0}, farOut[3] = {1.5, 0, 0};
    Gap g = surfaceGap(-db_geom_point, 0, half);
    EXPECT_EQ(g.contact, 1);
    EXPECT_NEAR(g.gap, -0.5, 1e-15);
    EXPECT_EQ(g.point[0], 0.0);

    // The last value is the side switch: with 1 the sphere reacts to nodes inside it, with 0 to
    // nodes outside. Both nodes are 0.5 from the surface and the gap is that distance less 1e-5,
    // with a positive sign, unlike the plane's negative gap.
    const double inside[5] = {1, 0, 0, 0, 1}, outside[5] = {1, 0, 0, 0, 0};
    MdbSetDoubles(db_geom_sphere, 0, inside, 5);
    MdbSetDoubles(db_geom_sphere, 1, outside, 5);
    g = surfaceGap(-db_geom_sphere, 0, half);
    EXPECT_EQ(g.contact, 1);
    EXPECT_NEAR(g.gap, 0.49999, 1e-12);
    EXPECT_EQ(surfaceGap(-db_geom_sphere, 1, half).contact, 0);
    g = surfaceGap(-db_geom_sphere, 1, farOut);
    EXPECT_EQ(g.contact, 1);
    EXPECT_NEAR(g.gap, 0.49999, 1e-12);
    EXPECT_NEAR(g.point[0], 1.0, 1e-15);

    // Cylinder of radius 1 along z from 0 to 2, node kept outside (side switch 1).
    const double cylinder[8] = {1, 0, 0, 0, 0, 0, 2, 1};
    MdbSetDoubles(db_geom_cylinder, 0, cylinder, 8);
    // The node is 0.5 from the axis of a cylinder of radius 1, so the gap is 0.5 - 1 = -0.5. The
    // contact point lies on the surface at x = 1 and the normal points away from the axis.
    const double within[3] = {0.5, 0, 1};
    g = surfaceGap(-db_geom_cylinder, 0, within);
    EXPECT_EQ(g.contact, 1);
    EXPECT_NEAR(g.gap, -0.5, 1e-15);
    EXPECT_NEAR(g.point[0], 1.0, 1e-15);
    EXPECT_EQ(g.normal[0], 1.0);
    // Only 1e-6 past the end is already outside, and the fields keep the start values of Gap.
    const double beyond[3] = {0.5, 0, 2 + 1e-6};
    g = surfaceGap(-db_geom_cylinder, 0, beyond);
    EXPECT_EQ(g.contact, 0);
    EXPECT_EQ(g.gap, 99.0) << "nothing computed beyond the ends";
    EXPECT_EQ(g.point[0], 99.0);
    // Both axis points coincide, so there is no axis direction and the call ends in a fatal stop.
    const double degenerate[8] = {1, 0, 0, 0, 0, 0, 0, 1};
    MdbSetDoubles(db_geom_cylinder, 1, degenerate, 8);
    MessageCapture log;
    EXPECT_THROW(surfaceGap(-db_geom_cylinder, 1, within), FailureText);
}

TEST_F(MdbFixture, LineRecordIsCompletedOnFirstUseIn2D) {
    Dimension two(2);
    // Point (0, 0), direction (2, 0), unbounded, side switch 0: normal (0, 1).
    const double line[8] = {0, 0, 0, 2, 0, 0, 0, 0};
    MdbSetDoubles(db_geom_line, 0, line, 8);
    const double below[3] = {0.7, -0.2, 0};
    // This first call does more than compute the gap: it writes the record back with 11 values,
    // the direction scaled from (2, 0) to unit length and the normal added in the last three.
    Gap g = surfaceGap(-db_geom_line, 0, below);
    EXPECT_EQ(g.contact, 1);
    EXPECT_NEAR(g.gap, -0.2, 1e-15);
    EXPECT_NEAR(g.point[0], 0.7, 1e-15);
    int length = 0;
    const double* stored = MdbGetDoublesLen(db_geom_line, 0, 0, &length);
    ASSERT_EQ(length, 11);
    EXPECT_EQ(stored[3], 1.0) << "unit direction";
    EXPECT_EQ(stored[9], 1.0) << "normal (0, 1, 0)";
    // A later call uses the stored normal: change it and see the gap follow.
    double changed[11];
    for (int i = 0; i < 11; ++i)
        changed[i] = stored[i];
    changed[9] = -1.0;
    MdbSetDoubles(db_geom_line, 0, changed, 11);
    // With the normal turned to -y, the same node 0.2 below the line is in front of it, so the gap
    // changes sign.
    EXPECT_NEAR(surfaceGap(-db_geom_line, 0, below).gap, 0.2, 1e-15);
}

// Geometric measures: triangle, quadrilateral and tetrahedron sizes and normals, rotation
// about an axis, and element measures from the node database.
#include "core/runtime.h"
#include "core/table.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sets the model dimension for one test and restores it.
struct Dimension {
    explicit Dimension(int d) : saved(ModelDimension) { ModelDimension = d; }
    ~Dimension() { ModelDimension = saved; }
    int saved;
};

} // namespace

TEST(GeoMeasures, TriangleNormalInTwoAndThreeDimensions) {
    Dimension two(2);
    // Third components that a 2-D model does not use are ignored.
    const double p0[3] = {0, 0, 7}, p1[3] = {1, 0, -3}, p2[3] = {0, 1, 5};
    double n[3];
    EXPECT_EQ(GeoTriangleNormal(p0, p1, p2, n), 0.5);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 1.0);
    EXPECT_EQ(GeoTriangleNormal(p0, p2, p1, n), 0.5);
    EXPECT_EQ(n[2], -1.0);
    EXPECT_EQ(GeoTriangleNormal(p0, p1, p2, nullptr), 0.5);

    ModelDimension = 3;
    const double q0[3] = {0, 0, 0}, q1[3] = {2, 0, 0}, q2[3] = {0, 0, 3};
    EXPECT_EQ(GeoTriangleNormal(q0, q1, q2, n), 3.0);
    EXPECT_EQ(n[1], -6.0);
}

TEST(GeoMeasures, QuadrilateralAreaAndNormal) {
    Dimension three(3);
    const double p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {2, 1, 0}, p3[3] = {0, 1, 0};
    double n[3] = {9, 9, 9};
    EXPECT_DOUBLE_EQ(GeoQuadNormal(p0, p1, p2, p3, n), 2.0);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 4.0); // twice the area along +z
    ModelDimension = 2;
    double m[3] = {9, 9, 9};
    EXPECT_DOUBLE_EQ(GeoQuadNormal(p0, p1, p2, p3, m), 2.0);
    EXPECT_EQ(m[2], 4.0); // the 2-D normal is written too
}

TEST(GeoMeasures, TetraVolumeSign) {
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    EXPECT_DOUBLE_EQ(GeoTetraVolume(o, x, y, z), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(GeoTetraVolume(o, y, x, z), -1.0 / 6.0);
}

TEST(GeoMeasures, RotationAboutAxis) {
    double p[3] = {2, 0, 0};
    const double c[3] = {1, 0, 0}, k[3] = {0, 0, 1};
    const double cs = 0.0, sn = 1.0;
    double out[3];
    GeoRotateAboutAxis(p, &cs, &sn, c, k, out);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[1], 1.0);
    EXPECT_DOUBLE_EQ(out[2], 0.0);
    EXPECT_EQ(p[0], 1.0); // p - c
    // 120 degrees about (1,1,1)/sqrt(3) through the origin permutes the axes.
    double q[3] = {1, 0, 0};
    const double origin[3] = {0, 0, 0}, diag[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0),
                                                   1 / std::sqrt(3.0)};
    const double c120 = -0.5, s120 = std::sqrt(3.0) / 2;
    GeoRotateAboutAxis(q, &c120, &s120, origin, diag, out);
    EXPECT_NEAR(out[0], 0.0, 1e-15);
    EXPECT_NEAR(out[1], 1.0, 1e-15);
    EXPECT_NEAR(out[2], 0.0, 1e-15);
}

class GeoSimplex : public MdbFixture {
protected:
    void node(int index, double x, double y, double z) {
        const double v[3] = {x, y, z};
        MdbSetDoubles(db_node, index, v, 3);
    }
};

TEST_F(GeoSimplex, ElementMeasuresFromCornerNodes) {
    // Ten nodes: the corners of a unit tetrahedron at 0, 2, 5, 9 and at 0..3.
    for (int i = 0; i < 10; i++)
        node(i, 50 + i, 60 + i, 70 + i); // filler positions
    node(0, 0, 0, 0);
    node(1, 1, 0, 0);
    node(2, 0, 1, 0);
    node(3, 0, 0, 1);
    node(5, 2, 0, 0);
    node(9, 0, 0, 3);
    const int nodes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    double m = 0;
    GeoSimplexMeasure(12, nodes, 0, &m);
    EXPECT_DOUBLE_EQ(m, 1.0 / 6.0);
    GeoSimplexMeasure(13, nodes, 0, &m); // corners 0, 2, 5, 9: (0,0,0), (0,1,0), (2,0,0), (0,0,3)
    EXPECT_DOUBLE_EQ(m, -1.0);

    ModelDimension = 2;
    GeoSimplexMeasure(9, nodes, 0, &m); // (0,0), (1,0), (0,1)
    EXPECT_DOUBLE_EQ(m, 0.5);
    GeoSimplexMeasure(10, nodes, 0, &m); // (0,0), (0,1), (2,0)
    EXPECT_DOUBLE_EQ(m, 1.0);
    ModelDimension = 1;
    GeoSimplexMeasure(1, nodes + 1, 0, &m); // nodes 1 and 2 along x: 1 apart
    EXPECT_DOUBLE_EQ(m, 1.0);
    ModelDimension = 3;
}

TEST_F(GeoSimplex, MissingNodeStopsTheRun) {
    MessageCapture log;
    node(0, 0, 0, 0);
    const int nodes[4] = {0, 1, 2, 3};
    double m = 0;
    EXPECT_THROW(GeoSimplexMeasure(12, nodes, 0, &m), FailureText);
    EXPECT_NE(log.Text().find("Missing or undefined MDB database number"), std::string::npos);
}

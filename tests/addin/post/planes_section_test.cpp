// Sections of in-code meshes with cutting planes and the integrals over them, against closed
// forms: areas of plane sections of the unit cube, the integral of a linear field (exact for
// the linear interpolant), stresses and fluxes through a section.
#include "addin/post/section.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The unit cube meshed with n x n x n hexa8 elements; nodes in grid order (x fastest), elements
// with their nodes in grid order too (vertex = i + 2 j + 4 k).
struct CubeMesh {
    int n;
    std::vector<float> points;
    std::vector<std::vector<int>> elements;
    explicit CubeMesh(int count) : n(count) {
        const int m = n + 1;
        for (int k = 0; k < m; ++k)
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < m; ++i) {
                    points.push_back(float(i) / n);
                    points.push_back(float(j) / n);
                    points.push_back(float(k) / n);
                }
        auto id = [m](int i, int j, int k) { return i + m * (j + m * k); };
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    std::vector<int> e;
                    for (int v = 0; v < 8; ++v)
                        e.push_back(id(i + (v & 1), j + ((v >> 1) & 1), k + ((v >> 2) & 1)));
                    elements.push_back(e);
                }
    }
    SectionSource Source(int type = kTypeHexa8) const {
        SectionSource s;
        s.nodeCount = int(points.size() / 3);
        s.points = points.data();
        s.elementCount = int(elements.size());
        s.element = [this, type](int e, int* t, std::vector<int>* nodes) {
            *t = type;
            *nodes = elements[size_t(e)];
            return true;
        };
        return s;
    }
};

PlaneRecord Plane(float ox, float oy, float oz, float nx, float ny, float nz) {
    PlaneRecord p;
    p.origin[0] = ox, p.origin[1] = oy, p.origin[2] = oz;
    p.normal[0] = nx, p.normal[1] = ny, p.normal[2] = nz;
    return p;
}

const float kUnitBox[3] = {1, 1, 1};

TEST(Section, AreasOfPlaneSectionsOfTheUnitCube) {
    struct Case {
        int n;
        PlaneRecord plane;
        double area;
    } cases[] = {
        {1, Plane(0, 0, 0.3f, 0, 0, 1), 1.0},
        {2, Plane(0, 0, 0.3f, 0, 0, 2), 1.0},              // normal need not be unit
        {2, Plane(0.5f, 0, 0, 1, 0, 0), 1.0},              // through a node layer: once
        {3, Plane(0.5f, 0.5f, 0.5f, 1, 1, 1), 3 * std::sqrt(3.0) / 4}, // regular hexagon
        {2, Plane(0.5f, 0.5f, 0.5f, 1, 1, 1), 3 * std::sqrt(3.0) / 4}, // through nodes
        {2, Plane(0, 0, 0.5f, 0, 1, 1), 0.5 * std::sqrt(2.0)},        // corner to edge
    };
    for (const Case& c : cases) {
        CubeMesh mesh(c.n);
        const SectionSource source = mesh.Source();
        SectionBuilder b;
        b.Reset(kUnitBox, true);
        b.CutWithPlane(source, c.plane, false);
        double area = 0, integral = 0;
        b.Integrate([](int) { return 1.0; }, &area, &integral);
        EXPECT_NEAR(area, c.area, 1e-5 * c.area) << c.n << " elements a side";
        EXPECT_NEAR(integral, c.area, 1e-5 * c.area);
    }
}

TEST(Section, LinearFieldIntegratesExactly) {
    // dispx = 2e-3 x over the section x + y + z = 1.5: the mean of x over the hexagon is 0.5,
    // so the integral is 1e-3 times the area, 1.299038e-3.
    for (int n : {1, 2, 3}) {
        CubeMesh mesh(n);
        const SectionSource source = mesh.Source();
        SectionBuilder b;
        b.Reset(kUnitBox, true);
        b.CutWithPlane(source, Plane(0.5f, 0.5f, 0.5f, 1, 1, 1), false);
        double area = 0, integral = 0;
        b.Integrate([&](int node) { return 2e-3 * mesh.points[3 * size_t(node)]; }, &area,
                    &integral);
        EXPECT_NEAR(integral, 1.299038e-3, 1e-5 * 1.299038e-3) << n;
    }
}

TEST(Section, RightTriangleTakesOneThirdOfEachCornerValue) {
    // One tetra4 with a face in the plane z = 0: the section is the triangle (0,0,0),
    // (1,0,0), (0,1,0) of area 1/2, and f = x integrates to 1/6 (weights 1/3 each).
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    SectionSource s;
    s.nodeCount = 4;
    s.points = points.data();
    s.elementCount = 1;
    s.element = [](int, int* t, std::vector<int>* nodes) {
        *t = kTypeTetra4;
        *nodes = {0, 1, 2, 3};
        return true;
    };
    SectionBuilder b;
    b.Reset(kUnitBox, true);
    // Fewer than 8 nodes: the edge hash still has a bucket.
    b.CutWithPlane(s, Plane(0, 0, 0, 0, 0, 1), false);
    EXPECT_EQ(b.BucketCount(), 1);
    double area = 0, integral = 0;
    b.Integrate([&](int node) { return double(points[3 * size_t(node)]); }, &area, &integral);
    EXPECT_NEAR(area, 0.5, 1e-12);
    EXPECT_NEAR(integral, 1.0 / 6.0, 1e-12);
    // Halfway up: the triangle of legs 1/2, its corners on the three rising edges.
    b.Reset(kUnitBox, true);
    b.CutWithPlane(s, Plane(0, 0, 0.5f, 0, 0, 1), false);
    b.Integrate([](int) { return 1.0; }, &area, &integral);
    EXPECT_EQ(b.Points().size(), 3u);
    EXPECT_NEAR(area, 0.125, 1e-7);
}

TEST(Section, ElementTouchingThePlaneAtOneNodeGivesNoPolygon) {
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    SectionSource s;
    s.nodeCount = 4;
    s.points = points.data();
    s.elementCount = 1;
    s.element = [](int, int* t, std::vector<int>* nodes) {
        *t = kTypeTetra4;
        *nodes = {0, 1, 2, 3};
        return true;
    };
    SectionBuilder b;
    b.Reset(kUnitBox, true);
    b.CutWithPlane(s, Plane(0, 0, 1, 0, 0, 1), false);
    EXPECT_EQ(b.Points().size(), 1u);
    EXPECT_EQ(b.PolygonCount(), 0);
}

TEST(Section, DisplayModeKeepsBothCopiesOfAFaceInThePlaneAndSkipsBadElements) {
    CubeMesh mesh(2);
    SectionSource source = mesh.Source();
    SectionBuilder b;
    b.Reset(kUnitBox, false);
    b.CutWithPlane(source, Plane(0.5f, 0, 0, 1, 0, 0), false);
    EXPECT_EQ(b.PolygonCount(), 8); // four faces, each from both of its elements
    // Elements with unknown types, short node lists or nodes beyond the coordinates are
    // left out.
    source.element = [&](int e, int* t, std::vector<int>* nodes) {
        *nodes = mesh.elements[size_t(e)];
        *t = e == 0 ? 99 : kTypeHexa8;
        if (e == 1)
            nodes->resize(5);
        if (e == 2)
            (*nodes)[0] = 100000;
        return e != 3;
    };
    b.Reset(kUnitBox, true);
    b.CutWithPlane(source, Plane(0, 0, 0.25f, 0, 0, 1), false);
    EXPECT_EQ(b.PolygonCount(), 0); // the lower layer is elements 0 to 3
    b.Reset(kUnitBox, true);
    b.CutWithPlane(source, Plane(0, 0, 0.75f, 0, 0, 1), false);
    EXPECT_EQ(b.PolygonCount(), 4);
}

TEST(Section, TwoPlanesMakeTheirOwnPoints) {
    // Planes z = 0.25 and z = 0.75 cut the same vertical edges of one hexa8; each keeps its
    // own points.
    CubeMesh mesh(1);
    const SectionSource source = mesh.Source();
    SectionBuilder b;
    b.Reset(kUnitBox, false);
    b.CutWithPlane(source, Plane(0, 0, 0.25f, 0, 0, 1), false);
    b.CutWithPlane(source, Plane(0, 0, 0.75f, 0, 0, 1), false);
    ASSERT_EQ(b.Points().size(), 8u);
    EXPECT_NEAR(b.Points()[0].x[2], 0.25, 1e-6);
    EXPECT_NEAR(b.Points()[4].x[2], 0.75, 1e-6);
    EXPECT_EQ(b.PolygonCount(), 2);
}

TEST(Section, ColourIndicesFollowThePoints) {
    CubeMesh mesh(1);
    std::vector<float> colors;
    for (size_t p = 0; p < mesh.points.size(); p += 3)
        colors.push_back(10 * mesh.points[p + 2]); // 0 below, 10 on top
    SectionSource source = mesh.Source();
    source.colorIndex = colors.data();
    SectionBuilder b;
    b.Reset(kUnitBox, false);
    b.CutWithPlane(source, Plane(0, 0, 0.3f, 0, 0, 1), true); // shift lowers it by 1e-5
    ASSERT_EQ(b.Points().size(), 4u);
    for (const auto& p : b.Points())
        EXPECT_NEAR(p.color, 3.0, 1e-3);
}

// Six stress values xx, xy, xz, yy, yz, zz after two leading items.
std::vector<std::string> StressNames() {
    return {"dispx", "dispy", "sig_xx", "sig_xy", "sig_xz", "sig_yy", "sig_yz", "sig_zz"};
}

TEST(Section, ForcesThroughASection) {
    // sigma_xx = 2000, sigma_xy = 400 uniform; section x = 0.5 of the unit cube: normal force
    // 2000, shear force along y 400 (along z 0).
    CubeMesh mesh(2);
    const SectionSource source = mesh.Source();
    SectionBuilder b;
    b.Reset(kUnitBox, true);
    const PlaneRecord plane = Plane(0.5f, 0, 0, 1, 0, 0);
    b.CutWithPlane(source, plane, false);
    const double values[8] = {0, 0, 2000, 400, 0, 0, 0, 0};
    const double n[3] = {1, 0, 0};
    struct Case {
        int kind;
        double d[3];
        double expected;
    } cases[] = {{-2, {0, 0, 0}, 2000}, {-1, {0, 1, 0}, 400}, {-1, {0, 0, 1}, 0},
                 {-1, {1, 1, 0}, 400}, // the part along n is removed
                 {-7, {0, 0, 0}, 1}};
    for (const Case& c : cases) {
        IntegralSetup setup;
        int message = -1;
        ASSERT_TRUE(setup.Prepare(n, c.d, c.kind, StressNames(), 8, false, &message)) << c.kind;
        EXPECT_EQ(message, 0);
        double area = 0, integral = 0;
        b.Integrate([&](int) { return setup.Evaluate(values); }, &area, &integral);
        EXPECT_NEAR(area, 1.0, 1e-6);
        EXPECT_NEAR(integral, c.expected, 1e-6 * 2000) << c.kind;
    }
}

TEST(Section, FluxAndElectricIntegrands) {
    const double n[3] = {0, 0, 2};
    const std::vector<std::string> names = {"tflux_x", "tflux_y", "tflux_z", "eintensity_x",
                                            "eintensity_y", "eintensity_z", "elecdisp_x",
                                            "elecdisp_y", "elecdisp_z", "currdensity_x",
                                            "currdensity_y", "currdensity_z"};
    // q = (1, 2, -3), E = (0, 0, 5), D = (0, 0, 7), J = (0, 0, -4)
    const double v[12] = {1, 2, -3, 0, 0, 5, 0, 0, 7, 0, 0, -4};
    struct Case {
        int kind;
        double d[3];
        bool dielectric;
        double expected;
    } cases[] = {
        {-6, {0, 0, 0}, false, -3},
        {-5, {0, 3, 0}, false, 2},
        {-4, {0, 0, 0}, false, 4},  // |n . J|
        {-4, {0, 0, 0}, true, 7},   // |n . D|
        {-3, {0, 0, 1}, true, 5 * 7 - 35.0 / 2}, // (n.E)(d.D) - (E.D)(d.n)/2
        {0, {0, 0, 0}, false, 1},   // item 0
        {11, {0, 0, 0}, false, -4},
    };
    for (const Case& c : cases) {
        IntegralSetup setup;
        int message = -1;
        ASSERT_TRUE(setup.Prepare(n, c.d, c.kind, names, 12, c.dielectric, &message)) << c.kind;
        EXPECT_NEAR(setup.Evaluate(v), c.expected, 1e-12) << c.kind;
    }
}

TEST(Section, IntegralSetupRefusesWhatItCannotCompute) {
    const double n[3] = {1, 0, 0};
    const std::vector<std::string> none = {"dispx", "dispy", "dispz"};
    struct Case {
        int kind;
        double d[3];
        std::vector<std::string> names;
        bool dielectric;
        int message;
    } cases[] = {
        {3, {0, 0, 0}, none, false, 3416},          // item beyond the count
        {-1, {0, 0, 0}, StressNames(), false, 3417}, // zero direction
        {-1, {2, 0, 0}, StressNames(), false, 3425}, // parallel to n
        {-2, {0, 0, 0}, none, false, 3416},         // no stresses
        {-3, {0, 1, 0}, {"eintensity_x", "elecdisp_x"}, false, 3421},
        {-3, {0, 0, 0}, {"eintensity_x", "elecdisp_x"}, true, 3417},
        {-3, {0, 1, 0}, {"eintensity_x"}, true, 3420},
        {-3, {0, 1, 0}, {"elecdisp_x"}, true, 3423},
        {-4, {0, 0, 0}, {"elecdisp_x"}, false, 3422},
        {-4, {0, 0, 0}, {"currdensity_x"}, true, 3420},
        {-5, {0, 0, 0}, {"tflux_x"}, false, 3417},
        {-6, {0, 0, 0}, none, false, 3419},
    };
    for (const Case& c : cases) {
        IntegralSetup setup;
        int message = 0;
        EXPECT_FALSE(setup.Prepare(n, c.d, c.kind, c.names, int(c.names.size()), c.dielectric,
                                   &message))
            << c.kind;
        EXPECT_EQ(message, c.message) << c.kind;
    }
}

TEST(Section, EveryPlaneCountsForAChange) {
    ResetCuttingPlaneHistory();
    std::vector<PlaneRecord> planes = {Plane(0, 0, 0, 1, 0, 0), Plane(0, 0, 0, 0, 1, 0)};
    EXPECT_FALSE(HasCuttingPlanesChanged(planes)); // the first call records
    EXPECT_FALSE(HasCuttingPlanesChanged(planes));
    planes[1].origin[1] = 0.5f; // the second plane moves
    EXPECT_TRUE(HasCuttingPlanesChanged(planes));
    EXPECT_FALSE(HasCuttingPlanesChanged(planes));
    planes.pop_back();
    EXPECT_TRUE(HasCuttingPlanesChanged(planes));
    ResetCuttingPlaneHistory();
}

TEST(Section, NormalizeVector) {
    double v[3] = {0, 3, 4};
    EXPECT_TRUE(NormalizeVector(v));
    EXPECT_DOUBLE_EQ(v[1], 0.6);
    double z[3] = {0, 0, 0};
    EXPECT_FALSE(NormalizeVector(z));
    EXPECT_EQ(z[0], 0);
}

} // namespace

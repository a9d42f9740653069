// Face, side and shell-surface integrals against closed forms: areas, linear fields (exact for
// the nodal rules), uniform stresses, fluxes and fields through a face, axisymmetric sides.
#include "addin/post/integral.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The unit cube as one element of k x k x k nodes in grid order (x fastest).
std::vector<double> CubeNodes(int k) {
    std::vector<double> x;
    for (int c = 0; c < k; ++c)
        for (int b = 0; b < k; ++b)
            for (int a = 0; a < k; ++a) {
                x.push_back(double(a) / (k - 1));
                x.push_back(double(b) / (k - 1));
                x.push_back(double(c) / (k - 1));
            }
    return x;
}

std::vector<int> Numbers(size_t count, int first = 1) {
    std::vector<int> n(count);
    for (size_t i = 0; i < count; ++i)
        n[i] = first + int(i);
    return n;
}

struct Result {
    double integral = 0, area = 0;
};

Result Integrate(int type, int face, const std::vector<double>& x, const FaceIntegrand& g,
                 const std::function<const double*(int)>& values) {
    Result r;
    EXPECT_TRUE(IntegrateFace(type, face, Numbers(x.size() / 3), x, g, values, &r.integral,
                              &r.area));
    return r;
}

TEST(FaceIntegral, TetraFaceTakesAThirdAtEachCorner) {
    // Face 0 of a tetra4 is (0,0,0), (0,1,0), (1,0,0): area 1/2; f = x integrates to 1/6.
    const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> f(5);
    for (int n = 1; n <= 4; ++n)
        f[size_t(n)] = x[3 * size_t(n - 1)];
    FaceIntegrand g;
    g.quantity = 7; // node item 0
    g.item = 0;
    const Result r = Integrate(12, 0, x, g, [&](int n) { return &f[size_t(n)]; });
    EXPECT_NEAR(r.area, 0.5, 1e-12);
    EXPECT_NEAR(r.integral, 1.0 / 6, 1e-12);
    // "Area/Side" gives the area and no integral.
    g.quantity = 0;
    const Result a = Integrate(12, 0, x, g, nullptr);
    EXPECT_NEAR(a.area, 0.5, 1e-12);
    EXPECT_EQ(a.integral, 0);
}

TEST(FaceIntegral, Tetra10UsesItsCornerTriangles) {
    // Corners 0, 2, 5, 9 at the unit tetrahedron; mid-side nodes at the edge midpoints.
    std::vector<double> x(30, 0.0);
    auto put = [&](int l, double a, double b, double c) {
        x[3 * size_t(l)] = a, x[3 * size_t(l) + 1] = b, x[3 * size_t(l) + 2] = c;
    };
    put(0, 0, 0, 0), put(2, 1, 0, 0), put(5, 0, 1, 0), put(9, 0, 0, 1);
    put(1, 0.5, 0, 0), put(3, 0, 0.5, 0), put(4, 0.5, 0.5, 0);
    put(6, 0, 0, 0.5), put(7, 0.5, 0, 0.5), put(8, 0, 0.5, 0.5);
    std::vector<double> f(11);
    for (int n = 1; n <= 10; ++n)
        f[size_t(n)] = x[3 * size_t(n - 1)];
    FaceIntegrand g;
    g.quantity = 7;
    g.item = 0;
    const Result r = Integrate(13, 0, x, g, [&](int n) { return &f[size_t(n)]; });
    EXPECT_NEAR(r.area, 0.5, 1e-12);
    EXPECT_NEAR(r.integral, 1.0 / 6, 1e-12);
}

TEST(FaceIntegral, QuadrilateralFacesIntegrateLinearFieldsExactly) {
    // Face 1 of hexa8, hexa27 and hexa64 is x = 1 of the unit cube: f = y gives 1/2.
    for (int type : {15, 16, 17}) {
        const int k = type == 15 ? 2 : type == 16 ? 3 : 4;
        const std::vector<double> x = CubeNodes(k);
        std::vector<double> f(x.size() / 3 + 1);
        for (size_t n = 1; n < f.size(); ++n)
            f[n] = x[3 * (n - 1) + 1];
        FaceIntegrand g;
        g.quantity = 7;
        g.item = 0;
        const Result r = Integrate(type, 1, x, g, [&](int n) { return &f[size_t(n)]; });
        EXPECT_NEAR(r.area, 1.0, 1e-12) << type;
        EXPECT_NEAR(r.integral, 0.5, 1e-12) << type;
    }
}

TEST(FaceIntegral, ForcesAndFluxesThroughTheFaceXEqualsOne) {
    // Every node: sig = (xx 2000, xy 400, 0, 0, 0, 0), q = (5, 3, 0).
    const std::vector<double> x = CubeNodes(2);
    const std::vector<std::string> names = {"sig_xx", "sig_xy", "sig_xz", "sig_yy",
                                            "sig_yz", "sig_zz", "tflux_x", "tflux_y", "tflux_z"};
    const double values[9] = {2000, 400, 0, 0, 0, 0, 5, 3, 0};
    struct Case {
        int quantity;
        double d[3];
        double expected;
    } cases[] = {
        {5, {0, 0, 0}, 2000},  // normal force
        {6, {0, 1, 0}, 400},   // shear force along y
        {6, {0, 0, 1}, 0},     // along z
        {1, {0, 0, 0}, 5},     // heat flow through the face normal (+x)
        {2, {0, 1, 0}, 3},     // along y
    };
    for (const Case& c : cases) {
        FaceIntegrand g;
        int message = 0;
        ASSERT_TRUE(ChooseIntegralItems(c.quantity, names, false, &g, &message));
        g.useDirection = c.quantity == 2 || c.quantity == 6;
        for (int i = 0; i < 3; ++i)
            g.direction[i] = c.d[i];
        const Result r = Integrate(15, 1, x, g, [&](int) { return values; });
        EXPECT_NEAR(r.area, 1.0, 1e-12);
        EXPECT_NEAR(std::fabs(r.integral), std::fabs(c.expected), 1e-9) << c.quantity;
        if (c.quantity != 6) {
            EXPECT_NEAR(r.integral, c.expected, 1e-9) << c.quantity;
        }
    }
}

TEST(FaceIntegral, CoulombForceTakesTheElectricDisplacement) {
    // Uniform E = (E0, 0, 0), D = (D0, 0, 0) with the current density present too; n = d = x:
    // the force is D0 E0 / 2 times the area.
    const double E0 = 3, D0 = 7;
    const std::vector<std::string> names = {"currdensity_x", "currdensity_y", "currdensity_z",
                                            "eintensity_x",  "eintensity_y",  "eintensity_z",
                                            "elecdisp_x",    "elecdisp_y",    "elecdisp_z"};
    const double values[9] = {100, 0, 0, E0, 0, 0, D0, 0, 0};
    FaceIntegrand g;
    int message = 0;
    ASSERT_TRUE(ChooseIntegralItems(4, names, true, &g, &message));
    EXPECT_EQ(g.item, 3);
    EXPECT_EQ(g.item2, 6);
    g.useDirection = true;
    const Result r = Integrate(15, 1, CubeNodes(2), g, [&](int) { return values; });
    EXPECT_NEAR(r.integral, 0.5 * D0 * E0 * 1.0, 1e-9);
    // Without "elecdisp_x" the current density stands in.
    const std::vector<std::string> noD = {"currdensity_x", "currdensity_y", "currdensity_z",
                                          "eintensity_x", "eintensity_y", "eintensity_z"};
    ASSERT_TRUE(ChooseIntegralItems(4, noD, true, &g, &message));
    EXPECT_EQ(g.item2, 0);
}

TEST(FaceIntegral, ChooseItemsRefusesMissingFields) {
    const std::vector<std::string> none = {"dispx", "dispy"};
    struct Case {
        int quantity;
        bool dielectric;
        int message;
    } cases[] = {{1, false, 2018}, {2, false, 2018}, {3, true, 3424}, {3, false, -1},
                 {4, true, 3423},  {5, false, 2021}, {6, false, 2021}};
    for (const Case& c : cases) {
        FaceIntegrand g;
        int message = 0;
        EXPECT_FALSE(ChooseIntegralItems(c.quantity, none, c.dielectric, &g, &message));
        EXPECT_EQ(message, c.message) << c.quantity;
    }
}

TEST(FaceIntegral, SidesOfPlanarAndAxisymmetricModels) {
    // A quad4 at radius r: (r,0), (r+1,0), (r,1), (r+1,1). Side 0 runs along x = r, side 1
    // along x = r + 1; axisymmetric sides count 2 pi r times their length.
    const double r = 2.5;
    const std::vector<double> x = {r, 0, 0, r + 1, 0, 0, r, 1, 0, r + 1, 1, 0};
    FaceIntegrand g;
    g.planar = true;
    Result plain = Integrate(6, 0, x, g, nullptr);
    EXPECT_NEAR(plain.area, 1.0, 1e-12);
    g.axisymmetric = true;
    const Result inner = Integrate(6, 0, x, g, nullptr);
    const Result outer = Integrate(6, 1, x, g, nullptr);
    EXPECT_NEAR(inner.area, 2 * kPi * r, 1e-9);
    EXPECT_NEAR(outer.area, 2 * kPi * (r + 1), 1e-9);
    // A 3-node side: weights 1/6, 2/3, 1/6 integrate a quadratic along it exactly.
    std::vector<double> q9;
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a)
            q9.insert(q9.end(), {a * 0.5, b * 0.5, 0.0});
    std::vector<double> f(10);
    for (int n = 1; n <= 9; ++n)
        f[size_t(n)] = q9[3 * size_t(n - 1) + 1] * q9[3 * size_t(n - 1) + 1]; // y^2
    FaceIntegrand h;
    h.planar = true;
    h.quantity = 7;
    h.item = 0;
    const Result side = Integrate(7, 0, q9, h, [&](int n) { return &f[size_t(n)]; });
    EXPECT_NEAR(side.area, 1.0, 1e-12);
    EXPECT_NEAR(side.integral, 1.0 / 3, 1e-12);
}

TEST(FaceIntegral, ShellSurfaces) {
    struct Case {
        int type;
        std::vector<double> x;
        double area, integralOfX;
    } cases[] = {
        // shell3 (0,0), (1,0), (0,1)
        {18, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0.5, 1.0 / 6},
        // shell4, the unit square in grid order
        {21, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 1.0, 0.5},
        // shell9, the square of side 2 in grid order
        {22, {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 0, 2, 0, 1, 2, 0, 2, 2, 0}, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        std::vector<double> f(c.x.size() / 3 + 1);
        for (size_t n = 1; n < f.size(); ++n)
            f[n] = c.x[3 * (n - 1)];
        FaceIntegrand g;
        g.quantity = 7;
        g.item = 0;
        const Result r = Integrate(c.type, 0, c.x, g, [&](int n) { return &f[size_t(n)]; });
        EXPECT_NEAR(r.area, c.area, 1e-9) << c.type;
        EXPECT_NEAR(r.integral, c.integralOfX, 1e-9) << c.type;
        // Normal force adds the area but no force on shells.
        g.quantity = 5;
        const double sig[6] = {2000, 0, 0, 0, 0, 0};
        const Result force = Integrate(c.type, 0, c.x, g, [&](int) { return sig; });
        EXPECT_NEAR(force.area, c.area, 1e-9);
        EXPECT_EQ(force.integral, 0);
    }
}

TEST(FaceIntegral, UnknownTopologyAndBadFacesGiveNothing) {
    FaceIntegrand g;
    double integral = 1, area = 1;
    const std::vector<double> x(60, 0.0);
    EXPECT_FALSE(IntegrateFace(14, 0, Numbers(20), x, g, nullptr, &integral, &area)); // tetra20
    EXPECT_EQ(integral, 0);
    EXPECT_EQ(area, 0);
    EXPECT_FALSE(IntegrateFace(15, 6, Numbers(8), CubeNodes(2), g, nullptr, &integral, &area));
    EXPECT_FALSE(IntegrateFace(15, 0, Numbers(4), CubeNodes(2), g, nullptr, &integral, &area));
}

TEST(FaceIntegral, StressInFrame) {
    const double s[6] = {1, 2, 3, 4, 5, 6};
    const double f[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}; // swaps x and y
    double out[3][3];
    StressInFrame(s, f, out);
    EXPECT_DOUBLE_EQ(out[0][0], 4); // yy
    EXPECT_DOUBLE_EQ(out[0][1], 2); // xy
    EXPECT_DOUBLE_EQ(out[0][2], 5); // yz
    EXPECT_DOUBLE_EQ(out[2][2], 6);
}

} // namespace

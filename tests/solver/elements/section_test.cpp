// Member services: section properties against the closed forms of each shape, the local frame
// and its failures, and the beam stiffness against the cantilever deflections of
// Euler-Bernoulli and Timoshenko theory.
#include "core/inp.h"
#include "core/runtime.h"
#include "elements/section.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Sets the model dimension for one test and restores it afterwards.
struct Dimension {
    int saved;
    explicit Dimension(int d) : saved(ModelDimension) { ModelDimension = d; }
    ~Dimension() { ModelDimension = saved; }
};

TEST(BeamSection, PropertiesOfEveryShapeFollowTheirClosedForms) {
    const double nu = 0.3;
    struct Case {
        const char* name;
        int type;
        std::vector<double> p;
        double A, I2, I3, J, shear;
    } cases[] = {
        {"user", 1, {2.0, 0.7, 0.3, 0.4, 1.2}, 2.0, 0.3, 0.4, 0.7, 2.0 / 1.2},
        {"user without shear factor", 1, {2.0, 0.7, 0.3, 0.4}, 2.0, 0.3, 0.4, 0.7, 0.0},
        {"rectangle", 2, {0.2, 0.5, 1.0}, 0.1, 0.5 * 0.008 / 12, 0.2 * 0.125 / 12,
         (0.5 * 0.008 + 0.2 * 0.125) / 12, 0.1 * 10 * 1.3 / (12 + 3.3)},
        {"rectangle without shear", 2, {0.2, 0.5, 0.0}, 0.1, 0.5 * 0.008 / 12, 0.2 * 0.125 / 12,
         (0.5 * 0.008 + 0.2 * 0.125) / 12, 0.0},
        {"circle", 3, {0.4, 0.0, 1.0}, kPi * 0.04, kPi * std::pow(0.4, 4) / 64,
         kPi * std::pow(0.4, 4) / 64, kPi * std::pow(0.4, 4) / 32,
         kPi * 0.04 * 6 * 1.3 / (7 + 1.8)},
        {"tube", 4, {0.4, 0.3, 1.0}, kPi * (0.16 - 0.09) / 4,
         kPi * (std::pow(0.4, 4) - std::pow(0.3, 4)) / 64,
         kPi * (std::pow(0.4, 4) - std::pow(0.3, 4)) / 64,
         kPi * (std::pow(0.4, 4) - std::pow(0.3, 4)) / 32,
         kPi * (0.16 - 0.09) / 4 * 2 * 1.3 / (4 + 0.9)},
        // A tube with no bore is a solid circle, shear factor included.
        {"tube without bore", 4, {0.4, 0.0, 1.0}, kPi * 0.04, kPi * std::pow(0.4, 4) / 64,
         kPi * std::pow(0.4, 4) / 64, kPi * std::pow(0.4, 4) / 32,
         kPi * 0.04 * 6 * 1.3 / (7 + 1.8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double areas[3] = {-1, -1, -1}, J = -1, I2 = -1, I3 = -1;
        BeamSectionProperties(c.p.data(), static_cast<int>(c.p.size()), c.type, 2, areas, &J,
                              &I2, &I3, nu);
        const double tol = 1e-14;
        EXPECT_NEAR(areas[0], c.A, tol * c.A);
        EXPECT_NEAR(areas[1], c.shear, tol * c.A);
        EXPECT_NEAR(areas[2], c.shear, tol * c.A);
        EXPECT_NEAR(I2, c.I2, tol * c.I2);
        EXPECT_NEAR(I3, c.I3, tol * c.I3);
        EXPECT_NEAR(J, c.J, tol * c.J);
        // The area-only mode writes nothing else.
        double areaOnly[3] = {-1, -1, -1}, J0 = -1, I20 = -1, I30 = -1;
        BeamSectionProperties(c.p.data(), static_cast<int>(c.p.size()), c.type, 0, areaOnly, &J0,
                              &I20, &I30, nu);
        EXPECT_NEAR(areaOnly[0], c.A, tol * c.A);
        EXPECT_EQ(areaOnly[1], -1.0);
        EXPECT_EQ(J0, -1.0);
        EXPECT_EQ(I20, -1.0);
    }
}

TEST(BeamSection, UnknownSectionTypeStopsTheRun) {
    LogCapture capture;
    const double p[2] = {1.0, 1.0};
    double areas[3] = {0, 0, 0}, J = 0, I2 = 0, I3 = 0;
    EXPECT_THROW(BeamSectionProperties(p, 2, 7, 0, areas, &J, &I2, &I3, 0.3), FailureText);
    EXPECT_NE(capture.Text().find("Error ! Invalid beam/rod corss section type 7"),
              std::string::npos)
        << capture.Text();
}

TEST(BeamSection, LocalAxesTakeTheFirstUsableDirection) {
    Dimension three(3);
    struct Case {
        const char* name;
        double x1[3], x2[3];
        std::vector<double> dirs;
        double frame[9];
    } cases[] = {
        {"along x", {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"parallel vector skipped", {1, 1, 1}, {1, 1, 4}, {0, 0, 2, 1, 0, 0},
         {0, 0, 1, 1, 0, 0, 0, 1, 0}},
        {"oblique vector", {0, 0, 0}, {0, 3, 0}, {1, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double frame[9];
        BeamLocalAxes(1, c.x1, c.x2, c.dirs.data(), static_cast<int>(c.dirs.size()), frame);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(frame[i], c.frame[i], 1e-15) << i;
    }
    // In 2-D the z difference of the ends is ignored.
    Dimension two(2);
    const double a[3] = {0, 0, 5}, b[3] = {1, 0, -5}, dir[3] = {0, 1, 0};
    double frame[9];
    BeamLocalAxes(1, a, b, dir, 3, frame);
    EXPECT_NEAR(frame[0], 1.0, 1e-15);
    EXPECT_NEAR(frame[2], 0.0, 1e-15);
}

TEST(BeamSection, LocalAxesFailuresStopTheRun) {
    Dimension three(3);
    struct Case {
        const char* name;
        double x2[3];
        std::vector<double> dirs;
        const char* message;
    } cases[] = {
        {"zero length", {0, 0, 1e-10}, {0, 1, 0},
         "Error: Beam/Rod element 4 length is too small or zero!"},
        {"zero vector before a usable one", {1, 0, 0}, {0, 0, 0, 0, 1, 0},
         "Error: Beam element 4 cross section direction vectors is too small or zero!"},
        {"all along the member", {1, 0, 0}, {3, 0, 0, -1, 0, 0},
         "Error: Beam/Rod element 4 cross section direction vectors are along the beam/rod "
         "direction!"},
        {"no vector", {1, 0, 0}, {},
         "Error: Beam/Rod element 4 cross section direction vectors are along the beam/rod "
         "direction!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        const double x1[3] = {0, 0, 0};
        double frame[9];
        EXPECT_THROW(BeamLocalAxes(4, x1, c.x2, c.dirs.data(), static_cast<int>(c.dirs.size()),
                                   frame),
                     FailureText);
        EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
    }
}

// A cantilever clamped at node 1 and loaded at node 2 across its axis: the tip deflection is
// P L^3 / (3 E I) + P L / (G As) and the tip rotation P L^2 / (2 E I), in both bending
// planes; axial and torsion loads give P L / (E A) and T L / (G J).
TEST(BeamSection, ElasticStiffnessGivesTheCantileverDeflections) {
    const double L = 2.5, E = 210e3, G = 80e3, J = 3e-2, I2 = 4e-2, I3 = 9e-2, A = 0.6,
                 As = 0.5;
    for (double shear : {0.0, As}) {
        SCOPED_TRACE(shear);
        double k[144];
        BeamElasticStiffness(L, E, G, J, I2, I3, A, shear, shear, k);
        for (int r = 0; r < 12; r++)
            for (int c = 0; c < 12; c++)
                EXPECT_EQ(k[r * 12 + c], k[c * 12 + r]);
        const double flex = shear > 0 ? L / (G * shear) : 0.0;
        // Bending in plane 1-2 (deflection u2 = dof 7, rotation about 3 = dof 11) under a
        // force P along axis 2; in plane 1-3 (dofs 8 and 10) the rotation about axis 2 is
        // -dw/dx.
        struct Plane {
            int w, t;
            double I, rotationSign;
        } planes[] = {{7, 11, I3, 1.0}, {8, 10, I2, -1.0}};
        for (const Plane& p : planes) {
            const double a = k[p.w * 12 + p.w], b = k[p.w * 12 + p.t], d = k[p.t * 12 + p.t];
            const double det = a * d - b * b;
            const double w = d / det, t = -b / det; // response to P = 1
            const double wExact = L * L * L / (3 * E * p.I) + flex;
            const double tExact = p.rotationSign * L * L / (2 * E * p.I);
            EXPECT_NEAR(w, wExact, 1e-12 * wExact);
            EXPECT_NEAR(t, tExact, 1e-12 * std::fabs(tExact));
        }
        EXPECT_NEAR(1.0 / k[6 * 12 + 6], L / (E * A), 1e-15);
        EXPECT_NEAR(1.0 / k[9 * 12 + 9], L / (G * J), 1e-15);
    }
}

} // namespace

// Yield functions and the material point stress update, checked against closed-form
// plasticity and elasticity.
#include "physics/mat.h"
#include "support/log_capture.h"

#include "core/msg.h"
#include "core/runtime.h"
#include "mat_test_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kNone = 0x400000EB;
constexpr int kLinear = 0x40000024;

constexpr int kDbPoisson = 74;
constexpr int kDbYoung = 75;
constexpr int kDbIsotropicHardening = 94;
constexpr int kDbCamClay = 96;
constexpr int kDbKinematicHardening = 97;
constexpr int kDbMohrCoulomb = 98;
constexpr int kDbVonMises = 99;
constexpr int kDbAxisymmetric = 155;
constexpr int kDbPlaneStress = 160;
constexpr int kDbPowerLawElastic = 279;

constexpr int kMaterial = 1;


// The items of one point with every tensor zero, ready for MatUpdateStress.
struct Point {
    double startValues[8] = {}, values[8] = {};
    double startStress[9] = {}, stress[9] = {};
    double startTotal[9] = {}, dStrain[9] = {}, total[9] = {};
    double startElastic[9] = {}, dElastic[9] = {};
    double startPlastic[9] = {}, dPlastic[9] = {};
    double startCreep[9] = {}, creep[9] = {};
    double startBack[9] = {}, back[9] = {};
    double startUser[5] = {}, user[5] = {};
    double damage = 0, epsPlastic = 0, yield = 0;
    double tangent[36] = {};
    double normal[3] = {0, 0, 1};
    double reference[6] = {1, 0, 0, 0, 1, 0};
    MaterialPointState s;

    Point() {
        s.element = 7;
        s.material = kMaterial;
        s.point = 2;
        s.startValues = startValues;
        s.values = values;
        s.startStress = startStress;
        s.stress = stress;
        s.startTotalStrain = startTotal;
        s.strainIncrement = dStrain;
        s.totalStrain = total;
        s.startElasticStrain = startElastic;
        s.elasticIncrement = dElastic;
        s.startPlastic = startPlastic;
        s.plasticIncrement = dPlastic;
        s.startCreep = startCreep;
        s.creep = creep;
        s.startBackStress = startBack;
        s.backStress = back;
        s.startUser = startUser;
        s.user = user;
        s.damage = &damage;
        s.epsPlastic = &epsPlastic;
        s.yieldValue = &yield;
        s.tangent = tangent;
        s.membraneNormal = normal;
        s.referenceAxes = reference;
        s.formulation = -kLinear;
    }
    Point(const Point&) = delete; // s points into this object's own arrays
    Point& operator=(const Point&) = delete;

    void update() {
        for (int k = 0; k < 9; k++)
            stress[k] = startStress[k];
        MatUpdateStress(&s);
    }
};

class MatPoint : public ::testing::Test {
  protected:
    void SetUp() override {
        MatTestResetModel();
        MatResetLayout();
    }
    void TearDown() override {
        MatResetLayout();
        MatTestResetModel();
    }
};

MatYieldInput yieldInput(const double* values, const double* startUser, double* user,
                         const double* zero, double r) {
    MatYieldInput in;
    in.element = 1;
    in.material = kMaterial;
    in.values = values;
    in.startValues = values;
    in.startUser = startUser;
    in.user = user;
    in.startTotalStrain = zero;
    in.startPlastic = zero;
    in.strainIncrement = zero;
    in.plasticIncrement = zero;
    in.kinematicFraction = r;
    return in;
}

} // namespace

// Yield functions ------------------------------------------------------------------------------

TEST_F(MatPoint, VonMisesMixedHardening) {
    MatTestPutDoubles(kDbVonMises, kMaterial, {250});
    MatTestPutDoubles(kDbIsotropicHardening, kMaterial, {1000});
    MatLayout.epsPlastic = 3;
    double values[8] = {0, 0, 0, 0.01}, zero[9] = {};
    MatYieldInput in = yieldInput(values, nullptr, nullptr, zero, 0.5);
    double stress[9] = {260, 0, 0, 0, 0, 0, 0, 0, 0};
    int active = -kNone;
    double f = 0, out = 0;
    MatYieldFunction(&in, 1, &active, stress, &f, &out);
    EXPECT_NEAR(f, 5, 1e-12);
    EXPECT_NEAR(out, 5, 1e-12);
    EXPECT_EQ(active, kYieldVonMises);
    // Mode 2 evaluates the same surface and leaves it active.
    MatYieldFunction(&in, 2, &active, stress, &f, &out);
    EXPECT_NEAR(f, 5, 1e-12);
    EXPECT_EQ(active, kYieldVonMises);
    // A pure shear of the same equivalent stress gives the same value.
    double shear[9] = {0, 260 / std::sqrt(3.0), 0, 260 / std::sqrt(3.0), 0, 0, 0, 0, 0};
    active = -kNone;
    MatYieldFunction(&in, 1, &active, shear, &f, &out);
    EXPECT_NEAR(f, 5, 1e-10);
}

TEST_F(MatPoint, MohrCoulombApexAndPlanes) {
    const double c = 10, phi = 0.5;
    const double apex = c * std::cos(phi) / std::sin(phi);
    MatTestPutDoubles(kDbMohrCoulomb, kMaterial, {c, phi});
    double values[8] = {}, zero[9] = {};
    MatYieldInput in = yieldInput(values, nullptr, nullptr, zero, 0);
    double f = 0, out = 0;

    // Hydrostatic tension beyond the apex: the distance to the apex, code 8.
    double beyond[9] = {30, 0, 0, 0, 30, 0, 0, 0, 30};
    int active = -kNone;
    MatYieldFunction(&in, 1, &active, beyond, &f, &out);
    EXPECT_EQ(active, kYieldApex);
    EXPECT_NEAR(f, std::sqrt(3.0) * (30 - apex), 1e-9);

    // Below the apex the planes decide: for a hydrostatic stress all three are equal.
    double below[9] = {5, 0, 0, 0, 5, 0, 0, 0, 5};
    active = -kNone;
    MatYieldFunction(&in, 1, &active, below, &f, &out);
    EXPECT_GE(active, 5);
    EXPECT_LE(active, 7);
    EXPECT_NEAR(f, std::sin(phi) * 5 - c * std::cos(phi), 1e-9);

    // A uniaxial compression: plane of the largest and smallest principal stress.
    double compression[9] = {-40, 0, 0, 0, 0, 0, 0, 0, 0};
    active = -kNone;
    MatYieldFunction(&in, 1, &active, compression, &f, &out);
    EXPECT_NEAR(f, 20 + std::sin(phi) * -20 - c * std::cos(phi), 1e-9);
    int chosen = active;
    // With two values the potential uses the friction angle: mode 2 equals mode 1.
    double f2 = 0;
    MatYieldFunction(&in, 2, &active, compression, &f2, &out);
    EXPECT_NEAR(f2, f, 1e-12);
    EXPECT_EQ(active, chosen);
}

TEST_F(MatPoint, CamClayStateAndValue) {
    MatTestPutDoubles(kDbCamClay, kMaterial, {1.2, 0.02, 0.2});
    MatLayout.userVariableCount = 2;
    double values[8] = {}, zero[9] = {};
    double startUser[2] = {0.8, 100}, user[2] = {};
    MatYieldInput in = yieldInput(values, startUser, user, zero, 0);
    double f = 0, out = 0;

    double none[9] = {};
    int active = -kNone;
    MatYieldFunction(&in, 1, &active, none, &f, &out);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(active, -1);

    // Inside the ellipse (p = 50, q = 0): negative, start pc kept, void ratio still written.
    double strain[9] = {-0.001, 0, 0, 0, -0.001, 0, 0, 0, -0.001};
    in.strainIncrement = strain;
    double inside[9] = {-50, 0, 0, 0, -50, 0, 0, 0, -50};
    active = -kNone;
    MatYieldFunction(&in, 1, &active, inside, &f, &out);
    EXPECT_NEAR(f, -1.2 * 1.2 * 50 * (100 - 50), 1e-9);
    EXPECT_EQ(active, -1);
    EXPECT_EQ(user[1], 100);
    EXPECT_NEAR(user[0], 0.8 - 1.8 * 0.003, 1e-12);

    // Outside (q = 100 at p = 50) with a plastic volume decrease: pc hardens.
    double dp[9] = {-0.001, 0, 0, 0, 0, 0, 0, 0, 0};
    in.plasticIncrement = dp;
    double outside[9] = {-50 - 200.0 / 3, 0, 0, 0, -50 + 100.0 / 3, 0, 0, 0, -50 + 100.0 / 3};
    active = -kNone;
    MatYieldFunction(&in, 1, &active, outside, &f, &out);
    double pc = 100 + 100 * 1.8 * 0.001 / 0.18;
    EXPECT_NEAR(f, 100 * 100 - 1.44 * 50 * (pc - 50), 1e-7);
    EXPECT_EQ(active, kYieldCamClay);
    EXPECT_NEAR(user[1], pc, 1e-9);
}

TEST_F(MatPoint, CamClayNeedsTwoUserVariables) {
    MatTestPutDoubles(kDbCamClay, kMaterial, {1.2, 0.02, 0.2});
    MatLayout.userVariableCount = 1;
    double values[8] = {}, zero[9] = {}, startUser[2] = {0.8, 100}, user[2];
    MatYieldInput in = yieldInput(values, startUser, user, zero, 0);
    double stress[9] = {}, f, out;
    int active = -kNone;
    LogCapture log;
    EXPECT_THROW(MatYieldFunction(&in, 1, &active, stress, &f, &out), FailureText);
    EXPECT_NE(log.Text().find("Error: PROP_PLASTIC_CAMCLAY needs 'field_user_variables 2'"),
              std::string::npos);
}

TEST_F(MatPoint, NoYieldModelGivesNoValue) {
    double values[8] = {}, zero[9] = {}, stress[9] = {100}, f = 0, out = 0;
    MatYieldInput in = yieldInput(values, nullptr, nullptr, zero, 0);
    int active = -kNone;
    MatYieldFunction(&in, 1, &active, stress, &f, &out);
    EXPECT_EQ(f, kYieldNone);
    EXPECT_EQ(active, -1);
}

// Point update: elasticity ----------------------------------------------------------------------

TEST_F(MatPoint, ElasticTangentInStorageOrder) {
    MatTestPutDoubles(kDbYoung, kMaterial, {1});
    MatTestPutDoubles(kDbPoisson, kMaterial, {0});
    Point p;
    p.dStrain[0] = p.total[0] = 0.002;
    p.dStrain[1] = p.dStrain[3] = p.total[1] = p.total[3] = 0.001;
    p.update();
    for (int a = 0; a < 6; a++)
        for (int b = 0; b < 6; b++) {
            bool normal = a == 0 || a == 3 || a == 5;
            double expected = a != b ? 0 : normal ? 1 : 0.5;
            EXPECT_DOUBLE_EQ(p.tangent[a * 6 + b], expected) << a << "," << b;
        }
    EXPECT_DOUBLE_EQ(p.stress[0], 0.002);
    EXPECT_DOUBLE_EQ(p.stress[1], 0.001); // G * gamma = 0.5 * 0.002
    EXPECT_EQ(p.yield, kYieldNone);
    for (double v : p.dPlastic)
        EXPECT_EQ(v, 0);
}

TEST_F(MatPoint, PlaneStressCondensesAndZeroesOutOfPlaneStress) {
    const double E = 210000, nu = 0.3;
    MatTestPutDoubles(kDbYoung, kMaterial, {E});
    MatTestPutDoubles(kDbPoisson, kMaterial, {nu});
    MatTestPutSwitch(kDbPlaneStress);
    MatLayout.dimension = 2;
    Point p;
    p.dStrain[0] = p.total[0] = 0.001;
    p.dStrain[4] = p.total[4] = 0.0004;
    p.update();
    const double Eps = E / (1 - nu * nu);
    EXPECT_NEAR(p.tangent[0], Eps, 1e-9 * Eps);
    EXPECT_NEAR(p.tangent[0 * 6 + 3], nu * Eps, 1e-9 * Eps);
    EXPECT_NEAR(p.tangent[5 * 6 + 5], 0, 1e-9 * Eps);
    EXPECT_NEAR(p.stress[8], 0, 1e-9);
    EXPECT_NEAR(p.stress[0], Eps * (0.001 + nu * 0.0004), 1e-6);
    // The converged out-of-plane strain goes back to the caller.
    EXPECT_NEAR(p.dStrain[8], -nu / (1 - nu) * 0.0014, 1e-12);
    EXPECT_NEAR(p.total[8], -nu / (1 - nu) * 0.0014, 1e-12);
}

TEST_F(MatPoint, ThermalStrainOfAnIsotropicMaterial) {
    const double E = 1000, nu = 0.25, alpha = 1e-5, T = 120, T0 = 20;
    MatTestPutDoubles(kDbYoung, kMaterial, {E});
    MatTestPutDoubles(kDbPoisson, kMaterial, {nu});
    MatTestPutDoubles(83, kMaterial, {alpha});
    MatTestPutDoubles(84, kMaterial, {T0});
    MatLayout.solvesTemperature = 1;
    MatLayout.temperature = 0;
    const double free = alpha * (T - T0);
    struct Case {
        double strain;   // imposed normal strain increment in every direction
        double expected; // normal stress
    } cases[] = {{free, 0}, {0, -E * free / (1 - 2 * nu)}};
    for (const Case& c : cases) {
        Point p;
        p.startValues[0] = T0;
        p.values[0] = T;
        for (int k : {0, 4, 8})
            p.dStrain[k] = p.total[k] = c.strain;
        p.update();
        for (int k : {0, 4, 8})
            EXPECT_NEAR(p.stress[k], c.expected, 1e-12 * E) << c.strain;
        EXPECT_NEAR(p.dElastic[0], c.strain - free, 1e-15);
    }
}

// Point update: plasticity ----------------------------------------------------------------------

namespace {

// One increment of a one-dimensional plane-stress point to the axial strain `target`,
// repeated with the returned equivalent plastic strain as the point value until it settles
// (the yield stress reads it from the point values at the start of the call).
void uniaxialStep(Point& p, double target) {
    double startTotal[9];
    for (int k = 0; k < 9; k++)
        startTotal[k] = p.startTotal[k];
    double guess = p.startValues[0];
    for (int repeat = 0; repeat < 50; repeat++) {
        for (int k = 0; k < 9; k++) {
            p.dStrain[k] = 0;
            p.total[k] = startTotal[k];
        }
        p.dStrain[0] = target - startTotal[0];
        p.total[0] = target;
        p.values[0] = guess;
        p.update();
        if (std::fabs(p.epsPlastic - guess) <= 1e-14)
            break;
        guess = p.epsPlastic;
    }
}

// The converged increment becomes the start of the next one.
void commit(Point& p) {
    for (int k = 0; k < 9; k++) {
        p.startStress[k] = p.stress[k];
        p.startPlastic[k] += p.dPlastic[k];
        p.startTotal[k] = p.total[k];
        p.startBack[k] = p.back[k];
    }
    p.s.startEpsPlastic = p.epsPlastic;
    p.startValues[0] = p.values[0] = p.epsPlastic;
}

} // namespace

// A uniaxial stress path through yield and back, each increment repeated with the returned
// equivalent plastic strain as the point value until it settles.
TEST_F(MatPoint, UniaxialPathFollowsLinearHardening) {
    const double E = 200000, nu = 0.3, sy = 250, H = 1000;
    MatTestPutDoubles(kDbYoung, kMaterial, {E});
    MatTestPutDoubles(kDbPoisson, kMaterial, {nu});
    MatTestPutDoubles(kDbVonMises, kMaterial, {sy});
    MatTestPutDoubles(kDbIsotropicHardening, kMaterial, {H});
    MatTestPutSwitch(kDbPlaneStress);
    MatLayout.dimension = 1;
    MatLayout.epsPlastic = 0;
    MatLayout.valueCount = 1;

    Point p;
    const double epsY = sy / E;
    const double path[] = {0.0005, 0.001, 0.0015, 0.003, 0.006, 0.005, 0.004};
    double peak = 0, peakStress = 0;
    for (double target : path) {
        uniaxialStep(p, target);
        double expected;
        if (target >= peak) {
            expected = target <= epsY ? E * target : sy + E * H / (E + H) * (target - epsY);
            peak = target;
            peakStress = expected;
        } else {
            expected = peakStress - E * (peak - target); // elastic unloading
            EXPECT_EQ(p.dPlastic[0], 0) << "unloading is elastic";
        }
        EXPECT_NEAR(p.stress[0], expected, 1e-6 * std::fabs(expected)) << "strain " << target;
        EXPECT_NEAR(p.stress[4], 0, 1e-6);
        EXPECT_NEAR(p.stress[8], 0, 1e-6);
        commit(p);
    }
}

TEST_F(MatPoint, PlasticSearchLimitIsLogged) {
    // A kinematic modulus that softens faster than the shear stiffness stiffens: the relative
    // stress grows with the multiplier and the search cannot bring f to zero.
    MatTestPutDoubles(kDbYoung, kMaterial, {1000});
    MatTestPutDoubles(kDbPoisson, kMaterial, {0});
    MatTestPutDoubles(kDbVonMises, kMaterial, {1});
    MatTestPutDoubles(kDbIsotropicHardening, kMaterial, {-3000});
    MatTestPutDoubles(kDbKinematicHardening, kMaterial, {1});
    MatLayout.hasBackStress = 1;
    Point p;
    p.dStrain[0] = p.total[0] = 0.01;
    LogCapture log;
    p.update();
    std::string text = log.Text();
    EXPECT_NE(text.find("Warning! Plastic search not converged"), std::string::npos) << text;
    EXPECT_NE(text.find("element 7 point 2"), std::string::npos) << text;
}

// Point update: model checks -------------------------------------------------------------------

TEST_F(MatPoint, ModelChecksStopWithTheirMessages) {
    struct Case {
        const char* message;
        void (*setup)(Point&);
    } cases[] = {
        {"Error! Axisymmetric geometry and plane stress material!",
         [](Point&) {
             MatTestPutDoubles(kDbYoung, kMaterial, {1});
             MatTestPutSwitch(kDbPlaneStress);
             MatTestPutSwitch(kDbAxisymmetric);
         }},
        {"An initial stress state is necessary for camclay material",
         [](Point& p) {
             MatTestPutDoubles(kDbCamClay, kMaterial, {1.2, 0.02, 0.2});
             MatLayout.userVariableCount = 2;
             p.startUser[0] = 0.8;
             p.startUser[1] = 100;
         }},
        {"Material model can not be used in plane stress problem",
         [](Point& p) {
             MatTestPutDoubles(kDbPowerLawElastic, kMaterial, {1, 1, 1});
             p.s.ownAxes = 1;
         }},
        {"An initial stress state is necessary for camclay material",
         [](Point& p) {
             // Tension: no compressive mean stress.
             MatTestPutDoubles(kDbCamClay, kMaterial, {1.2, 0.02, 0.2});
             MatLayout.userVariableCount = 2;
             p.startUser[0] = 0.8;
             for (int k : {0, 4, 8})
                 p.startStress[k] = 10;
         }},
        {"Cam-clay material 1",
         [](Point& p) {
             // A negative slope gives a Poisson ratio above 0.5: refused, naming the material.
             MatTestPutDoubles(kDbCamClay, kMaterial, {-1.2, 0.02, 0.2});
             MatLayout.userVariableCount = 2;
             p.startUser[0] = 0.8;
             for (int k : {0, 4, 8})
                 p.startStress[k] = -10;
         }},
        {"Error! Material 1: Poisson ratio 0.5 is outside the range (-1, 0.5)",
         [](Point&) {
             MatTestPutDoubles(kDbYoung, kMaterial, {1});
             MatTestPutDoubles(kDbPoisson, kMaterial, {0.5});
         }},
    };
    for (const Case& c : cases) {
        MatTestResetModel();
        MatResetLayout();
        Point p;
        c.setup(p);
        LogCapture log;
        EXPECT_THROW(p.update(), FailureText) << c.message;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
}

TEST_F(MatPoint, CamClayTensorHasSwellingBulkModulusAndShearM) {
    // K = (1 + e) p / kappa with shear modulus M, for a small and a large K (K >= M included).
    for (double pressure : {0.001, 10.0}) {
        MatTestResetModel();
        MatTestPutDoubles(kDbCamClay, kMaterial, {1.2, 0.02, 0.2});
        MatLayout.userVariableCount = 2;
        Point p;
        p.startUser[0] = 0.8;
        p.startUser[1] = 100;
        for (int k : {0, 4, 8})
            p.startStress[k] = -pressure;
        p.update();
        const double K = 1.8 * pressure / 0.02, G = 1.2;
        EXPECT_NEAR(p.tangent[1 * 6 + 1], G, 1e-12 * K);
        EXPECT_NEAR(p.tangent[0], K + 4 * G / 3, 1e-12 * K);
        EXPECT_NEAR(p.tangent[3], K - 2 * G / 3, 1e-12 * K);
    }
}

// A modulus that is not positive and finite is refused naming the material (a negative one
// inverts the answer, an overflowing one gives no stress).
TEST_F(MatPoint, ModulusNotPositiveAndFiniteIsRefused) {
    for (double E : {std::nan(""), -200000.0, 0.0, 1e308}) {
        MatTestPutDoubles(kDbYoung, kMaterial, {E});
        MatTestPutDoubles(kDbPoisson, kMaterial, {0.3});
        Point p;
        p.dStrain[0] = p.total[0] = 0.001;
        LogCapture log;
        EXPECT_THROW(p.update(), FailureText) << E;
        EXPECT_NE(log.Text().find("Young's modulus"), std::string::npos) << log.Text();
    }
}

TEST_F(MatPoint, PlaneStressIterationLimitIsLogged) {
    // A strain that is not a number never lets the out-of-plane correction settle.
    MatTestPutDoubles(kDbYoung, kMaterial, {200000});
    MatTestPutDoubles(kDbPoisson, kMaterial, {0.3});
    MatTestPutSwitch(kDbPlaneStress);
    MatLayout.dimension = 2;
    Point p;
    p.dStrain[0] = p.total[0] = std::nan("");
    LogCapture log;
    p.update();
    std::string text = log.Text();
    EXPECT_NE(text.find("Warning! Plane-stress iteration not converged"), std::string::npos)
        << text;
    EXPECT_NE(text.find("element 7 point 2"), std::string::npos) << text;
}

TEST_F(MatPoint, MixedHardeningMovesTheReverseYieldPoint) {
    const double E = 200000, nu = 0.3, sy = 250, H = 1000, r = 0.5;
    MatTestPutDoubles(kDbYoung, kMaterial, {E});
    MatTestPutDoubles(kDbPoisson, kMaterial, {nu});
    MatTestPutDoubles(kDbVonMises, kMaterial, {sy});
    MatTestPutDoubles(kDbIsotropicHardening, kMaterial, {H});
    MatTestPutDoubles(kDbKinematicHardening, kMaterial, {r});
    MatTestPutSwitch(kDbPlaneStress);
    MatLayout.dimension = 1;
    MatLayout.epsPlastic = 0;
    MatLayout.valueCount = 1;
    MatLayout.hasBackStress = 1;

    const double peak = 0.006;
    const double peakStress = sy + E * H / (E + H) * (peak - sy / E);
    const double plastic = peak - peakStress / E;
    auto loadToPeak = [&](Point& p) {
        uniaxialStep(p, peak);
        EXPECT_NEAR(p.stress[0], peakStress, 1e-6 * peakStress);
        EXPECT_NEAR(p.epsPlastic, plastic, 1e-9);
        // Back stress: (2/3) r H times the plastic strain tensor (1, -1/2, -1/2) eps_p.
        EXPECT_NEAR(p.back[0], 2.0 / 3.0 * r * H * plastic, 1e-9);
        commit(p);
    };

    // In reverse the surface is centred on the back stress: yield at
    // sigma = r H eps_p - (sigma_y + (1 - r) H eps_p).
    const double reverse = r * H * plastic - (sy + (1 - r) * H * plastic);
    const double elasticLimit = peak - (peakStress - reverse) / E;
    Point before;
    loadToPeak(before);
    uniaxialStep(before, elasticLimit + 1 / E);
    EXPECT_EQ(before.dPlastic[0], 0) << "still elastic just before the reverse yield point";
    EXPECT_NEAR(before.stress[0], reverse + 1, 1e-6);
    Point beyond;
    loadToPeak(beyond);
    uniaxialStep(beyond, elasticLimit - 20 / E);
    EXPECT_LT(beyond.dPlastic[0], 0) << "yields in reverse";
    EXPECT_LT(beyond.stress[0], reverse);
    EXPECT_GT(beyond.stress[0], reverse - 20);
}

TEST_F(MatPoint, MohrCoulombUnconfinedCompressionStrength) {
    const double c = 10, phi = 0.5;
    MatTestPutDoubles(kDbYoung, kMaterial, {10000});
    MatTestPutDoubles(kDbPoisson, kMaterial, {0.2});
    MatTestPutDoubles(kDbMohrCoulomb, kMaterial, {c, phi});
    MatTestPutSwitch(kDbPlaneStress);
    MatLayout.dimension = 1;
    Point p;
    p.dStrain[0] = p.total[0] = -0.01;
    p.update();
    const double strength = 2 * c * std::cos(phi) / (1 - std::sin(phi));
    EXPECT_NEAR(p.stress[0], -strength, 1e-6 * strength);
    EXPECT_NEAR(p.stress[4], 0, 1e-6);
    EXPECT_NEAR(p.stress[8], 0, 1e-6);
}

TEST_F(MatPoint, PowerRateLawTakesItsFixedPassesQuietly) {
    // Rate law 2 (A, n, f0): a fixed number of explicit passes, no convergence test, no warning.
    MatTestPutDoubles(kDbYoung, kMaterial, {1000});
    MatTestPutDoubles(kDbPoisson, kMaterial, {0});
    MatTestPutDoubles(kDbVonMises, kMaterial, {1});
    MatTestPutDoubles(286, kMaterial, {1e-4, 1, 1});
    {
        double dt[1] = {0.5};
        int n = 1;
        MdbAccessRecord(244, 0, nullptr, dt, &n, 1, MdbModePut);
    }
    Point p;
    p.dStrain[0] = p.total[0] = 0.01;
    LogCapture log;
    p.update();
    EXPECT_EQ(log.Text().find("Warning!"), std::string::npos) << log.Text();
    // Viscoplastic flow along the deviator of a uniaxial stress: (1, -1/2, -1/2).
    EXPECT_GT(p.dPlastic[0], 0);
    EXPECT_NEAR(p.dPlastic[4], -0.5 * p.dPlastic[0], 1e-9 * p.dPlastic[0]);
    EXPECT_NEAR(p.dPlastic[8], -0.5 * p.dPlastic[0], 1e-9 * p.dPlastic[0]);
    EXPECT_LT(p.stress[0], 10.0); // relaxed below the elastic trial stress E * 0.01
    // The tangent stays elastic.
    EXPECT_DOUBLE_EQ(p.tangent[0], 1000);
}

// The rubber coefficient fitter on its own: data made from known Mooney-Rivlin coefficients
// with the closed-form nominal stresses of the three tests are refitted, the large-strain
// correction leaves the coefficients alone, singular choices are reported, and the CSV rule
// (comma pairs with decimal points, semicolon pairs with decimal commas, no header line).
#include "features_support.h"

#include "addin/features/rubber_fit.h"
#include "platform/host/gmsh_fixtures.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kC10 = 0.3e6, kC01 = 0.1e6; // Pa

// Closed-form incompressible nominal stresses of the three tests.
double uniaxial(double l, double c10, double c01) {
    return 2 * (l - 1 / (l * l)) * (c10 + c01 / l);
}
double equibiaxial(double l, double c10, double c01) {
    return 2 * (l - std::pow(l, -5)) * (c10 + l * l * c01);
}
double pureShear(double l, double c10, double c01) {
    return 2 * (l - std::pow(l, -3)) * (c10 + c01);
}

// 20 stretches evenly spaced from 1.05 to 3 as "strain,stress" lines.
std::string csvOf(const std::function<double(double)>& stress,
                  const char* format = "%.17g,%.17g\n") {
    std::string text;
    for (int i = 0; i < 20; i++) {
        double l = 1.05 + i * (3.0 - 1.05) / 19;
        char line[100];
        std::snprintf(line, sizeof line, format, l - 1, stress(l));
        text += line;
    }
    return text;
}

HyperelasticFitter fitterOf(const std::string& text, int test, double poisson = 0.5) {
    HyperelasticFitter f;
    f.nu = poisson;
    f.test = test;
    EXPECT_EQ(f.ReadPairs(text, false), 20);
    return f;
}

} // namespace

TEST(RubberFit, ExactDataOfEachTestGiveBackTheirCoefficients) {
    struct Case {
        const char* name;
        int test;
        double (*stress)(double, double, double);
    };
    const Case cases[] = {{"uniaxial", HyperelasticFitter::kUniaxial, uniaxial},
                          {"equibiaxial", HyperelasticFitter::kEquibiaxial, equibiaxial}};
    for (const Case& c : cases)
        for (bool correction : {false, true}) {
            HyperelasticFitter f =
                fitterOf(csvOf([&](double l) { return c.stress(l, kC10, kC01); }), c.test);
            ASSERT_TRUE(f.Fit(correction)) << c.name;
            EXPECT_NEAR(f.coefficients[0], kC10, 1e-9 * kC10) << c.name << correction;
            EXPECT_NEAR(f.coefficients[1], kC01, 1e-9 * kC01) << c.name << correction;
            for (int i = 2; i < 9; i++)
                EXPECT_EQ(f.coefficients[i], 0.0) << c.name << i;
            // The residual is round-off only, in either measure.
            EXPECT_LT(f.Rms(), 1e-6) << c.name << correction;
        }
}

// The correction fits stretch x stress: were the predictions left nominal, exact uniaxial data
// of 0.3 and 0.1 MPa would come back as about 1.15 and -0.83 MPa.
TEST(RubberFit, TheLargeStrainCorrectionChangesOnlyTheRmsMeasure) {
    std::string data = csvOf([](double l) { return uniaxial(l, kC10, kC01); });
    // Disturb the data so that the fit has a residual to measure.
    HyperelasticFitter plain = fitterOf(data, 0), corrected = fitterOf(data, 0);
    for (int i = 0; i < 20; i++) {
        double noise = (i % 2 ? 1.0 : -1.0) * 0.01;
        plain.stress[i] *= 1 + noise;
        corrected.stress[i] *= 1 + noise;
    }
    ASSERT_TRUE(plain.Fit(false));
    ASSERT_TRUE(corrected.Fit(true));
    EXPECT_NEAR(corrected.coefficients[0], plain.coefficients[0], 1e-9 * kC10);
    EXPECT_NEAR(corrected.coefficients[1], plain.coefficients[1], 1e-9 * kC01);
    EXPECT_NEAR(plain.coefficients[0], kC10, 0.05 * kC10);
    // RMS of (stretch x stress - stretch x prediction) against (stress - prediction).
    double plainSum = 0, correctedSum = 0;
    for (int i = 0; i < 20; i++) {
        double l = plain.stretch[i];
        double predicted = plain.PredictStress(l);
        plainSum += std::pow(plain.stress[i] - predicted, 2);
        correctedSum += std::pow(l * (plain.stress[i] - predicted), 2);
    }
    EXPECT_NEAR(plain.Rms(), std::sqrt(plainSum / 20), 1e-9 * plain.Rms());
    EXPECT_NEAR(corrected.Rms(), std::sqrt(correctedSum / 20), 1e-9 * corrected.Rms());
    EXPECT_GT(corrected.Rms(), plain.Rms());
    EXPECT_DOUBLE_EQ(corrected.targetX[3], std::log(corrected.stretch[3]));
    EXPECT_DOUBLE_EQ(plain.targetX[3], plain.strain[3]);
}

TEST(RubberFit, PureShearDeterminesOnlyTheSumOfTheFirstTwoCoefficients) {
    std::string data = csvOf([](double l) { return pureShear(l, kC10, kC01); });
    HyperelasticFitter one = fitterOf(data, HyperelasticFitter::kPureShear);
    one.excluded[1] = 1;
    ASSERT_TRUE(one.Fit(true));
    EXPECT_NEAR(one.coefficients[0], kC10 + kC01, 1e-9 * (kC10 + kC01));
    EXPECT_EQ(one.coefficients[1], 0.0);

    HyperelasticFitter both = fitterOf(data, HyperelasticFitter::kPureShear);
    both.coefficients[0] = 7; // a failed fit leaves the coefficients alone
    testing::internal::CaptureStdout();
    EXPECT_FALSE(both.Fit(true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "data fitting error\n");
    EXPECT_EQ(both.coefficients[0], 7);
}

TEST(RubberFit, NoFreeCoefficientGivesZerosAndAZeroPointOnlyCountsInTheRms) {
    std::string data = "0,0\n" + csvOf([](double l) { return uniaxial(l, kC10, kC01); });
    HyperelasticFitter f;
    f.test = 0;
    ASSERT_EQ(f.ReadPairs(data, false), 21);
    std::fill(f.excluded, f.excluded + 9, 1);
    ASSERT_TRUE(f.Fit(false));
    for (double c : f.coefficients)
        EXPECT_EQ(c, 0.0);
    // Free again: the origin (stress 0) is left out of the fit, so the fit stays exact, and it
    // counts in the RMS with a prediction of 0 at stretch 1.
    f.excluded[0] = f.excluded[1] = 0;
    ASSERT_TRUE(f.Fit(false));
    EXPECT_NEAR(f.coefficients[0], kC10, 1e-9 * kC10);
    EXPECT_NEAR(f.PredictTarget(0), 0.0, 1e-6);
    EXPECT_LT(f.Rms(), 1e-6);
    // Every target below 1e-10: nothing to fit, the free rows stay empty.
    HyperelasticFitter zero;
    ASSERT_EQ(zero.ReadPairs("0.1,0\n0.2,1e-12\n", false), 2);
    EXPECT_FALSE(zero.Fit(false));
    // A strain of -1 (stretch 0) or below makes the equations infinite or undefined: refused,
    // never coefficients of NaN.
    for (const char* bad : {"-1,5\n0.5,7\n0.7,9\n", "-1.5,5\n0.5,7\n0.7,9\n"}) {
        HyperelasticFitter f;
        ASSERT_EQ(f.ReadPairs(bad, false), 3);
        EXPECT_FALSE(f.Fit(false)) << bad;
        EXPECT_EQ(f.coefficients[0], 0.0);
    }
}

// The compressible uniaxial rows are the stretch derivatives of the invariants (checked by
// central differences) and the bulk term vanishes at nu 0.5.
TEST(RubberFit, UniaxialRowsAreTheStretchDerivativesOfTheInvariants) {
    for (double nu : {0.5, 0.3, 0.0}) {
        HyperelasticFitter f;
        f.nu = nu;
        for (double l : {0.8, 1.3, 2.5}) {
            const double h = 1e-6;
            f.lambda = l + h;
            f.ComputeInvariants();
            double j1p = f.J1, j2p = f.J2;
            f.lambda = l - h;
            f.ComputeInvariants();
            double j1m = f.J1, j2m = f.J2;
            f.lambda = l;
            f.ComputeRow();
            EXPECT_NEAR(f.g1, (j1p - j1m) / (2 * h), 1e-6 * std::fabs(f.g1) + 1e-8) << nu << l;
            EXPECT_NEAR(f.g2, (j2p - j2m) / (2 * h), 1e-6 * std::fabs(f.g2) + 1e-8) << nu << l;
            EXPECT_NEAR(f.volumeTerm, std::pow(l, 1 - 2 * nu) - 1, 1e-12);
            EXPECT_NEAR(f.row[0], f.g1 + 2 * std::pow(l, -2 * nu) * f.volumeTerm, 1e-12);
            // MR5 and MR9 rows: the energy's derivatives by the chain rule.
            const double u = f.J1 - 3, v = f.J2 - 3;
            EXPECT_NEAR(f.row[3], u * f.g2 + v * f.g1, 1e-12 * (1 + std::fabs(f.row[3])));
            EXPECT_NEAR(f.row[8], 3 * v * v * f.g2, 1e-12 * (1 + std::fabs(f.row[8])));
        }
    }
    HyperelasticFitter f; // nu 0.5: the invariants of an incompressible bar
    f.lambda = 2;
    f.ComputeInvariants();
    EXPECT_NEAR(f.J1, 4 + 2.0 / 2, 1e-12);
    EXPECT_NEAR(f.J2, 2 * 2 + 1.0 / 4, 1e-12);
    EXPECT_NEAR(f.volumeTerm, 0, 1e-15);
}

TEST(RubberFit, CsvFilesOfBothFormsReadAlikeWithoutTouchingTheLocale) {
    fixtures::TempFolder folder("rubber_csv");
    std::string points = csvOf([](double l) { return uniaxial(l, kC10, kC01); }, "%.10f,%.6f\n");
    std::string commas = points;
    for (char& c : commas)
        c = c == ',' ? ';' : c == '.' ? ',' : c;
    fixtures::WriteText(folder / "points.csv", points);
    fixtures::WriteText(folder / "commas.csv", commas);
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    HyperelasticFitter a, b;
    ASSERT_TRUE(a.ReadCsv(folder / "points.csv", 0));
    ASSERT_TRUE(b.ReadCsv(folder / "commas.csv", 0.3));
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    EXPECT_EQ(a.nu, 0.5); // 0 is taken as 0.5
    EXPECT_EQ(b.nu, 0.3);
    ASSERT_EQ(a.points, 20);
    EXPECT_EQ(a.strain, b.strain);
    EXPECT_EQ(a.stress, b.stress);
    EXPECT_EQ(a.stretch[0], a.strain[0] + 1);
    a.test = 0;
    ASSERT_TRUE(a.Fit(false));
    EXPECT_NEAR(a.coefficients[0], kC10, 1e-5 * kC10);

    // What stops the reading: a header, a blank before the separator, the first bad pair.
    struct Case {
        const char* text;
        int pairs;
    };
    const Case cases[] = {{"strain,stress\n0.1,5\n", 0},      {"0.1 ,5\n", 0},
                          {"  0.1,  5\n\n 0.2,6 0.3,7\n", 3}, {"0.1,5\n0.2;6\n0.3,7\n", 1},
                          {"1e-1,2.5E+3\n-.5,+4.\n", 2},      {"", 0}};
    for (const Case& c : cases) {
        HyperelasticFitter f;
        EXPECT_EQ(f.ReadPairs(c.text, false), c.pairs) << c.text;
    }
    HyperelasticFitter f;
    EXPECT_EQ(f.ReadPairs("0,1;2,5\n0,2;3\n", true), 2);
    EXPECT_EQ(f.strain, (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(f.stress, (std::vector<double>{2.5, 3}));
    fixtures::WriteText(folder / "header.csv", "strain;stress\n0,1;5\n");
    EXPECT_FALSE(f.ReadCsv(folder / "header.csv", 0.5));
    EXPECT_FALSE(f.ReadCsv(folder / "missing.csv", 0.5));
    EXPECT_EQ(f.points, 0);
}

// Hyperelastic rubber coefficients: the rubber dialog `CMatMooney` ("Hyperelastic Rubber",
// template 2279), which shows the nine Mooney-Rivlin coefficients of a material in a stress
// unit, and the fit dialog `CDlgHyperFit` ("HyperElastic Fitting", template 2280) around the
// least-squares fitter `HyperelasticFitter`, which fits any subset of the coefficients to the
// stress-strain pairs of one test read from a CSV file.
//
// Coefficient order everywhere: C10, C01, C20, C11, C02, C30, C21, C12, C03.
#pragma once

#include "ui/dialog.h"

#include <string>
#include <vector>

// The state of one fit: the test data, the free coefficients, the result, and the invariants
// and design row at the current stretch.
class HyperelasticFitter {
  public:
    static constexpr int kCount = 9;
    enum Test { kUniaxial = 0, kEquibiaxial = 1, kPureShear = 2 };

    int count = kCount;
    int points = 0;
    int excluded[kCount] = {0, 0, 1, 1, 1, 1, 1, 1, 1}; // held at 0 when set
    int test = kUniaxial;
    std::vector<double> strain, stress; // the file's two columns
    std::vector<double> targetX;        // ln(stretch) or strain of the last fit
    std::vector<double> targetY;        // the stress values the last fit matched
    std::vector<double> stretch;        // strain + 1
    double coefficients[kCount] = {};   // result of the last fit
    double lambda = 1;                  // current stretch
    double nu = 0.5;                    // Poisson's ratio used
    double J1 = 3, J2 = 3, g1 = 0, g2 = 0, volumeTerm = 0;
    double row[kCount] = {};  // d(nominal stress)/d(coefficient) at lambda
    double trueStress = 0;    // lambda^(2 nu + 1) times the last predicted nominal stress
    bool largeStrain = false; // the last fit matched stretch x stress

    // Reads the test data of `path` with Poisson's ratio `poisson` (0 means 0.5). A first line
    // holding ";" means pairs "a;b" with decimal commas, else "a,b" with decimal points;
    // pairs are read until one fails to parse. True when at least one pair was read. The
    // process's numeric locale is never touched.
    bool ReadCsv(const std::string& path, double poisson);
    // Appends the pairs of `text` (the rule above, `semicolon` choosing the form); returns
    // how many were read.
    int ReadPairs(const std::string& text, bool semicolon);

    // J1, J2, their stretch derivatives g1, g2 and the volume term at `lambda` for `test`.
    void ComputeInvariants();
    // The design row at `lambda` (invariants first).
    void ComputeRow();
    // The nominal stress that the coefficients predict at stretch `at` (sets `lambda`, the
    // row and `trueStress`).
    double PredictStress(double at);
    // The prediction at point i in the measure of the last fit's targets: the nominal stress,
    // times the stretch when that fit used the large-strain correction.
    double PredictTarget(int i);
    // Fits the free coefficients by relative least squares (targets with |y| < 1e-10 skipped;
    // `withCorrection` fits stretch x stress with predictions scaled alike). False when the
    // normal equations are singular or not finite, or a stretch is 0 or below ("data fitting
    // error" on standard output); the coefficients are then unchanged.
    bool Fit(bool withCorrection);
    // Root mean square of (target - prediction) over every point of the last fit.
    double Rms();
};

// The fit dialog: the test type, which coefficients are free, up to three fits in a history,
// graphs, and "Save Parameters" (IDOK) with the last fit's coefficients.
class CDlgHyperFit : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2280;
    CDlgHyperFit();

    HyperelasticFitter fitter;
    std::string path;
    int largeStrain = 0;   // check box 2410
    int stretchAxis = 0;   // check box 2415
    int free[9] = {};      // the coefficient boxes, bound on every exchange
    int unitCode = 19;     // stress unit of the data
    double result[9] = {}; // the coefficients handed back on "Save Parameters"
    struct Fit {
        std::string description, rmsText;
        std::vector<double> curve;
    };
    std::vector<Fit> history; // newest first, at most three

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnCalculate();
    void UpdateCoefficientTexts();
    void ShowGraph(bool all);
    // The description of a fit with the current choices ("U-LC 11 000 0000").
    std::string Description() const;
};

class CMatMooney : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2279;
    CMatMooney();

    double shown[9] = {}; // in the chosen stress unit (edits)
    double si[9] = {};    // N/m^2, filled by the opener, read back after OK
    double poisson = 0;   // the material's Poisson's ratio
    int unitCode = 19;    // stress unit code

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void ShowCoefficients();
    void OnUnitChanged();
    void OnFitFromCsv();
    // The unit code of the combo's selection (`unitCode` when nothing is selected).
    int SelectedUnit() const;
};

// The rubber coefficient dialogs and their fitter (see rubber_fit.h).
//
// The fit minimises the relative error sum ((predicted - y) / y)^2 over the points whose target
// is not (nearly) zero; the prediction is linear in the coefficients, so the normal equations
// A c = b with A = sum r r^T / y^2 and b = sum r / y give it. An excluded coefficient is pinned
// to 0: its row and column are cleared and its diagonal made 1e30.
//
// With the large-strain correction the targets are stretch x stress, and the predictions are
// scaled by the stretch as well, so that both sides of every residual are in one measure: the
// coefficients are those of the plain fit and only the RMS measure changes.
#include "addin/features/rubber_fit.h"

#include "addin/features/xyplot_minimal.h"
#include "addin/tree/helpers.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/number_format.h"
#include "core/mat.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Indexed by coefficient number, so the order has to match the powers in ComputeRow and the check
// boxes in kFreeBoxes.
const char* const kLabels[9] = {
    "C10:", "C01:", "C20:", "C11:", "C02:", "C30:", "C21:", "C12:", "C03:"};

// ---------------------------------------------------------------------------------------------
// Test-data pairs, read as "%lf<separator>%lf" would read them in a locale whose decimal
// character is `decimal`: blanks before each number, nothing between the first number and
// the separator.

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a number at `at` (after blanks); false when none stands there.
bool readNumber(const std::string& text, size_t& at, char decimal, double& value) {
    while (at < text.size() && isBlank(text[at]))
        at++;
    // The number is rebuilt with '.' as its decimal character because std::from_chars accepts no
    // other. With `decimal` ',' the text "-1,5;2" gives "-1.5" and leaves `at` on the ';'.
    std::string number;
    size_t i = at;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    int digits = 0;
    while (i < text.size() && isDigit(text[i]))
        number += text[i++], digits++;
    if (i < text.size() && text[i] == decimal) {
        number += '.';
        i++;
        while (i < text.size() && isDigit(text[i]))
            number += text[i++], digits++;
    }
    // A lone sign or decimal character is no number; ".5" and "5." both pass because digits on
    // either side of the decimal character are counted.
    if (digits == 0)
        return false;
    // The exponent is taken only when a digit follows it. "2e+" reads as 2 and leaves `at` on the
    // 'e', so the separator test in ReadPairs then fails.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        std::string exponent = "e";
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            exponent += text[e++];
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e]))
                exponent += text[e++];
            number += exponent;
            i = e;
        }
    }
    // std::from_chars takes a leading minus but rejects a leading plus.
    const char* first = number.data();
    if (*first == '+')
        first++;
    // from_chars ignores the locale and reports a value outside the range of double, such as
    // 1e999, as an error. On failure `at` may have moved over blanks, but not over the number.
    auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return false;
    at = i;
    return true;
}

// `format` must hold exactly one %s. Text beyond 1199 characters is cut off.
std::string printf1(const char* format, const char* text) {
    char out[1200];
    std::snprintf(out, sizeof out, format, text);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The fitter.

int HyperelasticFitter::ReadPairs(const std::string& text, bool semicolon) {
    // The decimal character follows from the separator, so the two can never be the same
    // character.
    const char separator = semicolon ? ';' : ',';
    const char decimal = semicolon ? ',' : '.';
    size_t at = 0;
    int read = 0;
    // Line ends count as blanks before a number, so pairs may also share a line. A third column
    // ends the reading: in "1,2,3" the pair (1, 2) is stored, then the next number would have to
    // start at the second comma. A header line of words gives no pair at all.
    for (;;) {
        double a = 0, b = 0;
        if (!readNumber(text, at, decimal, a))
            break;
        if (at >= text.size() || text[at] != separator)
            break;
        at++;
        if (!readNumber(text, at, decimal, b))
            break;
        // The three vectors and `points` grow together, and only once both numbers are read, so an
        // incomplete last pair leaves no trace. The other methods index the vectors up to `points`
        // without a check.
        strain.push_back(a);
        stress.push_back(b);
        stretch.push_back(a + 1);
        points++;
        read++;
    }
    return read;
}

bool HyperelasticFitter::ReadCsv(const std::string& file, double poisson) {
    // Set even when the file then cannot be read. ComputeInvariants and ComputeRow take the
    // lateral contraction in the uniaxial test from it.
    nu = poisson == 0 ? 0.5 : poisson;
    // ReadPairs appends, so the data of an earlier file must go first; otherwise two tests would
    // be fitted as one.
    points = 0;
    strain.clear();
    stress.clear();
    stretch.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadPairs(text, FileFirstLineHasSemicolon(file)) > 0;
}

// For stretches whose product is J, J1 = I1 J^(-2/3) and J2 = I2 J^(-4/3), so both are 3 at lambda
// = 1. g1 and g2 are what each contributes to the nominal stress in one loaded direction.
// ComputeRow combines the four values into the nine columns.
void HyperelasticFitter::ComputeInvariants() {
    const double l = lambda;
    switch (test) {
    case kEquibiaxial:
        J1 = std::pow(l, -4) + 2 * l * l;
        J2 = std::pow(l, 4) + 2 / (l * l);
        // Half of dJ1/dlambda = 4 (l - l^-5), because two equal stresses share the work in this
        // test. g2 is likewise half of 4 (l^3 - l^-3), which equals l^2 g1.
        g1 = 2 * (l - std::pow(l, -5));
        g2 = l * l * g1;
        volumeTerm = 0;
        break;
    case kPureShear:
        // The stretches are l, 1 and 1/l, for which both invariants coincide. The C10 and C01
        // columns are then identical, so this test alone cannot tell the two coefficients apart.
        J1 = J2 = l * l + 1 / (l * l) + 1;
        g1 = g2 = 2 * l - 2 / (l * l * l);
        volumeTerm = 0;
        break;
    default: { // uniaxial, lateral stretch lambda^-nu
        // Here J = l^(1 - 2n), and the exponents come from multiplying it into I1 and I2. With n =
        // 0.5 they reduce to the incompressible case: J1 = l^2 + 2/l, g1 = 2 (l - l^-2), g2 = 2 (1
        // - l^-3).
        const double n = nu;
        J1 = 2 * std::pow(l, -(2 * n + 2) / 3) + std::pow(l, (4 * n + 4) / 3);
        J2 = 2 * std::pow(l, (2 * n + 2) / 3) + std::pow(l, -(4 * n + 4) / 3);
        g1 = 4.0 / 3.0 * (n + 1) * (std::pow(l, (4 * n + 1) / 3) - std::pow(l, (-5 - 2 * n) / 3));
        g2 = 4.0 / 3.0 * (n + 1) * (std::pow(l, (2 * n - 1) / 3) - std::pow(l, (-7 - 4 * n) / 3));
        // This is J - 1, the relative volume change. It is 0 at n = 0.5 and at l = 1.
        volumeTerm = std::pow(l, 1 - 2 * n) - 1;
        break;
    }
    }
}

void HyperelasticFitter::ComputeRow() {
    ComputeInvariants();
    // The derivative of the volume energy (C10 + C01) / (1 - 2 nu) (J - 1)^2. The factor 1 - 2 nu
    // cancels against dJ/dlambda, so nu = 0.5 needs no special case, and only the first two
    // columns receive the term.
    const double a = test == kUniaxial ? 2 * std::pow(lambda, -2 * nu) * volumeTerm : 0;
    // The energy is the sum of Cij u^i v^j, and each column is the derivative of its term by the
    // product rule: C11 goes with u v and gives u g2 + v g1. At lambda = 1 u, v, g1, g2 and `a`
    // are all 0, so the whole row is 0 and the predicted stress is 0 whatever the coefficients.
    const double u = J1 - 3, v = J2 - 3;
    row[0] = g1 + a;
    row[1] = g2 + a;
    row[2] = 2 * u * g1;
    row[3] = u * g2 + v * g1;
    row[4] = 2 * v * g2;
    row[5] = 3 * u * u * g1;
    row[6] = u * u * g2 + 2 * u * v * g1;
    row[7] = 2 * u * v * g2 + v * v * g1;
    row[8] = 3 * v * v * g2;
}

double HyperelasticFitter::PredictStress(double at) {
    lambda = at;
    ComputeRow();
    double nominal = 0;
    for (int i = 0; i < kCount; i++)
        nominal += coefficients[i] * row[i];
    trueStress = std::pow(lambda, 2 * nu + 1) * nominal;
    return nominal;
}

// `largeStrain` belongs to the last successful fit, not to the check box, so the prediction stays
// in the measure the coefficients were fitted with.
double HyperelasticFitter::PredictTarget(int i) {
    double nominal = PredictStress(stretch[i]);
    return largeStrain ? stretch[i] * nominal : nominal;
}

bool HyperelasticFitter::Fit(bool withCorrection) {
    // 1. Targets.
    targetX.assign(points, 0);
    targetY.assign(points, 0);
    for (int i = 0; i < points; i++) {
        targetX[i] = withCorrection ? std::log(stretch[i]) : strain[i];
        targetY[i] = withCorrection ? stretch[i] * stress[i] : stress[i];
    }
    // 2. Normal equations of the relative error.
    double A[kCount][kCount] = {}, b[kCount] = {};
    bool physical = true; // every stretch above 0
    for (int i = 0; i < points; i++) {
        // Checked before the skip below, so a point with nearly zero stress but an impossible
        // stretch still makes the fit fail.
        physical = physical && stretch[i] > 0;
        const double y = targetY[i];
        // Division by y would let such a point dominate the sums. The unstrained point (0, 0) that
        // usually opens a test is left out here.
        if (std::fabs(y) < 1e-10)
            continue;
        lambda = stretch[i];
        ComputeRow();
        const double scale = withCorrection ? stretch[i] : 1.0;
        double r[kCount];
        for (int j = 0; j < kCount; j++)
            r[j] = row[j] * scale;
        for (int j = 0; j < kCount; j++) {
            // Dividing by y gives equal relative misses equal weight: predicting 9 for 10 costs
            // 0.01, the same as 0.9 for 1. Without it the large stresses would decide the fit.
            b[j] += r[j] / y;
            for (int k = 0; k < kCount; k++)
                A[j][k] += r[j] * r[k] / (y * y);
        }
    }
    // 3. Excluded coefficients pinned to 0.
    for (int j = 0; j < kCount; j++) {
        if (!excluded[j])
            continue;
        // Clearing the column as well removes the coefficient from the other equations, and the
        // nonzero diagonal keeps the matrix solvable. This must follow the summation, which fills
        // all nine rows.
        for (int k = 0; k < kCount; k++)
            A[j][k] = A[k][j] = 0;
        A[j][j] = 1e30;
        b[j] = 0;
    }
    // 4. Solve. Data with a stretch of zero or below (strain -1 or less) describe no body and
    // are refused like singular equations, and so are equations that are not finite.
    bool finite = physical;
    for (int j = 0; j < kCount; j++) {
        finite = finite && std::isfinite(b[j]);
        for (int k = 0; k < kCount; k++)
            finite = finite && std::isfinite(A[j][k]);
    }
    // MatDecompose takes an array of row pointers. It overwrites `b` with the solution, which is
    // read back below.
    double* rows[kCount];
    for (int j = 0; j < kCount; j++)
        rows[j] = A[j];
    double work[kCount];
    int perm[kCount];
    if (!finite || MatDecompose(rows, b, work, 1, kCount, perm) != 0) {
        std::fputs("data fitting error\n", stdout);
        std::fflush(stdout);
        return false;
    }
    for (int j = 0; j < kCount; j++)
        coefficients[j] = excluded[j] ? 0.0 : b[j];
    // Set together with the coefficients and only on success, because PredictTarget needs both
    // from the same fit.
    largeStrain = withCorrection;
    return true;
}

double HyperelasticFitter::Rms() {
    // Before the first fit there are no targets and the result is 0. The differences are absolute,
    // unlike the relative error that Fit minimises: misses of 3 and 4 give sqrt(25 / 2) = 3.54.
    if (points <= 0 || static_cast<int>(targetY.size()) != points)
        return 0;
    double sum = 0;
    for (int i = 0; i < points; i++) {
        double d = targetY[i] - PredictTarget(i);
        sum += d * d;
    }
    return std::sqrt(sum / points);
}

// ---------------------------------------------------------------------------------------------
// The fit dialog.

namespace {
// The three RMS texts have consecutive ids from kRms on, and kTestRadio is the first of a group
// whose index is the test number.
constexpr int kFileText = 2407, kPoissonText = 2408, kAxisText = 2220, kTestRadio = 2106,
              kLargeStrain = 2410, kStretchAxis = 2415, kCalculate = 2414, kRms = 2411,
              kGraphCurrent = 2138, kGraphAll = 2397;
constexpr int kFreeBoxes[9] = {2014, 2015, 2016, 2017, 2042, 2059, 2060, 2061, 2062};
constexpr int kResultButtons[] = {ui::IDOK, kGraphCurrent, kGraphAll, 0};
} // namespace

CDlgHyperFit::CDlgHyperFit() : ui::Dialog(kTemplate) {
    ui::MessageMap& map = Map();
    map.Command(kCalculate, [this] { OnCalculate(); });
    map.Command(kGraphCurrent, [this] { ShowGraph(false); });
    map.Command(kGraphAll, [this] { ShowGraph(true); });
}

bool CDlgHyperFit::OnInitDialog() {
    // Done before the base initialisation, so an exchange made there already finds the right
    // ticks. With the fitter's defaults C10 and C01 are ticked.
    for (int i = 0; i < 9; i++)
        free[i] = fitter.excluded[i] ? 0 : 1;
    ui::Dialog::OnInitDialog();
    std::string folder, base, extension;
    folder = SplitPath(path, base, extension);
    SetDlgItemText(kFileText, "CSV File: " + base + extension);
    char text[200];
    std::snprintf(text, sizeof text, "Poisson Ratio: %g", fitter.nu);
    SetDlgItemText(kPoissonText, text);
    // "Save Parameters" and the graphs need a fit, so they stay disabled until OnCalculate
    // succeeds.
    EnableDlgItems(*this, kResultButtons, false);
    for (int i = 0; i < 3; i++)
        SetDlgItemText(kRms + i, "");
    SetDlgItemText(kAxisText, printf1("Strain, Stress( in %s )", GetUnitName(unitCode).c_str()));
    return true;
}

void CDlgHyperFit::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Radio(kTestRadio, fitter.test);
    dx.Check(kLargeStrain, largeStrain);
    dx.Check(kStretchAxis, stretchAxis);
    for (int i = 0; i < 9; i++)
        dx.Check(kFreeBoxes[i], free[i]);
}

std::string CDlgHyperFit::Description() const {
    // One letter per test number. The clamp keeps the index valid should the radio group deliver a
    // number outside 0 to 2.
    static const char tests[] = "UBS";
    std::string text(1, tests[std::clamp(fitter.test, 0, 2)]);
    text += largeStrain ? "-LC " : " ";
    for (int i = 0; i < 9; i++) {
        text += free[i] ? '1' : '0';
        // The blanks separate the coefficients by degree: two linear, three quadratic, four cubic.
        if (i == 1 || i == 4)
            text += ' ';
    }
    return text;
}

void CDlgHyperFit::OnCalculate() {
    if (!UpdateData(true))
        return;
    // 1. Description and the free coefficients.
    std::string description = Description();
    for (int i = 0; i < 9; i++)
        fitter.excluded[i] = free[i] ? 0 : 1;
    // 2. Fit.
    bool fitted = fitter.Fit(largeStrain != 0);
    // A failed fit also disables the buttons again after an earlier success, so its result cannot
    // be saved together with the changed settings. `result` and the history keep their values.
    EnableDlgItems(*this, kResultButtons, fitted);
    if (!fitted) {
        ui::AfxMessageBox("Error Calculating Coeffients", ui::MB_OK);
        return;
    }
    // 3. Result.
    for (int i = 0; i < 9; i++)
        result[i] = fitter.excluded[i] ? 0.0 : fitter.coefficients[i];
    // 4. Error over every point, the skipped ones included.
    Fit entry;
    entry.description = description;
    // The curve is stored as numbers because the next fit replaces the coefficients it came from.
    for (int i = 0; i < fitter.points; i++)
        entry.curve.push_back(fitter.PredictTarget(i));
    char text[300];
    std::snprintf(text, sizeof text, "%s RMS= %g", description.c_str(), fitter.Rms());
    entry.rmsText = text;
    // 5. History, newest first.
    history.insert(history.begin(), entry);
    if (history.size() > 3)
        history.resize(3);
    // 6. Texts.
    UpdateCoefficientTexts();
}

void CDlgHyperFit::UpdateCoefficientTexts() {
    for (int i = 0; i < 9; i++) {
        if (!GetDlgItem(kFreeBoxes[i]))
            continue;
        char text[100];
        // An excluded coefficient shows its label alone, which sets it apart from a fitted value
        // of 0.
        if (fitter.excluded[i])
            std::snprintf(text, sizeof text, "%s", kLabels[i]);
        else
            std::snprintf(text, sizeof text, "%s %g", kLabels[i], result[i]);
        SetDlgItemText(kFreeBoxes[i], text);
    }
    for (int i = 0; i < 3; i++)
        SetDlgItemText(kRms + i, i < static_cast<int>(history.size()) ? history[i].rmsText : "");
}

void CDlgHyperFit::ShowGraph(bool all) {
    UpdateData(true);
    const int n = fitter.points;
    if (history.empty() || n <= 0)
        return;
    const std::vector<double>& x = stretchAxis ? fitter.stretch : fitter.strain;
    // The plot receives pointers into targetY and the history, so neither may change before
    // DoModal returns.
    std::vector<const double*> series{fitter.targetY.data()};
    std::vector<const char*> names{"input data"};
    std::vector<unsigned> colours{0};
    static const unsigned fitColours[3] = {0xff0000, 0x0000ff, 0x00ff00};
    size_t fits = all ? history.size() : 1;
    // ShowGraph(false) draws only history[0], the newest fit. fitColours has one entry for each of
    // the three fits the history can hold.
    for (size_t i = 0; i < fits; i++) {
        series.push_back(history[i].curve.data());
        names.push_back(history[i].description.c_str());
        colours.push_back(fitColours[i]);
    }
    // Start, end and tick step: strains from 0 to 1.5 give a step of 0.3. The ends are the first
    // and last points, not a searched minimum and maximum, so this relies on data in rising order.
    double xRange[3] = {x.front(), x.back(), (x.back() - x.front()) / 5};
    double top = std::max(fitter.targetY.back(), history.front().curve.back());
    double yRange[3] = {fitter.targetY.front(), top, (top - fitter.targetY.front()) / 5};
    CPropertyPlot plot(this, x.data(), series.data(), names.data(), static_cast<int>(series.size()), n,
                    stretchAxis ? "stretch" : "strain",
                    printf1("stress( %s )", GetUnitName(unitCode).c_str()), colours.data(), xRange,
                    yRange);
    plot.DoModal();
}

// ---------------------------------------------------------------------------------------------
// The rubber dialog.

namespace {
constexpr int kCoefficientEdits[9] = {2005, 2006, 2007, 2009, 2010, 2011, 2064, 2065, 2066};
constexpr int kUnitCombo = 2169, kFitButton = 2409;
} // namespace

CMatMooney::CMatMooney() : ui::Dialog(kTemplate) {
    ui::MessageMap& map = Map();
    map.Control(kUnitCombo, ui::CBN_SELCHANGE, [this] { OnUnitChanged(); });
    map.Command(kFitButton, [this] { OnFitFromCsv(); });
}

bool CMatMooney::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kUnitCombo))) {
        static const int codes[] = {19, 24, 26, 0};
        FillComboFromTable(*combo, codes, unitCode);
    }
    ShowCoefficients();
    return true;
}

void CMatMooney::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    for (int i = 0; i < 9; i++)
        dx.Text(kCoefficientEdits[i], shown[i]);
}

int CMatMooney::SelectedUnit() const {
    auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kUnitCombo));
    // The item data, not the row number, carries the unit code.
    if (!combo || combo->GetCurSel() < 0)
        return unitCode;
    return static_cast<int>(combo->GetItemData(combo->GetCurSel()));
}

void CMatMooney::ShowCoefficients() {
    for (int i = 0; i < 9; i++)
        shown[i] = FormatSignificant(FromUserUnit(unitCode, si[i]), unitCode == 19 ? 10 : 8);
    if (IsWindow())
        UpdateData(false);
}

void CMatMooney::OnUnitChanged() {
    if (!UpdateData(true))
        return;
    // The edits still hold numbers in the old unit, so they are converted with the old unitCode
    // before it is replaced. The other way round, the same digits would merely be relabelled with
    // the new unit.
    for (int i = 0; i < 9; i++)
        si[i] = ToUserUnit(unitCode, shown[i]);
    UpdateData(true);
    unitCode = SelectedUnit();
    ShowCoefficients();
}

void CMatMooney::OnOK() {
    if (!UpdateData(true))
        return;
    // From here the opener reads `si` and `unitCode`; a failed exchange above keeps the dialog
    // open and leaves both alone.
    unitCode = SelectedUnit();
    for (int i = 0; i < 9; i++)
        si[i] = ToUserUnit(unitCode, shown[i]);
    EndDialog(ui::IDOK);
}

void CMatMooney::OnFitFromCsv() {
    // 1. The file.
    ui::FileDialog file(true, "*.csv", "", ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY,
                        "CSV File (*.csv)|*.csv||", this);
    if (file.DoModal() != ui::IDOK)
        return;
    // 2. The unit of the data.
    UpdateData(true);
    unitCode = SelectedUnit();
    // 3. The fit dialog with the shown coefficients as its result values.
    CDlgHyperFit fit;
    fit.path = file.GetPathName();
    // The stresses in the file are taken to be in the selected unit. The design row has no unit,
    // so the fitted coefficients come out in that unit too and go into `shown` without conversion.
    fit.unitCode = unitCode;
    std::copy(shown, shown + 9, fit.result);
    // 4. The data.
    if (!fit.fitter.ReadCsv(fit.path, poisson)) {
        ui::AfxMessageBox("Cannot read data from:\n" + fit.path, ui::MB_OK);
        return;
    }
    // 5. Fit; "Save Parameters" hands the coefficients back.
    fit.largeStrain = 1;
    if (fit.DoModal() != ui::IDOK)
        return;
    // Only the edits change here. `si` follows when OnOK or OnUnitChanged converts them, so
    // cancelling this dialog discards the fit.
    for (int i = 0; i < 9; i++)
        shown[i] = FormatSignificant(fit.result[i], 8);
    UpdateData(false);
}

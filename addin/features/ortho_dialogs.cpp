// The orthotropic property dialogs and the nonlinear dialog's entries to them (see
// material_dialogs.h).
//
// Layout of the orthotropic block (`MaterialNumeric::orthoValues`, SI units):
//   0..5 stress axes a, b; 6..8 Ea, Eb, Ec; 9..11 Poisson ratios; 12..14 Gab, Gbc, Gca;
//   15..20 thermal axes; 21..23 Ka, Kb, Kc; 24..26 Ba, Bb, Bc;
//   27..32 electric axes; 33..35 conductivities; 36..38 relative permittivities.
// The first value of each triple mirrors a property row of `CMatNLedit`: the dialogs show the
// row's value there and hand a changed one back to the row.
#include "addin/features/material_dialogs.h"

#include "addin/host/user_expr.h"
#include "addin/tree/unit_convert.h"

#include <algorithm>

namespace {

constexpr int kAxisA = 2005, kAxisB = 2009, kFirstValue = 2064, kSecondValue = 2067, kShear = 2070,
              kUnitStatic = 2116, kSecondUnitStatic = 2117, kStressUnitStatic = 2118,
              kShearCaption = 2490, kQuantity = 2492;
constexpr int kStress = 0, kThermal = 15, kElectric = 27;

double factorOf(const PropertyRow& row, int system) {
    return kUnitKinds[std::clamp(row.unitKind, 0, kUnitKindCount - 1)][std::clamp(system, 0, 2)]
        .factor;
}

const char* unitNameOf(const PropertyRow& row, int system) {
    return kUnitKinds[std::clamp(row.unitKind, 0, kUnitKindCount - 1)][std::clamp(system, 0, 2)]
        .name;
}

// A row takes the value the dialog shows for it when that differs from the row's own.
void takeShownValue(PropertyRow& row, float shown, int system) {
    if (shown == row.shown)
        return;
    row.shown = shown;
    row.si = static_cast<double>(shown) * factorOf(row, system);
    row.changed = 1;
}

void exchangeTriple(ui::DataExchange& dx, int first, float values[3], double min, double max) {
    for (int i = 0; i < 3; i++) {
        dx.Text(first + i, values[i]);
        if (dx.IsSaving() && !dx.Failed() && dx.GetWindow().GetDlgItem(first + i))
            dx.MinMax(static_cast<double>(values[i]), min, max);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The shared part.

bool COrthoDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (GetDlgItem(kUnitStatic))
        SetDlgItemText(kUnitStatic, unitName);
    for (PropertyRow& button : buttons) {
        button.enabled = 1;
        button.changed = 0;
        Map().Command(button.multiplierButton, [this, button] { OnMultiplierButton(button); });
    }
    if (owner)
        owner->UpdateMultiplierButtons(*this, buttons);
    return true;
}

void COrthoDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    for (int i = 0; i < 3; i++) {
        dx.Text(kAxisA + i, a[i]);
        dx.Text(kAxisB + i, b[i]);
    }
}

void COrthoDialog::OnMultiplierButton(const PropertyRow& button) {
    if (!owner)
        return;
    for (const PropertyRow& row : owner->rows)
        if (row.slot == button.slot) {
            owner->EditMultipliers(row);
            break;
        }
    owner->UpdateMultiplierButtons(*this, buttons);
}

// ---------------------------------------------------------------------------------------------
// Stress.

COrthoStressDlg::COrthoStressDlg(CMatNLedit* owner) : COrthoDialog(kTemplate, owner) {
    buttons = {{0, 0, 0, 0, 0, 2008, 0}, {0, 0, 0, 0, 0, 2028, 1}, {0, 0, 0, 0, 0, 2018, 16}};
}

bool COrthoStressDlg::OnInitDialog() {
    COrthoDialog::OnInitDialog();
    if (GetDlgItem(kStressUnitStatic))
        SetDlgItemText(kStressUnitStatic, unitName);
    return true;
}

void COrthoStressDlg::DoDataExchange(ui::DataExchange& dx) {
    COrthoDialog::DoDataExchange(dx);
    exchangeTriple(dx, kFirstValue, E, 0, 1e50);
    exchangeTriple(dx, kSecondValue, nu, -1, 0.4999999999);
    exchangeTriple(dx, kShear, G, 0, 1e50);
}

void COrthoStressDlg::OnMultiplierButton(const PropertyRow& button) {
    if (button.slot != 16 || !owner) {
        COrthoDialog::OnMultiplierButton(button);
        return;
    }
    if (!UpdateData(true))
        return;
    std::string caption = GetDlgItem(kShearCaption) ? GetDlgItemText(kShearCaption) : "";
    owner->EditMultipliersNamed(16, caption, unitName, G[0]);
    owner->UpdateMultiplierButtons(*this, buttons);
}

void CMatNLedit::OnAnisotropicStress() {
    if (!UpdateData(true))
        return;
    PropertyRow* eRow = RowOfValue(0);
    PropertyRow* vRow = RowOfValue(1);
    if (!eRow || !vRow)
        return;
    double* o = numeric.orthoValues + kStress;
    const int unit = StressUnit();
    // 1. Defaults at the first opening.
    if (!numeric.ortho[3] && o[6] == 0) {
        const double E = eRow->si, nu = vRow->si;
        for (int i = 0; i < 3; i++) {
            o[6 + i] = E;
            o[9 + i] = nu;
            o[12 + i] = E / (2 * (1 + nu));
        }
        numeric.ortho[3] = 1;
    }
    // 2. The dialog, with the rows' shown values first.
    COrthoStressDlg dialog(this);
    std::copy(o, o + 3, dialog.a);
    std::copy(o + 3, o + 6, dialog.b);
    for (int i = 0; i < 3; i++) {
        dialog.E[i] = static_cast<float>(FromUserUnit(unit, o[6 + i]));
        dialog.nu[i] = static_cast<float>(o[9 + i]);
        dialog.G[i] = static_cast<float>(FromUserUnit(unit, o[12 + i]));
    }
    dialog.E[0] = eRow->shown;
    dialog.nu[0] = vRow->shown;
    if (o[12] == 0)
        dialog.G[0] = dialog.E[0] / (2 * (1 + dialog.nu[0]));
    dialog.unitName = GetUnitName(unit);
    if (dialog.DoModal() != ui::IDOK) {
        UpdateData(false);
        return;
    }
    // 3. Back, and into the rows.
    std::copy(dialog.a, dialog.a + 3, o);
    std::copy(dialog.b, dialog.b + 3, o + 3);
    for (int i = 0; i < 3; i++) {
        o[6 + i] = ToUserUnit(unit, dialog.E[i]);
        o[9 + i] = dialog.nu[i];
        o[12 + i] = ToUserUnit(unit, dialog.G[i]);
    }
    takeShownValue(*eRow, dialog.E[0], unitSystem);
    takeShownValue(*vRow, dialog.nu[0], unitSystem);
    numeric.ortho[0] = 1;
    UpdateData(false);
}

// ---------------------------------------------------------------------------------------------
// Thermal.

COrthoThermalDlg::COrthoThermalDlg(CMatNLedit* owner) : COrthoDialog(kTemplate, owner) {
    buttons = {{0, 0, 0, 0, 0, 2008, 7}, {0, 0, 0, 0, 0, 2028, 9}};
}

bool COrthoThermalDlg::OnInitDialog() {
    COrthoDialog::OnInitDialog();
    if (GetDlgItem(kSecondUnitStatic))
        SetDlgItemText(kSecondUnitStatic, secondUnitName);
    return true;
}

void COrthoThermalDlg::DoDataExchange(ui::DataExchange& dx) {
    COrthoDialog::DoDataExchange(dx);
    for (int i = 0; i < 3; i++) {
        dx.Text(kFirstValue + i, K[i]);
        dx.Text(kSecondValue + i, B[i]);
    }
}

void CMatNLedit::OnAnisotropicThermal() {
    if (!UpdateData(true))
        return;
    PropertyRow* kRow = RowOfValue(7);
    PropertyRow* bRow = RowOfValue(9);
    if (!kRow || !bRow)
        return;
    double* o = numeric.orthoValues + kThermal;
    const double fK = factorOf(*kRow, unitSystem), fB = factorOf(*bRow, unitSystem);
    // 1. Defaults at the first opening.
    if (!numeric.ortho[4] && o[6] == 0) {
        std::fill(o + 6, o + 9, kRow->si);
        std::fill(o + 9, o + 12, bRow->si);
        numeric.ortho[4] = 1;
    }
    // 2. The dialog.
    COrthoThermalDlg dialog(this);
    std::copy(o, o + 3, dialog.a);
    std::copy(o + 3, o + 6, dialog.b);
    for (int i = 0; i < 3; i++) {
        dialog.K[i] = static_cast<float>(o[6 + i] / fK);
        dialog.B[i] = static_cast<float>(o[9 + i] / fB);
    }
    dialog.K[0] = kRow->shown;
    dialog.B[0] = bRow->shown;
    dialog.unitName = unitNameOf(*kRow, unitSystem);
    dialog.secondUnitName = unitNameOf(*bRow, unitSystem);
    if (dialog.DoModal() != ui::IDOK) {
        UpdateData(false);
        return;
    }
    // 3. Back, and into the rows.
    std::copy(dialog.a, dialog.a + 3, o);
    std::copy(dialog.b, dialog.b + 3, o + 3);
    for (int i = 0; i < 3; i++) {
        o[6 + i] = dialog.K[i] * fK;
        o[9 + i] = dialog.B[i] * fB;
    }
    takeShownValue(*kRow, dialog.K[0], unitSystem);
    takeShownValue(*bRow, dialog.B[0], unitSystem);
    numeric.ortho[1] = 1;
    UpdateData(false);
}

// ---------------------------------------------------------------------------------------------
// Electric.

COrthoElectricDlg::COrthoElectricDlg(CMatNLedit* owner, int slot) : COrthoDialog(kTemplate, owner) {
    buttons = {{0, 0, 0, 0, 0, 2008, slot}};
}

bool COrthoElectricDlg::OnInitDialog() {
    COrthoDialog::OnInitDialog();
    if (GetDlgItem(kQuantity))
        SetDlgItemText(kQuantity, quantity);
    return true;
}

void COrthoElectricDlg::DoDataExchange(ui::DataExchange& dx) {
    COrthoDialog::DoDataExchange(dx);
    for (int i = 0; i < 3; i++)
        dx.Text(kFirstValue + i, K[i]);
}

void CMatNLedit::OnAnisotropicElectro() {
    if (!UpdateData(true))
        return;
    PropertyRow* conduction = RowOfValue(12);
    PropertyRow* dielectricRow = RowOfValue(10);
    if (!conduction || !dielectricRow)
        return;
    double* o = numeric.orthoValues + kElectric;
    // 1. Defaults at the first opening.
    if (!numeric.ortho[5] && o[6] == 0) {
        std::fill(o + 6, o + 9, conduction->si);
        std::fill(o + 9, o + 12, dielectricRow->si);
        numeric.ortho[5] = 1;
    }
    // 2. The set of the case's formulation.
    const bool dielectric = ActiveCaseIsDielectric();
    PropertyRow& row = dielectric ? *dielectricRow : *conduction;
    double* set = o + (dielectric ? 9 : 6);
    const double factor = factorOf(row, unitSystem);
    COrthoElectricDlg dialog(this, row.slot);
    std::copy(o, o + 3, dialog.a);
    std::copy(o + 3, o + 6, dialog.b);
    for (int i = 0; i < 3; i++)
        dialog.K[i] = static_cast<float>(set[i] / factor);
    dialog.K[0] = row.shown;
    dialog.unitName = unitNameOf(row, unitSystem);
    dialog.quantity = GetDlgItem(row.label) ? GetDlgItemText(row.label) : "Unknown";
    if (dialog.DoModal() != ui::IDOK) {
        UpdateData(false);
        return;
    }
    // 3. Back, and into the row.
    std::copy(dialog.a, dialog.a + 3, o);
    std::copy(dialog.b, dialog.b + 3, o + 3);
    for (int i = 0; i < 3; i++)
        set[i] = dialog.K[i] * factor;
    takeShownValue(row, dialog.K[0], unitSystem);
    numeric.ortho[2] = 1;
    UpdateData(false);
}

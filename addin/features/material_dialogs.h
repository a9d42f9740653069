// The material property dialogs: `CMatEdit` ("Material Edit", template 2236) for a linear
// material, `CMatNLedit` ("Non-Linear/Anisotropic Material Edit", template 2244) for a
// nonlinear one with its stress models and multiplier tables, the model dialogs `CMatMohr`
// (2278) and `CMatFoam` (2277), and the orthotropic dialogs `COrthoStressDlg` (2304),
// `COrthoThermalDlg` (2308) and `COrthoElectricDlg` (2307).
//
// The dialogs hold values in SI units and show them in one of three unit systems (combo 2075:
// "USA(ips)", "SI(mks)", "SI(cgs)"). Each property row keeps its SI value apart from the value
// shown: the SI value changes only when the user changes the shown value by more than the
// noise a float passing through an edit box makes, so OK without edits gives back every SI
// value bit for bit.
#pragma once

#include "addin/features/fv_material.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

// The unit of a property kind (rows 0..8) in a unit system (0 USA(ips), 1 SI(mks), 2 SI(cgs)):
// its name and its factor to SI (SI value = shown value x factor).
struct UnitKindEntry {
    const char* name;
    double factor;
};
constexpr int kUnitKindCount = 9;
extern const UnitKindEntry kUnitKinds[kUnitKindCount][3];
// The unit-table code of the stress unit of a unit system: 24 psi, 19 Pa(N/m^2), 26 dyne/cm^2.
int StressUnitOfSystem(int system);

// One line of a property dialog.
struct PropertyRow {
    int edit, label, unitLabel, valueIndex, unitKind;
    int multiplierButton = 0; // CMatNLedit only
    int slot = 0;             // CMatNLedit only
    float shown = 0;          // in the chosen unit system, bound to the edit
    double si = 0;            // N/m^2, kg/m^3, ...
    int changed = 0;
    int enabled = 0;
};

// What both property dialogs share: the rows, the unit system, the physics enabling.
class CMatPropertyDialog : public ui::Dialog {
  public:
    CMatPropertyDialog(int templateId, std::vector<PropertyRow>& rows)
        : ui::Dialog(templateId), rows(rows) {}

    std::string name;
    int physics[4] = {}; // Stress, Thermal, Electro, Fluid (shown only)
    int unitSystem = 1;
    std::vector<PropertyRow>& rows; // the class's table, lives as long as the add-in

    // Resets every row from `values`: SI value, shown value (as a float), no flags.
    static void ResetRows(std::vector<PropertyRow>& rows, const StandardValues& values);
    // Writes the SI value of every changed row into `values`.
    void TakeChangedRows(StandardValues& values) const;
    // The row of standard value `index`; null when the dialog has none.
    PropertyRow* RowOfValue(int index);

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Unit labels and shown values of the current unit system, into the controls.
    void ShowValues();
    void OnUnitSystemChanged();
    // The labels (and multiplier buttons) of the rows of the active physics enabled.
    void EnableByPhysics();
    void ApplyRowEnabling();
};

class CMatEdit : public CMatPropertyDialog {
  public:
    static constexpr int kTemplate = 2236;
    CMatEdit();
    static std::vector<PropertyRow>& Rows();
};

class CMatNLedit : public CMatPropertyDialog {
  public:
    static constexpr int kTemplate = 2244;
    CMatNLedit();
    static std::vector<PropertyRow>& Rows();

    MaterialNumeric numeric;                     // a full copy of the material's block
    std::vector<MaterialMultiplier> multipliers; // a copy of its multiplier list

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    int StressUnit() const { return StressUnitOfSystem(unitSystem); }
    void UpdateModelText();
    void EnableByModel();
    // The texts of the multiplier buttons of `rows` (button id and slot of each).
    void UpdateMultiplierButtons(ui::Window& dialog, const std::vector<PropertyRow>& buttons);
    // The button text of multiplier slot `slot`.
    std::string MultiplierButtonText(int slot) const;
    // Edits the multiplier tables of `slot` with the row's label, unit and shown value.
    void EditMultipliers(const PropertyRow& row);
    void EditMultipliersNamed(int slot, const std::string& quantity, const std::string& unit,
                              double shownValue);

    void OnModelChanged();
    void OnMohr();
    void OnRubber();
    void OnFoam();
    void OnAnisotropicStress();
    void OnAnisotropicThermal();
    void OnAnisotropicElectro();
    // Check boxes 2486..2488: the first tick opens the dialog of that physics.
    void OnOrthoCheck(int physics);

  private:
    void afterModelDialog();
};

class CMatMohr : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2278;
    CMatMohr() : ui::Dialog(kTemplate) {}
    double cohesion = 0, friction = 0;
    std::string unitName;
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

class CMatFoam : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2277;
    CMatFoam() : ui::Dialog(kTemplate) {}
    double shearModulus = 0;
    std::string unitName;
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

// What the three orthotropic dialogs share: the axes, the unit statics and the multiplier
// buttons that edit the tables of the opening `CMatNLedit`.
class COrthoDialog : public ui::Dialog {
  public:
    COrthoDialog(int templateId, CMatNLedit* owner) : ui::Dialog(templateId), owner(owner) {}
    CMatNLedit* owner; // lent
    double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    std::string unitName, secondUnitName;
    std::vector<PropertyRow> buttons; // multiplier buttons (button id, slot)

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // A multiplier button: the owner edits the slot's tables, then the texts follow.
    virtual void OnMultiplierButton(const PropertyRow& button);
};

class COrthoStressDlg : public COrthoDialog {
  public:
    static constexpr int kTemplate = 2304;
    explicit COrthoStressDlg(CMatNLedit* owner);
    float E[3] = {}, nu[3] = {}, G[3] = {};
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnMultiplierButton(const PropertyRow& button) override;
};

class COrthoThermalDlg : public COrthoDialog {
  public:
    static constexpr int kTemplate = 2308;
    explicit COrthoThermalDlg(CMatNLedit* owner);
    float K[3] = {}, B[3] = {};
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

class COrthoElectricDlg : public COrthoDialog {
  public:
    static constexpr int kTemplate = 2307;
    COrthoElectricDlg(CMatNLedit* owner, int slot);
    float K[3] = {};
    std::string quantity;
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

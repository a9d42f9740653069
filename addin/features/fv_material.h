// The material pane `CFvMaterial`: one material of an analysis case (its property values in SI
// units, its physics, where the values come from, its associated body values and the host
// bodies assigned to it), and two services of the materials: `IsPhysicsActive` and the repair
// of bodies listed by more than one material.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/features/material_library.h"
#include "ui/controls.h"

#include <string>
#include <vector>

class CFvBody;

// One nonlinear multiplier table of one property (edited through the dependency-table dialog).
struct MaterialMultiplier {
    int flags = 0;    // bit 0: empty record (skipped everywhere)
    int index = -1;   // position in the material's list; -1 not yet stored
    int next = 0;     // 1-based position of the next record of the slot; 0 last
    int slot = 0;     // multiplier slot 0..16
    int variable = 0; // 0 temperature, 1 stress, 2 strain, 3 voltage, 5 time, 6 frequency
    int unit = 39;    // unit code of the variable
    int format = 0;   // 0 data pairs, 1 polynomial, 2 exponential law
    int disabled = 0; // nonzero: kept but not applied
    std::vector<double> values;
    bool operator==(const MaterialMultiplier&) const = default;
};

// The numeric block of a material record, copied as a whole.
struct MaterialNumeric {
    StandardValues standard{};      // "d2std", SI units, standard-value order
    int multiplierHeads[17] = {};   // derived from the multiplier list
    float referenceTemperature = 0; // "f3heat"
    float heatGeneration = 0;
    float thickness = 0.1f;        // metres
    int physics[4] = {1, 0, 0, 0}; // "i4phy": Stress, Thermal, Electro, Fluid
    int source = 0;                // 0 library, 1 edited (2, 3 from stored records)
    int reserved = 0;
    int temperatureUnit = 39;        // unit code
    int heatUnit = 49;               // 48 watts/m^3, 49 BTU/s/in^3
    int nonlinear[9] = {};           // "i6nonlin": flag, -, stress model, hardening flags, ...
    double nonlinearValues[15] = {}; // "d7nonlin"
    double reservedDoubles[3] = {1, 1, 1};
    int reservedInts[4] = {};
    int ortho[6] = {};           // "i7ortho"
    double orthoValues[39] = {}; // "d7ortho"
};

// The material record: the numeric block, category, name, bodies and multipliers.
struct MaterialData : MaterialNumeric {
    std::string category;                        // "s1cat": library category, or "Edited"
    std::string name;                            // "s2name"
    std::vector<GeoRef> bodies;                  // "riGeo": host bodies (kind 0 or 1, id, 0)
    std::vector<MaterialMultiplier> multipliers; // "NLM"

    // The built-in numeric defaults (the standard values of a structural steel).
    void SetDefaults();
    // The associated-value units of the active case (or of the host's length unit).
    void SetCaseUnits();
};

// The 15 built-in standard values.
extern const StandardValues kDefaultStandardValues;

class CFvMaterial : public CFvBase {
  public:
    static constexpr int kTemplate = 2219;
    static constexpr int kEditMaterials = 2152, kStress = 2014, kThermal = 2015, kElectro = 2016,
                         kFluid = 2017, kCategory = 2075, kName = 2076, kSource = 2102,
                         kNonlinear = 2361, kModelText = 2382, kCountText = 2387,
                         kSetAssociated = 2388, kAssociatedText = 2389;
    static constexpr unsigned kRefreshMessage = ui::WM_USER + 7;

    CFvMaterial();

    MaterialData edit;            // the working record, bound to the controls
    MaterialData saved;           // the committed record the writers use
    std::vector<GeoRef> pickList; // the bodies the last "Add Bodies" picked
    std::string addButtonCaption;

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void UpdateDisplay() override;
    void OnShowPane(bool shown) override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf* subPane) override;
    int SyncGeometry(bool remove) override;
    std::string GetAddButtonCaption() override { return addButtonCaption; }
    void OnPickEnded(bool cancelled) override;
    void ScaleLengths(double factor) override;
    // The record "CFvMaterial" from and into the saved copy.
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;

    // Whether the shell thickness applies to the case (3-D or plane stress, and no solids or
    // solids meshed as shells).
    bool ShellThicknessApplies() const;
    void SetDefaultMaterial(MaterialData& data);
    void FillLibraryCombos(bool selectDefault);
    bool ReadLibraryChoice();
    void UpdateModelText();
    void UpdateCountText();
    void UpdateAssociatedText();
    void TakeAssociatedValues(const CFvBody& body);

    void OnCategoryChanged();
    void OnSourceChanged();
    void OnEditMaterials();
    // "Edit Materials" of a nonlinear material: the nonlinear dialog.
    void OnEditNonlinear();
    void OnNonlinearToggled();
    void OnPhysicsClicked(int id);
    void OnSetAssociated();

  protected:
    void OnAddGeometry() override;

  private:
    ui::ComboBox categoryCombo_, nameCombo_;
};

// Whether the physics that a multiplier variable needs is active in the current case: 0 the
// Thermal flag, 1 and 2 Stress or Fluid, 3 Electro, 4 Fluid, 5 not a frequency analysis, 6 a
// frequency analysis; 0 for other codes and without a case.
int IsPhysicsActive(int code);

// Removes `ref` from `refs` (the first equal kind and id); whether it was there.
bool RemoveGeoRef(std::vector<GeoRef>& refs, const GeoRef& ref);

// The body pane `CFvBody`: the values of one body beside its material (shell or plane-stress
// thickness, reference temperature without thermal expansion, volumetric heat generation), as a
// body leaf under its material (the values override the material's only while "Override
// Material Associated Values" is ticked) or as a material's "Associated Values" sub-pane
// (material mode: it edits the material's own defaults and has no body).
#pragma once

#include "addin/features/fv_base.h"
#include "ui/controls.h"

class CFvMaterial;

// The values of a body, in record order.
struct BodyValues {
    int overrideMaterial = 0;       // "i2Ovr": the values below apply (body leaves)
    float referenceTemperature = 0; // in its unit
    float heatGeneration = 0;       // in its unit
    float thickness = 0;            // base length unit (metres)
    int flags[2] = {0, 0};          // "i4heat": carried through unchanged
    int temperatureUnit = 39;       // unit code
    int heatUnit = 49;              // unit code
    bool operator==(const BodyValues&) const = default;
};

class CFvBody : public CFvBase {
  public:
    static constexpr int kTemplate = 2281;
    static constexpr int kOverride = 2383, kTemperature = 2174, kHeat = 2155, kThickness = 2243,
                         kTemperatureUnit = 2175, kHeatUnit = 2176, kLengthUnitText = 2220,
                         kThermalGroup = 2047, kThicknessLabel = 2022;

    CFvBody();

    GeoRef body{};                   // "i1keid": the host body (no meaning in material mode)
    CFvMaterial* material = nullptr; // lent: the owner material
    BodyValues saved, edit;
    int materialMode = 0; // 1: the material's "Associated Values" sub-pane
    int newBody = 0;      // added by a model sync; cleared by saving
    int missing = 0;      // the host no longer has the body (the case's sync)

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void UpdateDisplay() override;
    void OnShowPane(bool shown) override;
    void UpdateControls() override { UpdateEnableState(); }
    void UpdateUnits() override { UpdateUnitCombos(); }
    void SaveData() override;
    void CancelChanges() override;
    void ScaleLengths(double factor) override;
    // The record "CFvBody" from and into the saved copy.
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;

    void UpdateEnableState();
    void UpdateUnitCombos();
    void ShowUnitsCaption();
    // The model pane's refresh after its shell option changed.
    void RefreshShellOption();
    // Whether the thickness applies to this case (solids meshed as shells, or no solids; 3-D or
    // plane stress).
    bool ThicknessApplies() const;
    // Whether the material's thermal values apply (its Thermal flag: the edit copy in material
    // mode, the saved copy otherwise).
    bool ThermalApplies() const;

  private:
    ui::ComboBox temperatureCombo_, heatCombo_;
};

// Fixed temperature, fixed voltage and fixed velocity (plain and fluid) constraints.
//
// Each pane keeps its data twice (`saved` for files and texts, `edit` bound to the controls);
// `advData` points at `edit.advanced` and `currentList` at `edit.geometry`.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/features/fv_subpanes.h"
#include "addin/tree/feature_records.h"

#include <string>
#include <vector>

namespace ui {
class ComboBox;
}

struct ScalarConstraintData {
    float value = 0;
    int unit = 39; // "F" (temperature) or 41 "volt" (voltage)
    std::vector<GeoRef> geometry;
    AdvData advanced;
};

// Temperature (kind 0) and voltage (kind 1) share one pane class.
class CFvcScalar : public CFvBase {
  public:
    static constexpr int kValue = 2089, kUnitCombo = 2169;
    CFvcScalar(int templateId, int kind);

    const int kind; // 0 temperature, 1 voltage
    ScalarConstraintData saved, edit;
    std::string addButtonCaption;

    // The tree text of the edit data ("Fix T = %g %s", "Fix Volts = %g %s").
    std::string ComposeText() const;
    void UpdateUnitCombo();

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void OnPaint(ui::PaintContext& dc) override { PaintTimeTables(dc); }
    bool HasSymbol() const override { return true; }
    int SymbolCategory() const override { return 2; }
    void RedrawSymbol() override;
    void UpdateDisplay() override;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void OnShowPane(bool shown) override;
    void UpdateControls() override;
    void UpdateUnits() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf* subPane) override;
    int SyncGeometry(bool remove) override;
    std::string GetAddButtonCaption() override { return addButtonCaption; }
    void OnPickSelectionChanged() override;
    void OnPickEnded(bool cancelled) override;

  protected:
    void OnAddGeometry() override;

  private:
    ui::ListBox* listBox();
};

class CFvcTemperature : public CFvcScalar {
  public:
    CFvcTemperature() : CFvcScalar(2214, 0) {}
};
class CFvcVoltage : public CFvcScalar {
  public:
    CFvcVoltage() : CFvcScalar(2241, 1) {}
};

struct VelocityConstraintData {
    float velocity[3] = {0, 0, 0};
    float vorticity[3] = {0, 0, 0}; // rad/s
    float pressure = 0;
    int pressureUnit = 24; // "psi"; "Pa(N/m^2)" in a metric case
    int use[3] = {1, 1, 1};
    int useVorticity[3] = {0, 0, 0};
    int usePressure = 0;
    int unit = 8; // length unit of the velocity (per second)
    int spare = 0;
    Coord coordinates = worldCoord();
    std::vector<GeoRef> geometry;
    AdvData advanced;

    static Coord worldCoord() {
        Coord c;
        c.type = -1;
        return c;
    }
};

class CFvcVelocity : public CFvBase {
  public:
    static constexpr int kUnitCombo = 2169, kPressureCombo = 2151, kCoordCombo = 2034,
                         kSetCoordinates = 2035;
    CFvcVelocity();

    VelocityConstraintData saved, edit;
    int isFluid = 0;
    std::string addButtonCaption;

    // Turns the pane into the fluid variant (velocity, vorticity and pressure).
    void SetFluidVariant();
    void UpdateAxisLabels();
    void UpdateUnitCombos();
    // The tree text (clears the hidden flags of the fluid variant in a 2-D analysis first).
    std::string ComposeText();
    // The symbol colour of the variant.
    void Colour(float rgb[3]) const;

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void OnPaint(ui::PaintContext& dc) override { PaintTimeTables(dc); }
    bool HasSymbol() const override { return true; }
    void RedrawSymbol() override;
    void UpdateDisplay() override;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void OnShowPane(bool shown) override;
    void UpdateControls() override { UpdateAxisLabels(); }
    void UpdateUnits() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf* subPane) override;
    int SyncGeometry(bool remove) override;
    std::string GetAddButtonCaption() override { return addButtonCaption; }
    void OnPickSelectionChanged() override;
    void OnPickEnded(bool cancelled) override;

  protected:
    void OnAddGeometry() override;

  private:
    ui::ComboBox* combo(int id);
    ui::ListBox* listBox();
    bool twoDimensional() const;
    void onVelocityKillFocus();
};

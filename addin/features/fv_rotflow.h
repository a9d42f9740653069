// Rigid rotation and fluid in/out-flow constraints.
//
// Each pane keeps its data twice (`saved`, `edit`); `advData` points at `edit.advanced` and
// `currentList` at `edit.geometry`.
#pragma once

#include "addin/features/fv_base.h"

#include <string>
#include <vector>

struct RotationData {
    int angleUnit = 0; // 0 radian, 1 degree
    int constantRate = 0;
    int target = 0;              // 0 deformation, 1 fluid velocity
    float origin[3] = {0, 0, 0}; // model base length unit
    float axis[3] = {0, 0, 1};
    float angle = 0.785398f; // or rate per second, in the angle unit
    std::vector<GeoRef> geometry;
    AdvData advanced;
};

class CFvcFixRotate : public CFvBase {
  public:
    static constexpr int kAngle = 2089, kUnitCombo = 2169, kConstantRate = 2428,
                         kDeformation = 2106, kFluid = 2107, kSetCenterAxis = 2035;
    CFvcFixRotate();

    RotationData saved, edit;
    float drawnSign = 1;     // sign of the angle last drawn
    int originTextUnit = -1; // the length unit the origin text was written in
    std::string addButtonCaption;

    std::string ComposeText() const;
    void UpdateRateLabel();
    // A constant rate forces the unity time table (with a warning when it was not).
    void CheckRateTimeTable();
    void UpdateOriginAxisText();
    void OnSetCenterAxis();
    // The target radios (also the fluid rule at initialisation and cancel, without warning).
    void OnTargetChanged(bool warn);

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void OnPaint(ui::PaintContext& dc) override { PaintTimeTables(dc); }
    bool HasSymbol() const override { return true; }
    bool ShowSymbol(bool show) override;
    void RedrawSymbol() override;
    void UpdateDisplay() override;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void OnShowPane(bool shown) override;
    void UpdateControls() override;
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
    void onAngleChanged();
    ui::ListBox* listBox();
};

struct FlowData {
    float pressure = 0;
    float velocity = 0;
    int usePressure = 1;
    int useVelocity = 0;
    int pressureUnit = 24; // "psi"; "Pa(N/m^2)" in a metric case
    int velocityUnit = 8;  // "inch"; "meter" in a metric case
    int direction = 0;     // 0 inflow, 1 outflow
    std::vector<GeoRef> geometry;
    AdvData advanced;
};

class CFvcInOutFlow : public CFvBase {
  public:
    static constexpr int kPressure = 2089, kVelocity = 2090, kUsePressure = 2528,
                         kUseVelocity = 2527, kPressureUnit = 2173, kVelocityUnit = 2171,
                         kInflow = 2106, kOutflow = 2107;
    CFvcInOutFlow();

    FlowData saved, edit;
    std::string addButtonCaption;

    std::string ComposeText() const;
    void UpdateUnitCombos();
    // The allowed kinds of the pick: 6 (faces, edges) for an outflow or a model of sheets or
    // solids meshed as shells, else 4.
    int AllowedKinds() const;

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void OnPaint(ui::PaintContext& dc) override { PaintTimeTables(dc); }
    bool HasSymbol() const override { return true; }
    int SymbolCategory() const override { return 4; }
    void RedrawSymbol() override;
    void UpdateDisplay() override;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void OnShowPane(bool shown) override;
    void UpdateControls() override;
    void UpdateUnits() override { UpdateUnitCombos(); }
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

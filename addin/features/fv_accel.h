// The loads on the whole model: a body acceleration `CFvAccel` (gravity, for instance) and a
// rotating frame `CFvRotate` (centrifugal load, optionally with Coriolis). A case has at most
// one of each. Neither holds a geometry list or advanced data: the time dependence is a time
// table of their own. Each pane keeps an edit copy bound to its controls and a saved copy.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/features/time_table.h"
#include "ui/controls.h"

struct AccelData {
    float value = 1;                    // magnitude; its sign gives the sense
    float direction[3] = {0, 0, -1};    // unit direction
    int unit = 43;                      // unit code: 43 "gravity", else a length per s^2
    int updateMagnitude = 0;            // the direction sub-pane's "Update Magnitude also"
    TimeTable time;                     // "rdTime"; empty until drawn in a time-dependent case
};

struct RotateData {
    float rate = 60;                    // rotation rate; its sign gives the sense
    float centre[3] = {0, 0, 0};        // a point on the axis, model length units
    float axis[3] = {0, 0, 1};          // unit direction of the axis
    int rateUnit = 0;                   // 0 rpm, 1 rps, 2 rad/s, 3 deg/s
    int coriolis = 1;                   // include the Coriolis effect
    int updateMagnitude = 0;
    TimeTable time;
};

// The acceleration (template 2217).
class CFvAccel : public CFvBase {
  public:
    static constexpr int kTemplate = 2217;
    CFvAccel();

    AccelData edit, saved;
    int unitIndex = 0; // the unit combo's selection

    bool HasSymbol() const override { return true; }
    void RedrawSymbol() override;
    // "Accel = %g %s" (with " /s^2" for a length unit) from the saved copy.
    void UpdateDisplay() override;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void UpdateControls() override;
    void UpdateUnits() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf* subPane) override;
    int SyncGeometry(bool) override { return 0; }

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnPaint(ui::PaintContext& dc) override;

    // The unit codes of the combo for the case's unit system (0-terminated).
    const int* UnitCodes() const;
    void FillUnitCombo();
    void ShowReadout();
    void OnSetDirection();
    void OnReverse();
    void OnTimeDependence();

  private:
    ui::ComboBox units_;
};

// The rotating frame (template 2220).
class CFvRotate : public CFvBase {
  public:
    static constexpr int kTemplate = 2220;
    CFvRotate();

    RotateData edit, saved;
    int readoutUnit = -1; // the case's length unit of the last read-outs

    bool HasSymbol() const override { return true; }
    // Showing with a changed length unit rewrites the read-outs first.
    bool ShowSymbol(bool show) override;
    void RedrawSymbol() override;
    // "Rotate %g %s" with "rpm", "rps", "Rad/s", "Deg/s" from the saved copy.
    void UpdateDisplay() override;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void UpdateControls() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf* subPane) override;
    int SyncGeometry(bool) override { return 0; }

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnPaint(ui::PaintContext& dc) override;

    void ShowReadouts();
    void OnSetDirection();
    void OnSetCentre();
    void OnReverse();
    void OnTimeDependence();
};

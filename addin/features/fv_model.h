// The "Model" folder pane: the case's unit system (a standard system or custom units), the
// option "Mesh Solid as Shell", new and unused materials, and enabling exactly the bodies the
// host shows.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/host/unit_system.h"

#include <string>

class CFvModel : public CFvBase {
  public:
    static constexpr int kTemplate = 2222;
    static constexpr int kPartUnit = 2212, kAddMaterial = 2384, kRemoveUnused = 2385,
                         kUnitSystem = 2168, kCustomUnits = 2526, kCustomNote = 2530,
                         kEnableVisible = 2275, kShell = 2242;
    CFvModel();

    UnitSystem edit;   // the edited unit system
    int unitIndex = 1; // combo 2168: "US", "Metric-MKS", "Metric-CGS", "Metric-mMKS"
    int shell = 0;     // "Mesh Solid as Shell"

    // The combo index of a unit-system type, and the standard system number of an index.
    static int IndexOfType(int type);
    static int SystemOfIndex(int index);

    void UpdateCustomLabel();
    void OnUnitSystemChanged();
    void OnCustomUnits();

    void UpdateDisplay() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf*) override {}
    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void PrefixItemText(std::string&) const override {}
};

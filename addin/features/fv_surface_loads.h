// The thermal and electric surface loads: a heat input (`CFvLHeat`), an electric current
// (`CFvLCurrent`) and charge (`CFvLCharge`) input, each per area or total, a convection
// (`CFvLConvection`) and a radiation (`CFvLRadiation`) boundary. One pane class,
// `CFvSurfaceLoad`, serves the five; the subclasses differ in their template and kind.
//
// The pane keeps its data twice (`saved`, what the settings file and the model file use;
// `edit`, bound to the controls). Invariants: `advData` points at `edit.advanced`,
// `currentList` at `edit.geometry`; in a planar case the mode read from or written to the
// controls is always per area.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/tree/feature_records.h"

#include <string>
#include <vector>

namespace ui {
class ComboBox;
}

// The record of a surface load, in the four header words of its settings record:
//   heat, current, charge: "i1" unit, lengthUnit, mode; "f1" value;
//   convection: "i1" unit (temperature), coefficientUnit; "f1" value (ambient), coefficient;
//   radiation: "i1" unit (temperature); "f1" value (ambient), coefficient (emission factor);
// then "riGeo" and "AdvData".
struct SurfaceLoadData {
    float value = 100;        // heat, current or charge; the ambient temperature (0)
    float coefficient = 1;    // convection coefficient or emission factor
    int unit = 59;            // heat unit code (56 amperes, 58 coulomb); temperature unit code
    int lengthUnit = 8;       // the area's length unit (heat, current, charge)
    int mode = 0;             // heat, current, charge: 0 per area, 1 total
    int coefficientUnit = 50; // convection: the coefficient's unit code
    std::vector<GeoRef> geometry;
    AdvData advanced;
};

enum SurfaceLoadKind {
    kSurfaceHeat = 0,
    kSurfaceCurrent = 1,
    kSurfaceCharge = 2,
    kSurfaceConvection = 3,
    kSurfaceRadiation = 4
};

class CFvSurfaceLoad : public CFvBase {
  public:
    static constexpr int kPerArea = 2106, kTotal = 2107, kValue = 2089, kCoefficient = 2005,
                         kUnitCombo = 2169, kCoefficientCombo = 2170, kAreaCombo = 2171;

    CFvSurfaceLoad(int templateId, int kind);

    const int kind;
    SurfaceLoadData edit, saved;
    std::string addButtonCaption;

    // Whether the kind has the per-area / total choice (heat, current, charge).
    bool HasMode() const { return kind <= kSurfaceCharge; }
    // Whether the model's solid bodies are meshed as solids.
    bool SolidModel() const;
    bool IsPlanar() const { return GetDimensionKind() != 0; }
    const char* RecordName() const;
    // The tree text of `data`.
    std::string ComposeText(const SurfaceLoadData& data) const;
    // The pick's prompt and allowed kinds for the present mode.
    std::string PickPrompt() const;
    int PickFlags() const;

    void OnPerArea();
    void OnTotal();
    void FillUnitCombos();

    // Pane slots.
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
    void UpdateUnits() override { FillUnitCombos(); }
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
    void fillGeometryList();
    // The mode switch's common tail: symbol, units, modified, pick ended, symbol timer.
    void afterModeSwitch();
    void toRecord(FeatureRecord& record) const;
    void fromRecord(const FeatureRecord& record);
};

class CFvLHeat : public CFvSurfaceLoad {
  public:
    CFvLHeat() : CFvSurfaceLoad(2225, kSurfaceHeat) {}
};
class CFvLCurrent : public CFvSurfaceLoad {
  public:
    CFvLCurrent() : CFvSurfaceLoad(2284, kSurfaceCurrent) {}
};
class CFvLCharge : public CFvSurfaceLoad {
  public:
    CFvLCharge() : CFvSurfaceLoad(2298, kSurfaceCharge) {}
};
class CFvLConvection : public CFvSurfaceLoad {
  public:
    CFvLConvection() : CFvSurfaceLoad(2224, kSurfaceConvection) {}
};
class CFvLRadiation : public CFvSurfaceLoad {
  public:
    CFvLRadiation() : CFvSurfaceLoad(2242, kSurfaceRadiation) {}
};

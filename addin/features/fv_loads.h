// The directed loads on picked geometry: a concentrated force or torque (`CFvForce`), a force
// per length on edges (`CFvForcePerLen`) and a pressure on faces, or on edges in a planar case
// (`CFvPressure`, which with its fluid flag is also the fluid pressure). All three share
// `CFvDirectedLoad`: a magnitude with a unit, a direction given by a `Coord` (its first
// direction, and its type: 0 along the surface normal, 1 fixed, 2 cylindrical, 3 spherical),
// the entity list and the advanced data.
//
// The pane keeps its data twice (`saved`, what the settings file, the model file and the tree
// text use; `edit`, bound to the controls). Invariants: `advData` points at `edit.advanced`,
// `currentList` at `edit.geometry`; `kind` never changes after construction, nor does the fluid
// flag once set; `signMemo` is +1 or -1, the sign of the magnitude the symbol was last drawn
// with (+1 before any drawing, so that typing a negative value turns the arrows at once).
#pragma once

#include "addin/features/fv_base.h"
#include "addin/features/fv_subpanes.h"
#include "addin/tree/feature_records.h"

#include <string>
#include <vector>

namespace ui {
class ComboBox;
}

// The record of a directed load. The settings records hold, in order: force "i1" torque,
// unit, unit2, updateMagnitude, "f1" value, point; force per length "i1" unit, unit2,
// updateMagnitude, "f1" value, point; pressure "i1" unit, updateMagnitude, "f1" value, point;
// then "riGeo", "Coord", "AdvData".
struct DirectedLoadData {
    float value = 100;          // magnitude; its sign gives the sense
    float point[3] = {0, 0, 0}; // force: reference point; pressure: source point (model lengths)
    int torque = 0;             // force only: 0 force, 1 torque
    int unit = 14;              // force unit (force, force per length) or pressure unit
    int unit2 = 46;             // torque unit (force) or length unit (force per length)
    int updateMagnitude = 0;    // the direction sub-pane's "Update Magnitude also"
    Coord coordinates = fixedCoord(1);
    std::vector<GeoRef> geometry;
    AdvData advanced;

    static Coord fixedCoord(int type) {
        Coord c;
        c.type = type;
        return c;
    }
};

enum DirectedLoadKind { kLoadForce = 0, kLoadForcePerLen = 1, kLoadPressure = 2 };

class CFvDirectedLoad : public CFvBase {
  public:
    // Control ids of the templates and the pressure's posted source-point command.
    static constexpr int kValue = 2005, kUnitCombo = 2169, kLengthCombo = 2170,
                         kTorqueCombo = 2076, kTypeCombo = 2034, kSetDirection = 2017,
                         kReverse = 2037, kSetCoordinate = 2035, kReadout = 2025,
                         kSourcePointCommand = 32783;

    CFvDirectedLoad(int templateId, int kind);

    const int kind;
    DirectedLoadData edit, saved;
    int isFluid = 0;   // pressure only: the fluid variant (record "CFvPressureF")
    int signMemo = 1;  // sign of the magnitude of the last symbol drawing
    std::string addButtonCaption;

    // The settings record's name ("CFvForce", "CFvForcePerLen", "CFvPressure", "CFvPressureF").
    std::string RecordName() const;
    // The tree text of the saved data.
    std::string ComposeText() const;
    // Whether the model's solid bodies are meshed as solids (solids present, "Mesh Solids as
    // Shells" off).
    bool SolidsMeshedAsSolids() const;
    bool IsPlanar() const { return GetDimensionKind() != 0; }
    // The direction read-out of the edit data's type ("x=%8.4f  y=..." and so on; empty for 0).
    std::string DirectionReadout() const;

    // Commands.
    void OnSetDirection();
    void OnSetSourcePoint();
    void OnSetCoordinate();
    void OnReverse();
    void OnValueChanged();
    void OnTorqueChanged();
    void OnTypeChanged();
    void FillUnitCombos();
    void ShowSourcePoint();

    // Pane slots.
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void OnPaint(ui::PaintContext& dc) override { PaintTimeTables(dc); }
    bool HasSymbol() const override { return true; }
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
    // The first combo entry's type (1 in the force panes, whose list starts at "Fixed").
    int typeOffset() const { return kind == kLoadPressure ? 0 : 1; }
    void toRecord(FeatureRecord& record) const;
    void fromRecord(const FeatureRecord& record);
};

class CFvForce : public CFvDirectedLoad {
  public:
    CFvForce() : CFvDirectedLoad(2023, kLoadForce) {}
};

class CFvForcePerLen : public CFvDirectedLoad {
  public:
    CFvForcePerLen() : CFvDirectedLoad(2340, kLoadForcePerLen) {}
};

class CFvPressure : public CFvDirectedLoad {
  public:
    CFvPressure() : CFvDirectedLoad(2008, kLoadPressure) {}
    // The factory's fluid pressure: record "CFvPressureF", text "F_", its own colour.
    void SetFluidVariant() { isFluid = 1; }
};

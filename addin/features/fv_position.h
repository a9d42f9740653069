// The position family of constraints: a prescribed displacement and rotation, and nodal
// stiffness, damping and mass attachments. All four share `CFvcPosBase`; the subclasses differ
// only in their template and kind.
//
// The pane keeps its data twice (`saved`, what the settings file, the model file and the tree
// text use; `edit`, bound to the controls). Invariants: `advData` points at `edit.advanced`,
// `currentList` at `edit.geometry`; `kind` never changes after construction.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/features/fv_subpanes.h"
#include "addin/tree/feature_records.h"

#include <string>
#include <vector>

namespace ui {
class ComboBox;
}

// The data of a position-family feature, in settings order.
struct PosConstraintData {
    float value[3] = {0, 0, 0};    // displacement (kind 0), stiffness, damping or mass
    float rotation[3] = {0, 0, 0}; // kind 0 only
    int use[3] = {1, 1, 1};
    int useRotation[3] = {0, 0, 0}; // kind 0 only
    int unit = 8;                   // unit code of the values
    int unit2 = 1;                  // kind 0: 0 radians, 1 degrees; 1, 2: length code; 3 unused
    Coord coordinates = worldCoord();
    std::vector<GeoRef> geometry;
    AdvData advanced;

    static Coord worldCoord() {
        Coord c;
        c.type = -1;
        return c;
    }
};

// Constraint kinds.
enum PosKind { kPosFixed = 0, kPosDamping = 1, kPosStiffness = 2, kPosMass = 3 };

class CFvcPosBase : public CFvBase {
  public:
    // Control ids of the templates.
    static constexpr int kUnitCombo = 2169, kSecondCombo = 2076, kCoordCombo = 2034,
                         kSetCoordinates = 2035;

    CFvcPosBase(int templateId, int kind);

    const int kind;
    PosConstraintData saved, edit;
    std::string addButtonCaption;

    // The kind's tables: tree word, pick name, record name, colour.
    static std::string TreeWord(int kind);
    static std::string PickName(int kind);
    static const char* RecordName(int kind);
    static void KindColour(int kind, float rgb[3]);

    // Default units for the kind from the active case (run once at creation).
    void InitKindUnits();
    // Whether the model has rotational freedoms: no solid bodies, or solids meshed as shells.
    bool HasRotationalFreedoms() const;
    void UpdateRotationVisibility();
    void UpdateAxisLabels();
    void UpdateUnitCombos();
    void OnSelectEntities();
    void OnSetCoordinates();
    // The tree text of the edit record as `UpdateDisplay` composes it.
    std::string ComposeText() const;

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
    void UpdateControls() override { UpdateAxisLabels(); }
    void UpdateUnits() override { UpdateUnitCombos(); }
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf* subPane) override;
    int SyncGeometry(bool remove) override;
    std::string GetAddButtonCaption() override { return addButtonCaption; }
    void OnPickSelectionChanged() override;
    void OnPickEnded(bool cancelled) override;

  protected:
    void OnAddGeometry() override { OnSelectEntities(); }

  private:
    ui::ComboBox* combo(int id);
    ui::ListBox* listBox();
    void fillGeometryList() { FillGeometryList(edit.geometry, listBox()); }
    // The settings record of the saved data and back.
    void toRecord(FeatureRecord& record) const;
    void fromRecord(const FeatureRecord& record);
};

class CFvcPosition : public CFvcPosBase {
  public:
    CFvcPosition() : CFvcPosBase(2024, kPosFixed) {}
};
class CFvcNodalDamping : public CFvcPosBase {
  public:
    CFvcNodalDamping() : CFvcPosBase(2288, kPosDamping) {}
};
class CFvcNodalStiffness : public CFvcPosBase {
  public:
    CFvcNodalStiffness() : CFvcPosBase(2287, kPosStiffness) {}
};
class CFvcNodalMass : public CFvcPosBase {
  public:
    CFvcNodalMass() : CFvcPosBase(2289, kPosMass) {}
};

// Shared by the coordinate-frame panes: refills combo 2034 with "XYZ (world)", "Normal",
// "Fixed", "Cylindrical", "Spherical" keeping its selection.
void FillCoordTypeCombo(ui::Window& pane);
// Captions 2102, 2103, 2104 for the coordinate type ("X" "Y" "Z", "N" "ab" "c", "a" "b" "c",
// "R" "Th" "H", "R" "Th" "Az"); "Set Coordinates" 2035 shown only for a type other than -1.
void ShowCoordAxisCaptions(ui::Window& pane, int type);
// Opens the coordinate-system sub-pane on `coord` for `pane` (nothing for world XYZ).
void OpenCoordSubPane(CFvBase& pane, const Coord& coord);
// Takes the coordinate system of a sub-pane closed with OK into `coord`; false (coord kept)
// when the leaf is no coordinate sub-pane or its values are refused.
bool TakeCoordFromSubPane(FeaLeaf* subPane, Coord& coord);
// A record's "Coord" values as a `Coord` and back.
void CoordToRecord(const Coord& coord, FeatureRecord& record);
void CoordFromRecord(const FeatureRecord& record, Coord& coord);
// The advanced data into and out of a record.
void AdvToRecord(const AdvData& adv, FeatureRecord& record);
void AdvFromRecord(const FeatureRecord& record, AdvData& adv);
// Deletes the pane's old symbol segment and opens "Sim%2d"/"BC%2d" for it (its key becomes the
// symbol key); false (nothing open) when the case has no segment or the pane no leaf.
bool OpenBcSymbolSegment(CFvBase& pane);
// Closes both segments and marks the symbol shown.
void CloseBcSymbolSegment(CFvBase& pane);
// The boundary-condition panes' showing: shown (while the case is not loading) starts the
// case's pick timer; hidden ends the pane's running pick with cancel set.
void ConstraintPaneShown(CFvBase& pane, bool shown);

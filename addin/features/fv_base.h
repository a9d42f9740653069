// The feature pane base: every leaf of a case's tree holds one pane derived from it.
//
// MINIMAL FORM (until the feature panes are built): the fields and virtual operations the case
// tree drives, with plain defaults, and the pick hooks of the host link (each recording its
// call in the tree journal). The feature-pane work fills in the panes' own data and controls.
#pragma once

#include "addin/features/georef.h"
#include "ui/dialog.h"

#include <optional>
#include <string>
#include <vector>

class CTabDial;
class CFeaTreeDlg;
class SettingsReader;
class SettingsWriter;
struct FeaLeaf;

class CFvBase : public ui::FormView {
  public:
    explicit CFvBase(int templateId = 0) : ui::FormView(templateId) {}
    ~CFvBase() override = default;

    CFeaTreeDlg* tree = nullptr;                 // lent: the owning case
    FeaLeaf* leaf = nullptr;                     // lent: the pane's own leaf
    int disabled = 0;                            // saved as "iBase"
    std::optional<std::vector<double>> timeTable; // a first value 0 marks an initial condition
    std::vector<GeoRef> geometry;                // the geometry references
    int symbolKey = 0;                           // the symbol segment (0: none)
    bool symbolNeedsRebuild = false;
    bool symbolShown = false;

    // The case's tree-driven operations, in the order of their slots.
    virtual bool HasSymbol() const { return false; }
    virtual bool IsMeshGroup() const { return false; }
    virtual int SymbolCategory() const { return 0; }
    virtual void RedrawSymbol() { symbolNeedsRebuild = false; }
    // Shows or hides the symbol (never shown while disabled); whether its visibility changed.
    virtual bool ShowSymbol(bool show);
    virtual int ActivationId() const { return 0; }
    // Rebuilds the leaf's tree text (`target` null: the pane's own leaf).
    virtual void UpdateDisplay(FeaLeaf* target = nullptr);
    virtual void WriteSolverInput() {}
    // Writes the pane's settings record (nothing for panes without one).
    virtual void WriteSettings(SettingsWriter& /*writer*/) {}
    // Reads the record's keys after "iBase" (the loader reads that) up to its end line.
    virtual void ReadSettings(SettingsReader& /*reader*/) {}
    virtual void OnShowPane(bool /*shown*/) {}
    virtual void UpdateControls() {}
    virtual void UpdateUnits() {}
    virtual void SaveData() {}
    virtual void CancelChanges() {}
    virtual void OnSemiModalOK(FeaLeaf* /*subPane*/) {}
    // 0: checks the geometry references (non-zero when some are invalid); 1: removes them.
    virtual int ApplySelection(int mode);
    virtual void OnGeometryListUpdated() {}
    // Multiplies the feature's stored lengths by `factor`.
    virtual void ScaleLengths(double /*factor*/) {}
    // Whether the pane keeps geometry references (its text then shows their state).
    virtual bool UsesGeometry() const { return false; }
    // The label its tree text is built from.
    virtual std::string DisplayLabel() const;

    // Puts "?0 " (no geometry) or "?- " (invalid geometry) before `text`.
    void PrefixItemText(std::string& text) const;
    // The owning case's sub-type (0 without a case).
    int GetAnalysisKind() const;
    // Marks the current leaf modified.
    void OnComboChanged();

    // Pick kind: 0 geometry pick; 1 direction, 2 axis, 3 point pick.
    int pickKind = 0;
    // Starts a geometry pick into the pane's list: the pane becomes the pane window's
    // requesting pane with pick mode 0 and the host interactor starts with `mask` and `level`.
    // False when the pane window or the interactor cannot be had.
    bool BeginGeometryPick(int mask, int level);
    // Starts a point pick of kind 1, 2 or 3: the pane window's pick mode and requesting pane
    // are set and the interactor starts (mask 2, level 2 for kinds 1 and 2, level 7 for 3).
    bool BeginPointPick(int kind);
    // Ends a running point pick (`EndPick` with `cancel`), then `OnPickPoint`.
    void EndPointPick(bool cancel);

    // The host selection changed while this pane's geometry pick runs.
    virtual void OnPickSelectionChanged();
    // A point pick of this pane ended.
    virtual void OnPickPoint(bool cancelled);

  protected:
    // A pane without a window is deleted by its case; one with a window deletes itself.
    void PostNcDestroy() override { delete this; }
};

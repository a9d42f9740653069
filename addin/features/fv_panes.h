// The feature panes and folder panes that the case tree creates.
//
// The body and material panes are in fv_body.h and fv_material.h, the analysis root pane and
// dialogs in fv_analysis.h, the constraint and load folders in fv_folders.h. The panes marked
// MINIMAL FORM hold only the data the case tree reads and writes on a bare template; their own
// feature work replaces them under the same names.
#pragma once

#include "addin/features/fv_analysis.h"
#include "addin/features/fv_base.h"
#include "addin/features/fv_folders.h"
#include "addin/features/fv_loads.h"
#include "addin/features/fv_surface_loads.h"
#include "addin/features/fv_body.h"
#include "addin/features/fv_material.h"
#include "addin/features/fv_model.h"
#include "addin/features/fv_result.h"
#include "addin/tree/feature_records.h"
#include "addin/tree/settings.h"

#include <string>
#include <vector>

// The folder panes: model, mesh, result. They hold no feature data: saving
// and cancelling do nothing.
class CFvFolder : public CFvBase {
  public:
    using CFvBase::CFvBase;
    void SaveData() override {}
    void CancelChanges() override {}
    void OnSemiModalOK(FeaLeaf*) override {}
};

// MINIMAL FORM (until the load, constraint, contact and mesh-control panes are built): a
// feature of the factory with one geometry list and advanced data; its symbol is one marker per
// sample of its geometry. The record name is the factory's class name (fluid variants change
// it).
class CFvFeature : public CFvBase {
  public:
    CFvFeature(int templateId, std::string record, bool symbol, bool meshGroup, int category);
    std::string recordName;
    std::vector<GeoRef> geometry; // the edit list (minimal panes keep one list)
    AdvData adv;                  // the advanced data

    // The settings record's values (those the pane holds as fields are copied in at write and
    // out at read).
    FeatureRecord record;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void FieldsToRecord();
    void FieldsFromRecord();
    bool HasSymbol() const override { return symbol_; }
    bool IsMeshGroup() const override { return meshGroup_; }
    int SymbolCategory() const override { return category_; }
    void RedrawSymbol() override;
    void UpdateDisplay() override;
    void SaveData() override {}
    void CancelChanges() override {}
    void OnSemiModalOK(FeaLeaf* subPane) override;
    int SyncGeometry(bool remove) override;
    void OnPickSelectionChanged() override;
    void OnPickEnded(bool cancelled) override;
    // Shown: a feature with a symbol starts the case's timer, whose command 2105 starts the
    // geometry pick; hidden: its running pick ends cancelled.
    void OnShowPane(bool shown) override;

  protected:
    void OnAddGeometry() override;

  private:
    bool symbol_, meshGroup_;
    int category_;
};


// The mesh folder's panes build on the feature pane above.
#include "addin/features/fv_mesh.h"

// The feature panes and folder panes that the case tree creates, and the analysis-type dialog.
//
// MINIMAL FORM (until the feature panes are built): each pane holds only the data the case tree
// reads and writes (disabled flag, geometry, time table, body and material links, physics
// flags, thicknesses, refinement sizes, result counters) on a bare template; the root pane
// shows "Analysis: " and the type. The feature-pane work replaces these classes with the real
// panes under the same names.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/tree/feature_records.h"
#include "addin/tree/settings.h"

#include <string>
#include <vector>

// The folder panes: model, constraints, loads, mesh, result.
class CFvFolder : public CFvBase {
  public:
    using CFvBase::CFvBase;
};
class CFvModel : public CFvFolder {
  public:
    CFvModel() : CFvFolder(2222) {}
};
class CFvConstraint : public CFvFolder {
  public:
    CFvConstraint() : CFvFolder(2012) {}
};
class CFvLoad : public CFvFolder {
  public:
    CFvLoad() : CFvFolder(2011) {}
};
// The mesh pane: its settings record ("CFvMesh": glue mode, mesh settings) as plain data.
class CFvMesh : public CFvFolder {
  public:
    CFvMesh() : CFvFolder(2213) { InitFeatureRecord(record, "CFvMesh"); }
    FeatureRecord record;
    void WriteSettings(SettingsWriter& writer) override { WriteFeatureRecord(writer, record); }
    void ReadSettings(SettingsReader& reader) override { ReadFeatureRecord(reader, record); }
};
// The result pane: its two result counters are equal when the results were read after the
// last solver output.
class CFvResult : public CFvFolder {
  public:
    CFvResult() : CFvFolder(2218) {}
    int solverOutputs = 0;
    int resultsRead = 0;
    bool showsResults = false;
    bool ResultsCurrent() const { return solverOutputs == resultsRead; }
};

// The root pane: a copy of the case's settings; its text control shows the leaf label.
class CFvaStatic : public CFvBase {
  public:
    CFvaStatic() : CFvBase(2010) {}
    AnalysisSettings settings;
    void OnInitialUpdate() override;
};

// A feature of the factory: loads, constraints, contacts, mesh controls. The record name is
// the factory's class name (fluid variants change it).
class CFvFeature : public CFvBase {
  public:
    CFvFeature(int templateId, std::string record, bool symbol, bool meshGroup, int category)
        : CFvBase(templateId), recordName(std::move(record)), symbol_(symbol),
          meshGroup_(meshGroup), category_(category) {}
    std::string recordName;
    // The settings record's values (those the pane holds as fields are copied in at write and
    // out at read).
    FeatureRecord record;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    bool HasSymbol() const override { return symbol_; }
    bool IsMeshGroup() const override { return meshGroup_; }
    int SymbolCategory() const override { return category_; }
    bool UsesGeometry() const override { return true; }

  private:
    bool symbol_, meshGroup_;
    int category_;
};

class CFvcVelocity : public CFvFeature {
  public:
    CFvcVelocity() : CFvFeature(2216, "CFvcVelocity", true, false, 0) {}
    void SetFluidVariant() { recordName = "CFvcVelocityF"; }
};
class CFvPressure : public CFvFeature {
  public:
    CFvPressure() : CFvFeature(2008, "CFvPressure", true, false, 0) {}
    void SetFluidVariant() { recordName = "CFvPressureF"; }
};

// A mesh refinement: sizes in metres, whatever unit shows them.
class CFvMeshRefine : public CFvFeature {
  public:
    CFvMeshRefine() : CFvFeature(2237, "CFvMeshRefine", true, true, 0) {}
    float size = 0;       // "Mesh Size or 0", metres
    float ratio = 0.1f;   // curvature ratio
    float minimumSize = 0; // metres
    int curvature = 0;
};

class CFvBody;

// A material: its body lists, physics flags and thickness.
class CFvMaterial : public CFvBase {
  public:
    CFvMaterial() : CFvBase(2219) {}
    std::vector<GeoRef> bodies;       // the current list
    std::vector<GeoRef> savedBodies;  // the second list, extended by Sync together with it
    int physics[4] = {1, 0, 0, 0};    // stress, thermal, electric, fluid
    int savedPhysics[4] = {1, 0, 0, 0};
    float thickness = 0.001f;
    FeatureRecord record; // the settings record's values
    void ScaleLengths(double factor) override { thickness = float(thickness * factor); }
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
};

// A body: its reference, material and marks.
class CFvBody : public CFvBase {
  public:
    CFvBody() : CFvBase(2281) {}
    GeoRef body{};
    CFvMaterial* material = nullptr; // lent
    int missing = 0;                 // the host no longer has the body
    int newBody = 0;                 // added by Sync, cleared when next collected for display
    int ownThickness = 0;
    float thickness = 0.001f;
    FeatureRecord record; // the settings record's values
    void UpdateEnableState() {}
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
};

// The analysis-type dialog (template 2207): type (radio group 2110) and sub-type (2461).
class CSysAnalysisDlg : public ui::Dialog {
  public:
    CSysAnalysisDlg() : ui::Dialog(2207) {}
    int type = 0;
    int subType = 0;
    int typeChangeMode = 0;
    double value = 0;
    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
};

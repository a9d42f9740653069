// The mesh folder's panes: the mesh pane (mesh settings, the last mesh's numbers, the FEA
// display of the mesh, the add commands), the glued and independent body groups, and the local
// refinements.
//
// Every pane keeps a saved copy (what the settings file and the mesher read) and an edited copy
// (what the controls show). A body belongs to at most one mesh group: saving a group removes its
// bodies from every other group. Refinement sizes are kept in metres and only shown in the
// case's length unit.
#pragma once

#include "addin/features/fv_panes.h"
#include "addin/meshing/mesh_context.h"

#include <string>
#include <utility>
#include <vector>

// The mesh pane's block: the mesh settings and the choice for bodies in no group (0 "Glued",
// 1 "Independent").
struct MeshPaneBlock {
    MeshParams params;
    int nonGrouped = 0;
    MeshPaneBlock() { InitMeshParams(params); }
};

class CFvMesh : public CFvBase {
  public:
    static constexpr int kTemplate = 2213;
    static constexpr int kMeshGeneration = 2146, kMeshOnOff = 2350, kAddRefinement = 2215,
                         kStatus = 2213, kGlued = 2106, kIndependent = 2107, kAddGlued = 2424,
                         kAddIndependent = 2425;

    CFvMesh();

    MeshPaneBlock saved, edit;
    // The case's meshing run record and its runner (the run's groups, files and counts).
    MeshRunState runState;
    MeshRunner runner;
    int meshCurrent = 1;           // recomputed by the display update
    bool meshDisplayShown = false; // the result panes asked for the mesh display

    // Shows (result panes) or removes the mesh display.
    void SetMeshDisplay(bool shown) { meshDisplayShown = shown; }
    // The mesh is current while the case's mesh and mesh-settings counters equal their stamps.
    bool IsMeshCurrent() const;
    // The FEA display of the mesh: on (loading the mesh when needed; false when the result
    // document still has no mesh), shown again, or off.
    bool LoadMesh();
    void ShowMesh();
    void HideMesh();
    // Removes the entities of `saved` (a group being saved) from every other mesh group.
    void RemoveFromGroups(const std::vector<GeoRef>& saved);

    // Commands. "Mesh Generation": true when a mesh was made, written and shown.
    bool OnMeshGeneration();
    void OnAddRefinement();
    void OnAddGroup(bool independent);
    void OnMeshOnOff();

    void UpdateDisplay() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf*) override {}
    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void PrefixItemText(std::string&) const override {}
    // The settings record "CFvMesh": "iGlue1", the settings' integers "i2" and doubles "d3".
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
};

// A mesh feature with an entity list: `geometry` is the saved list (written to the settings
// file and read by the mesher), `edit` the list the controls show.
class CFvMeshListPane : public CFvFeature {
  public:
    CFvMeshListPane(int templateId, const char* record, int promptId, int pickFilter,
                    float grey);

    std::vector<GeoRef> edit;
    std::string addCaption; // the caption of 2105, when the template has one

    void RedrawSymbol() override;
    int SyncGeometry(bool remove) override;
    std::string GetAddButtonCaption() override { return addCaption; }
    void OnPickSelectionChanged() override;
    void OnPickEnded(bool cancelled) override;
    // The record, then the edited copy from the saved one.
    void ReadSettings(SettingsReader& reader) override;

  protected:
    void OnAddGeometry() override;
    // The list into the list box, the display refreshed, the symbol redrawn and, unless the
    // case is loading, the entities shown in the host.
    void ReloadList();

  private:
    int promptId_, pickFilter_;
    float grey_; // symbol colour: grey for groups, violet (negative) for refinements
};

// A glued or independent body group (template 2285).
class CFvMeshGroup : public CFvMeshListPane {
  public:
    static constexpr int kTemplate = 2285;
    static constexpr int kTitle = 2111;
    explicit CFvMeshGroup(bool independentGroup);

    int independent = 0;

    void UpdateDisplay() override;
    void UpdateControls() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnInitialUpdate() override;
};

class CFvMeshGlue : public CFvMeshGroup {
  public:
    CFvMeshGlue() : CFvMeshGroup(false) {}
};
class CFvMeshSeparate : public CFvMeshGroup {
  public:
    CFvMeshSeparate() : CFvMeshGroup(true) {}
};

// A local mesh size on entities (template 2237). The saved values are the fields below (sizes
// in metres); the edited ones are shown in the case's length unit.
class CFvMeshRefine : public CFvMeshListPane {
  public:
    static constexpr int kTemplate = 2237;
    static constexpr int kSize = 2180, kUnitName = 2467, kCurvature = 2269, kRatio = 2197,
                         kMinimumSize = 2198;
    CFvMeshRefine();

    // Saved copy (metres).
    float size = 0;        // "Mesh Size or 0"
    float ratio = 0.1f;    // curvature ratio gap/length
    float minimumSize = 0; // "Minimum Mesh Size"
    int curvature = 0;
    // Edited copy (metres).
    float editSize = 0, editRatio = 0.1f, editMinimumSize = 0;
    int editCurvature = 0;
    // Display: lengths are shown times `displayFactor` (1 / metres per case unit).
    double displayFactor = 1.0;
    std::string unitName = "m";

    // The display factor and unit name from the case's length unit; controls and text again.
    void ScaleLengths();
    void ScaleLengths(double) override { ScaleLengths(); }

    void UpdateDisplay() override;
    void UpdateControls() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadSettings(SettingsReader& reader) override;
};

// Removes from `b` the first entry equal to each entry of `a`, in order (two equal entries of
// `a` remove two). Nothing when both are the same list. Whether anything was removed.
bool RemoveCommonGeoRefs(const std::vector<GeoRef>& a, std::vector<GeoRef>& b);
// Writes `text` into the mesh pane's status control 2213 (the meshing run's outcome).
void SetMeshStatusText(ui::Window* meshPane, const std::string& text);

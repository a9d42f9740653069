// The tie/glue constraint: one master entity of the geometry list and the other entities as
// slaves, tied in all active freedoms or in chosen ones, with the advanced dialog for the
// freedoms, the master, the slave factor, a slave transformation and the recognition tolerance.
//
// The pane keeps its data twice (`saved`, `edit`); `advData` points at `edit.advanced`,
// `currentList` at `edit.geometry`. While the advanced dialog runs, `busy` is 1 and host
// selection changes leave the pane alone.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/features/georef.h"

#include <string>
#include <vector>

// The fixed block of a tie (rows 1-16), copied as a whole to and from the dialog.
struct TieGlueOptions {
    int tieAll = 1;
    int dof[6] = {0, 0, 0, 0, 0, 0};
    int pressure = 0;
    int thermal = 0;
    int electro = 0;
    int fourth = 0; // stored and shown only
    GeoRef master{0, -1, 0};
    int scaleSlaves = 0;
    int transform = 0;
    int geometryBased = 0;
    float slaveFactor = 1.0f;
    float translate[3] = {0, 0, 0};
    float origin[3] = {0, 0, 0};
    float axis[3] = {0, 0, 1};
    float angle = 0;
    float tolerance = 0.02f;
    bool operator==(const TieGlueOptions&) const = default;
};

struct TieGlueData {
    TieGlueOptions options;
    std::vector<GeoRef> geometry;
    AdvData advanced;
};

class CFvcTieGlue;

// The advanced dialog (template 2019).
class CFvcTieGlueAdv : public ui::Dialog {
  public:
    static constexpr int kMasterCombo = 2359;
    CFvcTieGlueAdv();
    TieGlueOptions options;
    CFvcTieGlue* pane = nullptr; // lent
    std::string unitText;
    int masterIndex = -1;

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnMasterChanged();

  private:
    // The pane's entity at the combo's selection into the master (nothing without one).
    void takeMaster();
};

class CFvcTieGlue : public CFvBase {
  public:
    static constexpr int kSummary = 2050, kMasterText = 2472, kAdvancedSettings = 2079;
    CFvcTieGlue();

    TieGlueData saved, edit;
    int busy = 0;
    std::string addButtonCaption;

    // " D12 R3 P T E M" style text of the chosen freedoms; false (text empty) when all are tied.
    static bool FormatDofText(const TieGlueOptions& options, std::string& text);
    // The summary text of static 2050.
    static std::string InfoText(const TieGlueOptions& options);
    void UpdateInfoText();
    void UpdateMasterText();
    void OnAdvancedSettings();
    void ScaleLengths(double factor) override;
    ui::ListBox* listBox();

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void OnPaint(ui::PaintContext& dc) override { PaintTimeTables(dc); }
    bool HasSymbol() const override { return true; }
    int SymbolCategory() const override { return 1; }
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
};

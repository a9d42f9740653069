// The feature pane base: every leaf of a case's tree holds one pane derived from `CFvBase`.
//
// A feature's data live in its pane, twice: an edit copy bound to the controls and a saved copy
// that the settings and model-file writers use (`SaveData` copies edit to saved, `CancelChanges`
// saved to edit). The base supplies what all features share: the link to the case and leaf, the
// disabled flag and the tree-text prefixes, the symbol segment and its visibility, the geometry
// list with host picks into it, point picks, the advanced data (time tables, arc length) with
// their captions and graphs, and the keyboard hand-over with the host.
//
// Invariants: the symbol key is 0 or the key of the pane's own "BC%2d" segment; `currentList`
// and `advData` point into the subclass's edit copy (or are null); while a pick runs the pane
// window's requesting pane is this pane.
#pragma once

#include "addin/features/georef.h"
#include "addin/features/time_table.h"
#include "ui/dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CTabDial;
class CFeaTreeDlg;
class CFvsAdvanced;
class SettingsWriter;
class SettingsReader;
struct FeaLeaf;
namespace ui {
class ComboBox;
class ListBox;
class PaintContext;
} // namespace ui

// The advanced data of a time-dependent feature (settings block "AdvData").
struct AdvData {
    // Arc-length block: switch (0 off), method (0 Riks, 1 Crisfield), maximum load increase
    // factor, minimum load decrease factor, desired, maximum and minimum deformation increment.
    int arcLenSwitch = 0;
    int arcLenMethod = 0;
    float arcLen[5] = {3.0f, 0.001f, 0, 0, 0};
    int activeTime = 0;    // "i1": the feature applies only while its active-time table is non-zero
    TimeTable time;        // "rdTime": the time factors (the ramp by default)
    TimeTable activeTimes; // "rdTimeOff": the active times (empty by default)

    AdvData() { time.SetRamp(); }
    // Whether the arc-length block other than its switch differs from the default block.
    bool ArcLengthChanged() const;
    bool operator==(const AdvData& other) const;
};

// The arc-length summary: empty unless the arc-length switch is on; then "Arc Len (Multiple
// Soln.)", followed by " (Adv)" when the rest of the block differs from its defaults.
void AdvancedDataCaption(std::string& text, const AdvData& data);

// Geometry states of a pane's reference list (tree prefixes "?0 " and "?- ").
enum GeometryState { kGeometryOk = 0, kGeometryEmpty = 1, kGeometryStarred = 2 };

class CFvBase : public ui::FormView {
  public:
    // Ids of the controls the base uses when the template has them.
    static constexpr int kGeometryList = 2077, kAddButton = 2105, kCancelAdd = 2465,
                         kAdvancedButton = 2078, kTimeCaption = 2072, kTimeGraph = 2139,
                         kActiveGraph = 2140, kActiveCaption = 2147, kArcLenText = 2144;

    explicit CFvBase(int templateId = 0);
    ~CFvBase() override;

    CFeaTreeDlg* tree = nullptr;     // lent: the owning case; null until linked
    FeaLeaf* leaf = nullptr;         // lent: the pane's tree leaf; null until linked
    uint8_t symbolVisible = 1;       // visibility last applied to the symbol segment
    int64_t symbolKey = 0;           // the pane's symbol segment; 0 none
    int disabled = 0;                // "iBase"; tree prefix "*D* "
    int savedHostFocus = 0;          // the host's keyboard capture before an edit took the focus
    int geometryState = kGeometryOk; // GeometryState of the last filled list
    AdvData* advData = nullptr;      // lent: the edit copy's advanced data (null: none)
    std::vector<GeoRef>* currentList = nullptr; // lent: the list the last geometry pick works on
    int pickKind = 0;                // 0 geometry pick; 1 direction, 2 axis, 3 point pick
    int pickButton = 0;              // the control that reads "Cancel" during a point pick
    std::string pickButtonCaption;   // its caption before
    bool symbolNeedsRebuild = false; // the case asks for a rebuild at the next showing

    // Virtual operations, in slot order.
    virtual bool HasSymbol() const { return false; }
    virtual bool IsMeshGroup() const { return false; }
    // Symbol categories matched against the preference mask: 0 always drawn, 1 tie/glue, 2
    // fixed temperature and voltage, 4 heat, current, charge, convection, radiation, flow.
    virtual int SymbolCategory() const { return 0; }
    // Rebuilds the symbol segment (read controls, delete the old segment, open "Sim%2d" and
    // "BC%2d", store the key, draw).
    virtual void RedrawSymbol() {}
    // Shows or hides the symbol; whether its visibility changed (the caller updates the
    // display). Never shown while disabled or while its category is masked out.
    virtual bool ShowSymbol(bool show);
    virtual int ActivationId() const { return 0; }
    virtual bool IsResultPane() const { return false; }
    // Composes the tree text and hands it to `CFeaTreeDlg::SetLeafText`.
    virtual void UpdateDisplay() {}
    virtual void WriteSolverInput() {}
    // Writes the pane's settings record (nothing for panes without one).
    virtual void WriteSettings(SettingsWriter& /*writer*/) {}
    // Reads the record's keys after "iBase" (the loader reads that) up to its end line.
    virtual void ReadSettings(SettingsReader& /*reader*/) {}
    // Shown: a result pane asks the mesh folder for the mesh display, others remove it.
    virtual void OnShowPane(bool shown);
    virtual void UpdateControls() {}
    virtual void UpdateUnits() {}
    virtual void SaveData();
    virtual void CancelChanges();
    virtual void OnSemiModalOK(FeaLeaf* subPane);
    // Checks the references against the host (`remove`: drops missing ones); non-zero when a
    // reference was missing.
    virtual int SyncGeometry(bool remove);
    virtual std::string GetAddButtonCaption() { return "?"; }
    virtual void OnPickSelectionChanged() {}
    virtual void OnPickEnded(bool /*cancelled*/) {}
    virtual void OnPickPoint(bool /*cancelled*/) {}
    // Multiplies or redisplays the feature's lengths after the model's length unit changed.
    virtual void ScaleLengths(double /*factor*/) {}
    // The host's geometry list changed (the current pane refreshes what it shows of it).
    virtual void OnGeometryListUpdated() {}

    // The case's dimension kind (0 3-D, 1 plane strain, 2 plane stress, 3 axisymmetric); 0
    // without a case.
    int GetDimensionKind() const;
    // The common "modified" handler: marks the current leaf modified (bit 1).
    void OnComboChanged();
    // The keyboard hand-over: the host's keyboard capture is on while an edit has the focus.
    void OnEditSetFocus();
    void OnEditKillFocus();
    // Binds the modified handler (text change) and the keyboard hand-over to each edit of the
    // 0-terminated list, and the modified handler to each check box or combo of `others`.
    void BindEdits(const int* edits);
    void BindModified(const int* ids, unsigned code);
    // Adds the geometry-state prefix ("?0 " empty, "?- " a starred label) in front of `text`.
    virtual void PrefixItemText(std::string& text) const;

    // Symbols.
    void RefreshSymbol();
    void DeleteSymbol();

    // The geometry list: fills `box` (when it has a window) with the labels and sets the state;
    // a changed state rebuilds the tree text. Returns the state.
    int FillGeometryList(const std::vector<GeoRef>& refs, ui::ListBox* box);
    // The list box's selection change: asks to delete the selected reference.
    void OnGeometryListSelect(std::vector<GeoRef>& refs, ui::ListBox* box);
    // Starts a geometry pick into `refs` (flags of allowed kinds: 2 faces, 4 edges, 8 bodies,
    // 16 parts); 1 when started, 0 when the call ended a running pick instead (it accepts).
    int BeginGeometryPick(std::vector<GeoRef>& refs, const std::string& prompt, int flags,
                          int twoDimensional);
    // The host pick mask and level for `flags`, the 2-D flag and the list.
    static void ComputePickMask(int flags, int twoDimensional, const std::vector<GeoRef>& refs,
                                int& mask, int& level);
    // Ends the running pick (geometry or point) of this pane; `cancel` keeps the list.
    void EndPick(bool cancel);
    // Starts a point pick of kind 1, 2 or 3; control `button` reads "Cancel" meanwhile. A second
    // call while a pick runs cancels it.
    void BeginPointPick(int kind, int button, const std::string& prompt);
    void EndPointPick(bool cancel);
    // Ends a running point pick of `pane` with cancel clear.
    static void FinishPointPick(CFvBase* pane);
    // Ends any running pick with cancel set (before a sub-pane or dialog opens).
    static void CancelRunningPick(CFvBase* pane);
    // Whether a host pick runs for the pane window.
    static bool IsPickRunning();
    // Host selection traffic.
    void TakeHostSelection(std::vector<GeoRef>& out);
    void ShowGeometryInHost();
    void ClearHostSelection();
    // The pane's geometry list box (control `kGeometryList`; null without a window).
    ui::ListBox* GeometryListBox();
    // The pane's combo box `id` (null without a window or when the control is no combo box).
    ui::ComboBox* ComboControl(int id);
    // Sets `code` to the item data of the selected entry of combo box `id`; false, with `code`
    // unchanged, when there is no such combo box or nothing is selected.
    bool SelectedItemData(int id, int& code);
    // Whether the units of the pane's case (the active case while the pane has none) are the
    // US units; true without any case.
    bool UsesUsUnits() const;
    // The steps shared by the panes that keep an edited and a saved geometry list:
    // `SyncEditedGeometry` checks the saved list against the host (with `remove` the missing
    // references go and the edited list starts again from the saved one), shows the edited
    // list and, with `remove`, redraws the symbol; non-zero when a reference was missing.
    // `TakePickedGeometry` marks the pane modified, takes the host selection into the list the
    // pick works on (else the edited list), shows the edited list and refreshes the symbol.
    // With `resolveMixed` a list that now mixes vertices and other geometry is resolved first
    // (`ResolveMixedGeometry`), and the host shows the list again when something was dropped.
    int SyncEditedGeometry(std::vector<GeoRef>& edit, std::vector<GeoRef>& saved, bool remove);
    void TakePickedGeometry(std::vector<GeoRef>& edit, bool resolveMixed = false);
    // The end of an accepted pick into `edit`: with `resolveMixed` a mixed list is resolved
    // (the symbol redrawn when something was dropped); the list box shows `edit`.
    void AcceptPickedGeometry(std::vector<GeoRef>& edit, bool resolveMixed);
    // Asks which part of a list mixing vertices and other geometry to keep
    // (`CheckMixedVertices`); true when references were dropped.
    bool ResolveMixedGeometry(std::vector<GeoRef>& refs);
    // Checks each reference against the host; with `remove` the missing ones are dropped.
    // Non-zero when a reference was missing.
    int ValidateGeoRefs(std::vector<GeoRef>& refs, bool remove);
    // A list mixing vertices and other geometry asks which to keep; 1 when vertices are kept
    // (or the list holds only vertices), 0 otherwise.
    int CheckMixedVertices(std::vector<GeoRef>& refs);

    // Advanced data.
    // Whether the case's analysis is time dependent (Dynamic, or multi-step).
    bool IsTimeDependent() const;
    void UpdateTimeTableLabels();
    void PaintTimeTables(ui::PaintContext& dc);
    void OnAdvanced();
    void AcceptAdvData(CFvsAdvanced* advanced);

  protected:
    // Binds 2105 (begin a pick through the subclass's command), 2465 "Cancel Add", 2078
    // "Advanced" and the paint handler of the graphs; subclasses call it from their
    // constructor when they use them.
    void BindBaseControls();
    // The command 2105 of a pane (button or posted by the case's timer): subclasses start their
    // geometry pick.
    virtual void OnAddGeometry() {}
};

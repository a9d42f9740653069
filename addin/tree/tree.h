// The analysis manager, its per-host-document analysis documents and their cases (each a case
// dialog with its feature tree), the pane window that holds the cases as tabs, and the routines
// the host link calls of them.
//
// State: one manager (documents in creation order, the current one, the pane); each document
// owns its cases in tab order; each case owns its leaves (index 0 the root) and their panes.
// Invariants:
//  1. The current document is one of the manager's documents, or null.
//  2. A document's current case is one of its cases, or null; only the current case of the
//     current document is shown.
//  3. Every document keeps a draw sink advised on its host document until it goes.
//  4. The leaf stack of a case holds only sub-panes opened over its current leaf.
#pragma once

#include "addin/features/georef.h"
#include "addin/host/visibility.h"
#include "addin/tree/controls.h"
#include "addin/tree/helpers.h"
#include "addin/tree/settings.h"
#include "ui/controls.h"
#include "ui/dialog.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {
class Document;
class Scene;
class Selection;
class SceneItem;
class Interactor;
} // namespace host
class CFvBase;
class CFvMaterial;
class CFvBody;
class CFvMeshRefine;
class CFvResult;
class CFvaStatic;
class CSVDoc;
class CSVView;
class CAnimDlg;
class CDlgAnimStep;
class CTollenDrawSink;
class CTollenInteractorEventsSink;
class CTollenSelectEventsSink;
class CZMouseEventsSink;
class CFeaDocument;
class SettingsReader;
namespace win {
class Process;
}

// ---------------------------------------------------------------------------------------------
// Process-wide flags of the tree (one struct for the add-in's life).

struct TreeFlags {
    int redrawPending = 0;      // a host document opened; cleared by the flush
    int symbolRedrawOption = 1; // rebuild the symbols when the host view's scale changes
    int paneVisible = 0;        // the host pane is shown
    int closing = 0;            // a leave-document operation runs
    int asciiSave = 0;          // settings are saved as ASCII (case list version 12)
    int sparseSymbols = 0;      // sparse BC symbols
    int structuredPart = 0;     // the last host-part scan met a structured multi-body part
    int bodiesCompared = 0;     // a comparison found differences since the last load or copy
    int bodyWarningShown = 0;   // the once-per-load body warning was shown
    int multipleMaterialWarning = 0; // the once-per-load multiple-material warning was shown
    int savedCatalog = -1;      // the host catalog's auto-hide state while shown (-1 none)
    int documentCount = 0;      // running document number
    int caseCount = 0;          // running case id
    int tabCount = 0;           // running tab count
    int symbolCount = 0;        // symbols drawn since the last reset
    std::string currentModelPath; // the current case's file base
};
TreeFlags& GetTreeFlags();

// ---------------------------------------------------------------------------------------------
// A leaf of a case: one per tree item and one per sub-pane.

struct FeaLeaf {
    int kind = 1;                 // 1 form view, 0 dialog
    int templateId = 0;           // the pane's template; also its help context
    ui::TemplateWindow* pane = nullptr;
    ui::Window* parent = nullptr; // the parent folder pane (bodies: their material); null
    std::string label;
    std::string secondText;
    int image = -1;
    int menu = 0;
    ui::TreeItem item = 0;
    int id = -1;                  // the case's leaf id; -1 for sub-panes
    int isFeature = 0;            // the pane is a `CFvBase`
    int modified = 0;             // bit 0 analysis data edited, bit 1 the title edited

    CFvBase* Feature() const;
};

// The label without its folder mark (its first two characters when it begins with "?").
std::string StripFolderMark(const std::string& label);

// A pane of the factory: what `CreateLeaf` makes an object from.
using PaneFactory = std::function<ui::TemplateWindow*()>;

// ---------------------------------------------------------------------------------------------
// An analysis case: the case dialog (template 2005) with its tree and pane area.

class CFeaTreeDlg : public ui::Dialog {
  public:
    // Context commands (WM_USER+6) and buttons.
    static constexpr int kDelete = 32771, kCopySim = 32778, kDeleteSim = 32780,
                         kToggleDisabled = 32781, kIncreasePriority = 32813, kCopy = 32815,
                         kAbout = 32817, kExpand = 32984, kCollapse = 32985,
                         kModelPreferences = 32986, kToggleSymbols = 33000,
                         kChangeAnalysis = 33001;
    static constexpr int kOk = 2004, kCancel = 2003, kAutoSolve = 2152, kSync = 2274,
                         kExpandButton = 2026, kCollapseButton = 2027, kAddPressure = 32776,
                         kDestroyQueued = 32782;
    static constexpr int kTreeId = 2000, kPaneFrameId = 2001, kCaptionId = 2002,
                         kSplitterId = 2493;
    static constexpr unsigned kLeafCommandMessage = ui::WM_USER + 6;
    static constexpr unsigned kRepaintMessage = ui::WM_USER + 7;
    static constexpr unsigned kSymbolScaleMessage = ui::WM_USER + 8;
    static constexpr unsigned kSelectTabMessage = 2024;
    static constexpr unsigned kSelectionTimer = 105;

    // Construction: defaults, units from the host's length unit, result view, result units.
    CFeaTreeDlg(CFeaDocument* document, ui::Window* parentWindow);
    ~CFeaTreeDlg() override;

    CFeaDocument* document;              // lent: the owning analysis document
    ui::Window* parentWindow;            // the pane's tab control
    std::unique_ptr<CSVView> resultView; // the case's result view
    std::unique_ptr<CSVDoc> resultDoc;   // the case's result document (shown by resultView)
    CAnimDlg* animDlg = nullptr;         // the scale-animation dialog (deletes itself)
    CDlgAnimStep* animStepDlg = nullptr; // the step-animation dialog (the view's stop deletes it)
    SyncState sync;
    int needsSync = 0;
    int materialChanged = 0; // a body's override changed (the model file is rewritten)
    int loading = 0;         // the settings file is being read
    int loadsNotNeeded = 0;  // the load folder's "Loads not needed": no "??" on an empty folder
    AnalysisSettings settings;
    int viewMesh = 1;
    int hasKind3 = 0, hasKind2 = 0; // the last host-part scan met sheets (3), solids (2)
    int caseNumber = 0;
    int caseId = 0;
    int nextLeafId = 0;
    int64_t segmentKey = 0;     // the case segment "Sim%2d" (0: not made yet)
    int64_t viewSegmentKey = 0; // a temporary view segment (0: none)
    int modifiedFlag = 0;
    std::string label, key, loadedFrom;
    std::vector<FeaLeaf*> leaves;        // owned; creation order; 0 is the root
    std::vector<FeaLeaf*> leafStack;     // owned; sub-panes over the current leaf
    std::vector<std::pair<int, ui::TemplateWindow*>> pendingDestroys;
    std::map<ui::Window*, ui::TreeItem> itemMap;
    int okMode = 0;
    int selectionChanging = 0;
    int symbolsOff = 0;
    unsigned selectionTimer = 0;
    FeaLeaf* currentLeaf = nullptr;
    FeaLeaf* lastShownLeaf = nullptr;
    CFvaStatic* rootPane = nullptr;
    ui::TemplateWindow* modelPane = nullptr;
    ui::TemplateWindow* constraintsPane = nullptr;
    ui::TemplateWindow* loadsPane = nullptr;
    ui::TemplateWindow* meshPane = nullptr;
    CFvResult* resultPane = nullptr;
    CFvBase* accelPane = nullptr;
    CFvBase* rotatePane = nullptr;
    int solverProcess = 0;
    std::unique_ptr<win::Process> solver; // the case's solver run (null: none)
    int autoSolving = 0;
    int bcDisplayOption = 2; // boundary-condition symbols with results: 0 Off, 1 On, 2 Auto
    int advancedResults = 0; // the result pane's "Advanced Results"
    int siKelvin = 0;        // the loaded model's units are SI with kelvin
    int resultUnitsChanged = 0; // the result-units dialog changed a class's unit
    int capContour = 0;      // the result options' "Cap/Contour cutting plane"
    double modelSize = 0; // the model diagonal at creation (model units)
    ui::Rect paneRect;
    std::string title;
    CMyTreeCtrl treeCtrl;
    CSplitterControl splitter;
    CPrefsStatic captionBar;
    ui::ImageList imageList;

    // Window.
    bool CreateTreeWindow();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommandHelp(unsigned context) override;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    // Leaves and their items.
    FeaLeaf* CreateLeaf(const PaneFactory& factory, const std::string& label, int templateId,
                        ui::Window* parent, int image, int menu);
    ui::TemplateWindow* CreateFolderPane(const PaneFactory& factory, const std::string& label,
                                         int templateId, ui::Window* parent, int image, int menu);
    ui::TreeItem InsertLeafItem(FeaLeaf* leaf);
    ui::TreeItem InsertLeafItemAfter(FeaLeaf* leaf, ui::TreeItem previous);
    void InsertAllLeafItems();
    bool CreateLeafWindow(FeaLeaf* leaf);
    void SetLeafText(FeaLeaf* leaf, const std::string& text);
    void RefreshFolders();
    bool FolderHasLeaves(ui::Window* folder) const;
    void ExpandAll();
    void CollapseAll();
    FeaLeaf* FindLeafOfPane(const ui::Window* pane) const;
    // The text the tree shows for the leaf.
    std::string LeafText(const FeaLeaf* leaf) const;

    // Settings file. Writes the case's settings file (`path` empty: its own "ZData" file beside
    // the model) and appends the path and a line feed to `savedFiles`. Only a save to its own
    // file clears the case's modified flag. False, with a message naming the file and the old
    // file untouched, when it cannot be written.
    bool SaveSettings(std::string& savedFiles, const std::string& path = "");
    // Creates a pane for each feature record the reader finds and reads it.
    bool LoadFeatures(SettingsReader& reader);
    // The "Change Analysis ..." command.
    void ChangeAnalysisType();
    // Whether the case's solver run is still going.
    bool SolverRunning() const;
    // Stops the case's solver run (exit code 0) and forgets it.
    void TerminateSolver();

    // Key, files and counters.
    void UpdateCaseKey();
    // The case's file for `ext` (empty: the path without extension) beside the document's
    // model (or `base` when given).
    std::string GetModelFilePath(const std::string& ext, const std::string& base = "") const;
    bool SetModelFileName(const std::string& base);
    void RaiseCountersAboveSync();
    bool IsInSync() const;
    void UpdateAnalyzeButton();
    void UpdateApplyButton();
    void CheckHostModelChange();
    int CheckHasBoundaryConditions(bool ask);
    bool ApplyTypeDefaults(int previousType);
    void RefreshMeshAndResultPanes();
    bool HasDocumentData() const;
    int NearestForceUnit() const;
    int NearestLengthUnit() const;
    bool IsMetricUnits() const;
    void ScaleFeatureLengths(double factor);
    void UpdateAllControls();
    void UpdateAllUnits();
    int ResolveBodyId(const GeoRef& ref);
    void DisableAllForces();
    void CloseChildDialogs();
    void CancelTools();
    // The result pane's case operations (defined beside the result pane).
    // Hands the case to the result document's solver start; true when the solver runs.
    bool LaunchSolver();
    // Reads the case's meshed model (".vmd" with its ".fe") into the result document; false
    // after 3123 (never saved), 3124 (no mesh file) or a failed read.
    bool LoadMeshModel();
    // Whether the case's model data file and mesh file both exist (what LoadMeshModel reads).
    bool HasMeshFiles();
    // Shows the mesh (loading it when needed) or hides it; always true.
    bool ShowMeshData(bool show);
    // Writes the two-dimensional formulation into the model database before a solve.
    void SetPlanarOptions();
    // The "Sim" menu's "Model Preferences ..." for `doc` and "About Analysis ..." (defined
    // beside their dialogs).
    void OnModelPreferences(CFeaDocument* doc);
    void OnAbout();
    // The model pane's case operations (defined beside it): "Enable Visible Only" enables the
    // bodies the host shows and disables the others, then tells how many of how many are
    // disabled; the panes that depend on "Mesh Solid as Shell" refresh.
    void EnableVisibleBodiesOnly();
    void RefreshForShellMode();
    void DeleteViewSegment();

    // The factory.
    CFvBase* AddFeature(const char* className);
    CFvBase* AddForce();
    CFvBase* AddForcePerLen();
    CFvBase* AddPressure();
    CFvBase* AddFluidPressure();
    CFvBase* AddFixPosition();
    CFvBase* AddFixTemperature();
    CFvBase* AddFixVoltage();
    CFvBase* AddCurrent();
    CFvBase* AddCharge();
    CFvBase* AddConvection();
    CFvBase* AddRadiation();
    CFvBase* AddSurfaceHeat();
    CFvBase* AddInOutFlow();
    CFvBase* AddMeshRefine();
    CFvBase* AddMeshGlue();
    CFvBase* AddMeshSeparate();
    CFvBase* AddAccel();
    CFvBase* AddRotate();
    CFvBase* AddContact();
    CFvBase* AddTieGlue();
    CFvBase* AddFixRotate();
    CFvBase* AddFixVelocity(int fluid);
    CFvMaterial* AddMaterial();
    CFvBase* AddNodalSpring(int kind);

    // Pane switching and commands.
    void ShowLeaf(FeaLeaf* leaf, int command);
    ui::TemplateWindow* CreatePane(const PaneFactory& factory, const std::string& label,
                                   ui::Window* parent, int templateId);
    void ActivateCurrentPane();
    bool PopSubPane(bool apply);
    void SetOkMode(int mode);
    void UpdateOkCancel(int bits);
    void MarkCurrentModified(int bits);
    // The question whether to save pending changes: non-zero when cancelled.
    int ConfirmPendingChanges(FeaLeaf* leaf, int form);
    bool ConfirmCurrentChanges(int form);
    void DestroyPaneLater(FeaLeaf* leaf);
    bool RemoveLeaf(FeaLeaf* leaf);
    void DeleteLeaf(FeaLeaf* leaf);
    void ToggleLeafDisabled(FeaLeaf* leaf);
    void IncreaseLeafPriority(FeaLeaf* leaf);
    void CopyLeaf(FeaLeaf* leaf);
    void SelectLeafOfPane(ui::Window* pane);
    void ShowRootPane();
    void NotifyCurrentPaneShown(bool shown);
    void NotifyCurrentPaneHidden();
    void UpdateCurrentSymbols();
    void UpdateSymbolVisibility(FeaLeaf* leaf);
    void HideAllSymbols();
    void RedrawAllSymbols();
    void OnBcSymbolCommand();
    void OnSync();
    void OnAutoSolve();
    void OnLeafCommand(int command, FeaLeaf* leaf);
    void DeferSelectionUpdate();

    // Bodies and materials.
    void AddDefaultMaterial(const std::vector<GeoRef>& bodies);
    CFvBody* AddBodyLeaf(ui::TemplateWindow* material, const GeoRef& ref);
    void RecreateBodyLeaves();
    void ReassignBodiesToMaterials();
    bool SyncBodiesWithHost(bool apply, int& removed, int& added);
    void CheckBodiesAgainstHost();
    bool CollectMaterialBodies();
    // The bodies the document shows, given explicitly (the host link's tests): they become the
    // document's body list, their parts are hidden and the extension object attached.
    void CollectMaterialBodies(const std::vector<GeoRef>& bodies);
    void EndBodyDisplay();
    void RebuildMaterialBodyLists();
    void DeleteEmptyMaterials();
    void CollectBodyThicknesses(std::vector<std::pair<int, float>>& out);
    void GroupRefsByThickness(const std::vector<GeoRef>& refs,
                              std::vector<std::pair<float, std::vector<GeoRef>>>& groups);
    void CollectMeshRefines(std::vector<CFvMeshRefine*>& out);
    // The bodies of the case's materials as (body id, excluded) pairs, each body once (the
    // first listing decides); bodies listed twice are repaired with
    // "Duplicate parts removed from materials." (defined beside the mesh panes).
    void RemoveDuplicateMaterialBodies(std::vector<std::pair<int, int>>& out);
    CFvBody* FindBodyPane(const GeoRef& ref);
    // Leaves each body listed once, by the material its body pane names; true when something
    // differed (a body listed by several materials, twice, or by none).
    bool CheckMaterialAssignments();
    CFvBody* FindBodyPaneById(int id);
    void RefreshBodiesOfMaterial(CFvMaterial* material);
    void ReplaceLeafMaterial(FeaLeaf* leaf, ui::TemplateWindow* material);
    std::vector<CFvBase*> FeaturePanes() const;

    // Layout (WM_SIZE and the splitter).
    void LayoutControls(int width, int height);

  protected:
    void OnSize(unsigned type, int cx, int cy) override;
    void OnTimer(unsigned id) override;
    bool OnNotify(int id, ui::NotifyHeader* hdr, intptr_t* result) override;

  private:
    void freeLeaf(FeaLeaf* leaf, bool destroyWindow);
    // Applies the top leaf's edits (OK without its folder selection).
    void applyCurrent(bool selectFolder);
    int splitterOffset_ = 0;
    int removingLeaf_ = 0; // a leaf's item is being deleted: no question on the way
};

// ---------------------------------------------------------------------------------------------
// The analysis context of one host document.

class CFeaDocument {
  public:
    explicit CFeaDocument(std::shared_ptr<host::Document> hostDocument);
    ~CFeaDocument();

    std::string modelPath;
    int hostChangeCount = 0;
    int discard = 0;
    std::shared_ptr<host::Document> hostDocument;
    std::vector<std::unique_ptr<CFeaTreeDlg>> cases;
    CFeaTreeDlg* currentCase = nullptr;
    int tabLabelMode = 0;
    std::optional<std::vector<GeoRef>> bodyList; // exists while the analysis is displayed
    int modelChangeCount = 0;
    int listCounter = 0;
    int currentIndex = 0;
    int documentNumber = 0;
    int removing = 0;
    int closing = 0;
    int64_t segmentKey = 0; // the document segment "VeskFea"
    double symbolScale = 1;       // model diagonal / 25
    int symbolScalePercent = 100; // "BcScale"
    std::vector<int32_t> hiddenParts;
    std::vector<EntityNumberBase> numbering; // the entity cache
    int sceneChangeStamp = 0;
    int numberingStamp = -1;
    int resolveMessageArmed = 1;
    std::shared_ptr<CTollenDrawSink> drawSink;

    bool HasAnalysisData() const { return bodyList.has_value(); }
    bool IsForHostDocument(const std::shared_ptr<host::Document>& doc) const;
    CFeaTreeDlg* NewAnalysis(int type = 0, int subType = 0, bool fill = true);
    void SelectCase(int index);
    void DeactivateCurrentCase();
    void RefreshTabLabels(bool force);
    bool RefreshEntityCache();
    int ResolveBodyId(const GeoRef& ref);
    int CountLeaves() const;
    double GetModelDiagonal() const;
    void UpdateSymbolScale();
    void CreateSegment();
    void MarkCasesNeedingSync();
    bool WriteCaseList(bool ask);
    void CopyCaseFiles(const std::string& oldBase);
    void AskSaveModified();
    // Saves every case (the host's save); `hint` adds the Shift note of a save-as.
    bool SaveAll(int hint);
    // The saved count becomes the change count; the case list is written without messages.
    bool MarkSaved();
    // Deletes the current case and its files and renumbers the later cases.
    void DeleteCurrentCase();
    int savedCount = 0;
    // Scans the host parts; creates the default material and its bodies with `fill`.
    void FillDefaultModel(CFeaTreeDlg* tree, int& kind3, int& kind2, bool fill);
};

// Moves the file families of the cases loaded from files whose names differ from their cases'
// names to those names, through temporary names; a target that exists is never deleted or
// overwritten (reported, the file left where it was). True when any case was misnamed.
bool MoveMisnamedCaseFiles(CFeaDocument& document);
// Copies a feature pane through a temporary settings record into a new pane of its class.
bool CopyFeature(CFvBase* pane);

// One host part scan: body references in host order and the part-kind flags.
struct HostPartScan {
    std::vector<GeoRef> bodies;
    int kind3 = 0, kind2 = 0;
    int assemblies = 0;
    bool ok = false;
};
HostPartScan ScanHostParts();

// The case's segment "Sim%2d" (its case id) under its document's segment, made on first use
// with nothing selectable; 0 when the document has no segment.
int64_t GetSimSegment(CFeaTreeDlg* tree);

// ---------------------------------------------------------------------------------------------
// The manager.

class CFeaManager {
  public:
    static CFeaManager& Instance();

    std::vector<std::unique_ptr<CFeaDocument>> documents;
    CFeaDocument* current = nullptr;
    int loading = 0;
    int copyMarker = 0;
    int listCounter = 0;
    int viewerOptionsLoaded = 0;
    int tabLabelMode = 0;
    double defaultThickness = 0.0001; // base length unit

    void NewAnalysis();
    bool CanAddAnalysis();
    bool AddAnalysisCase(int type, int subType, bool fill);
    void EnsurePane();
    void SelectHostDocument(const std::shared_ptr<host::Document>& doc);
    void RemoveHostDocument(const std::shared_ptr<host::Document>& doc);
    // Leaves the current document as a switch does: pending changes asked (Yes/No), its case
    // window hidden, no current document.
    void LeaveCurrentDocument();
    void RemoveAllDocuments();
    void SelectCaseByTab(int index);
    void SaveAnalysisData(int flag);
    // Loads one case from a settings file (`pair`: the type and sub-type to use instead of the
    // stored ones); the new case, or null when the file cannot be read or the case not made.
    CFeaTreeDlg* LoadCase(const std::string& path, const std::pair<int, int>* pair = nullptr);
    // Loads every case listed for the active host model; 1 loaded or nothing to load, 0 not.
    int LoadAnalysisData();
    // "Copy Sim ...": a new case from the current one.
    void CopyCurrentCase();
    // "Delete Sim": asks, then deletes the current case.
    void ConfirmDeleteCase();
    void ShowPane();
    void HidePane();
    CFeaDocument* FindDocument(const std::shared_ptr<host::Document>& doc) const;
};

// ---------------------------------------------------------------------------------------------
// The pane window: the docked pane (template 221) with its tab control (id 1234).

class CTabDial : public ui::Dialog {
  public:
    static constexpr int kTabControlId = 1234;
    CTabDial();
    ~CTabDial() override;

    // The host link (host access, selection and picks).
    std::shared_ptr<host::Scene> scene;
    std::shared_ptr<host::Selection> selection;
    int selecting = 0;
    std::vector<GeoRef> pickResult;
    int PickMode = 0;
    CFvBase* requestingPane = nullptr;
    double pickedPoint[3] = {0, 0, 0};
    double pickedDirection[3] = {0, 0, 0};
    std::shared_ptr<host::Interactor> interactor;
    std::shared_ptr<CTollenInteractorEventsSink> interactorSink;
    std::shared_ptr<CTollenSelectEventsSink> selectionSink;
    std::shared_ptr<CZMouseEventsSink> mouseSink;
    int stopping = 0;
    int running = 0;
    int ended = 0;

    ui::TabCtrl tabs;

    int AddTreeTab(CFeaTreeDlg* tree, const std::string& label);
    int FindTreeTab(const CFeaTreeDlg* tree) const;
    void SetTreeTabLabel(CFeaTreeDlg* tree, const std::string& label);
    void SetTabLabelAt(int index, const std::string& label);
    void RemoveTreeTab(CFeaTreeDlg* tree);
    // Removes all tabs (when the last document goes); returns how many there were.
    int TabCount();
    int Tabs() const { return tabs.IsWindow() ? tabs.GetTabsNum() : 0; }
    void UpdateInteractors();
    void NotifyActivePage();

    bool OnInitDialog() override;

  protected:
    int OnCreate() override;
    void OnSize(unsigned type, int cx, int cy) override;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  private:
    ui::ListBox journal_; // the call journal of the host link (hidden; see journal.h)
};

CTabDial* GetPaneWnd();
CTabDial* CreatePaneSingleton();
void DestroyPaneSingleton();
// Repaints the current case's tree when `window` is visible.
void RedrawIfVisible(ui::Window* window);
void ShowAnalysisPane();
void HideAnalysisPane();

// ---------------------------------------------------------------------------------------------
// Routines the host link calls.

CFeaTreeDlg* GetActiveFeaTree();
bool HasCurrentDocument();
bool HasActiveAnalysisData();
bool HasResultsLoaded();
int ActivateDocument(const std::shared_ptr<host::Document>& doc);
int CloseCurrentDocument(const std::shared_ptr<host::Document>& doc);
void SwitchToHostDocument(const std::shared_ptr<host::Document>& doc);
void CloseHostDocument(const std::shared_ptr<host::Document>& doc);
void RenameCurrentDocument(const std::string& path);
void CurrentDocumentUpdate();
void MarkTreeRedrawPending(const std::shared_ptr<host::Document>& doc);
void FlushPendingTreeRedraw(const std::shared_ptr<host::Document>& doc);
void ActiveTreeRefreshSymbols(const std::shared_ptr<host::SceneItem>& item, int flag);
void ActiveTreeRefreshView(int value);
void InvalidateActiveTree();
void OpenActiveAnalysis();
void HideAnalysis();
void TogglePaneVisible();
void SelectCaseOfActiveDocument(int index);
int DispatchResultToolCommand(CFeaManager& manager, int code);
void NotifyGeometryListUpdated();
// Called once per connection after the resource table is chosen: the result quantities take
// their short and long names from the chosen table (strings 3601 + 3r and 3602 + 3r).
void LoadUnitTableNames();
bool IsHostViewAxisAligned();
void ListPartFaceIds(std::vector<int32_t>& out, const GeoRef& body);
void LoadDefaultResultUnits();
void SaveDefaultResultUnits();

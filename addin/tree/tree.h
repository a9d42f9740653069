// The analysis manager, its per-host-document analysis documents and their cases, the pane
// window that holds them, and the routines the host link calls of them.
//
// MINIMAL FORM (until the analysis cases and the analysis tree are built): what the host link
// needs to run and to be tested. The manager keeps one analysis document per host document that
// got an analysis; a document has cases; a case is a window that takes the host link's messages
// and owns a result view. Every routine the host link calls records its call in the tree
// journal (addin/tree/journal.h). The names, arguments and results are those the finished tree
// keeps; the finished forms replace the bodies.
#pragma once

#include "addin/features/georef.h"
#include "addin/host/visibility.h"
#include "ui/dialog.h"
#include "ui/controls.h"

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
class CSVView;
class CTollenDrawSink;
class CTollenInteractorEventsSink;
class CTollenSelectEventsSink;
class CZMouseEventsSink;
class CFeaDocument;

// ---------------------------------------------------------------------------------------------
// Process-wide flags of the tree (one struct, reset with the manager).

struct TreeFlags {
    int redrawPending = 0;      // set when a host document opened; cleared by the flush
    int symbolRedrawOption = 1; // rebuild the symbols when the host view's scale changes
    int decimalComma = 0;       // the user's number format writes a decimal comma
    int paneVisible = 0;        // the host pane is shown (MINIMAL: hidden at connection)
};
TreeFlags& GetTreeFlags();

// ---------------------------------------------------------------------------------------------
// An analysis case: its window takes WM_USER+6 to WM_USER+16 (recorded in the journal).

class CFeaTreeDlg : public ui::Window {
  public:
    // Makes the case window (a child of the pane window when that exists) and its result
    // view; the model size is the model diagonal at creation.
    explicit CFeaTreeDlg(CFeaDocument* document);
    ~CFeaTreeDlg() override;

    CFeaDocument* document;              // lent: the owning analysis document
    std::unique_ptr<CSVView> resultView; // the case's result view (null: none)
    int symbolsOff = 0;                  // the case's symbols are switched off
    double modelSize = 0;                // the model size of the case (model units)
    int changeCount = 0;                 // host model changes seen by the case
    int dielectric = 0;                  // MINIMAL: the dielectric electric model is chosen

    // The bodies the case shows (MINIMAL: given by the caller, as the materials would): they
    // become the document's body list, their parts are hidden in the host and the extension
    // object is attached (`HideGeoRefParts`).
    void CollectMaterialBodies(const std::vector<GeoRef>& bodies);
    // Ends the display: the hidden parts are shown again, the list is emptied, the body list
    // dropped and the extension object detached.
    void EndBodyDisplay();

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
};

// ---------------------------------------------------------------------------------------------
// The analysis context of one host document.

class CFeaDocument {
  public:
    // Keeps the host document, stores the scene's change stamp and advises a draw sink on the
    // document's drawing object.
    explicit CFeaDocument(std::shared_ptr<host::Document> hostDocument);
    ~CFeaDocument(); // unadvises the draw sink; the cases go

    std::shared_ptr<host::Document> hostDocument;
    std::vector<std::unique_ptr<CFeaTreeDlg>> cases;
    CFeaTreeDlg* currentCase = nullptr;
    std::optional<std::vector<GeoRef>> bodyList; // exists while the analysis is displayed
    double symbolScale = 0;                      // the stored host view symbol scale
    int symbolScalePercent = 100;                // the document's symbol scale in percent
    std::vector<int32_t> hiddenParts;            // parts hidden by the add-in's display
    std::vector<EntityNumberBase> numbering;     // the entity numbering table
    int sceneChangeStamp = 0;                    // the scene's change stamp at creation
    int numberingStamp = -1;                     // the stamp of the last numbering rebuild
    std::shared_ptr<CTollenDrawSink> drawSink;

    bool HasAnalysisData() const { return bodyList.has_value(); }
    // True when `doc` is this document's host document (their names are equal).
    bool IsForHostDocument(const std::shared_ptr<host::Document>& doc) const;
    // Adds a case and makes it current; returns it.
    CFeaTreeDlg* NewAnalysis();
    // The model-wide number of a reference: kinds 0 and 1 the id itself; faces, edges and
    // vertices their block's base plus their id, from the numbering table (rebuilt when the
    // scene changed or the table is empty); 0 when no row names the part.
    int ResolveBodyId(const GeoRef& ref);
};

// ---------------------------------------------------------------------------------------------
// The manager.

class CFeaManager {
  public:
    static CFeaManager& Instance();

    std::vector<std::unique_ptr<CFeaDocument>> documents;
    CFeaDocument* current = nullptr;
    int loading = 0; // set while the manager loads its analysis cases

    // The host command "Add FEA": refuses with 4028 a model never saved under a name, with 4010
    // when the host is not in advanced rendering, with 3018 when another host document holds an
    // analysis; otherwise (MINIMAL: without the analysis-type dialog) adds a case to the active
    // host document's analysis document, makes it current and shows the pane.
    void NewAnalysis();
    // Saves the analysis data of the current host document (`flag` 0 from the host's save).
    void SaveAnalysisData(int flag);
    // Drops every analysis document (their draw sinks are unadvised); at disconnection.
    void RemoveAllDocuments();
    // The analysis document of `doc`, null when none.
    CFeaDocument* FindDocument(const std::shared_ptr<host::Document>& doc) const;
};

// ---------------------------------------------------------------------------------------------
// The pane window: the docked pane (template 221), one object while the add-in is loaded.

class CTabDial : public ui::Dialog {
  public:
    CTabDial();
    ~CTabDial() override;

    // The host link (Parts of the host access, selection and picks).
    std::shared_ptr<host::Scene> scene;         // cached scene
    std::shared_ptr<host::Selection> selection; // cached selection
    int selecting = 0;                          // the add-in itself sets the host selection
    std::vector<GeoRef> pickResult;             // the host selection taken when a pick ended
    int PickMode = 0;                           // 0 none, 1 direction, 2 axis, 3 point
    CFvBase* requestingPane = nullptr;          // the pane that started the pick (lent)
    double pickedPoint[3] = {0, 0, 0};
    double pickedDirection[3] = {0, 0, 0};
    // The running interactor and its sinks.
    std::shared_ptr<host::Interactor> interactor;
    std::shared_ptr<CTollenInteractorEventsSink> interactorSink;
    std::shared_ptr<CTollenSelectEventsSink> selectionSink;
    std::shared_ptr<CZMouseEventsSink> mouseSink;
    int stopping = 0; // 1 while StopInteractor runs
    int running = 0;  // 1 after StartInteractor succeeded
    int ended = 0;    // 1 when the host reported the interactor's end

    // Tabs, one per case (MINIMAL: kept as a list of labels).
    int AddTreeTab(CFeaTreeDlg* tree, const std::string& label);
    void RemoveTreeTab(CFeaTreeDlg* tree);
    void SetTreeTabLabel(CFeaTreeDlg* tree, const std::string& label);
    int TabCount() const { return static_cast<int>(tabs_.size()); }
    // Restarts the host interactors when idle; nothing while the selecting flag is set, a
    // point pick runs or no selection is held; a running geometry pick hears of the change.
    void UpdateInteractors();
    // Clears the host selection through the cached selection.
    void NotifyActivePage();

    // The journal list (MINIMAL): the window lists the tree journal.
    static constexpr int kJournalListId = 9001;
    void ShowJournalLine(const std::string& line);

    bool OnInitDialog() override;

  private:
    std::vector<std::pair<CFeaTreeDlg*, std::string>> tabs_;
    ui::ListBox journal_;
};

// The pane singleton, or null before it is made (constructs nothing).
CTabDial* GetPaneWnd();
// For the host link: makes the singleton (`EnsurePaneWnd`) and destroys it when the module
// ends.
CTabDial* CreatePaneSingleton();
void DestroyPaneSingleton();
// Invalidates `window` when it is visible.
void RedrawIfVisible(ui::Window* window);

// ---------------------------------------------------------------------------------------------
// Routines the host link calls.

// The current case of the current analysis document, null when none.
CFeaTreeDlg* GetActiveFeaTree();
// A current analysis document exists; it also has analysis data; and its case's result view
// hides its inner faces.
bool HasCurrentDocument();
bool HasActiveAnalysisData();
bool HasResultsLoaded();
// Host documents: activated (null: none active), closing, saved under a new path, saving.
int ActivateDocument(const std::shared_ptr<host::Document>& doc);
int CloseCurrentDocument(const std::shared_ptr<host::Document>& doc);
void RenameCurrentDocument(const std::string& path);
void CurrentDocumentUpdate();
// A host document opened: its analyses are taken over once both load events arrived.
void MarkTreeRedrawPending(const std::shared_ptr<host::Document>& doc);
void FlushPendingTreeRedraw(const std::shared_ptr<host::Document>& doc);
// Host changes and view changes reach the current case.
void ActiveTreeRefreshSymbols(const std::shared_ptr<host::SceneItem>& item, int flag);
void ActiveTreeRefreshView(int value);
// Host commands: show the current analysis (message 4003 without one); show or hide the pane.
void OpenActiveAnalysis();
void TogglePaneVisible();
// A host command code to a result-view command; 1 for every code (see the table in
// manager.cpp).
int DispatchResultToolCommand(CFeaManager& manager, int code);
// Called once per connection after the resource table is chosen: the result quantities take
// their short and long names from the chosen table (strings 3601 + 3r and 3602 + 3r).
void LoadUnitTableNames();
void DetectDecimalComma();
bool IsDecimalComma();
// The model-wide numbers of the faces of the part `body` names (each face as a face
// reference of that part, resolved by the current document); empty without one.
void ListPartFaceIds(std::vector<int32_t>& out, const GeoRef& body);

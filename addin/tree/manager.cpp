// MINIMAL FORM of the analysis manager, its documents and cases, and the routines the host link
// calls (see tree.h).
//
// State: the manager (documents in creation order, the current one, its loading flag) and the
// tree flags. Invariants:
//  1. The current document is one of the manager's documents, or null.
//  2. A document's current case is one of its cases, or null.
//  3. Every document keeps a draw sink advised on its host document until it goes.
#include "addin/tree/tree.h"

#include "addin/host/connection.h"
#include "addin/host/edo.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/event_sinks.h"
#include "addin/host/resource_dll.h"
#include "addin/host/scene_parts.h"
#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/tree/journal.h"
#include "addin/viewer/viewer.h"
#include "host/objects.h"
#include "ui/msgbox.h"

#include <cstdio>

namespace {

// Messages the case window takes: WM_USER+6 (menu commands) to WM_USER+16 (mouse).
constexpr unsigned kFirstCaseMessage = ui::WM_USER + 6;
constexpr unsigned kLastCaseMessage = ui::WM_USER + 16;

// Message boxes of the new-analysis command.
constexpr int kMsgNeedsName = 4028;
constexpr int kMsgNeedsAdvancedRendering = 4010;
constexpr int kMsgOneModelAtATime = 3018;
constexpr int kMsgNoAnalysis = 4003;

std::string nameOf(const std::shared_ptr<host::Document>& doc) {
    if (!doc)
        return "(none)";
    return doc->Name().value_or("(no name)");
}

// The pane is shown or hidden through the add-in's host pane.
void showPane(bool visible) {
    CTollenAddin* addin = GetTollenAddin();
    if (!addin || !addin->HostPane())
        return;
    addin->HostPane()->Show(visible ? 1 : 0, 0, visible ? 1 : 0);
    GetTreeFlags().paneVisible = visible ? 1 : 0;
}

} // namespace

TreeFlags& GetTreeFlags() {
    static TreeFlags flags;
    return flags;
}

// ---------------------------------------------------------------------------------------------
// Cases.

CFeaTreeDlg::CFeaTreeDlg(CFeaDocument* owner) : document(owner) {
    CTabDial* pane = GetPaneWnd();
    if (pane && pane->IsWindow())
        Create(pane, 0, ui::Rect{0, 0, 100, 100}, ui::WS_CHILD);
    else
        Create(nullptr, 0, ui::Rect{0, 0, 100, 100}, 0);
    GetModelDiagonal(modelSize);
    resultView = std::make_unique<CSVView>(this);
}

CFeaTreeDlg::~CFeaTreeDlg() {
    PaneRemoveTreeTab(this);
    DestroyWindow();
}

void CFeaTreeDlg::CollectMaterialBodies(const std::vector<GeoRef>& bodies) {
    document->bodyList = bodies;
    HideGeoRefParts(document->hiddenParts, bodies);
    TreeJournal("CollectMaterialBodies " + std::to_string(bodies.size()));
}

void CFeaTreeDlg::EndBodyDisplay() {
    ShowHostParts(*EnsurePaneWnd(), document->hiddenParts);
    document->hiddenParts.clear();
    document->bodyList.reset();
    DetachEdoFromScene();
    TreeJournal("EndBodyDisplay");
}

intptr_t CFeaTreeDlg::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg >= kFirstCaseMessage && msg <= kLastCaseMessage) {
        TreeJournal("case message " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
                    std::to_string(lParam));
        return 0;
    }
    return ui::Window::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Documents.

CFeaDocument::CFeaDocument(std::shared_ptr<host::Document> doc) : hostDocument(std::move(doc)) {
    sceneChangeStamp = GetSceneChangeStamp();
    drawSink = std::make_shared<CTollenDrawSink>();
    drawSink->Advise(hostDocument);
}

CFeaDocument::~CFeaDocument() {
    currentCase = nullptr;
    cases.clear();
    if (drawSink)
        drawSink->Unadvise();
}

bool CFeaDocument::IsForHostDocument(const std::shared_ptr<host::Document>& doc) const {
    if (!doc || !hostDocument)
        return false;
    auto a = hostDocument->Name(), b = doc->Name();
    return a && b && *a == *b;
}

CFeaTreeDlg* CFeaDocument::NewAnalysis() {
    cases.push_back(std::make_unique<CFeaTreeDlg>(this));
    currentCase = cases.back().get();
    PaneAddTreeTab(currentCase, "Sim S" + std::to_string(cases.size()));
    return currentCase;
}

int CFeaDocument::ResolveBodyId(const GeoRef& ref) {
    int kind = ref.kind & ~1;
    if (kind == kRefPart)
        return ref.id;
    int stamp = GetSceneChangeStamp();
    if (numbering.empty() || stamp != numberingStamp) {
        BuildEntityNumbering(numbering);
        numberingStamp = stamp;
    }
    for (const EntityNumberBase& row : numbering)
        if (row.partId == ref.id) {
            if (kind == kRefFace)
                return row.faceBase + ref.third;
            if (kind == kRefEdge)
                return row.edgeBase + ref.third;
            if (kind == kRefVertex)
                return row.vertexBase + ref.third;
        }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The manager.

CFeaManager& CFeaManager::Instance() {
    // Emptied when the module ends; never destroyed at process exit (see the pane singleton).
    static CFeaManager* manager = new CFeaManager;
    return *manager;
}

void CFeaManager::NewAnalysis() {
    std::string name;
    if (!GetActiveSceneName(name)) {
        TreeJournal("NewAnalysis refused: no model name");
        AddinMessageBox(kMsgNeedsName, ui::MB_OK);
        return;
    }
    if (!IsAdvancedRenderingMode()) {
        TreeJournal("NewAnalysis refused: rendering mode");
        AddinMessageBox(kMsgNeedsAdvancedRendering, ui::MB_OK);
        return;
    }
    auto hostDoc = GetActiveHostDocument();
    CFeaDocument* doc = FindDocument(hostDoc);
    if (!doc && !documents.empty()) {
        TreeJournal("NewAnalysis refused: another model holds an analysis");
        AddinMessageBox(kMsgOneModelAtATime, ui::MB_OK);
        return;
    }
    if (!doc) {
        documents.push_back(std::make_unique<CFeaDocument>(hostDoc));
        doc = documents.back().get();
    }
    current = doc;
    doc->NewAnalysis();
    TreeJournal("NewAnalysis " + name);
    showPane(true);
}

void CFeaManager::SaveAnalysisData(int flag) {
    TreeJournal("SaveAnalysisData " + std::to_string(flag));
}

void CFeaManager::RemoveAllDocuments() {
    current = nullptr;
    documents.clear();
}

CFeaDocument* CFeaManager::FindDocument(const std::shared_ptr<host::Document>& doc) const {
    for (const auto& d : documents)
        if (d->IsForHostDocument(doc))
            return d.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Routines of the host link.

CFeaTreeDlg* GetActiveFeaTree() {
    CFeaDocument* doc = CFeaManager::Instance().current;
    return doc ? doc->currentCase : nullptr;
}

bool HasCurrentDocument() {
    return CFeaManager::Instance().current != nullptr;
}

bool HasActiveAnalysisData() {
    CFeaDocument* doc = CFeaManager::Instance().current;
    return doc && doc->HasAnalysisData();
}

bool HasResultsLoaded() {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    return HasActiveAnalysisData() && tree && tree->resultView &&
           tree->resultView->HidesInnerFaces();
}

int ActivateDocument(const std::shared_ptr<host::Document>& doc) {
    TreeJournal("ActivateDocument " + nameOf(doc));
    CFeaManager& manager = CFeaManager::Instance();
    for (const auto& d : manager.documents)
        if (!doc || d->IsForHostDocument(doc)) {
            manager.current = d.get();
            break;
        }
    return 1;
}

int CloseCurrentDocument(const std::shared_ptr<host::Document>& doc) {
    TreeJournal("CloseCurrentDocument " + nameOf(doc));
    CFeaManager& manager = CFeaManager::Instance();
    for (auto it = manager.documents.begin(); it != manager.documents.end(); ++it)
        if ((*it)->IsForHostDocument(doc)) {
            if (manager.current == it->get())
                manager.current = nullptr;
            manager.documents.erase(it);
            break;
        }
    return 1;
}

void RenameCurrentDocument(const std::string& path) {
    TreeJournal("RenameCurrentDocument " + path);
}

void CurrentDocumentUpdate() {
    TreeJournal(std::string("CurrentDocumentUpdate") +
                (HasCurrentDocument() ? "" : " (no analysis)"));
}

void MarkTreeRedrawPending(const std::shared_ptr<host::Document>& doc) {
    GetTreeFlags().redrawPending = 1;
    TreeJournal("MarkTreeRedrawPending " + nameOf(doc));
}

void FlushPendingTreeRedraw(const std::shared_ptr<host::Document>& doc) {
    TreeFlags& flags = GetTreeFlags();
    if (!flags.redrawPending)
        return;
    flags.redrawPending = 0;
    TreeJournal("FlushPendingTreeRedraw " + nameOf(doc));
}

void ActiveTreeRefreshSymbols(const std::shared_ptr<host::SceneItem>&, int) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (!tree)
        return;
    int stamp = GetSceneChangeStamp();
    if (stamp != tree->document->sceneChangeStamp) {
        tree->document->sceneChangeStamp = stamp;
        tree->changeCount++;
    }
    TreeJournal("ActiveTreeRefreshSymbols " + std::to_string(tree->changeCount));
}

void ActiveTreeRefreshView(int) {
    if (GetActiveFeaTree())
        TreeJournal("ActiveTreeRefreshView");
}

void OpenActiveAnalysis() {
    if (!GetActiveFeaTree()) {
        TreeJournal("OpenActiveAnalysis: no analysis");
        AddinMessageBox(kMsgNoAnalysis, ui::MB_OK);
        return;
    }
    TreeJournal("OpenActiveAnalysis");
    showPane(true);
}

void TogglePaneVisible() {
    bool show = !GetTreeFlags().paneVisible;
    TreeJournal(show ? "TogglePaneVisible shown" : "TogglePaneVisible hidden");
    showPane(show);
}

int DispatchResultToolCommand(CFeaManager& manager, int code) {
    CFeaTreeDlg* tree = manager.current ? manager.current->currentCase : nullptr;
    auto send = [&](int command) {
        if (HasActiveAnalysisData() && tree && tree->resultView)
            tree->resultView->OnViewCommand(command, 0);
    };
    switch (code) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        send(43090 + code - 5);
        break;
    case 15:
    case 16:
    case 17:
    case 18:
        send(43099 + code - 15);
        RedrawHostScene();
        break;
    case 19:
        send(43104);
        break;
    case 20:
        send(43103);
        break;
    case 21:
        send(43106);
        break;
    case 22:
        send(43116);
        break;
    case 24:
        send(43108);
        break;
    case 25:
        send(43109);
        break;
    case 26:
        send(43110);
        break;
    case 28:
        send(43107);
        break;
    case 27:
        send(43117);
        RedrawHostScene();
        RedrawIfVisible(GetPaneWnd());
        break;
    case 23:
        if (tree) {
            tree->symbolsOff = !tree->symbolsOff;
            TreeJournal(std::string("symbols ") + (tree->symbolsOff ? "off" : "on"));
        }
        break;
    default:
        break;
    }
    return 1;
}

void LoadUnitTableNames() {
    TreeJournal("LoadUnitTableNames");
    const res::Table* table = GetResourceTable();
    LoadResultQuantityNames(table ? *table : OwnResources());
}

bool ActiveCaseIsDielectric() {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    return tree && tree->dielectric != 0;
}

void DetectDecimalComma() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", 1.5);
    GetTreeFlags().decimalComma = text[1] == ',' ? 1 : 0;
    TreeJournal(std::string("DetectDecimalComma ") + (GetTreeFlags().decimalComma ? "," : "."));
}

bool IsDecimalComma() {
    return GetTreeFlags().decimalComma != 0;
}

void ListPartFaceIds(std::vector<int32_t>& out, const GeoRef& body) {
    out.clear();
    CFeaDocument* doc = CFeaManager::Instance().current;
    if (!doc)
        return;
    std::vector<int32_t> faces;
    GetPartFaceIds(*EnsurePaneWnd(), faces, body.id);
    for (int32_t f : faces)
        out.push_back(doc->ResolveBodyId({3, body.id, f}));
}

// The analysis manager, its documents, the host document events and the routines the host link
// calls (see tree.h).
#include "addin/tree/tree.h"

#include "addin/features/fv_panes.h"
#include "addin/host/addin_module.h"
#include "addin/host/addin_profile.h"
#include "addin/host/connection.h"
#include "addin/host/edo.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/event_sinks.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/scene_parts.h"
#include "addin/host/selection.h"
#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/tree/case_files.h"
#include "addin/tree/journal.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/graphics.h"
#include "host/objects.h"
#include "ui/msgbox.h"
#include "win/profile.h"
#include "ui/driver.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMsgNoAnalysis = 4003;

win::Profile* profile() {
    CTollenApp* app = GetTollenApp();
    return app ? &app->GetProfile() : nullptr;
}

} // namespace

TreeFlags& GetTreeFlags() {
    static TreeFlags flags;
    return flags;
}

// ---------------------------------------------------------------------------------------------
// Documents.

CFeaDocument::CFeaDocument(std::shared_ptr<host::Document> doc) : hostDocument(std::move(doc)) {
    symbolScalePercent = GetViewerOptions().bcScale;
    documentNumber = GetTreeFlags().documentCount++;
    CreateSegment();
    std::string name;
    if (GetActiveSceneName(name))
        modelPath = name;
    hostChangeCount = GetSceneChangeStamp();
    sceneChangeStamp = hostChangeCount;
    drawSink = std::make_shared<CTollenDrawSink>();
    drawSink->Advise(hostDocument);
}

CFeaDocument::~CFeaDocument() {
    bodyList.reset();
    currentCase = nullptr;
    for (auto& tree : cases)
        tree->CloseChildDialogs();
    cases.clear();
    if (segmentKey > 0)
        gfx::DeleteByKey(segmentKey);
    if (drawSink)
        drawSink->Unadvise();
}

bool CFeaDocument::IsForHostDocument(const std::shared_ptr<host::Document>& doc) const {
    if (!doc || !hostDocument)
        return false;
    auto a = hostDocument->Name(), b = doc->Name();
    return a && b && *a == *b;
}

void CFeaDocument::UpdateSymbolScale() {
    if (segmentKey != 0)
        return;
    double diagonal = 0;
    if (!::GetModelDiagonal(diagonal))
        symbolScale = 1.0 / 25;
    else if (diagonal > 0)
        symbolScale = diagonal / 25;
}

void CFeaDocument::CreateSegment() {
    if (segmentKey != 0)
        return;
    UpdateSymbolScale();
    auto addin = GetActiveScene() ? GetAddinClsidString() : std::nullopt;
    if (!addin || *addin <= 0)
        return;
    if (!gfx::OpenSegmentByKey(*addin))
        return;
    gfx::Key key = gfx::OpenSegment("VeskFea");
    gfx::SetSelectability("everything = on");
    gfx::SetVisibility("markers = off, vertices=off, lines = on, faces = on, edges=on");
    gfx::SetHeuristics("no polygon handedness");
    gfx::SetLineWeight(2);
    gfx::SetColorByValue("edges, lines, markers, faces", {0.5f, 0.5f, 0.5f});
    gfx::CloseSegment();
    gfx::CloseSegment();
    segmentKey = key;
}

CFeaTreeDlg* CFeaDocument::NewAnalysis(int type, int subType, bool fill) {
    if (currentCase && currentCase->ConfirmCurrentChanges(0))
        return nullptr;
    CTabDial* pane = GetPaneWnd();
    ui::Window* parent = pane && pane->tabs.IsWindow() ? static_cast<ui::Window*>(&pane->tabs)
                                                       : pane;
    auto tree = std::make_unique<CFeaTreeDlg>(this, parent);
    tree->caseNumber = static_cast<int>(cases.size()) + 1;
    tree->caseId = GetTreeFlags().caseCount++;
    tree->settings.type = type;
    tree->settings.subType = subType;
    tree->ApplyTypeDefaults(0);
    CFeaTreeDlg* t = tree.get();
    AnalysisSettings copy = t->settings;
    t->rootPane = static_cast<CFvaStatic*>(t->CreateFolderPane(
        [copy] {
            auto* root = new CFvaStatic;
            root->settings.Assign(copy);
            return root;
        },
        "Analysis: " + GetAnalysisTypeText(t->settings), 2010, nullptr, 0, 2201));
    t->modelPane = t->CreateFolderPane([] { return new CFvModel; }, LoadAddinString(3022), 2222,
                                       nullptr, 1, 0);
    t->constraintsPane = t->CreateFolderPane([] { return new CFvConstraint; },
                                             LoadAddinString(3023), 2012, nullptr, 3, 2336);
    t->loadsPane = t->CreateFolderPane([] { return new CFvLoad; }, LoadAddinString(3024), 2011,
                                       nullptr, 4, 2336);
    t->meshPane = t->CreateFolderPane([] { return new CFvMesh; }, LoadAddinString(3025), 2213,
                                      nullptr, 9, 0);
    t->resultPane = static_cast<CFvResult*>(t->CreateFolderPane(
        [] { return new CFvResult; }, LoadAddinString(3026), 2218, nullptr, 10, 0));
    FillDefaultModel(t, t->hasKind3, t->hasKind2, fill);
    if (currentCase)
        DeactivateCurrentCase();
    t->CreateTreeWindow();
    cases.push_back(std::move(tree));
    currentCase = t;
    currentIndex = static_cast<int>(cases.size()) - 1;
    t->UpdateCaseKey();
    PaneAddTreeTab(t, tabLabelMode ? t->key : t->label);
    CFeaManager::Instance().ShowPane();
    return t;
}

void CFeaDocument::SelectCase(int index) {
    if (currentCase) {
        currentCase->viewMesh = 1;
        DeactivateCurrentCase();
    }
    currentCase = nullptr;
    if (index >= 0 && index < static_cast<int>(cases.size()) && !closing) {
        currentCase = cases[static_cast<size_t>(index)].get();
        currentCase->UpdateCurrentSymbols();
        currentCase->NotifyCurrentPaneShown(true);
        currentIndex = index;
    }
    if (currentCase && currentCase->currentLeaf && currentCase->resultPane &&
        currentCase->currentLeaf->pane == currentCase->resultPane) {
        // Showing results, the solver watch and the "Show FEA" button join here with the
        // result pane.
    } else if (currentCase) {
        RedrawHostScene();
    }
}

void CFeaDocument::DeactivateCurrentCase() {
    CFeaTreeDlg* tree = currentCase;
    if (!tree)
        return;
    tree->ConfirmCurrentChanges(1);
    if (GetTreeFlags().closing)
        return;
    tree->HideAllSymbols();
    tree->NotifyCurrentPaneHidden();
    tree->CancelTools();
    // The old view's contour, streamlines and vectors (and their legend) go with it.
    if (tree->resultDoc && tree->resultView) {
        CSVView& old = *tree->resultView;
        if (old.contourKind > 0)
            old.ShowMeshSegments();
        if (old.vectorView.streamlineSegment != 0)
            old.DeleteStreamlines();
        if (old.vectorView.vectorSegment != 0)
            old.ClearVectors();
    }
    tree->resultView = std::make_unique<CSVView>(tree);
    if (tree->resultDoc) {
        tree->resultDoc->view = tree->resultView.get();
        tree->resultView->SetDocument(tree->resultDoc.get());
    }
    // The case's display ends: its mesh is no longer drawn and the parts hidden for it are
    // shown again.
    if (HasAnalysisData()) {
        tree->ShowMeshData(false);
        tree->EndBodyDisplay();
    }
    bodyList.reset();
}

void CFeaDocument::RefreshTabLabels(bool force) {
    if (!force && tabLabelMode == 0)
        return;
    tabLabelMode = 0;
    for (auto& tree : cases)
        PaneSetTreeTabLabel(tree.get(), tree->label);
}

bool CFeaDocument::RefreshEntityCache() {
    resolveMessageArmed = 1;
    if (numberingStamp == hostChangeCount && !numbering.empty())
        return true;
    BuildEntityNumbering(numbering);
    numberingStamp = hostChangeCount;
    return true;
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
    if (resolveMessageArmed) {
        resolveMessageArmed = 0;
        std::string label;
        FormatEntityLabel(label, ref);
        char text[512];
        std::snprintf(text, sizeof text,
                      "Possible programming problem.\nBC at '%s'  cannot be applied.\n(%d, %d, %d)",
                      label.c_str(), ref.id, ref.kind, ref.third);
        ui::AfxMessageBox(text, ui::MB_OK);
    }
    return 0;
}

int CFeaDocument::CountLeaves() const {
    int count = 0;
    for (const auto& tree : cases)
        count += static_cast<int>(tree->leaves.size());
    return count;
}

double CFeaDocument::GetModelDiagonal() const {
    double diagonal = 0;
    return ::GetModelDiagonal(diagonal) ? diagonal : 1;
}

void CFeaDocument::MarkCasesNeedingSync() {
    for (auto& tree : cases) {
        if (tree->settings.modelStamp != modelChangeCount)
            tree->needsSync = 1;
        tree->UpdateApplyButton();
    }
}

bool CFeaDocument::WriteCaseList(bool ask) {
    std::string hostName;
    if (!GetActiveSceneName(hostName) || hostName.empty()) {
        if (ask)
            AddinMessageBox(3154, ui::MB_OK);
        return false;
    }
    std::string base = modelPath.empty() ? hostName : modelPath;
    std::string listPath = ReplaceExtension(base, "ZSims");
    std::string baseName, ext;
    std::string folder = SplitPath(base, baseName, ext);
    std::vector<std::string> lines;
    char header[64];
    {
        CLocaleScope guard;
        std::snprintf(header, sizeof header, "%d, %ld",
                      GetTreeFlags().asciiSave ? kCaseListVersion - 1 : kCaseListVersion,
                      static_cast<long>(listCounter));
    }
    lines.push_back(header);
    for (const auto& tree : cases) {
        std::string file = tree->GetModelFilePath("ZData", base);
        if (file.empty() || file.compare(0, folder.size() + baseName.size(), folder + baseName)) {
            AddinMessageBox(3132, ui::MB_OK);
            return false;
        }
        lines.push_back("x:" + file.substr(folder.size() + baseName.size()));
    }
    bool written;
    {
        CLocaleScope guard;
        written = WriteUtf16Lines(listPath, lines);
    }
    if (!written) {
        AddinMessageBoxF(3131, ui::MB_OK, listPath.c_str());
        return false;
    }
    return true;
}

void CFeaDocument::CopyCaseFiles(const std::string& oldBase) {
    for (const auto& tree : cases)
        CopyCaseFileSet(oldBase, modelPath, tree->key);
}

HostPartScan ScanHostParts();

// ---------------------------------------------------------------------------------------------
// The manager.

CFeaManager& CFeaManager::Instance() {
    // Emptied when the module ends; never destroyed at process exit (see the pane singleton).
    static CFeaManager* manager = new CFeaManager;
    return *manager;
}

bool CFeaManager::CanAddAnalysis() {
    if (!IsAdvancedRenderingMode()) {
        TreeJournal("NewAnalysis refused: rendering mode");
        AddinMessageBox(4010, ui::MB_OK);
        return false;
    }
    if (!documents.empty() && !FindDocument(GetActiveHostDocument())) {
        TreeJournal("NewAnalysis refused: another model holds an analysis");
        AddinMessageBox(3018, ui::MB_OK);
        return false;
    }
    return true;
}

void CFeaManager::NewAnalysis() {
    std::string name;
    if (!GetActiveSceneName(name)) {
        TreeJournal("NewAnalysis refused: no model name");
        AddinMessageBox(4028, ui::MB_OK);
        return;
    }
    if (!CanAddAnalysis())
        return;
    // 0.1 host length unit in the base unit.
    int code = GetHostLengthUnitCode();
    if (code >= 0 && code < kUnitTableSize)
        defaultThickness = 0.1 * g_UnitTable[code].scale + g_UnitTable[code].offset;
    listCounter = current ? current->modelChangeCount : 0;
    CSysAnalysisDlg dialog;
    int answer;
    {
        ResourceScope scope;
        answer = dialog.DoModal();
    }
    if (answer != ui::IDOK)
        return;
    EnsurePane();
    if (!AddAnalysisCase(dialog.type, dialog.subType, true)) {
        AddinMessageBox(3017, ui::MB_OK);
        return;
    }
    TreeJournal("NewAnalysis " + name);
    if (current && current->WriteCaseList(false)) {
        if (CFeaTreeDlg* tree = current->currentCase) {
            std::string saved;
            tree->SaveSettings(saved);
        }
    }
    if (current)
        current->RefreshTabLabels(false);
    ShowPane();
    if (GetTreeFlags().structuredPart)
        AddinMessageBox(4052, ui::MB_OK);
    if (CFeaTreeDlg* tree = GetActiveFeaTree())
        tree->PostMessage(CFeaTreeDlg::kRepaintMessage);
}

bool CFeaManager::AddAnalysisCase(int type, int subType, bool fill) {
    auto hostDoc = GetActiveHostDocument();
    CFeaDocument* doc = FindDocument(hostDoc);
    if (doc) {
        current = doc;
        return doc->NewAnalysis(type, subType, fill) != nullptr;
    }
    auto fresh = std::make_unique<CFeaDocument>(hostDoc);
    fresh->tabLabelMode = tabLabelMode;
    fresh->listCounter = listCounter;
    current = fresh.get();
    documents.push_back(std::move(fresh));
    return current->NewAnalysis(type, subType, fill) != nullptr;
}

void CFeaManager::EnsurePane() {
    CTabDial* pane = EnsurePaneWnd();
    if (pane && !viewerOptionsLoaded) {
        viewerOptionsLoaded = 1;
        LoadViewerOptions();
    }
}

void CFeaManager::ShowPane() {
    if (GetPaneWnd())
        ShowAnalysisPane();
}

void CFeaManager::HidePane() {
    if (GetPaneWnd())
        HideAnalysisPane();
}

void CFeaManager::SelectHostDocument(const std::shared_ptr<host::Document>& doc) {
    current = FindDocument(doc);
    CTabDial* pane = GetPaneWnd();
    if (!pane)
        return;
    if (!current) {
        HideAnalysisPane();
        return;
    }
    ShowAnalysisPane();
    for (size_t i = 0; i < current->cases.size(); i++)
        if (pane->FindTreeTab(current->cases[i].get()) < 0)
            pane->AddTreeTab(current->cases[i].get(), current->tabLabelMode
                                                          ? current->cases[i]->key
                                                          : current->cases[i]->label);
    CFeaTreeDlg* tree = current->currentCase;
    if (!tree)
        return;
    int tab = pane->FindTreeTab(tree);
    if (tab >= 0 && pane->tabs.IsWindow())
        pane->tabs.SetActiveTab(tab);
    tree->ShowWindow(ui::SW_SHOW);
    tree->Invalidate(true);
    if (current->discard) {
        current->discard = 0;
        FeaLeaf* leaf = tree->currentLeaf;
        if (leaf && leaf->Feature() &&
            (leaf->parent == tree->loadsPane || leaf->parent == tree->constraintsPane))
            leaf->Feature()->CancelChanges();
    }
    tree->NotifyCurrentPaneShown(true);
}

void CFeaManager::RemoveHostDocument(const std::shared_ptr<host::Document>& doc) {
    CTabDial* pane = GetPaneWnd();
    if (!pane)
        return;
    auto hostDoc = doc ? doc : GetActiveHostDocument();
    LeaveCurrentDocument();
    HideAnalysisPane();
    for (auto it = documents.begin(); it != documents.end(); ++it)
        if ((*it)->IsForHostDocument(hostDoc)) {
            documents.erase(it);
            break;
        }
    if (documents.empty()) {
        PaneRefreshTabs();
        HideAnalysisPane();
    }
}

void CFeaManager::RemoveAllDocuments() {
    current = nullptr;
    for (auto& doc : documents)
        doc->segmentKey = 0; // the viewer's own shutdown takes the segment
    documents.clear();
    if (GetPaneWnd())
        PaneRefreshTabs();
}

void CFeaManager::SelectCaseByTab(int index) {
    if (!current)
        return;
    if (!current->IsForHostDocument(GetActiveHostDocument())) {
        ui::AfxMessageBox("Wrong Doc active", ui::MB_OK);
        return;
    }
    current->SelectCase(index);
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

void CFeaManager::LeaveCurrentDocument() {
    if (!current)
        return;
    TreeFlags& flags = GetTreeFlags();
    flags.closing = 1;
    if (current->currentCase)
        current->currentCase->ConfirmCurrentChanges(1); // a No marks the discard flag
    flags.closing = 0;
    if (CFeaTreeDlg* tree = current->currentCase) {
        tree->CancelTools();
        tree->ShowWindow(ui::SW_HIDE);
        tree->Invalidate(true);
    }
    current = nullptr;
}

void SwitchToHostDocument(const std::shared_ptr<host::Document>& doc) {
    CFeaManager& manager = CFeaManager::Instance();
    manager.LeaveCurrentDocument();
    manager.SelectHostDocument(doc);
}

int ActivateDocument(const std::shared_ptr<host::Document>& doc) {
    TreeJournal("ActivateDocument " + (doc ? doc->Name().value_or("(no name)") : "(none)"));
    CFeaManager& manager = CFeaManager::Instance();
    // The pane's cached scene and selection belong to the document that was active.
    if (CTabDial* pane = GetPaneWnd()) {
        pane->scene.reset();
        pane->selection.reset();
    }
    if (!doc) {
        // No active host document: the first analysis document, if any, stays reachable.
        if (!manager.current && !manager.documents.empty())
            manager.current = manager.documents.front().get();
        return 1;
    }
    SwitchToHostDocument(doc);
    return 1;
}

void CloseHostDocument(const std::shared_ptr<host::Document>& doc) {
    CFeaManager& manager = CFeaManager::Instance();
    CFeaDocument* found = nullptr;
    for (const auto& d : manager.documents)
        if (!doc || d->IsForHostDocument(doc)) {
            found = d.get();
            break;
        }
    if (!found)
        return;
    manager.current = found;
    if (found->currentCase)
        found->currentCase->ConfirmCurrentChanges(1);
    found->AskSaveModified();
    manager.RemoveHostDocument(found->hostDocument);
}

int CloseCurrentDocument(const std::shared_ptr<host::Document>& doc) {
    TreeJournal("CloseCurrentDocument " + (doc ? doc->Name().value_or("(no name)") : "(none)"));
    CloseHostDocument(doc);
    return 1;
}

void RenameCurrentDocument(const std::string& path) {
    TreeJournal("RenameCurrentDocument " + path);
    CFeaManager& manager = CFeaManager::Instance();
    CFeaDocument* doc = manager.current;
    if (!doc)
        return;
    if (doc->currentCase)
        doc->currentCase->ConfirmCurrentChanges(1);
    doc->AskSaveModified();
    std::string oldPath = doc->modelPath;
    doc->modelPath = path;
    manager.SaveAnalysisData(0);
    if (doc->currentCase)
        GetTreeFlags().currentModelPath = doc->currentCase->GetModelFilePath("");
    if (ui::IsKeyDown(ui::VK_SHIFT)) {
        AddinMessageBox(3016, ui::MB_OK);
        return;
    }
    doc->CopyCaseFiles(oldPath);
}

void CurrentDocumentUpdate() {
    TreeJournal(std::string("CurrentDocumentUpdate") +
                (HasCurrentDocument() ? "" : " (no analysis)"));
    CFeaDocument* doc = CFeaManager::Instance().current;
    if (!doc)
        return;
    doc->listCounter = doc->modelChangeCount;
    doc->WriteCaseList(false);
}

void MarkTreeRedrawPending(const std::shared_ptr<host::Document>& doc) {
    GetTreeFlags().redrawPending = 1;
    TreeJournal("MarkTreeRedrawPending " + (doc ? doc->Name().value_or("(no name)") : "(none)"));
    if (GetPaneWnd())
        HideAnalysisPane();
}

void FlushPendingTreeRedraw(const std::shared_ptr<host::Document>& doc) {
    TreeFlags& flags = GetTreeFlags();
    if (!flags.redrawPending)
        return;
    flags.redrawPending = 0;
    TreeJournal("FlushPendingTreeRedraw " + (doc ? doc->Name().value_or("(no name)") : "(none)"));
    CFeaManager& manager = CFeaManager::Instance();
    // The cases listed for a document that has no analysis yet are loaded now.
    if (!manager.FindDocument(doc ? doc : GetActiveHostDocument()))
        manager.LoadAnalysisData();
    InvalidateActiveTree();
}

void ActiveTreeRefreshSymbols(const std::shared_ptr<host::SceneItem>&, int) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (!tree)
        return;
    tree->CheckHostModelChange();
    TreeJournal("ActiveTreeRefreshSymbols " + std::to_string(tree->document->modelChangeCount));
}

void ActiveTreeRefreshView(int) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (!tree)
        return;
    TreeJournal("ActiveTreeRefreshView");
    if (HasActiveAnalysisData())
        tree->ShowRootPane();
}

void InvalidateActiveTree() {
    if (CFeaTreeDlg* tree = GetActiveFeaTree(); tree && tree->IsWindow())
        tree->Invalidate(true);
}

void OpenActiveAnalysis() {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (!tree) {
        TreeJournal("OpenActiveAnalysis: no analysis");
        AddinMessageBox(kMsgNoAnalysis, ui::MB_OK);
        return;
    }
    TreeJournal("OpenActiveAnalysis");
    ShowAnalysisPane();
    tree->UpdateCurrentSymbols();
    tree->NotifyCurrentPaneShown(true);
}

void HideAnalysis() {
    CTabDial* pane = GetPaneWnd();
    if (!pane || !pane->IsWindow()) {
        EnsurePaneWnd();
        HideAnalysisPane();
        return;
    }
    CFeaDocument* doc = CFeaManager::Instance().current;
    if (GetTreeFlags().paneVisible && doc && doc->currentCase &&
        doc->currentCase->ConfirmCurrentChanges(0))
        return;
    HideAnalysisPane();
    if (doc)
        doc->DeactivateCurrentCase();
}

void TogglePaneVisible() {
    bool show = !GetTreeFlags().paneVisible;
    TreeJournal(show ? "TogglePaneVisible shown" : "TogglePaneVisible hidden");
    if (show)
        ShowAnalysisPane();
    else
        HideAnalysis();
}

void SelectCaseOfActiveDocument(int index) {
    CFeaManager::Instance().SelectCaseByTab(index);
}

int DispatchResultToolCommand(CFeaManager& manager, int code) {
    CFeaTreeDlg* tree = manager.current ? manager.current->currentCase : nullptr;
    auto send = [&](int command) {
        if (IsAnalysisShown() && tree && tree->resultView)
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
        if (GetPaneWnd() && GetPaneWnd()->IsWindow() && GetPaneWnd()->IsWindowVisible())
            GetPaneWnd()->Invalidate(true);
        break;
    case 23:
        if (tree)
            tree->OnBcSymbolCommand();
        break;
    default:
        break;
    }
    return 1;
}

void NotifyGeometryListUpdated() {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (tree && tree->currentLeaf)
        if (CFvBase* feature = tree->currentLeaf->Feature())
            feature->OnGeometryListUpdated();
}

void LoadUnitTableNames() {
    TreeJournal("LoadUnitTableNames");
    const res::Table* table = GetResourceTable();
    LoadResultQuantityNames(table ? *table : OwnResources());
}

bool IsHostViewAxisAligned() {
    ModelBox box;
    if (!box.Compute())
        return true;
    double dx = box.max[0] - box.min[0], dy = box.max[1] - box.min[1],
           dz = box.max[2] - box.min[2];
    return dz <= 1e-6 * (dx + dy);
}

bool ActiveCaseIsDielectric() {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    return tree && tree->settings.dielectric != 0;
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

void LoadDefaultResultUnits() {
    win::Profile* p = profile();
    if (!p)
        return;
    std::string text = p->GetString(g_GeneralSection, g_ResultUnitsKey, "");
    if (!text.empty() && ParseResultUnitDefaults(text))
        g_ResultFeaUnits = p->GetInt(g_GeneralSection, g_ResultFeaUnitsKey, g_ResultFeaUnits);
}

void SaveDefaultResultUnits() {
    if (win::Profile* p = profile())
        p->WriteString(g_GeneralSection, g_ResultUnitsKey, FormatResultUnitDefaults());
}

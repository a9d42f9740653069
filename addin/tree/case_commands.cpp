// The case commands of the root leaf: "Copy Sim ..." (a new case from the current one, possibly
// of another type), "Change Analysis ..." (the type of a case, its files renamed to the new key)
// and "Delete Sim" (a case and its files; later cases renumbered). Each refuses to act while a
// solver run that it would disturb is still going (see tree.h).
#include "addin/tree/tree.h"

#include "addin/features/fv_panes.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/case_files.h"
#include "addin/tree/journal.h"
#include "addin/viewer/svdoc.h"
#include "ui/msgbox.h"
#include "win/process.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {
constexpr int kMaxLeaves = 500;
constexpr int kMsgNoMoreSims = 4039;
constexpr int kMsgCopyFailed = 3019;
constexpr int kMsgDeleteSim = 3020;
constexpr int kMsgHigherRunning = 3029;
} // namespace

// ---------------------------------------------------------------------------------------------
// Solver runs of a case.

// The run Analyze started is held by the result pane's document.
bool CFeaTreeDlg::SolverRunning() const {
    if (solver && solver->IsRunning())
        return true;
    CSVDoc* doc = resultPane && resultPane->HoldsSolverProcess() ? resultPane->ResultDocument()
                                                                 : nullptr;
    return doc && doc->SolverProcess()->IsRunning();
}

void CFeaTreeDlg::TerminateSolver() {
    if (resultPane && resultPane->HoldsSolverProcess()) {
        // The result pane's solver watch stops with the run.
        resultPane->StopSolverTimer();
        resultPane->ResultDocument()->SolverProcess()->Terminate(0);
        resultPane->ResultDocument()->ReleaseSolverProcess();
    }
    if (!solver)
        return;
    solver->Terminate(0);
    solver.reset();
}

// ---------------------------------------------------------------------------------------------
// Copy.

void CFeaManager::CopyCurrentCase() {
    TreeFlags& flags = GetTreeFlags();
    flags.bodyWarningShown = 0;
    copyMarker = 0;
    CFeaDocument* doc = current;
    CFeaTreeDlg* source = doc ? doc->currentCase : nullptr;
    if (!source)
        return;
    CSysAnalysisDlg dialog;
    dialog.type = source->settings.type;
    dialog.subType = source->settings.subType;
    {
        ResourceScope scope;
        if (dialog.DoModal() != ui::IDOK)
            return;
    }
    if (static_cast<int>(source->leaves.size()) + doc->CountLeaves() > kMaxLeaves) {
        AddinMessageBox(kMsgNoMoreSims, ui::MB_OK);
        return;
    }
    std::string temporary = source->GetModelFilePath("OsTMP");
    std::string saved;
    if (temporary.empty() || !source->SaveSettings(saved, temporary)) {
        AddinMessageBox(kMsgCopyFailed, ui::MB_OK);
        return;
    }
    flags.bodiesCompared = 0;
    std::pair<int, int> pair{dialog.type, dialog.subType};
    CFeaTreeDlg* copy = LoadCase(temporary, &pair);
    std::error_code error;
    fs::remove(temporary, error);
    if (!copy || current != doc)
        return;
    if (copy->ApplyTypeDefaults(source->settings.type) && copy->rootPane) {
        copy->rootPane->settings.Assign(copy->settings);
        copy->rootPane->CancelChanges();
    }
    if (copy->settings.subType != 0)
        copy->DisableAllForces();
    copy->settings.modelOption = source->settings.modelOption;
    if ((source->settings.subType != 0) != (copy->settings.subType != 0)) {
        copy->sync.meshSync = -1; // the mesh is out of date
    } else {
        for (const char* ext : {"vmd", "fe", "geo"}) {
            std::string from = source->GetModelFilePath(ext), to = copy->GetModelFilePath(ext);
            if (!from.empty() && !to.empty() && from != to && fs::exists(from, error))
                fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        }
    }
    if (copy->settings.modelStamp != doc->modelChangeCount)
        copy->needsSync = 1;
    copy->UpdateApplyButton();
    copy->sync.analysisSync = 0;
    copy->CheckBodiesAgainstHost();
    copy->modifiedFlag = 1;
    if (doc->WriteCaseList(false)) {
        std::string written;
        copy->SaveSettings(written);
        copy->SetModelFileName("");
    }
    doc->RefreshTabLabels(false);
}

// ---------------------------------------------------------------------------------------------
// Type change.

void CFeaTreeDlg::ChangeAnalysisType() {
    if (solver) {
        if (SolverRunning()) {
            ui::AfxMessageBox("Terminate processor before changing Analysis Type.", ui::MB_OK);
            return;
        }
        TerminateSolver();
    }
    GetTreeFlags().bodyWarningShown = 0;
    ShowRootPane();
    CSysAnalysisDlg dialog;
    dialog.type = settings.type;
    dialog.subType = settings.subType;
    dialog.typeChangeMode = 1;
    {
        ResourceScope scope;
        if (dialog.DoModal() != ui::IDOK)
            return;
    }
    if (dialog.type == settings.type)
        return;
    std::string oldJunk = GetModelFilePath("Junk");
    settings.type = dialog.type;
    settings.multiStep = 0;
    if (settings.type != kDynamic)
        settings.largeDeformation = 0;
    settings.analysisCounter++;
    RefreshFolders();
    UpdateAnalyzeButton();
    UpdateCaseKey();
    if (document)
        PaneSetTreeTabLabel(this, document->tabLabelMode ? key : label);
    if (!oldJunk.empty()) {
        RenameCaseFiles(oldJunk, GetModelFilePath("Junk"));
        GetTreeFlags().currentModelPath = GetModelFilePath("");
        if (document)
            document->WriteCaseList(false);
    }
    if (rootPane) {
        rootPane->settings.Assign(settings);
        rootPane->CancelChanges();
        rootPane->UpdateDisplay();
    }
    if (!leaves.empty()) {
        leaves[0]->label = "Analysis: " + GetAnalysisTypeText(settings);
        SetLeafText(leaves[0], leaves[0]->label);
        if (currentLeaf == leaves[0] && captionBar.IsWindow())
            captionBar.SetWindowText(leaves[0]->label);
    }
    UpdateAllControls();
    modifiedFlag = 1;
}

// ---------------------------------------------------------------------------------------------
// Deletion.

void CFeaManager::ConfirmDeleteCase() {
    CFeaTreeDlg* tree = current ? current->currentCase : nullptr;
    if (!tree)
        return;
    if (AddinMessageBoxF(kMsgDeleteSim, ui::MB_OKCANCEL, tree->label.c_str()) == ui::IDOK)
        current->DeleteCurrentCase();
}

void CFeaDocument::DeleteCurrentCase() {
    CFeaTreeDlg* tree = currentCase;
    if (!tree)
        return;
    bool passed = false;
    for (auto& other : cases) {
        if (passed && other->SolverRunning()) {
            AddinMessageBox(kMsgHigherRunning, ui::MB_OK);
            return;
        }
        if (other.get() == tree)
            passed = true;
    }
    tree->TerminateSolver();
    tree->NotifyCurrentPaneHidden();
    std::string junk = tree->GetModelFilePath("Junk");
    if (!junk.empty())
        DeleteCaseFiles(junk);
    CFeaManager& manager = CFeaManager::Instance();
    if (cases.size() == 1) {
        std::string listPath = modelPath.empty() ? "" : ReplaceExtension(modelPath, "ZSims");
        PaneRemoveTreeTab(tree);
        std::shared_ptr<host::Document> host = hostDocument; // outlives this document
        manager.RemoveHostDocument(host);                    // deletes this document
        std::error_code error;
        if (!listPath.empty())
            fs::remove(listPath, error);
        return;
    }
    size_t index = 0;
    while (index < cases.size() && cases[index].get() != tree)
        index++;
    if (index == cases.size())
        return;
    removing = 1;
    PaneRemoveTreeTab(tree);
    removing = 0;
    std::unique_ptr<CFeaTreeDlg> owned = std::move(cases[index]);
    cases.erase(cases.begin() + static_cast<std::ptrdiff_t>(index));
    currentCase = nullptr;
    owned->CloseChildDialogs();
    owned.reset();
    for (size_t i = index; i < cases.size(); i++) {
        CFeaTreeDlg* later = cases[i].get();
        std::string oldJunk = later->GetModelFilePath("Junk");
        later->caseNumber = static_cast<int>(i) + 1;
        later->UpdateCaseKey();
        std::string newJunk = later->GetModelFilePath("Junk");
        if (!oldJunk.empty() && !newJunk.empty())
            RenameCaseFiles(oldJunk, newJunk);
    }
    int next = static_cast<int>(std::min(index, cases.size() - 1));
    SelectCase(next);
    if (CTabDial* pane = GetPaneWnd(); pane && pane->tabs.IsWindow() && currentCase) {
        int tab = pane->FindTreeTab(currentCase);
        if (tab >= 0)
            pane->tabs.SetActiveTab(tab);
        currentCase->ShowWindow(ui::SW_SHOW);
    }
    if (currentCase)
        GetTreeFlags().currentModelPath = currentCase->GetModelFilePath("");
    WriteCaseList(false);
    RefreshTabLabels(true);
}

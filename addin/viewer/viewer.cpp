// MINIMAL FORM of the result view and the symbol size (see viewer.h).
#include "addin/viewer/viewer.h"

#include "addin/host/addin_module.h"
#include "addin/host/addin_profile.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"

void CSVView::OnViewCommand(int id, int argument) {
    if (id == kViewToggleInnerFaces)
        hideInnerFaces_ = !hideInnerFaces_;
    TreeJournal("view command " + std::to_string(id) + " " + std::to_string(argument));
}

float BcSymbolSize() {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    double modelSize = tree ? tree->modelSize : 0;
    CFeaDocument* doc = CFeaManager::Instance().current;
    double percent = doc ? doc->symbolScalePercent : 100;
    return static_cast<float>(modelSize * 0.05 * percent * 0.8 / 100);
}

void LoadViewerOptions() {
    CTollenApp* app = GetTollenApp();
    if (!app)
        return;
    const win::Profile& profile = app->GetProfile();
    ReadViewerOptions(profile);
    LoadDefaultResultUnits();
}

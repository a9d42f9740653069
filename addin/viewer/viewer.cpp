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

void LoadViewerOptions() {
    CTollenApp* app = GetTollenApp();
    if (!app)
        return;
    const win::Profile& profile = app->GetProfile();
    ReadViewerOptions(profile);
    LoadDefaultResultUnits();
}

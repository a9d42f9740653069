// MINIMAL FORM of the feature pane base's pick hooks (see fv_base.h).
#include "addin/features/fv_base.h"

#include "addin/host/event_sinks.h"
#include "addin/host/selection.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"

bool CFvBase::BeginGeometryPick(int mask, int level) {
    CTabDial* pane = EnsurePaneWnd();
    pickKind = 0;
    pane->PickMode = kPickNone;
    pane->requestingPane = this;
    return StartInteractor(*pane, mask, level) != 0;
}

bool CFvBase::BeginPointPick(int kind) {
    CTabDial* pane = EnsurePaneWnd();
    pickKind = kind;
    pane->PickMode = kind;
    pane->requestingPane = this;
    return StartInteractor(*pane, 2, kind == kPickPoint ? 7 : 2) != 0;
}

void CFvBase::EndPointPick(bool cancel) {
    if (CTabDial* pane = GetPaneWnd())
        EndPick(*pane, cancel);
    pickKind = 0;
    OnPickPoint(cancel);
}

void CFvBase::OnPickSelectionChanged() {
    TreeJournal("pane pick selection changed");
}

void CFvBase::OnPickPoint(bool cancelled) {
    TreeJournal(std::string("pane point pick ended") + (cancelled ? " (cancelled)" : ""));
}

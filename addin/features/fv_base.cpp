// MINIMAL FORM of the feature pane base (see fv_base.h).
#include "addin/host/addin_profile.h"
#include "addin/features/fv_base.h"

#include "addin/host/event_sinks.h"
#include "addin/host/selection.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"

bool CFvBase::ShowSymbol(bool show) {
    int mask = GetViewerOptions().scalarBcDisplay;
    bool wanted = show && !disabled && HasSymbol() &&
                  (SymbolCategory() == 0 || (mask & SymbolCategory()) != 0);
    if (wanted == symbolShown)
        return false;
    symbolShown = wanted;
    return true;
}

std::string CFvBase::DisplayLabel() const {
    return leaf ? leaf->label : "";
}

void CFvBase::UpdateDisplay(FeaLeaf* target) {
    FeaLeaf* shown = target ? target : leaf;
    if (tree && shown)
        tree->SetLeafText(shown, shown == leaf ? DisplayLabel() : shown->label);
}

int CFvBase::ApplySelection(int mode) {
    // The geometry check against the host joins here with the feature panes.
    (void)mode;
    return 0;
}

void CFvBase::PrefixItemText(std::string& text) const {
    if (geometry.empty())
        text = "?0 " + text;
}

int CFvBase::GetAnalysisKind() const {
    return tree ? tree->settings.subType : 0;
}

void CFvBase::OnComboChanged() {
    if (tree)
        tree->MarkCurrentModified(1);
}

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

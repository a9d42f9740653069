// MINIMAL FORM of the pane window and its singleton (see tree.h), and the tree journal.
//
// The pane window is one object while the add-in is loaded (made on first need by the host
// link, destroyed when the module ends); its window exists from the connection to the
// disconnection. It lists the tree journal so that a script can see what reached the tree.
#include "addin/host/event_sinks.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"

#include "addin/features/fv_base.h"

#include <algorithm>

namespace {

// The singleton lives from its first need to the module's end; a library kept loaded past its
// end (by the host, for objects still alive) never destroys it at process exit, when the
// user-interface stand-in may be gone already.
CTabDial* g_pane = nullptr;

std::vector<std::string>& journalLines() {
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The journal.

void TreeJournal(const std::string& line) {
    journalLines().push_back(line);
    if (g_pane)
        g_pane->ShowJournalLine(line);
}

const std::vector<std::string>& TreeJournalLines() {
    return journalLines();
}

void ClearTreeJournal() {
    journalLines().clear();
}

// ---------------------------------------------------------------------------------------------
// The pane window.

CTabDial::CTabDial() : ui::Dialog(221) {}

CTabDial::~CTabDial() {
    if (interactorSink)
        interactorSink->UnadviseAll();
    scene.reset();
    selection.reset();
}

bool CTabDial::OnInitDialog() {
    ui::Rect client = GetClientRect();
    journal_.CreateAs(ui::WindowKind::ListBox, this, kJournalListId, client,
                      ui::WS_CHILD | ui::WS_VISIBLE);
    for (const std::string& line : journalLines())
        journal_.AddString(line);
    return ui::Dialog::OnInitDialog();
}

void CTabDial::ShowJournalLine(const std::string& line) {
    if (journal_.IsWindow())
        journal_.AddString(line);
}

int CTabDial::AddTreeTab(CFeaTreeDlg* tree, const std::string& label) {
    tabs_.push_back({tree, label});
    TreeJournal("pane tab " + label);
    return TabCount() - 1;
}

void CTabDial::RemoveTreeTab(CFeaTreeDlg* tree) {
    std::erase_if(tabs_, [&](const auto& tab) { return tab.first == tree; });
}

void CTabDial::SetTreeTabLabel(CFeaTreeDlg* tree, const std::string& label) {
    for (auto& tab : tabs_)
        if (tab.first == tree)
            tab.second = label;
}

void CTabDial::UpdateInteractors() {
    if (selecting || PickMode != 0 || !selection)
        return;
    if (requestingPane && running && requestingPane->pickKind == 0)
        requestingPane->OnPickSelectionChanged();
}

void CTabDial::NotifyActivePage() {
    if (selection)
        selection->Clear();
}

CTabDial* GetPaneWnd() {
    return g_pane;
}

CTabDial* CreatePaneSingleton() {
    if (!g_pane)
        g_pane = new CTabDial();
    return g_pane;
}

void DestroyPaneSingleton() {
    delete g_pane;
    g_pane = nullptr;
}

void RedrawIfVisible(ui::Window* window) {
    if (window && window->IsWindow() && window->IsWindowVisible())
        window->Invalidate();
}

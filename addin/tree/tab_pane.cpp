// The pane window with its case tabs and its singleton, the pane's show and hide, and the
// call journal (see tree.h and journal.h).
#include "addin/host/addin_profile.h"
#include "addin/host/connection.h"
#include "addin/host/event_sinks.h"
#include "addin/host/host_access.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"

#include "addin/features/fv_base.h"
#include "host/objects.h"

#include <algorithm>

namespace {

// The singleton lives from its first need to the module's end; a library kept loaded past its
// end (by the host, for objects still alive) never destroys it at process exit, when the
// user-interface stand-in may be gone already.
CTabDial* g_pane = nullptr;

constexpr int kJournalListId = 9001;

std::vector<std::string>& journalLines() {
    static std::vector<std::string> lines;
    return lines;
}

void addJournalLine(ui::ListBox& list, const std::string& line) {
    if (list.IsWindow())
        list.AddString(line);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The journal.

void TreeJournal(const std::string& line) {
    journalLines().push_back(line);
    if (g_pane && g_pane->IsWindow())
        if (auto* list = static_cast<ui::ListBox*>(g_pane->GetDlgItem(kJournalListId)))
            list->AddString(line);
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

int CTabDial::OnCreate() {
    if (!tabs.CreateAs(ui::WindowKind::Tab, this, kTabControlId, ui::Rect{0, 0, 0, 0},
                       ui::WS_CHILD | ui::WS_VISIBLE))
        return -1;
    return 0;
}

bool CTabDial::OnInitDialog() {
    if (!tabs.IsWindow())
        tabs.CreateAs(ui::WindowKind::Tab, this, kTabControlId, GetClientRect(),
                      ui::WS_CHILD | ui::WS_VISIBLE);
    tabs.MoveWindow(GetClientRect());
    journal_.CreateAs(ui::WindowKind::ListBox, this, kJournalListId, ui::Rect{0, 0, 0, 0},
                      ui::WS_CHILD);
    for (const std::string& line : journalLines())
        addJournalLine(journal_, line);
    return ui::Dialog::OnInitDialog();
}

void CTabDial::OnSize(unsigned type, int cx, int cy) {
    ui::Dialog::OnSize(type, cx, cy);
    Invalidate(true);
    if (tabs.IsWindow()) {
        ui::Rect place = tabs.GetPlacement();
        tabs.MoveWindow(ui::Rect{place.left, place.top, place.left + cx, place.top + cy});
        int active = tabs.GetActiveTab();
        if (ui::Window* window = active >= 0 ? tabs.GetTabWnd(active) : nullptr)
            window->Invalidate(true);
    }
}

intptr_t CTabDial::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == ui::ChangeActiveTabMessage()) {
        SelectCaseOfActiveDocument(static_cast<int>(wParam));
        return 1;
    }
    return ui::Dialog::WindowProc(msg, wParam, lParam);
}

int CTabDial::AddTreeTab(CFeaTreeDlg* tree, const std::string& label) {
    TreeJournal("pane tab " + label);
    if (!tabs.IsWindow() || !tree || !tree->IsWindow())
        return 1;
    int count = ++GetTreeFlags().tabCount;
    tabs.AddTab(tree, label, count, true);
    tabs.SetActiveTab(tabs.GetTabsNum() - 1);
    return 1;
}

int CTabDial::FindTreeTab(const CFeaTreeDlg* tree) const {
    if (!tabs.IsWindow() || !tree)
        return -1;
    return tabs.GetTabFromWindow(tree);
}

void CTabDial::SetTreeTabLabel(CFeaTreeDlg* tree, const std::string& label) {
    int index = FindTreeTab(tree);
    if (index >= 0)
        tabs.SetTabLabel(index, label);
}

void CTabDial::SetTabLabelAt(int index, const std::string& label) {
    if (tabs.IsWindow() && index >= 0 && index < tabs.GetTabsNum())
        tabs.SetTabLabel(index, label);
}

void CTabDial::RemoveTreeTab(CFeaTreeDlg* tree) {
    int index = FindTreeTab(tree);
    if (index >= 0)
        tabs.RemoveTab(index);
}

int CTabDial::TabCount() {
    if (!tabs.IsWindow())
        return 0;
    int count = tabs.GetTabsNum();
    tabs.RemoveAllTabs();
    return count;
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
        InvalidateActiveTree();
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding the host pane; the host catalog's auto-hide state is kept meanwhile.

void ShowAnalysisPane() {
    CTollenAddin* addin = GetTollenAddin();
    if (!addin || !addin->HostPane())
        return;
    TreeFlags& flags = GetTreeFlags();
    if (flags.savedCatalog < 0) {
        if (auto app = GetHostApplication()) {
            if (auto hidden = app->CatalogAutoHide()) {
                flags.savedCatalog = *hidden ? 1 : 0;
                if (GetViewerOptions().autoHideCatalog)
                    app->SetCatalogAutoHide(true);
            }
        }
    }
    addin->HostPane()->Show(1, 0, 1);
    flags.paneVisible = 1;
}

void HideAnalysisPane() {
    CTollenAddin* addin = GetTollenAddin();
    if (!addin || !addin->HostPane())
        return;
    TreeFlags& flags = GetTreeFlags();
    addin->HostPane()->Show(0, 0, 0);
    flags.paneVisible = 0;
    if (flags.savedCatalog >= 0) {
        if (auto app = GetHostApplication(); app && GetViewerOptions().autoHideCatalog)
            app->SetCatalogAutoHide(flags.savedCatalog == 1);
        flags.savedCatalog = -1;
    }
}

// Host object model access.
//
// State: the host application kept by the connection; the default status text (string 4004,
// loaded once) is the add-in's `DefaultStatusText`. The pane singleton's own state lives with the pane (addin/tree); its
// cached scene and selection are filled here on first need and dropped when the host reports
// a document closing (the application sink).
#include "addin/host/host_access.h"

#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/tree.h"
#include "ui/window.h"

namespace {

struct AccessState {
    std::shared_ptr<HostApplication> app;
};

// The function-local static is built on the first call, so the kept application can be read or set
// whatever the order in which other files' statics are initialized.
AccessState& state() {
    static AccessState s;
    return s;
}

constexpr int kDefaultStatusText = 4004; // "For Help, press F1"

} // namespace

const std::shared_ptr<HostApplication>& GetHostApplication() {
    return state().app;
}

void SetHostApplication(std::shared_ptr<HostApplication> app) {
    state().app = std::move(app);
}

// With no application kept, HostCall throws instead of returning null. That is why GetHostViewWnd,
// GetSceneChangeStamp and AcquirePaneScene test the application before they come here.
std::shared_ptr<HostDocument> GetActiveHostDocument() {
    return HostCall(state().app)->ActiveDocument();
}

std::shared_ptr<HostScene> GetActiveScene() {
    return host::Query<HostScene>(GetActiveHostDocument());
}

bool GetActiveSceneName(std::string& name) {
    auto doc = GetActiveHostDocument();
    if (!doc)
        return false;
    auto text = doc->Name();
    if (!text)
        return false;
    name = *text;
    // Only the first five characters count: "Scene", "Scene1" and "Scenery" are all rejected,
    // while "scene1" passes. A name shorter than five characters compares unequal and is accepted.
    if (name.compare(0, 5, "Scene") == 0) {
        name.clear();
        return false;
    }
    return true;
}

void SetHostStatusText(const std::string& text) {
    auto& app = state().app;
    auto frame = app ? app->GetFrame() : nullptr;
    if (!frame)
        return;
    if (!text.empty()) {
        frame->SetStatusText(text);
        return;
    }
    // Held by reference, so the text loaded below is stored in the shared default and later calls
    // skip the load. If the load yields an empty text, the next call tries again.
    std::string& fallback = DefaultStatusText();
    if (fallback.empty())
        fallback = OwnResources().LoadString(kDefaultStatusText);
    frame->SetStatusText(fallback);
}

ui::Window* GetHostMainWnd() {
    auto& app = state().app;
    auto frame = app ? app->GetFrame() : nullptr;
    return frame ? frame->MainWindow() : nullptr;
}

ui::Window* GetHostViewWnd() {
    auto scene = state().app ? GetActiveScene() : nullptr;
    auto view = scene ? scene->GetViewObject() : nullptr;
    auto window = view ? view->GetWindow() : nullptr;
    return window ? window->FrameworkWindow() : nullptr;
}

int GetHostLengthUnitCode() {
    // Indexed by the host's unit number, so the table must keep as many entries as the range check
    // below admits: host unit 3 gives 8, host unit 5 gives 10.
    static const int kCodes[] = {3, 4, 5, 8, 9, 10};
    constexpr int kInch = 8;
    auto units = host::Query<HostDocumentUnits>(GetActiveHostDocument());
    auto unit = units ? units->LengthUnit() : std::nullopt;
    if (!unit || *unit < 0 || *unit > 5)
        return kInch;
    return kCodes[*unit];
}

bool IsAdvancedRenderingMode() {
    auto options = host::Query<HostAppOptions>(state().app);
    auto rendering = options ? options->GetRendering() : nullptr;
    auto mode = rendering ? rendering->Mode() : std::nullopt;
    return mode && *mode == 6;
}

int GetSceneChangeStamp() {
    auto scene = state().app ? GetActiveScene() : nullptr;
    auto stamp = scene ? scene->ChangeStamp() : std::nullopt;
    // A failure cannot be told apart from a real stamp of 0.
    return stamp.value_or(0);
}

bool AcquirePaneScene(CTabDial& pane) {
    // A scene already held is returned without comparing it to the active document, so it stays in
    // use until something resets it.
    if (pane.scene)
        return true;
    if (!state().app)
        return false;
    pane.scene = GetActiveScene();
    return pane.scene != nullptr;
}

bool AcquirePaneSelection(CTabDial& pane) {
    if (!AcquirePaneScene(pane))
        return false;
    // The old selection is released before the scene is asked again. The result is true even if
    // GetSelection gives null, so callers must test pane.selection themselves.
    pane.selection.reset();
    pane.selection = pane.scene->GetSelection();
    return true;
}

std::shared_ptr<HostSceneUtility> PaneSceneUtility(CTabDial& pane) {
    if (!AcquirePaneScene(pane))
        return nullptr;
    return host::Query<HostSceneUtility>(pane.scene);
}

int RedrawPaneScene(CTabDial& pane) {
    if (!AcquirePaneScene(pane))
        return 0;
    return pane.scene->Redraw();
}

int RedrawHostScene() {
    // Goes through EnsurePaneWnd, so a redraw can construct the pane singleton.
    return RedrawPaneScene(*EnsurePaneWnd());
}

CTabDial* EnsurePaneWnd() {
    CTabDial* pane = GetPaneWnd();
    return pane ? pane : CreatePaneSingleton();
}

int PaneAddTreeTab(CFeaTreeDlg* tree, const std::string& label) {
    // GetPaneWnd, not EnsurePaneWnd: a tab request must not bring the pane into being.
    CTabDial* pane = GetPaneWnd();
    return pane ? pane->AddTreeTab(tree, label) : 0;
}

void PaneRemoveTreeTab(CFeaTreeDlg* tree) {
    if (CTabDial* pane = GetPaneWnd())
        pane->RemoveTreeTab(tree);
}

void PaneSetTreeTabLabel(CFeaTreeDlg* tree, const std::string& label) {
    if (CTabDial* pane = GetPaneWnd())
        pane->SetTreeTabLabel(tree, label);
}

int PaneRefreshTabs() {
    CTabDial* pane = GetPaneWnd();
    // The pane object can exist before its window does, hence the second test.
    return pane && pane->IsWindow() ? pane->TabCount() : 0;
}

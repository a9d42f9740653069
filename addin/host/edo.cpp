// The extension data object and its place in the host scenes.
//
// State (process-wide): the scenes the object is attached to (weakly: a closed scene forgets it)
// and the mouse position last posted for a move. Invariants:
//  1. A scene counts as holding the object only after the host created it there, and only until
//     the object is removed or the scene is closed; so a failed attempt or a closed scene never
//     keeps another scene from getting it.
//  2. Every post goes to the current case's window, and only when that case has a result view.
#include "addin/host/edo.h"

#include "addin/host/connection.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/tree.h"
#include "addin/viewer/viewer.h"
#include "ui/messages.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <vector>

// Gives the host an extension object for its scenes and passes the mouse and menu calls made on it
// to the add-in. A mouse call packs its point into one message parameter and posts it to the
// active case window; a menu call looks its id up in this table and sends the row's code through
// DispatchHostCommand. Attaching and detaching act on the active scene and record the outcome in
// one process-wide state, which also holds the last posted move. A row gives the entry id, the
// caption and description strings and the command code.
const EdoMenuEntry kEdoMenu[8] = {
    {65011, 32957, 32958, 27}, // "Edit Dravel Model"
    {65004, 32959, 32960, 19}, // "FEA Hide Selected"
    {65005, 32961, 32962, 20}, // "FEA Hide UnSelected"
    {65006, 32963, 32964, 21}, // "FEA Show All"
    {65007, 32966, 32967, 28}, // "Hide Inner Faces" ("Show Inner Faces" while hidden)
    {65008, 32968, 32969, 24}, // "FEA Node Size"
    {65009, 32970, 32971, 25}, // "FEA Edge Size"
    {65010, 32972, 32973, 26}, // "FEA Select Size"
};

namespace {

// Mouse messages to the case window.
constexpr unsigned kMsgMouseMove = ui::WM_USER + 10;
// These numbers are a contract with the receiving window, which must handle the same offsets from
// WM_USER.
constexpr unsigned kMsgLButtonDown = ui::WM_USER + 11;
constexpr unsigned kMsgLButtonUp = ui::WM_USER + 12;
constexpr unsigned kMsgRButtonDblClk = ui::WM_USER + 13;
constexpr unsigned kMsgRButtonDown = ui::WM_USER + 14;
constexpr unsigned kMsgRButtonUp = ui::WM_USER + 15;
constexpr unsigned kMsgLButtonDblClk = ui::WM_USER + 16;

struct EdoState {
    std::vector<std::weak_ptr<HostDocument>> attached; // scenes holding the object
    std::optional<intptr_t> lastMove;                  // position last posted for a move
    int activePart = 0;                                // the stored id of the active part
};

EdoState& state() {
    static EdoState s;
    return s;
}

// Closed scenes are dropped first, so the list does not grow with them. Weak references rather
// than addresses are kept, so a new scene that reuses a closed one's address does not count as
// attached.
bool attachedTo(const std::shared_ptr<HostDocument>& doc) {
    auto& list = state().attached;
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    return std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.lock() == doc; });
}

// Takes expired entries along with the named one; a scene that is not in the list does no harm.
void forget(const std::shared_ptr<HostDocument>& doc) {
    std::erase_if(state().attached, [&](const auto& w) {
        auto d = w.lock();
        return !d || d == doc;
    });
}

// The scene's extension-object container as the add-in queries it; raises when the scene or the
// container is missing.
std::shared_ptr<host::EdoContainer> containerOf(const std::shared_ptr<HostDocument>& doc) {
    auto container = HostCall(host::Query<HostScene>(doc))->GetEdoContainer();
    if (!container)
        throw host::HostError(host::E_POINTER, "the scene has no extension-object container");
    // This second query can still come back empty, which is why the callers test the result again.
    return host::Query<host::EdoContainer>(container);
}

// A batch of scene changes that keeps the document's state.
class SceneBatch {
  public:
    // The state is read in the initialiser list, before the batch opens, so it is the value from
    // before the changes made under the batch. `doc` must not be null.
    explicit SceneBatch(const std::shared_ptr<HostDocument>& doc)
        : doc_(doc), scene_(host::Query<HostScene>(doc)), saved_(doc->GetState().value_or(0)) {
        if (scene_)
            scene_->BeginBatch();
    }
    // Also runs when a host call raises in between, so the batch gets closed. The state is put
    // back last, after whatever ending the batch does to it.
    ~SceneBatch() {
        if (scene_)
            scene_->EndBatch();
        doc_->SetState(saved_);
    }
    // A copy would end the same batch twice.
    SceneBatch(const SceneBatch&) = delete;
    SceneBatch& operator=(const SceneBatch&) = delete;

  private:
    std::shared_ptr<HostDocument> doc_;
    std::shared_ptr<HostScene> scene_;
    int saved_;
};

// Answers S_OK even when no window took the message: without a result view the event is dropped
// and the host is not told.
host::HResult post(unsigned msg, uintptr_t wParam, int x, int y) {
    PostToActiveTree(msg, wParam, PackMousePosition(x, y));
    return host::S_OK;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The object.

CTollenEDOBase::CTollenEDOBase()
    : author_("Dravel Add-in Development"), name_("EDOBase"),
      description_("EmptyShell of an EDO- can be used as a base class.") {}

// The base constructor has already filled the texts; name and description are emptied here, and
// the author stays.
CTollenEDO::CTollenEDO() {
    name_.clear();
    description_.clear();
}

std::shared_ptr<void> CTollenEDO::QueryInterface(std::string_view iid) {
    return host::AnswerQuery<host::ExtensionDataObject, host::EdoInteraction, host::EdoMouse>(this,
                                                                                              iid);
}

host::HResult CTollenEDO::Author(std::string& text) {
    text = author_;
    return host::S_OK;
}
host::HResult CTollenEDO::Name(std::string& text) {
    text = name_;
    return host::S_OK;
}
host::HResult CTollenEDO::Description(std::string& text) {
    text = description_;
    return host::S_OK;
}
host::HResult CTollenEDO::GetExtent() {
    return host::E_NOTIMPL;
}
host::HResult CTollenEDO::GetProperties() {
    return host::E_NOTIMPL;
}

// The host's flags are not passed on; the window gets the fixed value 2 instead.
host::HResult CTollenEDO::OnRButtonUp(int x, int y, int) {
    return AddinEntry([&] { return post(kMsgRButtonUp, 2, x, y); });
}
host::HResult CTollenEDO::OnLButtonDblClk(int x, int y, int) {
    return AddinEntry([&] { return post(kMsgLButtonDblClk, 2, x, y); });
}

host::HResult CTollenEDO::GetClassID(std::string& clsid) {
    clsid = kEdoClsid;
    return host::S_OK;
}
host::HResult CTollenEDO::IsDirty() {
    return host::S_OK;
}
host::HResult CTollenEDO::Load() {
    return host::S_OK;
}
host::HResult CTollenEDO::Save() {
    return host::S_OK;
}
host::HResult CTollenEDO::GetSizeMax() {
    return host::E_NOTIMPL;
}

host::HResult CTollenEDO::BuildContextMenu(const std::shared_ptr<host::Menu>& menu) {
    return AddinEntry([&] {
        host::Menu& m = *HostCall(menu);
        // Removes from the last entry down, so the remaining indexes stay valid: 3 entries go as
        // 2, 1, 0. If the count cannot be had it is taken as 0 and nothing is removed.
        for (int i = m.Count().value_or(0) - 1; i >= 0; i--)
            m.RemoveAt(i);
        bool innerHidden = HasResultsLoaded();
        for (const EdoMenuEntry& row : kEdoMenu) {
            int captionId = row.id == 65007 && innerHidden ? kShowInnerFacesCaption : row.caption;
            std::string caption = LoadAddinString(captionId);
            std::string description = LoadAddinString(row.description);
            auto entry = m.Add(-1, row.id, 0);
            // An entry the host refuses is left out, and the other rows are still added.
            if (!entry)
                continue;
            entry->SetCaption(caption);
            entry->SetDescription(description);
        }
        return host::S_OK;
    });
}

// Id 65005, for example, is sent on as code 20. An id that is not in the table does nothing and
// still answers S_OK.
host::HResult CTollenEDO::OnMenuCommand(int id) {
    return AddinEntry([&] {
        for (const EdoMenuEntry& row : kEdoMenu)
            if (row.id == id)
                DispatchHostCommand(row.code);
        return host::S_OK;
    });
}

// The cast to unsigned keeps a negative value from filling the upper half of a 64-bit parameter
// with sign bits.
host::HResult CTollenEDO::OnLButtonDown(int x, int y, int flags) {
    return AddinEntry([&] { return post(kMsgLButtonDown, static_cast<unsigned>(flags), x, y); });
}
host::HResult CTollenEDO::OnLButtonUp(int x, int y, int flags) {
    return AddinEntry([&] { return post(kMsgLButtonUp, static_cast<unsigned>(flags), x, y); });
}
host::HResult CTollenEDO::OnRButtonDblClk(int x, int y, int) {
    return AddinEntry([&] { return post(kMsgRButtonDblClk, 1, x, y); });
}
host::HResult CTollenEDO::OnRButtonDown(int x, int y, int) {
    return AddinEntry([&] { return post(kMsgRButtonDown, 2, x, y); });
}
// Drops a move to the point posted last, so a resting mouse does not flood the window. The flags
// are not compared, so a change in them alone at the same point is dropped as well.
host::HResult CTollenEDO::OnMouseMove(int x, int y, int flags) {
    return AddinEntry([&] {
        intptr_t position = PackMousePosition(x, y);
        auto& last = state().lastMove;
        if (last && *last == position)
            return host::S_OK;
        // Remembered only after a successful post; a move that found no window is tried again when
        // the host repeats it.
        if (PostToActiveTree(kMsgMouseMove, static_cast<unsigned>(flags), position))
            last = position;
        return host::S_OK;
    });
}

host::HResult CTollenEDO::OnBeginRender() {
    return host::S_OK;
}
host::HResult CTollenEDO::OnEndRender() {
    return host::S_OK;
}
host::HResult CTollenEDO::GetRenderBounds() {
    return host::E_NOTIMPL;
}
host::HResult CTollenEDO::OnHitTest() {
    return host::S_OK;
}
host::HResult CTollenEDO::OnHitTestEnd() {
    return host::S_OK;
}

// ---------------------------------------------------------------------------------------------
// Posting.

intptr_t PackMousePosition(int x, int y) {
    // x goes into the low and y into the high 16 bits: (300, 200) gives 0x00C8012C. The mask stops
    // a negative x from spilling into y: (-1, 5) gives 0x0005FFFF, and the receiver must read each
    // half as a signed 16-bit number.
    uint32_t low = static_cast<uint32_t>(x) & 0xFFFFu;
    uint32_t high = static_cast<uint32_t>(y) & 0xFFFFu;
    return static_cast<intptr_t>(low | high << 16);
}

// The message is posted, not sent, so the window handles it later and not inside the host's call.
// False means that there was no window to take it or that posting failed.
bool PostToActiveTree(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (!tree || !tree->resultView || !tree->IsWindow())
        return false;
    return tree->PostMessage(msg, wParam, lParam);
}

void ResetMousePosition() {
    state().lastMove.reset();
}

// ---------------------------------------------------------------------------------------------
// The object in the scenes.

void AttachEdoToScene() {
    if (!GetHostApplication())
        return;
    auto doc = GetActiveHostDocument();
    // A scene already in the list is left alone, so repeated calls do not create a second object
    // in it.
    if (!doc || attachedTo(doc))
        return;
    doc->SetExtensionMode(-1);
    auto container = containerOf(doc);
    if (!container)
        throw host::HostError(host::E_POINTER, "the scene has no extension-object container");
    // Opened after the checks that can raise; it closes when the function returns.
    SceneBatch batch(doc);
    std::shared_ptr<host::Unknown> made;
    // Listed only when the host reports success and hands over an object, so a failed attempt can
    // be repeated by the next call.
    if (host::Succeeded(container->Create(kEdoClsid, -1, made)) && made)
        state().attached.push_back(doc);
}

void DetachEdoFromScene() {
    if (!GetHostApplication())
        return;
    auto doc = GetActiveHostDocument();
    if (!doc || !attachedTo(doc))
        return;
    doc->SetExtensionMode(0);
    auto container = containerOf(doc);
    SceneBatch batch(doc);
    // If the host does not remove the object, the scene stays in the list and detaching can be
    // tried again.
    if (container && host::Succeeded(container->Remove(kEdoClsid, -1))) {
        container->Refresh(1);
        forget(doc);
    }
}

// Speaks of the active document alone; another scene may hold the object while this answers false.
bool IsEdoAttached() {
    if (!GetHostApplication())
        return false;
    auto doc = GetActiveHostDocument();
    return doc && attachedTo(doc);
}

// Changes just the list and makes no call on the scene, so it suits a scene that is closing.
void ForgetEdoScene(const std::shared_ptr<HostDocument>& doc) {
    forget(doc);
}

std::optional<host::SegmentKey> GetAddinClsidString() {
    return HostCall(GetActiveScene())->AddinSegment(kAddinClsid);
}

std::shared_ptr<host::View> GetSceneViewObject() {
    auto scene = GetHostApplication() ? GetActiveScene() : nullptr;
    return scene ? scene->GetSceneView() : nullptr;
}

// Walks from the scene over its view object and window to the graphics view, and answers null at
// the first missing link.
gfx::View* GetSceneObject25() {
    auto scene = GetHostApplication() ? GetActiveScene() : nullptr;
    auto view = scene ? scene->GetViewObject() : nullptr;
    auto window = view ? view->GetWindow() : nullptr;
    return window ? window->GetGraphicsView() : nullptr;
}

void MsgActivePartNotImplemented(int& id, bool show) {
    id = state().activePart;
    if (show)
        ui::AfxMessageBox("Active Part Not Implemented", ui::MB_OK);
}

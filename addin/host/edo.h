// The extension data object: the add-in's object in a host scene. The host asks it for its
// context-menu entries (hide and show mesh elements, display sizes, back to the model), tells it
// the user's choice, and forwards mouse events over the scene to it; it passes them to the
// current analysis case. It stores nothing in the host document.
#pragma once

#include "addin/host/addin_module.h"
#include "addin/host/host_access.h"
#include "graphics/view.h"
#include "host/sinks.h"

#include <cstdint>
#include <optional>
#include <string>

// The texts of the object: an author text, a name and a description.
class CTollenEDOBase {
  public:
    CTollenEDOBase();
    virtual ~CTollenEDOBase() = default;

  protected:
    std::string author_, name_, description_;
};

class CTollenEDO : public CTollenEDOBase,
                   public host::Unknown,
                   public host::ExtensionDataObject,
                   public host::EdoInteraction,
                   public host::EdoMouse,
                   public std::enable_shared_from_this<CTollenEDO>,
                   ModuleObject {
  public:
    // The name and the description are empty.
    CTollenEDO();
    std::shared_ptr<void> QueryInterface(std::string_view iid) override;

    // The extension object: its texts (the author text, two empty texts); the right button
    // released (WM_USER+15, wParam 2) and the left double click (WM_USER+16, wParam 2).
    host::HResult Author(std::string& text) override;
    host::HResult Name(std::string& text) override;
    host::HResult Description(std::string& text) override;
    host::HResult OnRButtonUp(int x, int y, int flags) override;
    host::HResult OnLButtonDblClk(int x, int y, int flags) override;
    // Its two entries the host does not use: E_NOTIMPL.
    host::HResult GetExtent();
    host::HResult GetProperties();

    // Persistence: nothing is loaded or saved; the object always reports itself as changed.
    host::HResult GetClassID(std::string& clsid);
    host::HResult IsDirty();
    host::HResult Load();
    host::HResult Save();
    host::HResult GetSizeMax();

    // The context menu: every entry removed, then the add-in's eight entries.
    host::HResult BuildContextMenu(const std::shared_ptr<host::Menu>& menu) override;
    // A choice of one of those entries goes to `DispatchHostCommand` with its code; any other
    // id is ignored.
    host::HResult OnMenuCommand(int id) override;

    // Mouse over the scene: left down (WM_USER+11, the flags), left up (WM_USER+12, the flags),
    // right double click (WM_USER+13, 1), right down (WM_USER+14, 2), move (WM_USER+10, the
    // flags, only when the position differs from the one last posted).
    host::HResult OnLButtonDown(int x, int y, int flags) override;
    host::HResult OnLButtonUp(int x, int y, int flags) override;
    host::HResult OnRButtonDblClk(int x, int y, int flags) override;
    host::HResult OnRButtonDown(int x, int y, int flags) override;
    host::HResult OnMouseMove(int x, int y, int flags) override;

    // Render and hit-test callbacks: nothing to do.
    host::HResult OnBeginRender();
    host::HResult OnEndRender();
    host::HResult GetRenderBounds(); // E_NOTIMPL
    host::HResult OnHitTest();
    host::HResult OnHitTestEnd();
};

// The context-menu entries: id, caption and description strings, and the host command code a
// choice sends.
struct EdoMenuEntry {
    int id;
    int caption, description;
    int code;
};
extern const EdoMenuEntry kEdoMenu[8];
constexpr int kShowInnerFacesCaption = 32965; // row 5 while the result view hides inner faces

// The message position of a mouse event: x in the low and y in the high 16 bits, each taken
// modulo 65536 (a negative x does not spill into y).
intptr_t PackMousePosition(int x, int y);
// Posts a message to the current analysis case's window when there is one with a result view;
// false when dropped.
bool PostToActiveTree(unsigned msg, uintptr_t wParam, intptr_t lParam);
// Forgets the position last posted for a move (a new connection).
void ResetMousePosition();

// Places the extension object in the active scene unless it is there already (the host creates
// it through the module's class table). A missing scene or container raises a COM error; the
// object counts as attached only when the host made it, and until the scene goes.
void AttachEdoToScene();
// Removes the extension object from the active scene when it is attached there.
void DetachEdoFromScene();
// Whether the extension object is attached to the active scene.
bool IsEdoAttached();
// The host is closing `doc`: it no longer holds the object.
void ForgetEdoScene(const std::shared_ptr<HostDocument>& doc);
// The drawing-library segment the active scene keeps for the add-in (by the add-in's class id);
// nullopt when the call fails. A missing scene raises a COM error.
std::optional<host::SegmentKey> GetAddinClsidString();
// The active scene's view object, null when the call fails.
std::shared_ptr<host::View> GetSceneViewObject();
// The drawing library's view of the host view, null when the call fails.
gfx::View* GetSceneObject25();

// The id of the host's active part (stored, 0); shows "Active Part Not Implemented" only when
// `show` is set.
void MsgActivePartNotImplemented(int& id, bool show);

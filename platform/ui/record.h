// Internal to platform_ui: the state of one window, which the window objects read and change.
//
// A record is what a window handle names on the desktop platform: the window's place in the
// tree, its rectangle, text, flags and the state of its control kind. The C++ object that
// handles its messages (`object`) can change: a control made from a dialog template first
// gets a framework object of its kind, and a dialog's data exchange may hand it to an object
// of the program's own class (subclassing); the state stays in the record, so nothing is
// copied. Records live in the registry of loop.cpp and are touched on the user-interface
// thread only.
#pragma once

#include "resources/resdata.h"
#include "ui/menu.h"
#include "ui/paint.h"
#include "ui/window.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

struct ListItem {
    std::string text;
    uintptr_t data = 0;
};

struct TreeNode {
    TreeItem handle = 0;
    TreeItem parent = 0; // 0: a root item
    std::vector<TreeItem> children;
    std::string text;
    bool textCallback = false; // the text comes from the parent (TVN_GETDISPINFO)
    uintptr_t data = 0;
    int image = -1, selectedImage = -1;
    bool expanded = false;
};

struct TabEntry {
    uint32_t window = 0; // the tab's window (its handle)
    std::string label;
    int image = -1;
    bool detachable = false;
};

struct WindowRecord {
    uint32_t handle = 0;
    WindowKind kind = WindowKind::Window;
    int id = 0;
    uint32_t style = 0;        // WS_ bits
    uint32_t controlStyle = 0; // RES_ bits of the template
    WindowRecord* parent = nullptr;
    std::vector<WindowRecord*> children; // z-order: first is top
    Window* object = nullptr;            // the message handler
    std::unique_ptr<Window> owned;       // set when the framework made the handler
    Rect rect;                           // in the parent's client pixels (screen for top level)
    std::string text;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    Font font;
    int templateId = 0;

    // Painting.
    bool dirty = false;
    int paintCount = 0;
    std::unique_ptr<PaintContext> lastPaint;
    std::function<void(Bitmap&, const Rect&)> painter;

    std::unique_ptr<Menu> systemMenu;
    int defaultId = 0; // dialogs: the default push button

    // Buttons, check boxes, radio buttons.
    int check = 0;
    int bitmapId = 0; // a bitmap shown instead of the text (recorded only)
    // Edits.
    int selStart = 0, selEnd = 0;
    // Combos and lists.
    std::vector<ListItem> items;
    int curSel = -1;
    std::vector<int> tabStops;
    // Sliders and progress bars.
    int rangeMin = 0, rangeMax = 100, pos = 0, pageSize = 10, step = 10;
    // Trees.
    std::map<TreeItem, TreeNode> tree;
    std::vector<TreeItem> roots;
    TreeItem selected = 0;
    TreeItem nextItem = 1;
    int imageListId = 0;
    // Tab controls.
    std::vector<TabEntry> tabs;
    int activeTab = -1;
};

// The registry of live windows.
WindowRecord* RecordOf(uint32_t handle);
std::vector<uint32_t> AllWindowHandles();

// The framework's own access to window objects.
struct WindowAccess {
    static WindowRecord* Rec(const Window* w);
    static intptr_t Dispatch(Window* w, unsigned msg, uintptr_t wParam, intptr_t lParam);
    // Makes `object` (made by the framework) the record's handler, owned by the record.
    static bool Adopt(WindowRecord* r, std::unique_ptr<Window> object);
    // Paints the window now: WM_PAINT with a fresh context, kept as its last paint.
    static void Paint(WindowRecord* r);
    static void Detach(Window* w);
    static void PostNcDestroy(Window* w);
};

// Kind behaviour (controls.cpp): the state a new window of its kind starts with, the text a
// window shows (a drop-down list shows its selection), and the kind's default message
// handling (`handled` false: the generic handling applies).
void InitControlState(WindowRecord* r);
std::string ControlText(const WindowRecord* r);
intptr_t ControlDefProc(WindowRecord* r, unsigned msg, uintptr_t wParam, intptr_t lParam,
                        bool* handled);
// Notifies the parent of `r` with WM_COMMAND (id, code) from `r`.
void NotifyParentCommand(WindowRecord* r, unsigned code);
// Sends WM_NOTIFY with `hdr` (its hwndFrom, idFrom and code are filled) to the parent of `r`
// after offering it to `r`'s own object (reflection). Returns the answer.
intptr_t NotifyParent(WindowRecord* r, NotifyHeader* hdr, int code);

} // namespace ui

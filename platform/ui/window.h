// Windows: the stand-in for the desktop framework's window class (CWnd).
//
// A `Window` object handles the messages of one window. The window itself (its handle, place
// in the tree, rectangle, text, flags and control state) is created by `CreateAs` or from a
// dialog template and lives until `DestroyWindow`; handles are small numbers, never reused.
// Messages go to the virtual `WindowProc`, which first looks in the object's message map
// (handlers bound to ids and codes, as the framework's message maps bind them) and then
// calls the handler functions below; what nobody handles gets the kind's default behaviour
// (`DefWindowProc`).
//
// Threads: windows belong to the user-interface thread (the thread of ui::Loop). A call on a
// window from another thread is carried over to that thread and waits until it has run, as
// SendMessage does; PostMessage only queues. Coordinates are pixels: a child's rectangle is
// in its parent's client area, a top-level window's on the screen; the client area is the
// whole window.
#pragma once

#include "ui/bitmap.h"
#include "ui/geometry.h"
#include "ui/messages.h"
#include "ui/paint.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

struct WindowRecord;
class Menu;

// What a window is; controls made from templates get the kind of their class.
enum class WindowKind {
    Window, Dialog, Form, Static, Edit, Button, CheckBox, RadioButton, GroupBox, ComboBox,
    ListBox, Slider, Tree, Tab, Progress
};

// The state of one command that an idle update sets (enable, check, text).
class CommandState {
public:
    explicit CommandState(unsigned id) : id_(id) {}
    unsigned Id() const { return id_; }
    void Enable(bool on = true) { enable_ = on ? 1 : 0; }
    void SetCheck(int check) { check_ = check; }
    void SetText(const std::string& text) { text_ = text; hasText_ = true; }
    int Enabled() const { return enable_; } // -1: not set
    int Checked() const { return check_; }  // -1: not set
    const std::string* Text() const { return hasText_ ? &text_ : nullptr; }

private:
    unsigned id_;
    int enable_ = -1, check_ = -1;
    std::string text_;
    bool hasText_ = false;
};

// Handlers bound to messages, commands and notifications of one window object.
class MessageMap {
public:
    using CommandHandler = std::function<void()>;
    using RangeHandler = std::function<void(unsigned id)>;
    using NotifyHandler = std::function<intptr_t(NotifyHeader*)>;
    using MessageHandler = std::function<intptr_t(uintptr_t wParam, intptr_t lParam)>;
    using UpdateHandler = std::function<void(CommandState&)>;

    // WM_COMMAND with `id` and code BN_CLICKED (0): buttons, menu items, posted commands.
    void Command(unsigned id, CommandHandler handler) { Control(id, BN_CLICKED, std::move(handler)); }
    // WM_COMMAND from control `id` with notification `code` (EN_CHANGE, CBN_SELCHANGE, ...).
    void Control(unsigned id, unsigned code, CommandHandler handler);
    // WM_COMMAND code 0 for every id of [first, last].
    void CommandRange(unsigned first, unsigned last, RangeHandler handler);
    // WM_NOTIFY from control `id` with `code`; the handler's result is the message's answer.
    void Notify(unsigned id, int code, NotifyHandler handler);
    // Any message by number (registered messages included).
    void Message(unsigned msg, MessageHandler handler);
    // The idle update of command `id`.
    void Update(unsigned id, UpdateHandler handler);

    // Dispatch; each returns false when no handler is bound.
    bool DispatchCommand(unsigned id, unsigned code) const;
    bool DispatchNotify(unsigned id, int code, NotifyHeader* hdr, intptr_t* result) const;
    bool DispatchMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, intptr_t* result) const;
    bool DispatchUpdate(CommandState& state) const;
    bool HasCommand(unsigned id) const;

private:
    std::map<std::pair<unsigned, unsigned>, CommandHandler> controls_;
    std::vector<std::tuple<unsigned, unsigned, RangeHandler>> ranges_;
    std::map<std::pair<unsigned, int>, NotifyHandler> notifies_;
    std::map<unsigned, MessageHandler> messages_;
    std::map<unsigned, UpdateHandler> updates_;
};

class Window {
public:
    Window();
    // Destroys the window when it still exists (without calling this object's handlers,
    // which are gone by then).
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creation and destruction.
    // Makes a window of `kind` as a child of `parent` (null: top level) with control `id`,
    // rectangle `rect`, WS_ `style` (WS_VISIBLE shows it) and `text`. False when this object
    // has a window already, or the parent has none.
    // `controlStyle`: RES_ bits of the kind (multi-line edit, sorted list, ...). The window
    // gets WM_CREATE, then WM_SIZE with its size.
    bool CreateAs(WindowKind kind, Window* parent, int id, const Rect& rect, uint32_t style,
                  const std::string& text = "", uint32_t controlStyle = 0);
    // A plain window (CWnd::Create).
    bool Create(Window* parent, int id, const Rect& rect, uint32_t style = WS_CHILD | WS_VISIBLE) {
        return CreateAs(WindowKind::Window, parent, id, rect, style);
    }
    // Destroys the window and its children (children first); each gets WM_DESTROY, then
    // PostNcDestroy. Safe to call when there is no window.
    void DestroyWindow();
    bool IsWindow() const { return rec_ != nullptr; }
    uint32_t Handle() const;
    static Window* FromHandle(uint32_t handle);
    // Makes this object the handler of the existing window `handle`; the object that
    // handled it before is dropped (deleted when the framework made it). False when this
    // object has a window already or the handle names none.
    bool SubclassWindow(uint32_t handle);
    bool SubclassDlgItem(int id, Window* parent);
    WindowKind Kind() const;

    // Relations.
    Window* GetParent() const;
    Window* GetTopLevelParent() const;
    std::vector<Window*> GetChildren() const;
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);
    // The first child with control id `id`; null when there is none.
    Window* GetDlgItem(int id) const;
    // The template the window was made from (dialogs and form views), 0 for others.
    int TemplateId() const;

    // Text. A single-line edit notifies EN_CHANGE on every SetWindowText.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;

    // Visibility, enabling, focus, capture, style, font.
    // Shows (SW_SHOW, SW_SHOWNORMAL) or hides (SW_HIDE); returns whether it was visible.
    bool ShowWindow(int command);
    // The window and all its ancestors are shown.
    bool IsWindowVisible() const;
    // Returns whether the window was disabled before.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    // The window and all its ancestors are enabled: the user can reach it.
    bool IsReachable() const;
    // Gives the focus to this window (WM_KILLFOCUS to the old, WM_SETFOCUS to the new one;
    // edits tell their parents EN_KILLFOCUS and EN_SETFOCUS). Returns the old focus.
    Window* SetFocus();
    static Window* GetFocus();
    void SetCapture();
    static void ReleaseCapture();
    static Window* GetCapture();
    uint32_t GetStyle() const;
    void ModifyStyle(uint32_t remove, uint32_t add);
    uint32_t GetControlStyle() const;
    void SetFont(const Font& font);
    Font GetFont() const;

    // Geometry.
    Rect GetClientRect() const;
    // The window's rectangle on the screen.
    Rect GetWindowRect() const;
    // The window's rectangle in its parent's client area (on the screen for top level).
    Rect GetPlacement() const;
    // Moves and sizes the window (parent's client pixels); a change of size sends WM_SIZE.
    void MoveWindow(const Rect& rect, bool repaint = true);
    // Puts the window right after `sibling` in its parent's z-order (null: first).
    void PlaceAfter(const Window* sibling);
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    Rect ClientToScreen(const Rect& r) const;
    Rect ScreenToClient(const Rect& r) const;

    // Painting: Invalidate marks the window for the loop's next paint pass (WM_PAINT after
    // the queue is empty); UpdateWindow paints a marked window at once.
    void Invalidate(bool erase = true);
    void UpdateWindow();
    bool NeedsPaint() const;
    // What the last paint drew; null before the first paint.
    const PaintContext* LastPaint() const;
    int PaintCount() const;
    // The function that draws the window's picture as pixels (the host's view sets one).
    void SetPainter(std::function<void(Bitmap& target, const Rect& clientRect)> painter);
    // The picture of `clientRect` as a bitmap of the display's depth: what the painter draws,
    // else the window's background colour. Empty for an empty rectangle or no window.
    Bitmap CopyClient(const Rect& clientRect) const;

    // Timers on the process clock (WM_TIMER with the id); SetTimer returns the id, 0 when
    // there is no window.
    unsigned SetTimer(unsigned id, unsigned elapseMs);
    bool KillTimer(unsigned id);

    // Messages.
    intptr_t SendMessage(unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Queues the message (any thread); false when the window is gone.
    bool PostMessage(unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    MessageMap& Map() { return map_; }
    const MessageMap& Map() const { return map_; }

    // The system menu of a window made with one (dialogs with RES_SYSMENU); null otherwise.
    Menu* GetSystemMenu();

    // Check boxes and radio buttons among the children.
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    // Checks `id` and clears the others of [first, last].
    void CheckRadioButton(int first, int last, int id);

    // The message procedure: the message map, then the handlers below, then DefWindowProc.
    virtual intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // The default behaviour of the window's kind.
    intptr_t DefWindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam);

    // Idle update: called by the loop when its queue is empty, for every visible dialog and
    // form view; the default applies the message map's update handlers to the children.
    virtual void OnIdleUpdate();

protected:
    // Handler functions; each default passes the message on to DefWindowProc (Default()).
    virtual int OnCreate() { return 0; } // -1 refuses the creation
    virtual void OnDestroy() {}
    virtual void OnClose();
    virtual void OnSize(unsigned type, int cx, int cy);
    virtual void OnTimer(unsigned id);
    virtual void OnPaint(PaintContext& dc);
    // WM_COMMAND: true when handled (the default asks the message map).
    virtual bool OnCommand(unsigned id, unsigned code);
    // WM_NOTIFY from a child: true when handled (the default asks the message map).
    virtual bool OnNotify(int id, NotifyHeader* hdr, intptr_t* result);
    // A notification of this window to its parent, offered to the window itself first
    // (reflection): true when handled, then the parent does not see it.
    virtual bool OnChildNotify(unsigned msg, uintptr_t wParam, intptr_t lParam, intptr_t* result);
    virtual void OnHScroll(unsigned code, int pos, Window* bar);
    virtual void OnVScroll(unsigned code, int pos, Window* bar);
    virtual void OnLButtonDown(unsigned flags, Point p);
    virtual void OnLButtonUp(unsigned flags, Point p);
    virtual void OnLButtonDblClk(unsigned flags, Point p);
    virtual void OnRButtonDown(unsigned flags, Point p);
    virtual void OnMouseMove(unsigned flags, Point p);
    virtual bool OnSetCursor(Window* window, unsigned hitTest, unsigned message);
    virtual void OnContextMenu(Window* window, Point screen);
    virtual void OnChar(unsigned ch);
    virtual void OnKeyDown(int vk);
    virtual void OnSetFocus(Window* old);
    virtual void OnKillFocus(Window* next);
    virtual void OnSysCommand(unsigned id, intptr_t lParam);
    // After the window is gone (the object may delete itself here).
    virtual void PostNcDestroy() {}
    // The default handling of the message being handled.
    intptr_t Default();
    // Applies the message map's update handlers to the children (idle update of command
    // states); with `disableIfNoHandler` a button whose id has neither an update nor a
    // command handler is disabled.
    void UpdateDialogControls(bool disableIfNoHandler);

    WindowRecord* Record() const { return rec_; }

private:
    friend struct WindowAccess;
    intptr_t dispatch(unsigned msg, uintptr_t wParam, intptr_t lParam);
    WindowRecord* rec_ = nullptr;
    uint32_t handle_ = 0; // kept beside the record so other threads can name the window
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MessageMap map_;
    struct Current {
        unsigned msg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Current> current_;
};

// Runs `f` on the user-interface thread for window `w` and returns its result; from another
// thread the caller waits (the call is skipped and `fallback` returned when the window goes
// away first).
template <class R, class F>
R OnUiThread(const Window* w, R fallback, F&& f);
// The same for calls without a result.
template <class F>
void RunOnUiThread(const Window* w, F&& f);

// The screen position of the mouse cursor (the driver moves it).
Point GetCursorPos();
void SetCursorPos(Point p);

// The colour depth of the display in bits per pixel: 32 unless set (24 or 32).
int DisplayBitsPerPixel();
void SetDisplayBitsPerPixel(int bits);

} // namespace ui

#include "ui/loop.h"

namespace ui {

template <class R, class F>
R OnUiThread(const Window* w, R fallback, F&& f) {
    Loop& loop = Loop::Instance();
    if (loop.OnUiThread())
        return f();
    R result = fallback;
    loop.Invoke(w ? w->Handle() : 0, [&] { result = f(); });
    return result;
}

template <class F>
void RunOnUiThread(const Window* w, F&& f) {
    Loop& loop = Loop::Instance();
    if (loop.OnUiThread())
        f();
    else
        loop.Invoke(w ? w->Handle() : 0, [&] { f(); });
}

} // namespace ui

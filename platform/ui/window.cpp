// Windows: the registry of window records, creation and destruction, the message procedure
// and the generic window operations.
//
// Invariants:
//  1. A live record is in the registry under its handle; its object's `rec_` points back to
//     it, and no other object's does.
//  2. A record's children are live records whose `parent` is it.
//  3. Destruction runs children first; during it `destroying` is set, so a handler that
//     destroys the window again does nothing.
#include "ui/window.h"

#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/record.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ui {

namespace {
// Owns the window records by handle and carries messages between them and their window objects.
// CreateAs registers a record and sends WM_CREATE; dispatch then takes a message through
// WindowProc, which tries the message map, then the On... handlers, whose base versions mostly end
// in DefWindowProc by way of Default. destroyRecord takes a window apart again. Handlers may
// destroy windows or delete objects, so code that continues after a dispatch checks `alive_`,
// `rec_` or the handle first. Handles count up from 1, leaving 0 to mean no window.
struct Registry {
    std::mutex mutex; // lookups may come from other threads
    std::map<uint32_t, std::unique_ptr<WindowRecord>> records;
    uint32_t next = 1;
    uint32_t focus = 0;
    uint32_t capture = 0;
};

// Built on first use, so windows created during static initialisation of other files find it
// ready.
Registry& registry() {
    static Registry r;
    return r;
}

std::atomic<int> displayBits{32};
std::mutex cursorMutex;
Point cursor;

void destroyRecord(WindowRecord* r, bool callHandlers);
} // namespace

// The lock covers the lookup, not the use of the result: the pointer holds until the record is
// destroyed. Code that sends a message in between should keep the handle and look it up again, as
// Paint does.
WindowRecord* RecordOf(uint32_t handle) {
    if (handle == 0)
        return nullptr;
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.records.find(handle);
    return it == reg.records.end() ? nullptr : it->second.get();
}

// A snapshot in ascending handle order. Windows may go while a caller walks it, so each handle has
// to be looked up again.
std::vector<uint32_t> AllWindowHandles() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::vector<uint32_t> handles;
    for (const auto& [h, r] : reg.records)
        handles.push_back(h);
    return handles;
}

// The child's handle travels in lParam, from which the parent's WindowProc finds the child and
// offers it the command before its own OnCommand.
void NotifyParentCommand(WindowRecord* r, unsigned code) {
    if (!r || !r->parent || !r->parent->object)
        return;
    r->parent->object->SendMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(r->id), code),
                                   static_cast<intptr_t>(r->handle));
}

intptr_t NotifyParent(WindowRecord* r, NotifyHeader* hdr, int code) {
    if (!r)
        return 0;
    // Filled in before the parent is checked, so the header is complete even when nobody receives
    // it.
    hdr->hwndFrom = r->handle;
    hdr->idFrom = static_cast<uintptr_t>(r->id);
    hdr->code = code;
    if (!r->parent || !r->parent->object)
        return 0;
    return r->parent->object->SendMessage(WM_NOTIFY, static_cast<uintptr_t>(r->id),
                                          reinterpret_cast<intptr_t>(hdr));
}

// ---- Access for the framework's own files.

WindowRecord* WindowAccess::Rec(const Window* w) { return w ? w->rec_ : nullptr; }

intptr_t WindowAccess::Dispatch(Window* w, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    return w ? w->dispatch(msg, wParam, lParam) : 0;
}

// Refuses an object that already handles a window, since one object has room for one record. An
// earlier handler of `r` is not detached here, so this is for records that have none yet.
bool WindowAccess::Adopt(WindowRecord* r, std::unique_ptr<Window> object) {
    if (!r || !object || object->rec_)
        return false;
    r->object = object.get();
    object->rec_ = r;
    object->handle_ = r->handle;
    r->owned = std::move(object);
    return true;
}

void WindowAccess::Paint(WindowRecord* r) {
    if (!r || !r->object)
        return;
    auto dc = std::make_unique<PaintContext>(Size{r->rect.Width(), r->rect.Height()});
    // Cleared before the handler runs, so an Invalidate during painting leaves the window marked
    // for another paint.
    r->dirty = false;
    uint32_t handle = r->handle;
    r->object->dispatch(WM_PAINT, 0, reinterpret_cast<intptr_t>(dc.get()));
    // The handler may have destroyed the window, which makes `r` unusable; the handle tells
    // whether there is still a record to keep the context. Until then the context belongs to this
    // function and outlives the dispatch either way.
    if (WindowRecord* still = RecordOf(handle)) {
        still->lastPaint = std::move(dc);
        still->paintCount++;
    }
}

// ---- Message map.

void MessageMap::Control(unsigned id, unsigned code, CommandHandler handler) {
    // Registering the same id and code again replaces the earlier handler.
    controls_[{id, code}] = std::move(handler);
}

void MessageMap::CommandRange(unsigned first, unsigned last, RangeHandler handler) {
    // Both ends are included. Ranges are searched in the order they were added, so the first of
    // two overlapping ones wins.
    ranges_.emplace_back(first, last, std::move(handler));
}

void MessageMap::Notify(unsigned id, int code, NotifyHandler handler) {
    notifies_[{id, code}] = std::move(handler);
}

void MessageMap::Message(unsigned msg, MessageHandler handler) { messages_[msg] = std::move(handler); }

void MessageMap::Update(unsigned id, UpdateHandler handler) { updates_[id] = std::move(handler); }

// An exact id and code entry goes before the ranges, and ranges answer clicks only. With a range
// 100..110 and an own entry for a click on 105, 105 runs its own handler and 106 the range's.
bool MessageMap::DispatchCommand(unsigned id, unsigned code) const {
    auto it = controls_.find({id, code});
    if (it != controls_.end()) {
        CommandHandler h = it->second; // the handler may change the map
        h();
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    for (const auto& [first, last, handler] : ranges_) {
        if (id >= first && id <= last) {
            // Copied because the handler may add ranges and so move the elements; returning right
            // after the call keeps the loop from using them again.
            RangeHandler h = handler;
            h(id);
            return true;
        }
    }
    return false;
}

// `*result` is written only when an entry exists, so on false the caller's value stands.
bool MessageMap::DispatchNotify(unsigned id, int code, NotifyHeader* hdr, intptr_t* result) const {
    auto it = notifies_.find({id, code});
    if (it == notifies_.end())
        return false;
    NotifyHandler h = it->second;
    *result = h(hdr);
    return true;
}

bool MessageMap::DispatchMessage(unsigned msg, uintptr_t wParam, intptr_t lParam,
                                 intptr_t* result) const {
    auto it = messages_.find(msg);
    if (it == messages_.end())
        return false;
    // The copy keeps the function alive should it replace its own entry while running.
    MessageHandler h = it->second;
    *result = h(wParam, lParam);
    return true;
}

// The handler only writes its wishes into `state`; applying them to a control is up to the caller,
// as in UpdateDialogControls.
bool MessageMap::DispatchUpdate(CommandState& state) const {
    auto it = updates_.find(state.Id());
    if (it == updates_.end())
        return false;
    UpdateHandler h = it->second;
    h(state);
    return true;
}

// Follows the same rules as DispatchCommand for a click, without running anything.
bool MessageMap::HasCommand(unsigned id) const {
    if (controls_.count({id, BN_CLICKED}))
        return true;
    for (const auto& [first, last, handler] : ranges_)
        if (id >= first && id <= last)
            return true;
    return false;
}

// ---- Creation and destruction.

Window::Window() = default;

// Clearing the shared flag tells the dispatch and SetFocus calls still on the stack that their
// object is gone. The record goes without WM_DESTROY or PostNcDestroy for this window, because the
// derived parts of the object are already destroyed; its children still get theirs.
Window::~Window() {
    *alive_ = false;
    if (rec_) {
        WindowRecord* r = rec_;
        if (r->owned.get() == this)
            r->owned.release(); // being deleted already: the record must not delete it again
        destroyRecord(r, false);
    }
}

bool Window::CreateAs(WindowKind kind, Window* parent, int id, const Rect& rect, uint32_t style,
                      const std::string& text, uint32_t controlStyle) {
    return OnUiThread<bool>(nullptr, false, [&] {
        // An object can be given a window only while it has none, and a parent must itself have a
        // live window.
        if (rec_ || (parent && !parent->rec_))
            return false;
        auto r = std::make_unique<WindowRecord>();
        WindowRecord* p = parent ? parent->rec_ : nullptr;
        Registry& reg = registry();
        {
            std::lock_guard<std::mutex> lock(reg.mutex);
            r->handle = reg.next++;
        }
        r->kind = kind;
        r->id = id;
        // Visible and disabled are kept as flags of the record rather than as style bits, so they
        // cannot disagree; GetStyle puts the bits back.
        r->style = style & ~(WS_VISIBLE | WS_DISABLED);
        r->controlStyle = controlStyle;
        r->rect = rect;
        r->text = text;
        r->visible = (style & WS_VISIBLE) != 0;
        r->enabled = (style & WS_DISABLED) == 0;
        r->parent = p;
        r->object = this;
        r->dirty = r->visible;
        rec_ = r.get();
        handle_ = r->handle;
        WindowRecord* raw = r.get();
        {
            std::lock_guard<std::mutex> lock(reg.mutex);
            // Published after the fields above are set, so a lookup from another thread does not
            // find a half-filled record. `raw` stays valid because moving the unique_ptr does not
            // move the record.
            reg.records.emplace(raw->handle, std::move(r));
        }
        // Appended last, which is the bottom of the z-order; PlaceAfter changes that.
        if (p)
            p->children.push_back(raw);
        // Must come before WM_CREATE, whose handler may already use the control's state.
        InitControlState(raw);
        // A handler refuses the window by answering -1. The record is already registered and
        // linked by then, so it goes through the full destruction.
        if (dispatch(WM_CREATE, 0, 0) == -1) {
            DestroyWindow();
            return false;
        }
        // As on the desktop platform a new window hears its size once it is made.
        if (rec_ && !rect.IsEmpty())
            dispatch(WM_SIZE, SIZE_RESTORED, MakeLParam(rect.Width(), rect.Height()));
        // False when a handler destroyed the window during WM_CREATE or WM_SIZE.
        return rec_ != nullptr;
    });
}

namespace {
// Takes the window apart in a fixed order: children, WM_DESTROY, timers, registry, parent's list,
// handler object, and last PostNcDestroy. During WM_DESTROY the record is still registered and
// attached, so the handler can read its text or rectangle, but its children are already gone.
void destroyRecord(WindowRecord* r, bool callHandlers) {
    if (r->destroying)
        return;
    r->destroying = true;
    // A copy, because each child removes itself from r->children as it goes.
    std::vector<WindowRecord*> kids = r->children;
    for (WindowRecord* c : kids)
        destroyRecord(c, true);
    Window* object = r->object;
    uint32_t handle = r->handle;
    if (callHandlers && object)
        WindowAccess::Dispatch(object, WM_DESTROY, 0, 0);
    // After WM_DESTROY, so a timer started by that handler is stopped as well.
    Loop::Instance().KillTimers(handle);
    Registry& reg = registry();
    std::unique_ptr<WindowRecord> holder;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        // Focus and capture are just dropped; no WM_KILLFOCUS is sent to a window on its way out.
        if (reg.focus == handle)
            reg.focus = 0;
        if (reg.capture == handle)
            reg.capture = 0;
        auto it = reg.records.find(handle);
        if (it != reg.records.end()) {
            // Moving the record out keeps `r` usable below and puts off its destruction until the
            // lock is released. Destructors run under this mutex could call back into the registry
            // and lock it a second time.
            holder = std::move(it->second);
            reg.records.erase(it);
        }
    }
    if (r->parent) {
        auto& siblings = r->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), r), siblings.end());
    }
    // Must come before the object can be deleted: with `rec_` still set, ~Window would start
    // destroying the record again.
    if (object)
        WindowAccess::Detach(object);
    // Taken out of the record so that the handler outlives it; it is deleted when this function
    // returns. `r` is invalid after the reset.
    std::unique_ptr<Window> owned = std::move(r->owned);
    holder.reset();
    // Only for objects the record does not own; an owned one is deleted here anyway. The object is
    // not touched afterwards, so PostNcDestroy may delete it.
    if (callHandlers && object && object != owned.get())
        WindowAccess::PostNcDestroy(object);
}
} // namespace

void WindowAccess::Detach(Window* w) {
    w->rec_ = nullptr;
    w->handle_ = 0;
}

void WindowAccess::PostNcDestroy(Window* w) { w->PostNcDestroy(); }

// Does nothing for an object without a window, so a second call is harmless.
void Window::DestroyWindow() {
    RunOnUiThread(this, [&] {
        if (rec_)
            destroyRecord(rec_, true);
    });
}

uint32_t Window::Handle() const { return handle_; }

Window* Window::FromHandle(uint32_t handle) {
    WindowRecord* r = RecordOf(handle);
    return r ? r->object : nullptr;
}

// Makes this object the handler of an existing window. Text, items, selection and the rest stay in
// the record, so nothing has to be copied. Fails when this object already has a window or the
// handle names none.
bool Window::SubclassWindow(uint32_t handle) {
    return OnUiThread<bool>(nullptr, false, [&] {
        WindowRecord* r = RecordOf(handle);
        if (rec_ || !r)
            return false;
        Window* previous = r->object;
        std::unique_ptr<Window> owned = std::move(r->owned);
        // Cuts the old handler loose before `owned` is reset; otherwise its destructor would find
        // a record and destroy the very window being taken over. A handler the record did not own
        // lives on without a window.
        if (previous)
            WindowAccess::Detach(previous);
        r->object = this;
        rec_ = r;
        handle_ = handle;
        owned.reset(); // the framework's object of the control goes
        return true;
    });
}

// False when the parent has no such child, or when this object already has a window.
bool Window::SubclassDlgItem(int id, Window* parent) {
    Window* item = parent ? parent->GetDlgItem(id) : nullptr;
    return item && SubclassWindow(item->Handle());
}

WindowKind Window::Kind() const { return rec_ ? rec_->kind : WindowKind::Window; }

// ---- Messages.

intptr_t Window::dispatch(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    // A shared copy of the flag survives the object, so it can still be read after a handler has
    // deleted `this`.
    std::shared_ptr<bool> alive = alive_;
    // A stack, as handlers send further messages. If a WM_CREATE handler resizes its window,
    // WM_SIZE lies on top meanwhile and Default answers it; after the pop Default means WM_CREATE
    // again.
    current_.push_back({msg, wParam, lParam});
    intptr_t result = WindowProc(msg, wParam, lParam);
    if (*alive) // the handler may have deleted this object
        current_.pop_back();
    return result;
}

intptr_t Window::SendMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    return OnUiThread<intptr_t>(this, 0, [&]() -> intptr_t {
        // Checked inside the call, since the window may have gone before the user-interface thread
        // got to it.
        return rec_ ? dispatch(msg, wParam, lParam) : 0;
    });
}

bool Window::PostMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    // Queued by handle, not by object pointer, so the queue holds no pointer that dangles when the
    // object is deleted.
    uint32_t h = handle_;
    return h != 0 && Loop::Instance().Post(h, msg, wParam, lParam);
}

intptr_t Window::Default() {
    if (current_.empty())
        return 0;
    // Copied, because the default handling may send this window more messages, which push and pop
    // `current_`.
    Current c = current_.back();
    return DefWindowProc(c.msg, c.wParam, c.lParam);
}

// An entry in the message map goes first and ends the handling; a map handler that also wants the
// usual behaviour calls Default itself. Messages with no case here go straight to DefWindowProc.
intptr_t Window::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    intptr_t result = 0;
    if (map_.DispatchMessage(msg, wParam, lParam, &result))
        return result;
    switch (msg) {
    case WM_CREATE:
        // The result goes back to CreateAs, where -1 cancels the window.
        return OnCreate();
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SIZE:
        OnSize(static_cast<unsigned>(wParam), LowWord(static_cast<uintptr_t>(lParam)),
               HighWord(static_cast<uintptr_t>(lParam)));
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<unsigned>(wParam));
        return 0;
    case WM_PAINT:
        if (lParam)
            OnPaint(*reinterpret_cast<PaintContext*>(lParam));
        return 0;
    case WM_COMMAND: {
        // The sending child gets the first chance (reflection), so a control class can handle its
        // own commands. With lParam 0 there is no child and OnCommand is asked directly.
        Window* child = FromHandle(static_cast<uint32_t>(lParam));
        if (child && child != this && child->OnChildNotify(msg, wParam, lParam, &result))
            return result;
        if (OnCommand(LowWord(wParam), HighWord(wParam)))
            return 0;
        return Default();
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NotifyHeader*>(lParam);
        if (!hdr)
            return 0;
        Window* child = FromHandle(hdr->hwndFrom);
        if (child && child != this && child->OnChildNotify(msg, wParam, lParam, &result))
            return result;
        if (OnNotify(static_cast<int>(wParam), hdr, &result))
            return result;
        return Default();
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        Window* bar = FromHandle(static_cast<uint32_t>(lParam));
        unsigned code = LowWord(wParam);
        // The position is a signed 16-bit value: a high word of 0xFFF6 means -10, and 40000 would
        // arrive as -25536.
        int pos = static_cast<int16_t>(HighWord(wParam));
        if (bar && bar != this && bar->OnChildNotify(msg, wParam, lParam, &result))
            return result;
        if (msg == WM_HSCROLL)
            OnHScroll(code, pos, bar);
        else
            OnVScroll(code, pos, bar);
        return 0;
    }
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<unsigned>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<unsigned>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<unsigned>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(static_cast<unsigned>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<unsigned>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_SETCURSOR:
        return OnSetCursor(FromHandle(static_cast<uint32_t>(wParam)),
                           LowWord(static_cast<uintptr_t>(lParam)),
                           HighWord(static_cast<uintptr_t>(lParam)))
                   ? 1
                   : 0;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(static_cast<uint32_t>(wParam)), PointFromLParam(lParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<unsigned>(wParam));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<int>(wParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(static_cast<uint32_t>(wParam)));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(static_cast<uint32_t>(wParam)));
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<unsigned>(wParam), lParam);
        return 0;
    default:
        return DefWindowProc(msg, wParam, lParam);
    }
}

intptr_t Window::DefWindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (!rec_)
        return 0;
    bool handled = false;
    // The control kind goes first; the cases below apply only to what it leaves unhandled.
    intptr_t result = ControlDefProc(rec_, msg, wParam, lParam, &handled);
    if (handled)
        return result;
    switch (msg) {
    case WM_SETTEXT:
        // lParam is a null-terminated string that is copied into the record; a null pointer clears
        // the text.
        rec_->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // A hidden window needs no mark: ShowWindow sets it when the window appears.
        rec_->dirty = rec_->visible;
        return 1;
    case WM_CLOSE:
        // Closing destroys unless a map handler or an OnClose override keeps the message from
        // getting here.
        DestroyWindow();
        return 0;
    case WM_CONTEXTMENU:
        // A child passes the request on to its parent.
        if (rec_->parent && rec_->parent->object)
            return rec_->parent->object->SendMessage(msg, wParam, lParam);
        return 0;
    case WM_COMMANDHELP:
    case WM_HELP:
        // Help requests climb one parent at a time until a window handles them; at a top-level
        // window the answer is 0.
        if (rec_->parent && rec_->parent->object)
            return rec_->parent->object->SendMessage(msg, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

// The base handlers ignore their arguments because Default takes the message from `current_`. An
// override that calls its base version with changed arguments therefore still gets the default for
// the original message.
void Window::OnClose() { Default(); }
void Window::OnSize(unsigned, int, int) { Default(); }
void Window::OnTimer(unsigned) { Default(); }
void Window::OnPaint(PaintContext&) { Default(); }
// False means that no map entry matched, and WindowProc then goes on to the default handling.
bool Window::OnCommand(unsigned id, unsigned code) { return map_.DispatchCommand(id, code); }
bool Window::OnNotify(int id, NotifyHeader* hdr, intptr_t* result) {
    return map_.DispatchNotify(static_cast<unsigned>(id), hdr->code, hdr, result);
}
// False leaves the message to the parent; a control class overrides this to take it first.
bool Window::OnChildNotify(unsigned, uintptr_t, intptr_t, intptr_t*) { return false; }
void Window::OnHScroll(unsigned, int, Window*) { Default(); }
void Window::OnVScroll(unsigned, int, Window*) { Default(); }
void Window::OnLButtonDown(unsigned, Point) { Default(); }
void Window::OnLButtonUp(unsigned, Point) { Default(); }
void Window::OnLButtonDblClk(unsigned, Point) { Default(); }
void Window::OnRButtonDown(unsigned, Point) { Default(); }
void Window::OnMouseMove(unsigned, Point) { Default(); }
bool Window::OnSetCursor(Window*, unsigned, unsigned) { return Default() != 0; }
void Window::OnContextMenu(Window*, Point) { Default(); }
void Window::OnChar(unsigned) { Default(); }
void Window::OnKeyDown(int) { Default(); }
void Window::OnSetFocus(Window*) { Default(); }
void Window::OnKillFocus(Window*) { Default(); }
void Window::OnSysCommand(unsigned, intptr_t) { Default(); }

void Window::OnIdleUpdate() {}

void Window::UpdateDialogControls(bool disableIfNoHandler) {
    if (!rec_)
        return;
    std::vector<WindowRecord*> kids = rec_->children;
    for (WindowRecord* c : kids) {
        if (c->id <= 0 || !RecordOf(c->handle))
            continue;
        CommandState state(static_cast<unsigned>(c->id));
        bool isButton = c->kind == WindowKind::Button || c->kind == WindowKind::CheckBox ||
                        c->kind == WindowKind::RadioButton;
        // Values below zero mean that the handler expressed no wish, so the child's enabled or
        // check state stays as it is. The text likewise changes only when one was given.
        if (map_.DispatchUpdate(state)) {
            if (state.Enabled() >= 0)
                c->enabled = state.Enabled() != 0;
            if (state.Checked() >= 0)
                c->check = state.Checked();
            if (state.Text())
                c->text = *state.Text();
        } else if (disableIfNoHandler && isButton && !map_.HasCommand(state.Id())) {
            // Reached only for buttons with neither an update handler nor a click handler:
            // pressing them would do nothing in this window's map.
            c->enabled = false;
        }
    }
}

// ---- Relations and text.

Window* Window::GetParent() const {
    return OnUiThread<Window*>(this, nullptr, [&]() -> Window* {
        return rec_ && rec_->parent ? rec_->parent->object : nullptr;
    });
}

Window* Window::GetTopLevelParent() const {
    return OnUiThread<Window*>(this, nullptr, [&]() -> Window* {
        if (!rec_)
            return nullptr;
        WindowRecord* r = rec_;
        // A window without a parent is its own top-level parent.
        while (r->parent)
            r = r->parent;
        return r->object;
    });
}

// In z-order, the topmost child first.
std::vector<Window*> Window::GetChildren() const {
    return OnUiThread<std::vector<Window*>>(this, {}, [&] {
        std::vector<Window*> out;
        if (rec_)
            for (WindowRecord* c : rec_->children)
                out.push_back(c->object);
        return out;
    });
}

int Window::GetDlgCtrlID() const { return rec_ ? rec_->id : 0; }

void Window::SetDlgCtrlID(int id) {
    RunOnUiThread(this, [&] {
        if (rec_)
            rec_->id = id;
    });
}

Window* Window::GetDlgItem(int id) const {
    return OnUiThread<Window*>(this, nullptr, [&]() -> Window* {
        if (!rec_)
            return nullptr;
        // Looks at direct children only. If several share an id, the topmost is returned, so
        // PlaceAfter can change which one that is.
        for (WindowRecord* c : rec_->children)
            if (c->id == id)
                return c->object;
        return nullptr;
    });
}

int Window::TemplateId() const { return rec_ ? rec_->templateId : 0; }

void Window::SetWindowText(const std::string& text) {
    RunOnUiThread(this, [&] {
        if (!rec_)
            return;
        // Sent as a message rather than stored directly, so the control kind and message handlers
        // can act on the new text. The pointer is valid only during the dispatch, so a handler has
        // to copy the string.
        dispatch(WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
    });
}

std::string Window::GetWindowText() const {
    return OnUiThread<std::string>(this, "", [&] { return rec_ ? ControlText(rec_) : std::string(); });
}

void Window::SetDlgItemText(int id, const std::string& text) {
    if (Window* w = GetDlgItem(id))
        w->SetWindowText(text);
}

std::string Window::GetDlgItemText(int id) const {
    Window* w = GetDlgItem(id);
    return w ? w->GetWindowText() : "";
}

// ---- Flags.

bool Window::ShowWindow(int command) {
    return OnUiThread<bool>(this, false, [&] {
        if (!rec_)
            return false;
        bool was = rec_->visible;
        // Commands other than SW_HIDE all just show the window; the result tells whether it was
        // visible before.
        bool show = command != SW_HIDE;
        if (was != show) {
            rec_->visible = show;
            rec_->dirty = show;
            // The parent repaints too, because the area under the child is covered or uncovered.
            if (rec_->parent)
                rec_->parent->dirty = rec_->parent->visible;
        }
        return was;
    });
}

bool Window::IsWindowVisible() const {
    // A hidden ancestor hides the window, whatever its own flag says.
    return OnUiThread<bool>(this, false, [&] {
        for (WindowRecord* r = rec_; r; r = r->parent)
            if (!r->visible)
                return false;
        return rec_ != nullptr;
    });
}

bool Window::EnableWindow(bool enable) {
    return OnUiThread<bool>(this, false, [&] {
        if (!rec_)
            return false;
        // The answer is the earlier state, true when the window was disabled, and not whether the
        // call succeeded.
        bool wasDisabled = !rec_->enabled;
        if (rec_->enabled != enable) {
            rec_->enabled = enable;
            rec_->dirty = rec_->visible;
        }
        return wasDisabled;
    });
}

bool Window::IsWindowEnabled() const { return rec_ && rec_->enabled; }

bool Window::IsReachable() const {
    return OnUiThread<bool>(this, false, [&] {
        // Unlike IsWindowEnabled, which reads the window's own flag, this also takes the ancestors
        // into account: an enabled button in a disabled dialog is not reachable.
        for (WindowRecord* r = rec_; r; r = r->parent)
            if (!r->enabled || !r->visible)
                return false;
        return rec_ != nullptr;
    });
}

Window* Window::SetFocus() {
    return OnUiThread<Window*>(this, nullptr, [&]() -> Window* {
        if (!rec_)
            return nullptr;
        Registry& reg = registry();
        uint32_t old = reg.focus;
        // Already focused: no messages are sent and the window itself is returned.
        if (old == rec_->handle)
            return this;
        // Changed before WM_KILLFOCUS goes out, so a handler calling GetFocus already sees the new
        // window.
        reg.focus = rec_->handle;
        Window* oldWindow = FromHandle(old);
        std::shared_ptr<bool> alive = alive_;
        if (oldWindow)
            oldWindow->SendMessage(WM_KILLFOCUS, handle_, 0);
        // The WM_KILLFOCUS handler may delete this object, destroy its window or set the focus
        // elsewhere. WM_SETFOCUS is sent only if none of that happened, so a window is not told of
        // a focus it has lost.
        if (*alive && rec_ && reg.focus == rec_->handle)
            dispatch(WM_SETFOCUS, old, 0);
        return oldWindow;
    });
}

Window* Window::GetFocus() { return FromHandle(registry().focus); }

void Window::SetCapture() {
    RunOnUiThread(this, [&] {
        if (rec_)
            registry().capture = rec_->handle;
    });
}

void Window::ReleaseCapture() { registry().capture = 0; }

Window* Window::GetCapture() { return FromHandle(registry().capture); }

uint32_t Window::GetStyle() const {
    if (!rec_)
        return 0;
    return rec_->style | (rec_->visible ? WS_VISIBLE : 0) | (rec_->enabled ? 0 : WS_DISABLED);
}

void Window::ModifyStyle(uint32_t remove, uint32_t add) {
    RunOnUiThread(this, [&] {
        if (!rec_)
            return;
        rec_->style = (rec_->style & ~remove) | add;
        // Removal goes first, so WS_VISIBLE passed in both arguments ends up set, matching the
        // style expression above.
        if (remove & WS_VISIBLE)
            rec_->visible = false;
        if (add & WS_VISIBLE)
            rec_->visible = true;
        // Keeps the rule of CreateAs that neither bit is stored in `style`.
        rec_->style &= ~(WS_VISIBLE | WS_DISABLED);
    });
}

uint32_t Window::GetControlStyle() const { return rec_ ? rec_->controlStyle : 0; }

void Window::SetFont(const Font& font) {
    RunOnUiThread(this, [&] {
        if (rec_)
            rec_->font = font;
    });
}

Font Window::GetFont() const { return rec_ ? rec_->font : Font{}; }

// ---- Geometry.

Rect Window::GetClientRect() const {
    // The client area is the whole window rectangle moved to 0,0; no room is taken off for a
    // border or caption.
    return rec_ ? Rect{0, 0, rec_->rect.Width(), rec_->rect.Height()} : Rect{};
}

Rect Window::GetPlacement() const { return rec_ ? rec_->rect : Rect{}; }

Point Window::ClientToScreen(Point p) const {
    // Adds up the offsets to the top-level window, whose rectangle is in screen pixels. A child at
    // 10,20 in a dialog at 100,50 maps 1,2 to 111,72. Without a window the point comes back
    // unchanged.
    for (WindowRecord* r = rec_; r; r = r->parent) {
        p.x += r->rect.left;
        p.y += r->rect.top;
    }
    return p;
}

Point Window::ScreenToClient(Point p) const {
    Point origin = ClientToScreen(Point{0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

Rect Window::ClientToScreen(const Rect& r) const {
    Point o = ClientToScreen(Point{0, 0});
    return r.Offset(o.x, o.y);
}

Rect Window::ScreenToClient(const Rect& r) const {
    Point o = ClientToScreen(Point{0, 0});
    return r.Offset(-o.x, -o.y);
}

Rect Window::GetWindowRect() const { return ClientToScreen(GetClientRect()); }

void Window::MoveWindow(const Rect& rect, bool repaint) {
    RunOnUiThread(this, [&] {
        if (!rec_)
            return;
        // Compared before the rectangle is overwritten. A pure move sends no WM_SIZE, and on a
        // resize the handler already finds the new rectangle in the record.
        bool resized = rect.Width() != rec_->rect.Width() || rect.Height() != rec_->rect.Height();
        rec_->rect = rect;
        if (repaint)
            rec_->dirty = rec_->visible;
        if (resized)
            dispatch(WM_SIZE, SIZE_RESTORED, MakeLParam(rect.Width(), rect.Height()));
    });
}

void Window::PlaceAfter(const Window* sibling) {
    RunOnUiThread(this, [&] {
        if (!rec_ || !rec_->parent)
            return;
        auto& kids = rec_->parent->children;
        // Taken out first, so the sibling is looked up in a list without this window: with A, B,
        // C, placing C after A gives A, C, B.
        kids.erase(std::remove(kids.begin(), kids.end(), rec_), kids.end());
        // The top of the z-order, used when `sibling` is null, has no window or has another
        // parent.
        auto at = kids.begin();
        if (sibling && sibling->rec_) {
            auto it = std::find(kids.begin(), kids.end(), sibling->rec_);
            if (it != kids.end())
                at = it + 1;
        }
        kids.insert(at, rec_);
    });
}

// ---- Painting.

void Window::Invalidate(bool) {
    RunOnUiThread(this, [&] {
        if (rec_)
            rec_->dirty = true;
    });
}

void Window::UpdateWindow() {
    RunOnUiThread(this, [&] {
        // While the window or an ancestor is hidden the mark stays, so the paint is put off rather
        // than lost.
        if (rec_ && rec_->dirty && IsWindowVisible())
            WindowAccess::Paint(rec_);
    });
}

bool Window::NeedsPaint() const { return rec_ && rec_->dirty; }

// Owned by the record: the pointer ends with the next paint or with the window.
const PaintContext* Window::LastPaint() const { return rec_ ? rec_->lastPaint.get() : nullptr; }

int Window::PaintCount() const { return rec_ ? rec_->paintCount : 0; }

void Window::SetPainter(std::function<void(Bitmap&, const Rect&)> painter) {
    RunOnUiThread(this, [&] {
        if (rec_)
            rec_->painter = std::move(painter);
    });
}

Bitmap Window::CopyClient(const Rect& clientRect) const {
    return OnUiThread<Bitmap>(this, Bitmap(), [&] {
        if (!rec_ || clientRect.IsEmpty())
            return Bitmap();
        Bitmap b(clientRect.Width(), clientRect.Height(), DisplayBitsPerPixel());
        // The painter gets a bitmap the size of the requested part, together with that part's
        // rectangle in client pixels, so it has to shift its drawing by the rectangle's corner.
        if (rec_->painter)
            rec_->painter(b, clientRect);
        else
            b.Fill(0xF0F0F0); // the face colour of dialogs
        return b;
    });
}

// ---- Timers.

unsigned Window::SetTimer(unsigned id, unsigned elapseMs) {
    uint32_t h = handle_;
    if (h == 0)
        return 0;
    // Timers belong to the handle rather than to the object, so they survive SubclassWindow and
    // are stopped by destroyRecord.
    Loop::Instance().SetTimer(h, id, elapseMs);
    return id;
}

bool Window::KillTimer(unsigned id) {
    uint32_t h = handle_;
    return h != 0 && Loop::Instance().KillTimer(h, id);
}

// ---- Menus and buttons.

Menu* Window::GetSystemMenu() {
    return OnUiThread<Menu*>(this, nullptr, [&]() -> Menu* {
        if (!rec_ || !((rec_->style & WS_SYSMENU) || (rec_->controlStyle & RES_SYSMENU)))
            return nullptr;
        // Made on first request and then kept by the record, so entries added by the program stay.
        // The pointer is valid as long as the window.
        if (!rec_->systemMenu)
            rec_->systemMenu = std::make_unique<Menu>();
        return rec_->systemMenu.get();
    });
}

void Window::CheckDlgButton(int id, int check) {
    // The cast gives null for a missing item as well as for one whose handler is no Button, and
    // both are ignored.
    if (auto* b = dynamic_cast<Button*>(GetDlgItem(id)))
        b->SetCheck(check);
}

int Window::IsDlgButtonChecked(int id) const {
    auto* b = dynamic_cast<Button*>(GetDlgItem(id));
    return b ? b->GetCheck() : 0;
}

void Window::CheckRadioButton(int first, int last, int id) {
    // Both ends are included: first 10, last 12 and id 11 set the checks to 0, 1, 0. An id outside
    // the range clears the whole group.
    for (int i = first; i <= last; i++)
        CheckDlgButton(i, i == id ? 1 : 0);
}

// ---- Process-wide settings.

Point GetCursorPos() {
    std::lock_guard<std::mutex> lock(cursorMutex);
    return cursor;
}

void SetCursorPos(Point p) {
    std::lock_guard<std::mutex> lock(cursorMutex);
    cursor = p;
}

int DisplayBitsPerPixel() { return displayBits.load(); }

// Only 24 and 32 are kept; other values, such as 16, become 32. CopyClient makes its bitmaps with
// this depth.
void SetDisplayBitsPerPixel(int bits) { displayBits.store(bits == 24 ? 24 : 32); }

} // namespace ui

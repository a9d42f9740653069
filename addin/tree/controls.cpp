// The case tree's control classes (see controls.h).
#include "addin/tree/controls.h"

#include "addin/host/resource_dll.h"
#include "ui/menu.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Tree.

bool CMyTreeCtrl::OnChildNotify(unsigned msg, uintptr_t, intptr_t lParam, intptr_t* result) {
    if (msg != ui::WM_NOTIFY)
        return false;
    auto* hdr = reinterpret_cast<ui::NotifyHeader*>(lParam);
    if (!hdr || hdr->code != ui::NM_RCLICK)
        return false;
    *result = 1;
    // The cursor position stays in screen coordinates because the popup menu is placed with it;
    // only the hit test needs it converted to the tree's client area.
    ui::Point screen = ui::GetCursorPos();
    unsigned where = 0;
    ui::TreeItem item = HitTest(ScreenToClient(screen), &where);
    // A right click on empty space still counts as handled (result 1, return true), but it opens
    // no menu and leaves menuItem as it was.
    if (!item || !(where & (ui::TVHT_ONITEM | ui::TVHT_ONITEMRIGHT)))
        return true;
    menuItem = item;
    uintptr_t data = GetItemData(item);
    // A menu id of 0, or no menuOfLeaf callback at all, means the leaf has no menu. menuItem has
    // already been updated by then.
    int menuId = menuOfLeaf ? menuOfLeaf(data) : 0;
    if (menuId != 0)
        ShowLeafMenu(menuId, screen, data);
    return true;
}

void CMyTreeCtrl::ShowLeafMenu(int menuId, ui::Point screen, uintptr_t leafData) {
    ui::Menu menu;
    {
        // The scope ends as soon as the menu is loaded, so the menu's own message loop below runs
        // outside it.
        ResourceScope scope;
        if (!menu.LoadMenu(menuId))
            return;
    }
    ui::Menu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // TPM_RETURNCMD makes the call return the chosen command id instead of sending WM_COMMAND. It
    // returns 0 when the user dismisses the menu.
    unsigned command = popup->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RIGHTBUTTON |
                                                 ui::TPM_RETURNCMD,
                                             screen, GetParent());
    if (command == 0)
        return;
    // The command is posted, not sent, so it is handled only after the right click has been fully
    // processed. Without a notifyWindow it goes to the parent.
    ui::Window* target = notifyWindow ? notifyWindow : GetParent();
    if (target)
        target->PostMessage(ui::WM_USER + 6, command, static_cast<intptr_t>(leafData));
}

// ---------------------------------------------------------------------------------------------
// Log.

void CLogEdit::AppendLine(const std::string& text) {
    // The lambda captures text by reference, so this relies on RunOnUiThread running it before
    // returning.
    ui::RunOnUiThread(this, [&] {
        // The window is tested inside the lambda, on the UI thread, just before it is used.
        if (!IsWindow())
            return;
        // ReplaceSel overwrites whatever is selected. Collapsing the selection to the end first
        // turns it into an append and protects text the user has marked.
        moveCaretToEnd();
        ReplaceSel(text);
        moveCaretToEnd();
        ReplaceSel("\r\n");
    });
}

void CLogEdit::moveCaretToEnd() {
    // Equal start and end positions give an empty selection, that is, a bare caret behind the last
    // character.
    int length = static_cast<int>(GetWindowText().size());
    SetSel(length, length);
}

void CLogEdit::OnChar(unsigned) {
    moveCaretToEnd(); // typed characters are dropped
}

void CLogEdit::OnSetFocus(ui::Window* old) {
    ui::Edit::OnSetFocus(old);
    moveCaretToEnd();
}

// ---------------------------------------------------------------------------------------------
// Splitter.

bool CSplitterControl::Attach(int id, ui::Window* parent, int splitterStyle, uint32_t colour) {
    // The style is stored before subclassing, so the first mouse message the bar receives already
    // finds the right axis.
    style = splitterStyle;
    lineColour = colour;
    return SubclassDlgItem(id, parent);
}

// Asks the parent how far the bar may travel. The structure goes out filled with the client area's
// extent along the axis, for example 800 and 0 for a vertical bar in an 800 by 600 parent.
// SendMessage returns after the parent has handled it, so the parent can narrow both numbers in
// place; if it does nothing, the full extent stands.
void CSplitterControl::queryRange() {
    ui::Window* parent = GetParent();
    if (!parent)
        return;
    ui::Rect client = parent->GetClientRect();
    SplitterNotify notify;
    notify.hdr.hwndFrom = Handle();
    notify.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID());
    notify.hdr.code = kSplitterRange;
    notify.delta = (style & 1) ? client.right : client.bottom;
    notify.second = (style & 1) ? client.left : client.top;
    parent->SendMessage(ui::WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<intptr_t>(&notify));
    upperLimit = notify.delta;
    lowerLimit = notify.second;
}

void CSplitterControl::OnLButtonDown(unsigned, ui::Point) {
    // The range is queried at each press, since the parent may have been resized since the last
    // drag.
    queryRange();
    pressed = 1;
    SetCapture();
    // The drag is measured from the bar's centre, not from the cursor. Both points start equal, so
    // a click without a move gives a delta of 0.
    pressedPoint = currentPoint = GetWindowRect().Center();
}

void CSplitterControl::OnMouseMove(unsigned, ui::Point p) {
    if (!pressed)
        return;
    ui::Window* parent = GetParent();
    if (!parent)
        return;
    ui::Point inParent = parent->ScreenToClient(ClientToScreen(p));
    // Both coordinates are clamped to the same limits, but only the one along the bar's axis is
    // used later. std::clamp requires lowerLimit not to exceed upperLimit.
    inParent.x = std::clamp(inParent.x, lowerLimit, upperLimit);
    inParent.y = std::clamp(inParent.y, lowerLimit, upperLimit);
    currentPoint = parent->ClientToScreen(inParent);
}

void CSplitterControl::OnLButtonUp(unsigned, ui::Point) {
    if (!pressed)
        return;
    pressed = 0;
    ReleaseCapture();
    ui::Window* parent = GetParent();
    if (!parent)
        return;
    // Both points are in screen coordinates. With the centre pressed at x 300 and the last clamped
    // position at x 340, delta is 40 and a vertical bar moves 40 pixels right.
    int delta = axis(currentPoint) - axis(pressedPoint);
    ui::Rect place = GetPlacement();
    place = (style & 1) ? place.Offset(delta, 0) : place.Offset(0, delta);
    MoveWindow(place);
    // The notification follows MoveWindow, so the parent's handler already finds the bar in its
    // new place.
    if (style & 2) {
        SplitterNotify notify;
        notify.hdr.hwndFrom = Handle();
        notify.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID());
        notify.hdr.code = kSplitterMoved;
        notify.delta = delta;
        parent->SendMessage(ui::WM_NOTIFY, notify.hdr.idFrom,
                            reinterpret_cast<intptr_t>(&notify));
    }
}

// Message numbers, notification codes, key codes and notification records of the windows of
// the user-interface stand-in. The numbers are those the add-in's code names (WM_USER + 6
// is 1030, a posted WM_COMMAND 2105 carries 2105 in wParam), so the add-in reads as its
// design describes it.
#pragma once

#include "ui/geometry.h"

#include <cstdint>
#include <string>

namespace ui {

// Window messages.
constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_SIZE = 0x0005;        // wParam SIZE_RESTORED, lParam width | height << 16
constexpr unsigned WM_SETFOCUS = 0x0007;    // wParam: handle of the window losing the focus
constexpr unsigned WM_KILLFOCUS = 0x0008;   // wParam: handle of the window getting it
constexpr unsigned WM_SETTEXT = 0x000C;     // lParam: const char*
constexpr unsigned WM_PAINT = 0x000F;       // lParam: PaintContext* (the loop paints)
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_ERASEBKGND = 0x0014;  // lParam: PaintContext*
constexpr unsigned WM_SETCURSOR = 0x0020;
constexpr unsigned WM_NOTIFY = 0x004E;      // wParam control id, lParam NotifyHeader*
constexpr unsigned WM_HELP = 0x0053;
constexpr unsigned WM_CONTEXTMENU = 0x007B; // wParam handle, lParam screen x | y << 16
constexpr unsigned WM_KEYDOWN = 0x0100;     // wParam virtual key
constexpr unsigned WM_KEYUP = 0x0101;
constexpr unsigned WM_CHAR = 0x0102;        // wParam the character
constexpr unsigned WM_INITDIALOG = 0x0110;
constexpr unsigned WM_COMMAND = 0x0111;     // wParam id | code << 16, lParam control handle
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned WM_TIMER = 0x0113;       // wParam timer id
constexpr unsigned WM_HSCROLL = 0x0114;     // wParam code | position << 16, lParam control
constexpr unsigned WM_VSCROLL = 0x0115;
constexpr unsigned WM_MOUSEMOVE = 0x0200;   // wParam key flags, lParam client x | y << 16
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_COMMANDHELP = 0x0365; // lParam help context (0: none given)
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;

// WM_SIZE types.
constexpr unsigned SIZE_RESTORED = 0;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Window styles kept with a window (ModifyStyle); only what the add-in reads or changes.
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;

// Dialog results and standard control ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Notification codes of WM_COMMAND.
constexpr unsigned BN_CLICKED = 0;
constexpr unsigned EN_SETFOCUS = 0x0100;
constexpr unsigned EN_KILLFOCUS = 0x0200;
constexpr unsigned EN_CHANGE = 0x0300;
constexpr unsigned CBN_SELCHANGE = 1;
constexpr unsigned LBN_SELCHANGE = 1;
constexpr unsigned LBN_DBLCLK = 2;

// Notification codes of WM_NOTIFY.
constexpr int NM_RCLICK = -5;
constexpr int NM_CUSTOMDRAW = -12;
constexpr int TVN_SELCHANGING = -450;
constexpr int TVN_SELCHANGED = -451;
constexpr int TVN_GETDISPINFO = -452;

// Slider (WM_HSCROLL / WM_VSCROLL) codes.
constexpr unsigned TB_THUMBPOSITION = 4;
constexpr unsigned TB_ENDTRACK = 8;

// Custom-draw stages.
constexpr unsigned CDDS_PREPAINT = 0x0001;

// Tree selection causes.
constexpr unsigned TVC_UNKNOWN = 0;
constexpr unsigned TVC_BYMOUSE = 1;

// Tree hit-test results (flags).
constexpr unsigned TVHT_NOWHERE = 0x0001;
constexpr unsigned TVHT_ONITEMICON = 0x0002;
constexpr unsigned TVHT_ONITEMLABEL = 0x0004;
constexpr unsigned TVHT_ONITEMINDENT = 0x0008;
constexpr unsigned TVHT_ONITEMRIGHT = 0x0020;
constexpr unsigned TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;

// Key flags of mouse messages.
constexpr unsigned MK_LBUTTON = 0x0001;
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;

// Virtual keys.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12; // Alt
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;

// The help context of a dialog: this base plus its template id.
constexpr unsigned kHelpContextBase = 0x20000;

// Packing of two 16-bit halves (wParam of WM_COMMAND, lParam of points and sizes).
constexpr uintptr_t MakeWParam(unsigned low, unsigned high) {
    return (low & 0xFFFF) | (uintptr_t(high & 0xFFFF) << 16);
}
constexpr intptr_t MakeLParam(int low, int high) {
    return static_cast<intptr_t>((uint32_t(low) & 0xFFFF) | ((uint32_t(high) & 0xFFFF) << 16));
}
constexpr unsigned LowWord(uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
constexpr unsigned HighWord(uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }
// The signed coordinates of a packed point.
constexpr Point PointFromLParam(intptr_t l) {
    return {static_cast<int16_t>(l & 0xFFFF), static_cast<int16_t>((l >> 16) & 0xFFFF)};
}

// A tree item handle; 0 is none.
using TreeItem = uintptr_t;
constexpr TreeItem TVI_ROOT = ~uintptr_t(0) - 0x0FFFF;
constexpr TreeItem TVI_FIRST = ~uintptr_t(0) - 0x0FFFE;
constexpr TreeItem TVI_LAST = ~uintptr_t(0) - 0x0FFFD;

// The header of every WM_NOTIFY record.
struct NotifyHeader {
    uint32_t hwndFrom = 0; // the control's handle
    uintptr_t idFrom = 0;  // its id
    int code = 0;
};

// One tree item as the tree's notifications describe it.
struct TreeItemInfo {
    TreeItem hItem = 0;
    uintptr_t lParam = 0; // the item's data
    std::string* text = nullptr; // TVN_GETDISPINFO: where the parent puts the text
};

// TVN_SELCHANGING (answer non-zero to refuse) and TVN_SELCHANGED.
struct TreeNotify {
    NotifyHeader hdr;
    unsigned action = TVC_UNKNOWN;
    TreeItemInfo itemOld, itemNew;
};

// TVN_GETDISPINFO: the parent writes the item's text into *item.text.
struct TreeDispInfo {
    NotifyHeader hdr;
    TreeItemInfo item;
};

// NM_CUSTOMDRAW.
struct CustomDrawNotify {
    NotifyHeader hdr;
    unsigned drawStage = CDDS_PREPAINT;
    Rect rc;
};

} // namespace ui

// Controls: statics, edits, buttons (push, check, radio, group), combo boxes, list boxes,
// sliders, trees, tab controls and progress bars, with the state and notifications the
// add-in relies on.
//
// Programmatic changes and user changes notify differently:
//  - a single-line edit notifies EN_CHANGE on every SetWindowText and ReplaceSel (also when
//    the text stays the same); programmatic changes of multi-line edits, combos, lists,
//    checks, radios and sliders notify nothing;
//  - a slider that changed notifies NM_CUSTOMDRAW at its next paint, once per paint pass;
//  - a tree selection, programmatic or by the user, notifies TVN_SELCHANGING (which the
//    parent may refuse) and TVN_SELCHANGED;
//  - user actions (namespace `user`, what the driver does for a script or a person) notify
//    as the user's input does: typing EN_CHANGE, a click BN_CLICKED, a choice CBN_SELCHANGE
//    or LBN_SELCHANGE, a slide WM_HSCROLL, a right click NM_RCLICK.
// A control found by id is handed out as `Window*`; cast it to its class (GetDlgItem).
#pragma once

#include "ui/window.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

// Combo and list results.
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

class Static : public Window {
public:
    // A bitmap shown instead of the text (recorded; 0: none).
    void SetBitmap(int bitmapId);
    int GetBitmap() const;
};

class Edit : public Window {
public:
    bool IsMultiLine() const;
    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);
    // Selects [start, end) in bytes of the text; end -1 (with start 0): all; start -1: no
    // selection (the caret stays at the selection's end).
    void SetSel(int start, int end);
    void GetSel(int& start, int& end) const;
    // Replaces the selection by `text` and puts the caret after it.
    void ReplaceSel(const std::string& text);
    int GetLineCount() const;
};

class Button : public Window {
public:
    // 0 unchecked, 1 checked, 2 indeterminate; programmatic: no notification.
    void SetCheck(int check);
    int GetCheck() const;
    // A bitmap shown instead of the caption (recorded; 0: none).
    void SetBitmap(int bitmapId);
    int GetBitmap() const;
};

// Combo boxes and list boxes share their item handling.
class ItemList : public Window {
public:
    // Adds an item (in order when the control is sorted); returns its index.
    int AddString(const std::string& text);
    // Inserts at `index` (-1: at the end); returns the index or CB_ERR.
    int InsertString(int index, const std::string& text);
    // Removes an item; returns the count left or CB_ERR.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // Selects `index` (-1: none); returns it, or CB_ERR when out of range (the selection is
    // then cleared).
    int SetCurSel(int index);
    // The item's text; "" out of range.
    std::string GetItemText(int index) const;
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const; // 0 out of range
    // The first item after `start` (-1: from the beginning), wrapping around, whose text
    // begins with `prefix` (ignoring letter case); CB_ERR when none.
    int FindString(int start, const std::string& prefix) const;
    // The same for the whole text (ignoring letter case).
    int FindStringExact(int start, const std::string& text) const;
    // Selects the item FindString finds; returns its index or CB_ERR (selection kept).
    int SelectString(int start, const std::string& prefix);
};

class ComboBox : public ItemList {
public:
    std::string GetLBText(int index) const { return GetItemText(index); }
    // The combo shows a list only (no edit field).
    bool IsDropDownList() const;
};

class ListBox : public ItemList {
public:
    std::string GetText(int index) const { return GetItemText(index); }
    // Tab stops of the rows, in dialog units (recorded).
    void SetTabStops(const std::vector<int>& stops);
    std::vector<int> GetTabStops() const;
};

class Slider : public Window {
public:
    void SetRange(int min, int max, bool redraw = false);
    void SetRangeMin(int min, bool redraw = false);
    void SetRangeMax(int max, bool redraw = false);
    int GetRangeMin() const;
    int GetRangeMax() const;
    // Moves the thumb (clamped into the range); no WM_HSCROLL, a repaint with NM_CUSTOMDRAW.
    void SetPos(int pos);
    int GetPos() const;
    void SetPageSize(int size);
    int GetPageSize() const;
};

class ProgressCtrl : public Window {
public:
    void SetRange32(int lower, int upper);
    int SetPos(int pos); // returns the previous position
    int GetPos() const;
    void SetStep(int step);
    int StepIt(); // advances by the step, wrapping to the lower end past the upper one
};

// An image list for trees (recorded: which bitmaps it holds).
class ImageList {
public:
    bool Create(int cx, int cy, int initial, int grow);
    // Adds a bitmap resource; returns its index (-1 without a list).
    int Add(int bitmapId, uint32_t maskColor);
    int GetImageCount() const { return static_cast<int>(bitmaps_.size()); }
    Size GetImageSize() const { return size_; }
    const std::vector<int>& Bitmaps() const { return bitmaps_; }

private:
    bool created_ = false;
    Size size_;
    std::vector<int> bitmaps_;
};

// An item text given by the parent on demand (TVN_GETDISPINFO).
extern const char* const kTextCallback;

class TreeCtrl : public Window {
public:
    // Rows are kRowHeight pixels high and indented kIndent pixels per level.
    static constexpr int kRowHeight = 16;
    static constexpr int kIndent = 19;

    // Inserts an item under `parent` (TVI_ROOT) after `after` (TVI_LAST, TVI_FIRST or an
    // item); `text` kTextCallback asks the parent. Returns the item, 0 when the parent or
    // the place is no item of this tree.
    TreeItem InsertItem(const std::string& text, int image = -1, int selectedImage = -1,
                        TreeItem parent = TVI_ROOT, TreeItem after = TVI_LAST, uintptr_t data = 0);
    // Deletes an item with its subtree. When the selection was in it, the next sibling is
    // selected, else the previous one, else the parent (with both notifications).
    bool DeleteItem(TreeItem item);
    void DeleteAllItems();
    // The item's text (asking the parent for a callback text).
    std::string GetItemText(TreeItem item) const;
    bool SetItemText(TreeItem item, const std::string& text);
    uintptr_t GetItemData(TreeItem item) const;
    bool SetItemData(TreeItem item, uintptr_t data);
    bool SetItemImage(TreeItem item, int image, int selectedImage);
    bool GetItemImage(TreeItem item, int& image, int& selectedImage) const;
    // TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE.
    static constexpr unsigned TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3;
    bool Expand(TreeItem item, unsigned code);
    bool IsExpanded(TreeItem item) const;
    // Selects `item` (0: none): TVN_SELCHANGING, which the parent may refuse (false), then
    // TVN_SELCHANGED. Selecting the selected item changes nothing.
    bool SelectItem(TreeItem item);
    TreeItem GetSelectedItem() const;
    TreeItem GetRootItem() const;
    TreeItem GetChildItem(TreeItem item) const; // TVI_ROOT or 0: the first root item
    TreeItem GetNextSiblingItem(TreeItem item) const;
    TreeItem GetPrevSiblingItem(TreeItem item) const;
    TreeItem GetParentItem(TreeItem item) const;
    bool ItemHasChildren(TreeItem item) const;
    int GetCount() const;
    bool EnsureVisible(TreeItem item); // expands the item's ancestors
    void SetImageList(const ImageList* list) { imageList_ = list; }
    const ImageList* GetImageList() const { return imageList_; }
    // The item under a client point and where on it (TVHT_ flags); 0 when none.
    TreeItem HitTest(Point p, unsigned* flags = nullptr) const;
    // The item's row (whole row, or its icon and label with `textOnly`); false when the item
    // is not shown (a collapsed ancestor).
    bool GetItemRect(TreeItem item, Rect* rect, bool textOnly) const;
    // The item reached from the roots by the texts of `path` (each level's first match).
    TreeItem FindItemByPath(const std::vector<std::string>& path) const;

    // Selection with a cause (TVC_BYMOUSE for the user's clicks).
    bool SelectItemBy(TreeItem item, unsigned action);

private:
    const ImageList* imageList_ = nullptr;
};

// The registered message with which a tab control tells its parent that another tab is
// active (wParam: the index of the now active tab).
unsigned ChangeActiveTabMessage();

class TabCtrl : public Window {
public:
    // Adds a tab for `window` (lent); the first tab added becomes active.
    int AddTab(Window* window, const std::string& label, int image = -1, bool detachable = false);
    // Removes a tab; when it was the active one the tab now at its index (else the last)
    // becomes active. The parent hears of every change of the active index.
    bool RemoveTab(int index);
    void RemoveAllTabs();
    int GetTabsNum() const;
    // Activates a tab: shows its window, hides the others, tells the parent. False out of
    // range.
    bool SetActiveTab(int index);
    int GetActiveTab() const; // -1 when there are no tabs
    bool SetTabLabel(int index, const std::string& label);
    std::string GetTabLabel(int index) const;
    Window* GetTabWnd(int index) const;
    int GetTabFromWindow(const Window* window) const; // -1 when none
};

// User actions: what a person does with the mouse and keyboard, done for the driver. Each
// refuses, with the reason in `error`, what a person could not do (a hidden or disabled
// control, a read-only edit, an item that is not there).
namespace user {
// Focuses the control; a push button notifies BN_CLICKED, a check box flips and notifies,
// a radio button checks itself (clearing its group) and notifies.
bool Click(Window* control, std::string* error);
// Types `text` over the whole text of an edit (or the edit field of a combo): EN_CHANGE.
bool SetText(Window* edit, const std::string& text, std::string* error);
// Chooses an item of a combo, list or tab control by its text (exactly, else by prefix,
// ignoring letter case) or, with `index` >= 0, by index; `doubleClick` also notifies
// LBN_DBLCLK on a list.
bool Choose(Window* control, const std::string& text, int index, bool doubleClick,
            std::string* error);
// Clicks a tree item reached by its labels (expanding what hides it); with `right` a right
// click at the item (cursor there, NM_RCLICK) instead of a selection; `path` empty with
// `right`: a right click on empty space below the items.
bool ClickTreeItem(Window* tree, const std::vector<std::string>& path, bool right,
                   std::string* error);
// Drags the thumb of a slider to `pos`: WM_HSCROLL (WM_VSCROLL for a vertical one) with
// TB_THUMBPOSITION and the position, then TB_ENDTRACK.
bool Slide(Window* slider, int pos, std::string* error);
// Presses the left button at the window's centre, moves by (dx, dy), releases.
bool Drag(Window* window, int dx, int dy, std::string* error);
// Presses a key with the focus on `target`: the dialog keys Enter (default button), Esc
// (IDCANCEL) and F1 (help) go to the dialog; other keys go to the target as WM_KEYDOWN.
bool PressKey(Window* target, int vk, std::string* error);
// Types characters into the focused `target` (WM_CHAR each).
bool TypeChars(Window* target, const std::string& chars, std::string* error);
} // namespace user

} // namespace ui

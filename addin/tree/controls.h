// The case tree's control classes: the tree with leaf context menus, the progress log, the
// caption bar and the drag bar between the tree and the pane area.
#pragma once

#include "ui/controls.h"

#include <string>

// The case tree: a right click on an item shows the leaf's context menu; the chosen command is
// posted as WM_USER+6 (wParam the command, lParam the leaf) to the notify window.
class CMyTreeCtrl : public ui::TreeCtrl {
  public:
    ui::TreeItem menuItem = 0;
    ui::Window* notifyWindow = nullptr;
    // Shows menu `menuId` at `screen` and posts the chosen command with `leafData`.
    void ShowLeafMenu(int menuId, ui::Point screen, uintptr_t leafData);
    // Reads the leaf's menu id from its item data (the case tells how).
    int (*menuOfLeaf)(uintptr_t data) = nullptr;

  protected:
    bool OnChildNotify(unsigned msg, uintptr_t wParam, intptr_t lParam,
                       intptr_t* result) override;
    void OnContextMenu(ui::Window*, ui::Point) override {}
};

// The read-only progress log: text is appended only by the program (from any thread).
class CLogEdit : public ui::Edit {
  public:
    void AppendLine(const std::string& text);

  protected:
    void OnChar(unsigned ch) override;
    void OnSetFocus(ui::Window* old) override;
    void moveCaretToEnd();
};

// The caption bar: its fonts and caption are recorded; drawing is cosmetic.
class CPrefsStatic : public ui::Static {
  public:
    std::string faceName;
    int height = 12;
    int weight = 400;
    uint32_t textColour = 0xF0F0F0;
    std::string caption;
    bool backgroundBuilt = false;
};

// The drag bar: dragging it sends `kSplitterMoved` (WM_NOTIFY) with the delta to its parent.
struct SplitterNotify {
    ui::NotifyHeader hdr;
    int delta = 0;  // moved notification: pixels along the bar's axis
    int second = 0; // range notification: lower limit
};

class CSplitterControl : public ui::Static {
  public:
    static constexpr int kSplitterRange = 1025;
    static constexpr int kSplitterMoved = 1026;
    int style = 1; // bit 0 vertical bar, bit 1 send the moved notification
    uint32_t lineColour = 0x787878;
    int pressed = 0;
    ui::Point pressedPoint, currentPoint;
    int upperLimit = 0x7FFFFFFF, lowerLimit = -0x7FFFFFFF;
    // Takes over the template static `id` of `parent` as the bar.
    bool Attach(int id, ui::Window* parent, int splitterStyle, uint32_t colour);

  protected:
    void OnLButtonDown(unsigned flags, ui::Point p) override;
    void OnMouseMove(unsigned flags, ui::Point p) override;
    void OnLButtonUp(unsigned flags, ui::Point p) override;

  private:
    void queryRange();
    int axis(ui::Point p) const { return (style & 1) ? p.x : p.y; }
};

// The status bar and the progress control of a console frame.
//
// On the console a status bar is one line of character cells: its panes are rectangles one
// cell high laid out from the left, the last-but-stretching pane 0 taking the room the
// indicator panes leave. A character is one cell wide, so text widths are character counts.
// Both classes are thread-safe: a worker thread may set texts and move the progress while
// the user-interface thread draws; every change calls the change callback (if set), which
// the frame uses to schedule a redraw.
#pragma once

#include "ui/geometry.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class CStatusBar {
public:
    // Pane 0 stretches; each further pane is as wide as its indicator text. `columns` is
    // the bar's width in cells. Returns false when there are no indicators.
    bool Create(const std::vector<std::wstring>& indicators, int columns);
    bool Exists() const;
    int PaneCount() const;
    void SetWidth(int columns);
    int Width() const;
    // False for a pane that does not exist.
    bool SetPaneText(int pane, const std::wstring& text);
    std::wstring GetPaneText(int pane) const;
    // The pane's rectangle in cells (empty for a pane that does not exist).
    Rect GetItemRect(int pane) const;
    // Width of a text in the bar's font: one cell per character.
    static int TextWidth(const std::wstring& text) { return static_cast<int>(text.size()); }
    void SetOnChange(std::function<void()> onChange);

private:
    void changed() const;
    mutable std::mutex mutex_;
    bool exists_ = false;
    int columns_ = 80;
    std::vector<std::wstring> indicators_;
    std::vector<std::wstring> texts_;
    std::function<void()> onChange_;
};

// A progress control: a range, a step and a position, shown in a rectangle of its parent.
class CProgressCtrl {
public:
    virtual ~CProgressCtrl() = default;
    // Makes the control (visible) at `rect`; range 0..100, step 10, position 0.
    bool CreateControl(const Rect& rect);
    void DestroyControl();
    bool ControlExists() const;
    void SetRange32(int lower, int upper);
    void SetStep(int step);
    // Advances by the step, wrapping to the lower end past the upper one as the desktop
    // control does.
    void StepControl();
    void SetControlPos(int position);
    void ShowControl(bool visible);
    void MoveControl(const Rect& rect);

    struct State {
        bool exists = false, visible = false;
        int lower = 0, upper = 100, step = 10, pos = 0;
        Rect rect;
    };
    State GetState() const;
    void SetOnChange(std::function<void()> onChange);

protected:
    void changed() const;
    mutable std::mutex ctrlMutex_;
    State state_;
    std::function<void()> onChange_;
};

// The console picture of a status bar with an optional progress control: pane texts at
// their cells, the control as "[###   ]" over its rectangle; trailing blanks removed. UTF-8.
std::string RenderStatusLine(const CStatusBar& bar, const CProgressCtrl* progress);

} // namespace ui

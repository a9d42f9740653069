// Status-pane progress bar.
//
// State: the message, the saved pane text, the pane, the size in percent and the rectangle
// where the control was last placed, under `mutex_`. The control itself (range, step,
// position, visibility) is the CProgressCtrl base. The status bar is the main frame's unless
// one was given. Every operation that needs the control does nothing (or answers false)
// while the control does not exist.
#include "app/progressbar.h"

#include "ui/app.h"

#include <algorithm>

CProgressBar::CProgressBar(ui::CStatusBar* statusBar) : statusBar_(statusBar) {}

// Runs while the message, the saved text and the mutex still exist, so the pane gets its text back
// before they go.
CProgressBar::~CProgressBar() { Reset(); }

// A status bar given to the constructor is the only candidate: while it does not exist the answer
// is null, with no fallback to the main frame's.
ui::CStatusBar* CProgressBar::findStatusBar() const {
    if (statusBar_)
        return statusBar_->Exists() ? statusBar_ : nullptr;
    ui::CWinApp* app = ui::AfxGetApp();
    if (!app || !app->m_pMainWnd)
        return nullptr;
    ui::CStatusBar& bar = app->m_pMainWnd->GetMessageBar();
    return bar.Exists() ? &bar : nullptr;
}

// The division truncates: upper 8 gives 50 / 8 = 6, and upper 100 gives 0, which is raised to 1 so
// that a step still moves the bar.
int CProgressBar::StepFor(int upper) { return upper <= 0 ? 50 : std::max(50 / upper, 1); }

bool CProgressBar::Create(const std::wstring& message, int size, int upper, bool, int pane) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ui::CStatusBar* bar = findStatusBar();
    if (!bar)
        return false;
    message_ = message;
    // Above 100, PlaceRect would push the right edge past the pane.
    size_ = std::clamp(size, 0, 100);
    pane_ = pane;
    savedPaneText_ = bar->GetPaneText(pane);
    // The control starts out covering the whole pane; placeLocked compares against this rectangle
    // and moves it only if the computed one differs.
    placed_ = bar->GetItemRect(pane);
    if (!CreateControl(placed_))
        return false;
    SetRange32(0, upper);
    SetStep(StepFor(upper));
    savedPaneText_ = bar->GetPaneText(pane);
    placeLocked();
    return true;
}

bool CProgressBar::SetRange(int lower, int upper, int step) {
    if (!ControlExists())
        return false;
    SetRange32(lower, upper);
    SetStep(step);
    return true;
}

// With n = 7 the step is 7 and seven steps reach 49; with n = 60 it is 1, so position 50 is
// reached after 50 steps.
int CProgressBar::BeginSteps(int n) {
    SetRange32(0, 50);
    SetStep(n <= 0 ? 50 : std::max(50 / n, 1));
    SetControlPos(0);
    return 1;
}

void CProgressBar::StepIt() {
    if (ControlExists())
        StepControl();
}

void CProgressBar::SetPos(int position) {
    if (!ControlExists())
        return;
    ShowControl(true);
    SetControlPos(position);
}

void CProgressBar::SetText(const std::wstring& message) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    message_ = message;
    placeLocked();
}

// Without a control the pane text is left untouched. Here the control is only hidden, and message_
// is kept.
void CProgressBar::Reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ControlExists())
        return;
    ShowControl(false);
    if (ui::CStatusBar* bar = findStatusBar())
        bar->SetPaneText(pane_, pane_ == 0 ? std::wstring(L"Ready") : savedPaneText_);
}

bool CProgressBar::Place() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return placeLocked();
}

// The caller holds mutex_.
bool CProgressBar::placeLocked() {
    ui::CStatusBar* bar = findStatusBar();
    if (!ControlExists() || !bar)
        return false;
    // A hidden bar must not write its message, or SetText after Reset would overwrite the restored
    // pane text.
    if (GetState().visible)
        bar->SetPaneText(pane_, message_);
    ui::Rect rect = PlaceRect(bar->GetItemRect(pane_), ui::CStatusBar::TextWidth(message_),
                              ui::CStatusBar::TextWidth(L" "), size_);
    if (!(rect == placed_)) {
        MoveControl(rect);
        placed_ = rect;
    }
    return true;
}

// Example: a pane from 0 to 200, 20 high, with message width 40, blank width 5 and size 50 gives
// left 60, right 200 - 70 = 130, and 2 off the top and bottom.
ui::Rect CProgressBar::PlaceRect(const ui::Rect& pane, int messageWidth, int blankWidth,
                                 int size) {
    ui::Rect r = pane;
    if (messageWidth > 0)
        r.left += messageWidth + 4 * blankWidth;
    r.right -= (r.right - r.left) * (100 - size) / 100;
    // A message wider than the pane puts left beyond right; the bar then gets zero width instead
    // of a negative one.
    r.right = std::max(r.right, r.left);
    // Taken once, before either edge moves, so both shrink equally; a height below 10 loses
    // nothing.
    int shrink = r.Height() / 10;
    r.top += shrink;
    r.bottom -= shrink;
    return r;
}

// Returns a copy made under the lock, since SetText may replace the string from another thread.
std::wstring CProgressBar::Message() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return message_;
}

int CProgressBar::Pane() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return pane_;
}

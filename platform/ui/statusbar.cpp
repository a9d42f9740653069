// Status bar and progress control. Each object guards its state with its own mutex and calls
// its change callback after releasing it, so a callback may read the object again.
#include "ui/statusbar.h"

#include "win/utf8.h"

#include <algorithm>

namespace ui {

// Holds the state of a one-line status bar and of a progress control, and draws both into one
// string of character cells. In the bar, indicators_ fixes the pane widths while texts_ holds what
// the panes show, so a new text never moves a pane. RenderStatusLine reads both objects through
// their public getters, which lock for themselves; it must therefore be called with neither mutex
// held.
bool CStatusBar::Create(const std::vector<std::wstring>& indicators, int columns) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (indicators.empty())
            return false;
        indicators_ = indicators;
        texts_.assign(indicators.size(), L"");
        // Pane 0 starts blank and its indicator is not used; the others first show their own
        // indicator text.
        for (size_t i = 1; i < indicators.size(); i++)
            texts_[i] = indicators[i];
        columns_ = std::max(columns, 1);
        exists_ = true;
    }
    changed();
    return true;
}

bool CStatusBar::Exists() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exists_;
}

int CStatusBar::PaneCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(texts_.size());
}

void CStatusBar::SetWidth(int columns) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        columns_ = std::max(columns, 1);
    }
    changed();
}

int CStatusBar::Width() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return columns_;
}

bool CStatusBar::SetPaneText(int pane, const std::wstring& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pane < 0 || pane >= static_cast<int>(texts_.size()))
            return false;
        texts_[static_cast<size_t>(pane)] = text;
    }
    changed();
    return true;
}

std::wstring CStatusBar::GetPaneText(int pane) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pane < 0 || pane >= static_cast<int>(texts_.size()))
        return L"";
    return texts_[static_cast<size_t>(pane)];
}

Rect CStatusBar::GetItemRect(int pane) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = static_cast<int>(indicators_.size());
    if (pane < 0 || pane >= n)
        return Rect{};
    // Indicator panes from the right edge, one blank between panes.
    int right = columns_;
    // Example: 20 columns with indicators "", "CAP", "NUM" puts NUM at 17..20 and CAP at 13..16,
    // and pane 0 gets 0..12.
    std::vector<Rect> rects(static_cast<size_t>(n));
    for (int i = n - 1; i >= 1; i--) {
        int width = TextWidth(indicators_[static_cast<size_t>(i)]);
        // In a bar too narrow for its panes the left edge stops at 0, so the panes further left
        // shrink to nothing instead of getting negative cells.
        int left = std::max(right - width, 0);
        rects[static_cast<size_t>(i)] = Rect{left, 0, right, 1};
        right = std::max(left - 1, 0);
    }
    rects[0] = Rect{0, 0, right, 1};
    return rects[static_cast<size_t>(pane)];
}

void CStatusBar::SetOnChange(std::function<void()> onChange) {
    std::lock_guard<std::mutex> lock(mutex_);
    onChange_ = std::move(onChange);
}

void CStatusBar::changed() const {
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Calling a copy also lets SetOnChange replace the callback while it runs, without
        // destroying the function being executed.
        callback = onChange_;
    }
    if (callback)
        callback();
}

bool CProgressCtrl::CreateControl(const Rect& rect) {
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        // Range, step and position of an earlier control are reset to their defaults; the change
        // callback is kept.
        state_ = State{};
        state_.exists = true;
        state_.visible = true;
        state_.rect = rect;
    }
    changed();
    return true;
}

void CProgressCtrl::DestroyControl() {
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        state_.exists = false;
        state_.visible = false;
    }
    changed();
}

bool CProgressCtrl::ControlExists() const {
    std::lock_guard<std::mutex> lock(ctrlMutex_);
    return state_.exists;
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        state_.lower = lower;
        state_.upper = upper;
        // std::clamp needs its low bound not above its high one. For a reversed range such as
        // 10..5 both bounds become 10 and the position is set to 10.
        state_.pos = std::clamp(state_.pos, lower, std::max(lower, upper));
    }
    changed();
}

void CProgressCtrl::SetStep(int step) {
    std::lock_guard<std::mutex> lock(ctrlMutex_);
    // No change callback: the step is not drawn, so nothing needs a redraw.
    state_.step = step;
}

void CProgressCtrl::StepControl() {
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        state_.pos += state_.step;
        // The overshoot is carried over: in 0..100 with step 10, position 95 goes to 105 and wraps
        // to 5. Landing exactly on 100 stays there until the next step.
        if (state_.pos > state_.upper)
            state_.pos = state_.lower + (state_.pos - state_.upper);
    }
    changed();
}

void CProgressCtrl::SetControlPos(int position) {
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        state_.pos = std::clamp(position, state_.lower, std::max(state_.lower, state_.upper));
    }
    changed();
}

void CProgressCtrl::ShowControl(bool visible) {
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        state_.visible = visible;
    }
    changed();
}

void CProgressCtrl::MoveControl(const Rect& rect) {
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        state_.rect = rect;
    }
    changed();
}

CProgressCtrl::State CProgressCtrl::GetState() const {
    std::lock_guard<std::mutex> lock(ctrlMutex_);
    return state_;
}

void CProgressCtrl::SetOnChange(std::function<void()> onChange) {
    std::lock_guard<std::mutex> lock(ctrlMutex_);
    onChange_ = std::move(onChange);
}

void CProgressCtrl::changed() const {
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(ctrlMutex_);
        callback = onChange_;
    }
    if (callback)
        callback();
}

namespace {
void put(std::wstring& line, int at, const std::wstring& text, int limit) {
    // Cells left of 0 are skipped and those from `limit` on are cut: "abcd" at -2 writes "cd" to
    // cells 0 and 1. `limit` must not exceed the length of the line.
    for (int i = 0; i < static_cast<int>(text.size()) && at + i < limit; i++) {
        if (at + i >= 0)
            line[static_cast<size_t>(at + i)] = text[static_cast<size_t>(i)];
    }
}

std::string toUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        win::AppendUtf8(out, static_cast<uint32_t>(wc));
    }
    return out;
}
} // namespace

std::string RenderStatusLine(const CStatusBar& bar, const CProgressCtrl* progress) {
    int columns = bar.Width();
    std::wstring line(static_cast<size_t>(columns), L' ');
    for (int pane = 0; pane < bar.PaneCount(); pane++) {
        Rect r = bar.GetItemRect(pane);
        put(line, r.left, bar.GetPaneText(pane), r.right);
    }
    // Drawn after the panes, so the control covers the pane text under its rectangle.
    if (progress) {
        CProgressCtrl::State s = progress->GetState();
        int width = s.rect.Width();
        // Three cells are the least that fit both brackets and one cell of bar.
        if (s.exists && s.visible && width >= 3) {
            int inner = width - 2;
            int span = s.upper - s.lower;
            // The product is taken in 64 bits, as a wide range times the width can overflow an
            // int. Position 50 of 0..100 in 12 cells gives 50 * 10 / 100 = 5 marks; an empty or
            // reversed range gives none.
            int filled = span > 0 ? static_cast<int>(static_cast<long long>(s.pos - s.lower) *
                                                     inner / span)
                                  : 0;
            // Both string lengths below need a count within 0..inner; a negative one would turn
            // into a huge size_t.
            filled = std::clamp(filled, 0, inner);
            std::wstring picture = L"[" + std::wstring(static_cast<size_t>(filled), L'#') +
                                   std::wstring(static_cast<size_t>(inner - filled), L' ') + L"]";
            put(line, s.rect.left, picture, std::min(s.rect.right, columns));
        }
    }
    size_t end = line.find_last_not_of(L' ');
    // A line of blanks only has no last character to keep and becomes empty.
    line.resize(end == std::wstring::npos ? 0 : end + 1);
    return toUtf8(line);
}

} // namespace ui

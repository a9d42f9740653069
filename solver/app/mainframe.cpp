// Main frame.
//
// Owns the status bar (base class) and the progress bar; the status text of pane 0 is kept
// here. Changes of the status bar and the progress control, from any thread, post one
// redraw message (coalesced by `redrawPending_`); the redraw renders the status line on the
// user-interface thread. Texts that arrive by pointer are copied while the message is
// handled and cut at their bounds.
#include "app/mainframe.h"

#include "app/veskapp.h"
#include "app/veskview.h"
#include "core/msg.h"
#include "core/text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {
// The frame that Current() hands out. It is atomic because it can be read from other threads while
// a frame is being constructed or destroyed.
std::atomic<CMainFrame*> currentFrame{nullptr};
const char* const kSection = "MainFrame Placement";

int processorCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

std::wstring widen(const std::string& text) {
    std::wstring wide;
    // If the conversion fails, each byte becomes one wide character, so the status pane still
    // shows something instead of staying empty.
    if (!TxtNarrowToWide(text.c_str(), wide))
        wide.assign(text.begin(), text.end());
    return wide;
}
} // namespace

ui::Rect FrameInitialRect(const FramePlacement& saved, const ScreenMetrics& screen) {
    // A saved placement is used just when it is complete; otherwise the default rectangle further
    // down applies.
    if (saved.Complete()) {
        int width = saved.right - saved.left;
        int height = saved.bottom - saved.top;
        // The saved position is relative to the work area. The limit keeps the left edge at least
        // one icon width inside the right border of the screen, and the next line does the same
        // for the top edge; width and height stay as saved.
        int x = std::min(saved.left + screen.workLeft, screen.width - screen.iconWidth);
        int y = std::min(saved.top + screen.workTop, screen.height - screen.iconHeight);
        return ui::Rect{x, y, x + width, y + height};
    }
    // Default: half the width and a third of the height, offset by 1/25 of the screen. A 1920 by
    // 1080 screen gives x = 76, y = 43, width 960 and height 360.
    int height = screen.height / 3, width = screen.width / 2;
    int y = screen.height / 25, x = screen.width / 25;
    return ui::Rect{x, y, x + width, y + height};
}

CMainFrame::CMainFrame(ui::ConsoleScreen* screen) : screen_(screen) {
    currentFrame.store(this);
}

CMainFrame::~CMainFrame() {
    // Both callbacks capture this frame, so they are detached before its members go away.
    statusBar_.SetOnChange(nullptr);
    progressBar_.SetOnChange(nullptr);
    CMainFrame* self = this;
    // Clears the entry only if it still names this frame; a frame constructed later keeps its
    // registration.
    currentFrame.compare_exchange_strong(self, nullptr);
}

CMainFrame* CMainFrame::Current() { return currentFrame.load(); }

bool CMainFrame::Create(win::Profile* profile, int columns) {
    profile_ = profile;
    if (profile_) {
        // -1 stands for an entry missing from the profile. OnClose relies on it for the status
        // value.
        placement_.status = profile_->GetInt(kSection, "Status", -1);
        placement_.top = profile_->GetInt(kSection, "Top", -1);
        placement_.left = profile_->GetInt(kSection, "Left", -1);
        placement_.bottom = profile_->GetInt(kSection, "Bottom", -1);
        placement_.right = profile_->GetInt(kSection, "Right", -1);
    }
    ScreenMetrics metrics;
    // The width is measured in terminal columns, so a default placement is computed in columns
    // too.
    metrics.width = columns;
    windowRect_ = FrameInitialRect(placement_, metrics);

    if (!statusBar_.Create({L"", L"Thread/Max=1/1    "}, columns))
        return false;
    // Installed after the bar has been created, so a failed Create returns without any callback in
    // place.
    statusBar_.SetOnChange([this] { scheduleRedraw(); });
    progressBar_.SetOnChange([this] { scheduleRedraw(); });
    SetTitle("Quarnex64");
    statusBar_.SetPaneText(1, L"Thread/Max=1/" + std::to_wstring(processorCount()) + L" ");
    return true;
}

std::string CMainFrame::StatusText() const { return statusText_; }

void CMainFrame::scheduleRedraw() {
    // exchange returns the previous value: the first change of a burst posts the message, and
    // later ones find the flag set and rely on that redraw.
    if (!redrawPending_.exchange(true))
        Window().Post(kMsgRedrawStatus, 0, 0);
}

void CMainFrame::redrawStatus() {
    // The flag is cleared before drawing. A change that arrives during the drawing then posts a
    // new message; clearing it afterwards could lose that change.
    redrawPending_ = false;
    if (screen_ && screen_->StatusLineEnabled())
        screen_->DrawStatus(ui::RenderStatusLine(statusBar_, &progressBar_));
}

intptr_t CMainFrame::onStdioCommand(uintptr_t wParam, intptr_t lParam) {
    // wParam selects the meaning of lParam: a narrow string for pane 0, a wide string for pane 1,
    // or the exit code as a plain integer. A null pointer empties the pane. The sender has to keep
    // a string alive until the message has been handled.
    switch (wParam) {
    case 0: {
        const char* text = reinterpret_cast<const char*>(lParam);
        statusText_ = text ? std::string(text, strnlen(text, kMaxStatusText)) : std::string();
        statusBar_.SetPaneText(0, widen(statusText_));
        return 0;
    }
    case 1: {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
        statusBar_.SetPaneText(1, text ? std::wstring(text, wcsnlen(text, kMaxStatusText))
                                       : std::wstring());
        return 0;
    }
    case 2:
        if (CVeskApp* app = CVeskApp::Current())
            app->OnExitRequest(static_cast<int>(lParam));
        return 0;
    default:
        return 0;
    }
}

intptr_t CMainFrame::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    CVeskApp* app = CVeskApp::Current();
    // Tested ahead of the switch because the identifier comes from a function call and cannot be a
    // case label.
    if (msg == MsgStdioCommandId())
        return onStdioCommand(wParam, lParam);
    switch (msg) {
    case kMsgProgressCreate:
        if (!progressBar_.ControlExists())
            return 1;
        statusText_.clear();
        progressBar_.Create(L"", 100, static_cast<int>(wParam), false, 0);
        return 1;
    case kMsgProgressStep:
        progressBar_.StepIt();
        return 1;
    case kMsgProgressDestroy:
        if (progressBar_.ControlExists())
            progressBar_.DestroyControl();
        return 1;
    case kMsgThreadCount:
        // wParam is the number of threads in use and lParam the maximum: 4 and 8 give
        // "Thread/Max=4/8 ".
        if (statusBar_.Exists())
            statusBar_.SetPaneText(1, L"Thread/Max=" + std::to_wstring(wParam) + L"/" +
                                          std::to_wstring(lParam) + L" ");
        return 1;
    case win::kMsgCopyData: {
        const auto* data = reinterpret_cast<const win::CopyData*>(lParam);
        // The view is looked up on the first log message and kept. While the active view is
        // missing or of another class the cast yields null, so the text is dropped and the next
        // message tries again.
        if (!logView_)
            logView_ = dynamic_cast<CVeskView*>(GetActiveView());
        if (data && data->data && logView_) {
            // The text runs to its terminator whatever the size field says, within bounds.
            const char* text = static_cast<const char*>(data->data);
            logView_->AppendLog(std::string(text, strnlen(text, kMaxLogText)));
        }
        return 0;
    }
    case ui::WM_SIZE:
        // The status bar gets its new width before the progress bar is placed again.
        statusBar_.SetWidth(static_cast<int>(wParam));
        progressBar_.Place();
        return 0;
    case kMsgRedrawStatus:
        redrawStatus();
        return 0;
    case kMsgSignal:
    case kMsgConsoleLine:
    case kMsgInputEnd:
    case kMsgRunFinished:
        // Signals, console input and the end of a run are decided by the application object;
        // without one they are consumed here with no effect.
        if (app)
            app->OnConsoleMessage(msg, wParam, lParam);
        return 0;
    default:
        return ui::CFrameWnd::WindowProc(msg, wParam, lParam);
    }
}

void CMainFrame::OnClose() {
    // The terminal has no window rectangle of its own: the placement read at start (or the
    // first one computed) is written back, so the values survive for the desktop program.
    if (profile_) {
        // A status that was missing at start is stored as 1, so the next start finds a value.
        profile_->WriteInt(kSection, "Status", placement_.status == -1 ? 1 : placement_.status);
        profile_->WriteInt(kSection, "Top", windowRect_.top);
        profile_->WriteInt(kSection, "Left", windowRect_.left);
        profile_->WriteInt(kSection, "Bottom", windowRect_.bottom);
        profile_->WriteInt(kSection, "Right", windowRect_.right);
    }
    ui::CFrameWnd::OnClose();
}

bool CMainFrame::OnCommand(unsigned id, const std::string& text) {
    CVeskApp* app = CVeskApp::Current();
    // Without an application object the command is reported as not handled.
    return app ? app->OnCommand(id, text) : false;
}

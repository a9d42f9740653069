// The solver program's main frame: the status bar with the progress bar, the log view, the
// remembered placement, and the receiving end of the messages by which the analysis (on its
// worker thread) reports to the user interface. All handlers run on the user-interface
// thread; texts that arrive by pointer are copied, bounded, while they are handled.
#pragma once

#include "app/progressbar.h"
#include "ui/app.h"
#include "ui/console.h"

#include <atomic>
#include <string>

class CVeskView;

// Messages of the protocol (besides the registered "WMSTDIOCOMMAND" and WM_COPYDATA).
constexpr unsigned kMsgProgressCreate = ui::WM_APP + 2;  // wParam: upper end of the range
constexpr unsigned kMsgProgressStep = ui::WM_APP + 3;
constexpr unsigned kMsgProgressDestroy = ui::WM_APP + 4;
// Messages of the console front end.
constexpr unsigned kMsgRedrawStatus = ui::WM_APP + 30;  // the status line changed
constexpr unsigned kMsgSignal = ui::WM_APP + 31;        // wParam: SIGINT or SIGWINCH
constexpr unsigned kMsgConsoleLine = ui::WM_APP + 32;   // lParam: a typed command line
constexpr unsigned kMsgInputEnd = ui::WM_APP + 33;      // standard input has ended
constexpr unsigned kMsgRunFinished = ui::WM_APP + 34;   // wParam: the run's result

// The longest log text taken from one copy-data message; a longer one is cut there.
constexpr size_t kMaxLogText = 1 << 20;
// The longest status text kept for pane 0.
constexpr size_t kMaxStatusText = 127;

// Window placement in the profile section "MainFrame Placement".
struct FramePlacement {
    int status = -1, top = -1, left = -1, bottom = -1, right = -1;
    bool Complete() const {
        return status != -1 && top != -1 && left != -1 && bottom != -1 && right != -1;
    }
};
// What the frame is given to place the window: the screen, the work area's top left and
// the icon size, all in the screen's units.
struct ScreenMetrics {
    int width = 80, height = 24, workLeft = 0, workTop = 0, iconWidth = 1, iconHeight = 1;
};
// The first window rectangle (x, y, width, height): from a complete saved placement, else a
// third of the screen high and half of it wide at a twenty-fifth of it from the top left.
ui::Rect FrameInitialRect(const FramePlacement& saved, const ScreenMetrics& screen);

class CMainFrame : public ui::CFrameWnd {
public:
    // `screen` lent (null: nothing is shown). Registers the frame as the process's one.
    explicit CMainFrame(ui::ConsoleScreen* screen);
    ~CMainFrame() override;

    // Reads the placement, makes the status bar (pane 0 stretching, pane 1 the thread
    // counts "Thread/Max=1/<processors> ") and sets the title. False on failure.
    bool Create(win::Profile* profile, int columns);

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    void OnClose() override;
    bool OnCommand(unsigned id, const std::string& text) override;

    CProgressBar& ProgressBar() { return progressBar_; }
    // The last text received for pane 0 (a single blank at first).
    std::string StatusText() const;
    const FramePlacement& Placement() const { return placement_; }
    const ui::Rect& WindowRect() const { return windowRect_; }
    // The one frame of the process (null when none).
    static CMainFrame* Current();

private:
    void redrawStatus();
    void scheduleRedraw();
    intptr_t onStdioCommand(uintptr_t wParam, intptr_t lParam);

    ui::ConsoleScreen* screen_;
    CProgressBar progressBar_;
    win::Profile* profile_ = nullptr;
    std::string statusText_ = " ";
    CVeskView* logView_ = nullptr; // taken at the first log text, kept
    FramePlacement placement_;
    ui::Rect windowRect_;
    std::atomic<bool> redrawPending_{false};
};

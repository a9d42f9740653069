// The solver document: the model path, the run state and the one analysis run at a time.
//
// Run states: 0 idle, 1 ready (a model path is set), 2 running. Start runs only from ready;
// the end of a run returns to idle (a new run needs the model opened again). While a run
// goes on, opening a model and a second start are refused. A run ends only by itself: an
// abort asks the analysis to stop (cooperative cancel) and waits for it.
#pragma once

#include "win/workerthread.h"
#include "ui/app.h"
#include "win/sync.h"

#include <atomic>
#include <memory>
#include <string>

class ProgressControl;
class CMainFrame;
namespace win {
class Window;
}

constexpr int kRunIdle = 0;
constexpr int kRunReady = 1;
constexpr int kRunRunning = 2;

// Document commands.
constexpr unsigned ID_VESK_ABORT = 32773;
constexpr unsigned ID_VESK_START = 32775;
constexpr unsigned ID_VESK_OPEN = 32776;

// The analysis entry a run calls.
using AnaEntry = int (*)(int argc, const char* const* argv, ProgressControl* bar,
                         win::Window* mainWindow);

// The argument block of one run, handed to the worker routine.
class CProgressThread {
public:
    AnaEntry entry = nullptr;
    class CVeskDoc* owner = nullptr;
    int argc = 0;
    std::string args[3];          // argv[0] the program, argv[1] the model, argv[2] unused
    const char* argv[3] = {nullptr, nullptr, nullptr};
    ProgressControl* progressBar = nullptr; // lent
    win::Window* mainWindow = nullptr;      // lent
    win::CWorkerThread worker;                  // made and destroyed with the holder, not started

    // The worker routine: runs the entry, then tells the owner the result. Returns 0.
    static int ThreadProc(CProgressThread* holder);
};

class CVeskDoc : public ui::CDocument {
public:
    CVeskDoc();
    ~CVeskDoc() override; // waits for a run that still goes on

    // Takes `path` as the model; the document becomes ready. Refused (false, with a
    // message) while a run goes on. The file itself is not opened here.
    bool OnOpenDocument(const std::string& path) override;
    // File > Open with the path typed (the file must exist). False when refused.
    bool OnFileOpen(const std::string& path);
    // Starts a run when ready (false otherwise, or when the worker cannot be started: the
    // document then stays ready and says so).
    bool StartAnalysis();
    // Called on the worker thread with the run's result.
    void OnAnalysisFinished(int result);
    // Abort: only while running, after "Abort the current execution and exit?" is answered
    // Yes: asks the analysis to stop; the program ends when the run has ended. True when the
    // abort was requested.
    bool OnAbort();
    // Asks a running analysis to stop without a question (exit request). Nothing when idle.
    void RequestStop();
    // While running: the same question; Yes requests the abort (the frame closes when the
    // run has ended) and refuses this close; No refuses it. Otherwise true.
    bool CanCloseFrame(ui::CFrameWnd* frame) override;
    void DeleteContents() override;
    void OnShowViews(bool visible) override;
    // Joins the worker of a run that has ended (user-interface thread).
    void JoinFinishedRun();

    int RunState() const { return m_runState.load(); }
    const std::string& ModelPath() const { return m_modelPath; }
    // The result of the last finished run (-1 before any).
    int LastResult() const { return lastResult_.load(); }
    bool AbortRequested() const { return abortRequested_.load(); }
    // Replaces the analysis entry (tests); the default is AnaRunAnalysis.
    void SetEntry(AnaEntry entry) { entry_ = entry; }
    // Sets where the run reports (lent); both default to the main frame's.
    void SetRunTargets(ProgressControl* bar, win::Window* mainWindow);

private:
    std::atomic<int> m_runState{kRunIdle};
    std::string m_modelPath;
    std::unique_ptr<CProgressThread> m_pRun;
    win::Thread m_runThread;
    AnaEntry entry_;
    ProgressControl* bar_ = nullptr;
    win::Window* mainWindow_ = nullptr;
    std::atomic<int> lastResult_{-1};
    std::atomic<bool> abortRequested_{false};
    std::atomic<bool> questionOpen_{false};
};

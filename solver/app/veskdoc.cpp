// Solver document, run state and analysis thread.
//
// State: `m_runState` (atomic: written by the user-interface thread when a run starts and by
// the worker when it ends), the model path, the holder of the current or last run and its
// thread. Invariants:
//  1. At most one run exists: Start needs the ready state, and opening a model is refused
//     while running, so the analysis's process-wide state is never shared by two runs.
//  2. The holder of a run lives until the next Start or the document's end, and its thread
//     is joined before the holder is deleted.
//  3. No thread is ever ended from outside: an abort sets the analysis's cancel request and
//     the program waits for the run to end by itself.
#include "app/veskdoc.h"

#include "analysis/entry.h"
#include "app/mainframe.h"
#include "app/veskapp.h"
#include "core/cancel.h"
#include "ui/msgbox.h"

#include <filesystem>

namespace {
const char* const kAbortQuestion = "Abort the current execution and exit?";
const char* const kFailedRun =
    "Error or Warning found! Please review the solution status and log file!";
} // namespace

int CProgressThread::ThreadProc(CProgressThread* holder) {
    int result = holder->entry(holder->argc, holder->argv, holder->progressBar,
                               holder->mainWindow);
    holder->owner->OnAnalysisFinished(result);
    return 0;
}

CVeskDoc::CVeskDoc() : entry_(AnaRunAnalysis) {}

CVeskDoc::~CVeskDoc() {
    m_runThread.Join(-1);
    m_pRun.reset();
}

void CVeskDoc::SetRunTargets(ProgressControl* bar, win::Window* mainWindow) {
    bar_ = bar;
    mainWindow_ = mainWindow;
}

void CVeskDoc::DeleteContents() {
    if (ui::CView* view = GetFirstView())
        view->ClearContents();
}

bool CVeskDoc::OnOpenDocument(const std::string& path) {
    if (m_runState.load() == kRunRunning) {
        ui::AfxMessageBox("The analysis of " + m_modelPath +
                              " is running: a model cannot be opened before it ends.",
                          ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    ui::CDocument::OnOpenDocument(path);
    m_modelPath = path;
    m_runState = kRunReady;
    if (CVeskApp* app = CVeskApp::Current())
        app->AddToRecentFileList(path);
    return true;
}

bool CVeskDoc::OnFileOpen(const std::string& path) {
    if (m_runState.load() == kRunRunning)
        return OnOpenDocument(path); // refused there, with the message
    std::error_code ec;
    // A name without extension is the model data file of that name, as on the command line.
    std::string file = path;
    if (!file.empty() && std::filesystem::path(file).extension().empty())
        file += ".vmd";
    if (path.empty() || !std::filesystem::is_regular_file(file, ec)) {
        ui::AfxMessageBox(file + "\nFile not found.\nCheck the file name and try again.",
                          ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    std::string full = std::filesystem::absolute(file, ec).lexically_normal().string();
    return OnOpenDocument(ec ? file : full);
}

void CVeskDoc::OnShowViews(bool) { StartAnalysis(); }

bool CVeskDoc::StartAnalysis() {
    if (m_runState.load() != kRunReady)
        return false;
    DeleteContents();
    m_runThread.Join(-1); // the previous run has ended (state is not running); reap it
    m_pRun = std::make_unique<CProgressThread>();
    CMainFrame* frame = CMainFrame::Current();
    m_pRun->owner = this;
    m_pRun->progressBar = bar_ ? bar_ : (frame ? &frame->ProgressBar() : nullptr);
    m_pRun->mainWindow = mainWindow_ ? mainWindow_ : (frame ? &frame->Window() : nullptr);
    m_pRun->entry = entry_;
    m_pRun->args[0] = "Quarnex64";
    m_pRun->args[1] = m_modelPath;
    for (int i = 0; i < 3; i++)
        m_pRun->argv[i] = m_pRun->args[i].c_str();
    m_pRun->argc = 3;
    abortRequested_ = false;
    AnaClearCancel();
    m_runState = kRunRunning;
    if (frame)
        frame->ProgressBar().Create(L"Initializing", 100, 100, false, 0);
    CProgressThread* holder = m_pRun.get();
    if (!m_runThread.Start([holder] { CProgressThread::ThreadProc(holder); })) {
        m_runState = kRunReady;
        if (frame)
            frame->ProgressBar().Reset();
        ui::AfxMessageBox("The analysis thread could not be started.",
                          ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void CVeskDoc::OnAnalysisFinished(int result) {
    m_runState = kRunIdle;
    lastResult_ = result;
    if (CMainFrame* frame = CMainFrame::Current()) {
        frame->ProgressBar().Reset();
        frame->ProgressBar().SetText(L"Finished");
    }
    CVeskApp* app = CVeskApp::Current();
    if (!abortRequested_.load()) {
        if (result != 0) {
            ui::AfxMessageBox(kFailedRun, ui::MB_OK | ui::MB_ICONEXCLAMATION | ui::MB_TOPMOST);
        } else if (app && app->AutoExitWanted()) {
            if (CMainFrame* frame = CMainFrame::Current())
                frame->Window().Post(ui::WM_CLOSE, 0, 0);
        }
    }
    // Tells the user-interface thread last, so that it sees the final state.
    if (mainWindow_)
        mainWindow_->Post(kMsgRunFinished, static_cast<uintptr_t>(result), 0);
    else if (CMainFrame* frame = CMainFrame::Current())
        frame->Window().Post(kMsgRunFinished, static_cast<uintptr_t>(result), 0);
}

void CVeskDoc::JoinFinishedRun() {
    if (m_runState.load() != kRunRunning)
        m_runThread.Join(-1);
}

bool CVeskDoc::OnAbort() {
    if (m_runState.load() != kRunRunning || abortRequested_.load())
        return false;
    if (questionOpen_.exchange(true))
        return false; // the question is on the screen already
    int answer = ui::AfxMessageBox(kAbortQuestion, ui::MB_YESNO | ui::MB_ICONQUESTION);
    questionOpen_ = false;
    if (answer != ui::IDYES || m_runState.load() != kRunRunning)
        return false; // No, or the run ended while the question was open
    RequestStop();
    return true;
}

void CVeskDoc::RequestStop() {
    if (m_runState.load() != kRunRunning)
        return;
    abortRequested_ = true;
    AnaRequestCancel();
}

bool CVeskDoc::CanCloseFrame(ui::CFrameWnd*) {
    if (m_runState.load() != kRunRunning)
        return true;
    OnAbort();
    return false;
}

// The solver program's application.
//
// The application owns the frame, the view and the document (the document goes first at the
// end, waiting for its run). It decides when the program ends: after a clean run with
// auto-exit, after any run when no terminal can give commands, at the end of typed input
// when no run goes on, on exit or close, and after an aborted run. The exit status follows
// the last run (see ExitInstance).
#include "app/veskapp.h"

#include "analysis/entry.h"
#include "app/about.h"
#include "app/mainframe.h"
#include "app/veskdoc.h"
#include "app/veskview.h"
#include "core/msg.h"

#include <csignal>
#include <cstdlib>

namespace {
const char* const kCommandHelp =
    "Commands: open MODEL, start, abort, about [probe], exit\n";
}

CVeskApp::CVeskApp() : ui::CWinApp("Quarnex64") {}

CVeskApp::~CVeskApp() { doc_.reset(); }

CVeskApp* CVeskApp::Current() { return dynamic_cast<CVeskApp*>(ui::AfxGetApp()); }

void CVeskApp::SetConsole(ui::ConsoleScreen* screen, ui::ConsoleInput* input) {
    screen_ = screen;
    input_ = input;
}

bool CVeskApp::AutoExitWanted() const {
    return m_bAutoExit != 0 || std::getenv("VESK_AUTOEXIT") != nullptr;
}

void CVeskApp::notice(const std::string& text) {
    if (screen_)
        screen_->Notice(text);
}

void CVeskApp::prompt() {
    if (Interactive() && !input_->AtEnd())
        notice("Quarnex64> ");
}

bool CVeskApp::CreateFrame() {
    LoadStdProfileSettings(8);
    frame_ = std::make_unique<CMainFrame>(screen_);
    view_ = std::make_unique<CVeskView>(screen_);
    doc_ = std::make_unique<CVeskDoc>();
    doc_->AddView(view_.get());
    frame_->SetActiveDocument(doc_.get());
    frame_->SetActiveView(view_.get());
    m_pMainWnd = frame_.get();
    return frame_->Create(&GetProfile(), ui::TerminalColumns(2));
}

bool CVeskApp::InitInstance() {
    if (!CreateFrame())
        return false;
    m_bAutoExit = commandLine_.autoExit ? 1 : 0;
    if (!commandLine_.modelPath.empty()) {
        if (!doc_->OnOpenDocument(commandLine_.modelPath)) {
            startupFailed_ = true;
            return false;
        }
        doc_->OnShowViews(true); // starts the run
        return true;
    }
    doc_->OnNewDocument();
    if (Interactive()) {
        notice("No model data file given.\n" + std::string(kCommandHelp));
        prompt();
        return true;
    }
    // Nobody can open a model: the analysis entry says what is missing, and the program
    // ends as a failed run.
    const char* argv[1] = {"Quarnex64"};
    AnaRunAnalysis(1, argv, &frame_->ProgressBar(), &frame_->Window());
    startupFailed_ = true;
    close();
    return true;
}

int CVeskApp::ExitInstance() {
    if (doc_ && doc_->RunState() == kRunRunning) {
        // The window went away under a run (it is never closed while one goes on): ask the
        // run to stop; the document waits for it when it is destroyed.
        doc_->RequestStop();
    }
    if ((doc_ && doc_->AbortRequested()) || exitRequested_)
        return kExitAborted;
    if (startupFailed_)
        return kExitFailed;
    int result = doc_ ? doc_->LastResult() : -1;
    return result <= 0 ? kExitClean : kExitFailed;
}

void CVeskApp::close() {
    if (frame_)
        frame_->Window().Post(ui::WM_CLOSE, 0, 0);
}

void CVeskApp::OnExitRequest(int) {
    if (doc_ && doc_->RunState() == kRunRunning) {
        exitRequested_ = true;
        doc_->RequestStop();
        notice("Exit requested: waiting for the analysis to stop.\n");
        return;
    }
    close();
}

void CVeskApp::OnConsoleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
    case kMsgSignal:
        if (wParam == SIGWINCH) {
            frame_->Window().Send(ui::WM_SIZE, static_cast<uintptr_t>(ui::TerminalColumns(2)),
                                  0);
        } else if (wParam == SIGTERM) {
            // Termination asks nothing: the run stops as an abort does (its log closed with
            // its summary), then the program ends.
            OnExitRequest(0);
        } else if (doc_->RunState() == kRunRunning) {
            if (doc_->AbortRequested())
                notice("Waiting for the analysis to stop (Ctrl-\\ ends the program at once).\n");
            else if (doc_->OnAbort())
                notice("Abort requested: waiting for the analysis to stop.\n");
        } else {
            close();
        }
        break;
    case kMsgConsoleLine:
        handleLine(reinterpret_cast<const char*>(lParam));
        break;
    case kMsgInputEnd:
        closeWhenIdle_ = true;
        if (doc_->RunState() != kRunRunning)
            close();
        break;
    case kMsgRunFinished:
        doc_->JoinFinishedRun();
        if (doc_->AbortRequested() || exitRequested_ || !Interactive() || closeWhenIdle_)
            close();
        else if (!(AutoExitWanted() && doc_->LastResult() == 0))
            prompt();
        break;
    default:
        break;
    }
}

bool CVeskApp::OnCommand(unsigned id, const std::string& text) {
    switch (id) {
    case ID_VESK_OPEN:
        if (doc_->OnFileOpen(text))
            notice("Model " + doc_->ModelPath() + " is ready: start runs it.\n");
        return true;
    case ID_VESK_START:
        if (!doc_->StartAnalysis()) {
            if (doc_->RunState() == kRunRunning)
                notice("The analysis is running already.\n");
            else if (doc_->RunState() == kRunIdle)
                notice("No model is open: open one first (a finished run needs it opened "
                       "again).\n");
        }
        return true;
    case ID_VESK_ABORT:
        if (doc_->RunState() != kRunRunning)
            notice("No analysis is running.\n");
        else if (doc_->OnAbort())
            notice("Abort requested: waiting for the analysis to stop.\n");
        return true;
    case ui::ID_APP_ABOUT: {
        CAboutDlg about;
        if (text == "probe")
            about.ProbeMemory();
        notice(about.Text());
        return true;
    }
    case ui::ID_APP_EXIT:
        close();
        return true;
    case ID_HELP_COMMANDS:
        notice(kCommandHelp);
        return true;
    default:
        return false;
    }
}

void CVeskApp::handleLine(const std::string& line) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) {
        if (doc_->RunState() != kRunRunning)
            prompt();
        return;
    }
    size_t b = line.find_first_of(" \t", a);
    std::string word = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
    std::string rest;
    if (b != std::string::npos) {
        size_t c = line.find_first_not_of(" \t", b);
        size_t d = line.find_last_not_of(" \t");
        if (c != std::string::npos)
            rest = line.substr(c, d - c + 1);
    }
    if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'') &&
        rest.back() == rest.front())
        rest = rest.substr(1, rest.size() - 2);

    if (word == "open")
        OnCommand(ID_VESK_OPEN, rest);
    else if (word == "start")
        OnCommand(ID_VESK_START, rest);
    else if (word == "abort")
        OnCommand(ID_VESK_ABORT, rest);
    else if (word == "about")
        OnCommand(ui::ID_APP_ABOUT, rest);
    else if (word == "exit" || word == "quit")
        OnCommand(ui::ID_APP_EXIT, rest);
    else if (word == "help" || word == "?")
        OnCommand(ID_HELP_COMMANDS, rest);
    else
        notice("Unknown command \"" + word + "\". " + kCommandHelp);
    if (word != "exit" && word != "quit" && doc_->RunState() != kRunRunning)
        prompt();
}

void CVeskApp::AddToRecentFileList(const std::string& path) {
    if (win::RecentFileList* recent = GetRecentFileList())
        recent->Add(path);
}

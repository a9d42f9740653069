// The solver program's application: start-up, the console's commands and the program's
// exit status.
#pragma once

#include "app/shell.h"
#include "ui/app.h"
#include "ui/console.h"

#include <memory>
#include <string>

class CMainFrame;
class CVeskDoc;
class CVeskView;

// Application commands.
constexpr unsigned ID_HELP_COMMANDS = 0xE146; // lists the console's commands

class CVeskApp : public ui::CWinApp {
public:
    CVeskApp();
    ~CVeskApp() override;

    // Where the program shows things (lent; null: nothing is shown) and where it reads
    // commands (lent; null when standard input is not a terminal: it never asks).
    void SetConsole(ui::ConsoleScreen* screen, ui::ConsoleInput* input);
    void SetCommandLine(const AppCommandLine& commandLine) { commandLine_ = commandLine; }

    // Makes the frame, the view and the document, opens the model of the command line and
    // starts its run. Without a model: with a terminal, an idle document waiting for
    // commands; otherwise the analysis entry reports the missing model and the program ends.
    bool InitInstance() override;
    // The first half of InitInstance: the profile, the frame, the view and the document,
    // with no model opened. False when the frame cannot be made.
    bool CreateFrame();
    // The exit status: kExitAborted after an abort or exit request during a run,
    // kExitFailed after a failed last run (or no model without a terminal), else kExitClean.
    int ExitInstance() override;

    // Messages of the console front end (from the frame).
    void OnConsoleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // The exit request of the analysis: a running analysis is asked to stop and the program
    // ends when it has; without a run the program ends at once.
    void OnExitRequest(int value);
    // Frame commands (open, start, abort, about, exit, help); true when handled.
    bool OnCommand(unsigned id, const std::string& text);
    void AddToRecentFileList(const std::string& path);

    // Auto-exit after a clean run: "-o autoexit" or VESK_AUTOEXIT set (any value).
    bool AutoExitWanted() const;
    bool Interactive() const { return input_ != nullptr; }

    CMainFrame* Frame() const { return frame_.get(); }
    CVeskDoc* Document() const { return doc_.get(); }
    CVeskView* View() const { return view_.get(); }
    static CVeskApp* Current();

    int m_bAutoExit = 0;

private:
    void notice(const std::string& text);
    void prompt();
    void handleLine(const std::string& line);
    void close();

    AppCommandLine commandLine_;
    ui::ConsoleScreen* screen_ = nullptr;
    ui::ConsoleInput* input_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CVeskView> view_;
    std::unique_ptr<CVeskDoc> doc_; // declared last: destroyed first, joining its run
    bool startupFailed_ = false;
    bool closeWhenIdle_ = false;
    bool exitRequested_ = false;
};

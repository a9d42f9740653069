// The console front end of a windowed program.
//
//  - `ConsoleScreen`: the log goes to standard output as it comes; the status bar is one
//    line redrawn on standard error, only when standard error is a terminal (nothing is
//    written there otherwise, except the texts of message boxes and notices).
//  - `ConsoleInput`: lines typed on standard input, read on a thread of their own; a line
//    answers the open question when there is one, otherwise it is handed on as a command.
//  - `TerminalMessageBoxes`: message boxes on the terminal; when standard input is not a
//    terminal the box prints its text and takes its default answer without waiting.
//  - `SignalWatcher`: Ctrl-C (SIGINT), termination (SIGTERM) and terminal resizes (SIGWINCH)
//    delivered as calls on a thread of its own, so the program handles them as ordinary
//    messages.
#pragma once

#include "ui/msgbox.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ui {

// True when the descriptor is a terminal.
bool IsTerminal(int fd);
// Columns of the terminal on `fd`; 80 when it is no terminal or does not tell.
int TerminalColumns(int fd);

class ConsoleScreen {
public:
    // `statusLine`: whether the status line is drawn on `err` at all.
    ConsoleScreen(FILE* out, FILE* err, bool statusLine);
    // Writes a log text to `out` at once (the status line is taken away and drawn again).
    void WriteLog(const std::string& text);
    // Remembers and, when enabled and the log stands at the start of a line, draws the line.
    void DrawStatus(const std::string& line);
    // Writes a notice (message box text, prompt) to `err`, after taking the status line
    // away. A notice that does not end a line (a prompt) keeps the status line away until
    // the user has entered a line (`LineEntered`) or a later text ends a line.
    void Notice(const std::string& text);
    // The user has ended a typed line: the cursor stands at the start of a line again.
    void LineEntered();
    // Takes the status line away for good (at the end of the program).
    void Finish();
    bool StatusLineEnabled() const { return statusLine_; }

private:
    void eraseLocked();
    std::mutex mutex_;
    FILE* out_;
    FILE* err_;
    bool statusLine_;
    bool shown_ = false;        // the status line stands on the terminal now
    bool atLineStart_ = true;   // the last log text ended a line
    std::string last_;          // the last status line asked for
};

class ConsoleInput {
public:
    // Waits with a modal loop until `done()` holds (the caller pumps its messages there).
    using ModalWait = std::function<void(const std::function<bool()>& done)>;

    explicit ConsoleInput(int fd);
    ~ConsoleInput(); // Close()
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // Starts reading. `onLine` gets every line no question is waiting for; `onEnd` is called
    // once at the end of input; `onAnswer` after a line answered a question (to wake a modal
    // loop). All are called on the reader thread.
    void Start(std::function<void(const std::string&)> onLine, std::function<void()> onEnd,
               std::function<void()> onAnswer);
    // The next line as the answer of a question, nullopt at the end of input. With `wait`
    // the caller waits in its own modal loop; otherwise it blocks.
    std::optional<std::string> AskLine(const ModalWait& wait = nullptr);
    bool AtEnd() const;
    // Stops and joins the reader and ends the input: an open question (on any thread) and
    // every later one gets no line (its default answer).
    void Close();
    // Questions asked so far, the one now open counted (tests wait on it before typing).
    int QuestionsAsked() const;

private:
    void readLoop();
    void deliver(const std::string& line);
    int fd_;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::mutex askMutex_;   // one question at a time
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    bool questionOpen_ = false;
    int questionsAsked_ = 0;
    std::optional<std::string> answer_;
    bool atEnd_ = false;
    std::function<void(const std::string&)> onLine_;
    std::function<void()> onEnd_;
    std::function<void()> onAnswer_;
};

class TerminalMessageBoxes : public MessageBoxDriver {
public:
    // `input` lent; null: never ask, every box takes its default answer.
    TerminalMessageBoxes(ConsoleScreen& screen, ConsoleInput* input);
    // On the thread `uiThread` questions wait in `wait` (the frame's modal loop).
    void SetModalWait(ConsoleInput::ModalWait wait, std::thread::id uiThread);
    int Show(const std::string& text, unsigned style) override;
    // Shows `prompt` and waits for a typed line (in the modal wait on the user-interface
    // thread); nullopt at the end of input or without input.
    std::optional<std::string> AskLine(const std::string& prompt) override;

private:
    ConsoleScreen& screen_;
    ConsoleInput* input_;
    ConsoleInput::ModalWait wait_;
    std::thread::id uiThread_;
};

class SignalWatcher {
public:
    // Blocks SIGINT, SIGTERM and SIGWINCH in the calling thread and the threads it creates
    // later; call it first in main, before any thread exists.
    static void BlockSignals();
    // Calls `onSignal(signal number)` on the watcher's own thread for each of them, also
    // for those the kernel hands to a thread that does not block them (a library's thread
    // started before main): while the watcher lives, a handler records them. One watcher at
    // a time.
    explicit SignalWatcher(std::function<void(int)> onSignal);
    ~SignalWatcher(); // stops and joins; the previous signal actions come back

private:
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace ui

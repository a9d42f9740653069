// Console front end. The screen serialises all terminal output under one mutex so a log
// text, a status line and a notice never mix. The input reader polls its descriptor with a
// short time-out so that it can be stopped and joined (a thread is never left blocked
// behind or ended from outside).
#include "ui/console.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace ui {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int TerminalColumns(int fd) {
    winsize size{};
    if (IsTerminal(fd) && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

ConsoleScreen::ConsoleScreen(FILE* out, FILE* err, bool statusLine)
    : out_(out), err_(err), statusLine_(statusLine) {}

void ConsoleScreen::eraseLocked() {
    if (shown_) {
        std::fputs("\r\x1b[K", err_);
        std::fflush(err_);
        shown_ = false;
    }
}

void ConsoleScreen::WriteLog(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text.empty())
        return;
    eraseLocked();
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    atLineStart_ = text.back() == '\n';
    if (statusLine_ && atLineStart_ && !last_.empty()) {
        std::fputs(("\r" + last_ + "\x1b[K").c_str(), err_);
        std::fflush(err_);
        shown_ = true;
    }
}

void ConsoleScreen::DrawStatus(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = line;
    if (!statusLine_ || !atLineStart_)
        return;
    std::fputs(("\r" + line + "\x1b[K").c_str(), err_);
    std::fflush(err_);
    shown_ = true;
}

void ConsoleScreen::Notice(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLocked();
    if (!atLineStart_) {
        // The log stopped inside a line: begin the notice on a line of its own.
        std::fputs("\n", err_);
    }
    std::fputs(text.c_str(), err_);
    std::fflush(err_);
    if (!text.empty())
        atLineStart_ = text.back() == '\n';
}

void ConsoleScreen::LineEntered() {
    std::lock_guard<std::mutex> lock(mutex_);
    atLineStart_ = true;
}

void ConsoleScreen::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLocked();
    statusLine_ = false;
}

ConsoleInput::ConsoleInput(int fd) : fd_(fd) {}

ConsoleInput::~ConsoleInput() { Close(); }

void ConsoleInput::Close() {
    stopping_ = true;
    if (reader_.joinable())
        reader_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    atEnd_ = true;
    answered_.notify_all();
}

void ConsoleInput::Start(std::function<void(const std::string&)> onLine,
                         std::function<void()> onEnd, std::function<void()> onAnswer) {
    onLine_ = std::move(onLine);
    onEnd_ = std::move(onEnd);
    onAnswer_ = std::move(onAnswer);
    reader_ = std::thread([this] { readLoop(); });
}

void ConsoleInput::deliver(const std::string& line) {
    bool answered = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (questionOpen_ && !answer_) {
            answer_ = line;
            answered = true;
            answered_.notify_all();
        }
    }
    if (answered) {
        if (onAnswer_)
            onAnswer_();
    } else if (onLine_) {
        onLine_(line);
    }
}

void ConsoleInput::readLoop() {
    std::string pending;
    char buffer[4096];
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            continue;
        ssize_t n = r < 0 ? -1 : read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            pending.erase(0, eol + 1);
            deliver(line);
        }
    }
    if (stopping_)
        return;
    if (!pending.empty())
        deliver(pending);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        atEnd_ = true;
        answered_.notify_all();
    }
    if (onAnswer_)
        onAnswer_();
    if (onEnd_)
        onEnd_();
}

std::optional<std::string> ConsoleInput::AskLine(const ModalWait& wait) {
    std::lock_guard<std::mutex> one(askMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (atEnd_)
            return std::nullopt;
        questionOpen_ = true;
        questionsAsked_++;
        answer_.reset();
    }
    auto done = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return answer_.has_value() || atEnd_;
    };
    if (wait) {
        wait(done);
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        answered_.wait(lock, [this] { return answer_.has_value() || atEnd_; });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    questionOpen_ = false;
    std::optional<std::string> result = std::move(answer_);
    answer_.reset();
    return result;
}

int ConsoleInput::QuestionsAsked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return questionsAsked_;
}

bool ConsoleInput::AtEnd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return atEnd_;
}

TerminalMessageBoxes::TerminalMessageBoxes(ConsoleScreen& screen, ConsoleInput* input)
    : screen_(screen), input_(input) {}

void TerminalMessageBoxes::SetModalWait(ConsoleInput::ModalWait wait, std::thread::id uiThread) {
    wait_ = std::move(wait);
    uiThread_ = uiThread;
}

int TerminalMessageBoxes::Show(const std::string& text, unsigned style) {
    screen_.Notice(text + "\n");
    if (!input_ || input_->AtEnd())
        return DefaultAnswer(style);
    const ConsoleInput::ModalWait* wait =
        std::this_thread::get_id() == uiThread_ && wait_ ? &wait_ : nullptr;
    for (;;) {
        std::string buttons = ButtonsText(style);
        screen_.Notice("[" + buttons + ", Enter = " + AnswerName(DefaultAnswer(style)) + "] ");
        std::optional<std::string> line = input_->AskLine(wait ? *wait : nullptr);
        screen_.LineEntered();
        if (!line)
            return DefaultAnswer(style);
        int answer = AnswerFromWord(*line, style);
        if (answer != 0)
            return answer;
    }
}

std::optional<std::string> TerminalMessageBoxes::AskLine(const std::string& prompt) {
    if (!input_ || input_->AtEnd())
        return std::nullopt;
    const ConsoleInput::ModalWait* wait =
        std::this_thread::get_id() == uiThread_ && wait_ ? &wait_ : nullptr;
    screen_.Notice(prompt);
    std::optional<std::string> line = input_->AskLine(wait ? *wait : nullptr);
    screen_.LineEntered();
    return line;
}

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGWINCH};
// The actions the watcher replaced, put back when it stops (one watcher at a time).
struct sigaction previousActions[3];

// Signals taken by a thread that does not block them: threads that libraries start before
// main (a BLAS thread pool, for instance) keep an open signal mask, and the kernel may hand
// a signal meant for the process to any of them. Without a handler, SIGINT and SIGTERM would
// then end the process at once. The handler only records the signal; the watcher's thread
// reports it.
std::atomic<unsigned> caughtSignals{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used in a signal handler");

void recordSignal(int signal) {
    caughtSignals.fetch_or(1u << signal, std::memory_order_relaxed);
}

} // namespace

void SignalWatcher::BlockSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) {
    caughtSignals.store(0);
    struct sigaction action {};
    action.sa_handler = recordSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t k = 0; k < std::size(kWatchedSignals); ++k)
        sigaction(kWatchedSignals[k], &action, &previousActions[k]);
    thread_ = std::thread([this, onSignal = std::move(onSignal)] {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kWatchedSignals)
            sigaddset(&set, signal);
        timespec tick{0, 100 * 1000 * 1000};
        while (!stopping_) {
            int sig = sigtimedwait(&set, nullptr, &tick);
            if (sig > 0 && onSignal)
                onSignal(sig);
            const unsigned caught = caughtSignals.exchange(0, std::memory_order_relaxed);
            for (int signal : kWatchedSignals)
                if ((caught & (1u << signal)) != 0 && onSignal)
                    onSignal(signal);
        }
    });
}

SignalWatcher::~SignalWatcher() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    for (size_t k = 0; k < std::size(kWatchedSignals); ++k)
        sigaction(kWatchedSignals[k], &previousActions[k], nullptr);
}

} // namespace ui

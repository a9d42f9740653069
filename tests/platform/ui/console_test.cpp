// Console front end: the reader hands lines to questions or commands, the screen keeps the
// status line off a non-terminal, message boxes without a terminal take their defaults.
#include "ui/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {
// A FILE* that collects what is written to it.
struct MemoryFile {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    ~MemoryFile() {
        std::fclose(file);
        std::free(buffer);
    }
    std::string text() {
        std::fflush(file);
        return std::string(buffer, size);
    }
};
// Waits until the `n`th question is open (lines typed earlier would be commands).
void waitForQuestion(const ui::ConsoleInput& input, int n) {
    while (input.QuestionsAsked() < n)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

TEST(UiConsoleInput, LinesGoToTheOpenQuestionElseToCommands) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ui::ConsoleInput input(fds[0]);
    std::mutex mutex;
    std::vector<std::string> commands;
    bool ended = false;
    input.Start(
        [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(line);
        },
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        },
        nullptr);
    ASSERT_EQ(write(fds[1], "about\r\n", 7), 7);
    auto commandsSeen = [&](size_t n) {
        for (int i = 0; i < 500; i++) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (commands.size() >= n)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(commandsSeen(1));
    std::thread answer([&] {
        waitForQuestion(input, 1);
        ASSERT_EQ(write(fds[1], "y\n", 2), 2);
    });
    EXPECT_EQ(input.AskLine(), std::optional<std::string>("y"));
    answer.join();
    ASSERT_EQ(write(fds[1], "exit", 4), 4); // a last line without its line break
    close(fds[1]);
    ASSERT_TRUE(commandsSeen(2));
    EXPECT_EQ(input.AskLine(), std::nullopt); // at the end of input
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(commands, std::vector<std::string>({"about", "exit"}));
    EXPECT_TRUE(ended);
    close(fds[0]);
}

TEST(UiTerminalMessageBoxes, WithoutATerminalTheDefaultIsTakenAtOnce) {
    MemoryFile out, err;
    ui::ConsoleScreen screen(out.file, err.file, false);
    ui::TerminalMessageBoxes boxes(screen, nullptr);
    EXPECT_EQ(boxes.Show("Abort the current execution and exit?", ui::MB_YESNO), ui::IDYES);
    EXPECT_EQ(err.text(), "Abort the current execution and exit?\n");
    EXPECT_EQ(out.text(), "");
}

TEST(UiTerminalMessageBoxes, TypedAnswerIsAskedAgainUntilItFits) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ui::ConsoleInput input(fds[0]);
    input.Start(nullptr, nullptr, nullptr);
    MemoryFile out, err;
    ui::ConsoleScreen screen(out.file, err.file, false);
    ui::TerminalMessageBoxes boxes(screen, &input);
    std::thread typist([&] {
        waitForQuestion(input, 1);
        ASSERT_EQ(write(fds[1], "maybe\n", 6), 6);
        waitForQuestion(input, 2);
        ASSERT_EQ(write(fds[1], "n\n", 2), 2);
    });
    EXPECT_EQ(boxes.Show("Abort?", ui::MB_YESNO), ui::IDNO);
    typist.join();
    EXPECT_EQ(err.text(), "Abort?\n[Yes/No, Enter = Yes] [Yes/No, Enter = Yes] ");
    close(fds[1]);
    close(fds[0]);
}

TEST(UiConsoleScreen, StatusLineOnlyWhenEnabledAndTakenAwayForLogText) {
    MemoryFile out, err;
    ui::ConsoleScreen off(out.file, err.file, false);
    off.DrawStatus("Ready");
    off.WriteLog("line\n");
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(out.text(), "line\n");

    MemoryFile out2, err2;
    ui::ConsoleScreen on(out2.file, err2.file, true);
    on.DrawStatus("Ready");
    on.WriteLog("partial");
    on.DrawStatus("Solve"); // not drawn: the log stands inside a line
    on.WriteLog(" done\n");
    EXPECT_EQ(out2.text(), "partial done\n");
    EXPECT_EQ(err2.text(), "\rReady\x1b[K\r\x1b[K\rSolve\x1b[K");
}

TEST(UiConsoleInput, CloseAnswersAnOpenQuestionOnAnotherThread) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ui::ConsoleInput input(fds[0]);
    input.Start(nullptr, nullptr, nullptr);
    std::optional<std::string> answer = "unset";
    std::thread asker([&] { answer = input.AskLine(); });
    waitForQuestion(input, 1);
    input.Close();
    asker.join();
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_TRUE(input.AtEnd());
    close(fds[1]);
    close(fds[0]);
}

TEST(UiConsoleScreen, PromptKeepsTheStatusLineAwayUntilALineIsEntered) {
    MemoryFile out, err;
    ui::ConsoleScreen screen(out.file, err.file, true);
    screen.Notice("Quarnex64> ");
    screen.DrawStatus("Ready"); // would overwrite the prompt: kept back
    EXPECT_EQ(err.text(), "Quarnex64> ");
    screen.LineEntered();
    screen.DrawStatus("Ready");
    EXPECT_EQ(err.text(), "Quarnex64> \rReady\x1b[K");
}

// A library may start threads before main blocks the signals: the kernel can hand a signal
// meant for the process to such a thread. The watcher still reports it (SIGWINCH here, whose
// default action would drop it silently; SIGTERM would have ended the process).
TEST(UiSignalWatcher, SignalsTakenByAnUnblockedThreadStillArrive) {
    ui::SignalWatcher::BlockSignals();
    std::atomic<bool> unblocked{false}, done{false};
    std::thread library([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGWINCH);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        unblocked = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!unblocked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<int> seen{0};
    {
        ui::SignalWatcher watcher([&](int signal) { seen = signal; });
        // Every other thread of this test blocks SIGWINCH: only `library` can take it.
        kill(getpid(), SIGWINCH);
        for (int i = 0; i < 2000 && seen.load() == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    library.join();
    EXPECT_EQ(seen.load(), SIGWINCH);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGWINCH);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TEST(UiSignalWatcher, SignalsArriveAsCallsOnTheWatchersThread) {
    ui::SignalWatcher::BlockSignals();
    std::atomic<int> seen{0};
    {
        ui::SignalWatcher watcher([&](int signal) { seen = signal; });
        kill(getpid(), SIGWINCH);
        for (int i = 0; i < 2000 && seen.load() == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(seen.load(), SIGWINCH);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGWINCH);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Processes started from an argument vector: exit codes, redirection, environment, folder.
#include "win/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("qx_process_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};
} // namespace

TEST(WinProcess, ExitCodesOfFinishedProcesses) {
    for (auto [program, expected] : {std::pair{"true", 0}, std::pair{"false", 1}}) {
        win::Process process;
        ASSERT_TRUE(process.Start({program}));
        EXPECT_TRUE(process.Wait(5000));
        EXPECT_EQ(process.ExitCode(), expected) << program;
        EXPECT_FALSE(process.IsRunning());
    }
}

TEST(WinProcess, StillActiveWhileRunning) {
    win::Process process;
    ASSERT_TRUE(process.Start({"sleep", "0.3"}));
    EXPECT_EQ(process.ExitCode(), win::kStillActive);
    EXPECT_FALSE(process.Wait(10));
    EXPECT_TRUE(process.Wait(5000));
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(WinProcess, ArgumentsArePassedAsGivenNeverThroughAShell) {
    TempFolder temp;
    win::Process process;
    win::ProcessOptions options;
    options.stdoutPath = (temp.path / "out.txt").string();
    ASSERT_TRUE(process.Start({"echo", "a b", "$HOME", "-o autoexit"}, options));
    ASSERT_TRUE(process.Wait(5000));
    EXPECT_EQ(readFile(temp.path / "out.txt"), "a b $HOME -o autoexit\n");
}

TEST(WinProcess, EnvironmentChangesAndWorkingFolder) {
    TempFolder temp;
    setenv("QX_PROCESS_TEST_REMOVED", "x", 1);
    win::ProcessOptions options;
    options.workingFolder = temp.path.string();
    options.stdoutPath = (temp.path / "env.txt").string();
    options.environment["QX_PROCESS_TEST_SET"] = "";
    options.environment["QX_PROCESS_TEST_REMOVED"] = std::nullopt;
    win::Process process;
    ASSERT_TRUE(process.Start({"env"}, options));
    ASSERT_TRUE(process.Wait(5000));
    std::string env = readFile(temp.path / "env.txt");
    EXPECT_NE(env.find("QX_PROCESS_TEST_SET=\n"), std::string::npos);
    EXPECT_EQ(env.find("QX_PROCESS_TEST_REMOVED"), std::string::npos);

    options.stdoutPath = "pwd.txt"; // opened in the working folder
    options.environment.clear();
    win::Process pwd;
    ASSERT_TRUE(pwd.Start({"pwd"}, options));
    ASSERT_TRUE(pwd.Wait(5000));
    EXPECT_EQ(readFile(temp.path / "pwd.txt"),
              std::filesystem::canonical(temp.path).string() + "\n");
    unsetenv("QX_PROCESS_TEST_REMOVED");
}

TEST(WinProcess, MissingProgramIsReported) {
    win::Process process;
    std::string error;
    EXPECT_FALSE(process.Start({"/nonexistent/program"}, {}, &error));
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos);
    EXPECT_EQ(process.ExitCode(), -1);
    EXPECT_FALSE(process.Start({}, {}, &error));
}

TEST(WinProcess, ChildStartsWithoutTheCallersBlockedSignals) {
    TempFolder temp;
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    win::ProcessOptions options;
    options.stdinPath = "/proc/self/status"; // the child's own status, read by cat
    options.stdoutPath = (temp.path / "status.txt").string();
    win::Process process;
    ASSERT_TRUE(process.Start({"cat"}, options));
    ASSERT_TRUE(process.Wait(5000));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::string status = readFile(temp.path / "status.txt");
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
}

TEST(WinProcess, TerminateEndsARunningProcessWithTheGivenCode) {
    win::Process process;
    ASSERT_TRUE(process.Start({"sleep", "30"}));
    EXPECT_TRUE(process.IsRunning());
    EXPECT_TRUE(process.Terminate(0));
    EXPECT_FALSE(process.IsRunning());
    EXPECT_EQ(process.ExitCode(), 0);

    // A process that ignores the request to stop is ended after the grace time.
    win::Process stubborn;
    ASSERT_TRUE(stubborn.Start({"sh", "-c", "trap '' TERM; exec sleep 30"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the trap is set
    EXPECT_TRUE(stubborn.Terminate(7, 200));
    EXPECT_EQ(stubborn.ExitCode(), 7);

    // One that ended by itself keeps its own code; nothing started: false.
    win::Process done;
    ASSERT_TRUE(done.Start({"false"}));
    ASSERT_TRUE(done.Wait(5000));
    EXPECT_TRUE(done.Terminate(0));
    EXPECT_EQ(done.ExitCode(), 1);
    win::Process none;
    EXPECT_FALSE(none.Terminate(0));
}

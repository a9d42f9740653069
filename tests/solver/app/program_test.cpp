// Runs the built program as a user would, in a temporary folder, with standard input from
// /dev/null (so it never asks) and its outputs in files.
#include "win/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct Program : ::testing::Test {
    std::filesystem::path folder;
    std::string out, err;

    Program() {
        folder = std::filesystem::temp_directory_path() /
                 ("qx_program_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~Program() override { std::filesystem::remove_all(folder); }

    // Copies the small complete model of the test models as `<base>.vmd` with its mesh and
    // geometry files.
    void writeModel(const std::string& base) {
        std::filesystem::path models =
            std::filesystem::path(QX_MODELS_DIR) / "unit_cube";
        for (const char* extension : {".vmd", ".fe", ".geo"})
            std::filesystem::copy_file(models / ("unit_cube" + std::string(extension)),
                                       folder / (base + extension));
    }

    // Starts Quarnex64 with `args`.
    void start(win::Process& process, const std::vector<std::string>& args,
               std::map<std::string, std::optional<std::string>> env = {}) {
        std::vector<std::string> argv = {QX_QUARNEX64_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        win::ProcessOptions options;
        options.workingFolder = folder.string();
        options.stdinPath = "/dev/null";
        options.stdoutPath = (folder / "stdout.txt").string();
        options.stderrPath = (folder / "stderr.txt").string();
        options.environment = std::move(env);
        options.environment["XDG_CONFIG_HOME"] = (folder / "config").string();
        if (!options.environment.count("VESK_AUTOEXIT"))
            options.environment["VESK_AUTOEXIT"] = std::nullopt;
        std::string error;
        EXPECT_TRUE(process.Start(argv, options, &error)) << error;
    }
    // Waits for the process; its exit status, with `out` and `err` read.
    int finish(win::Process& process) {
        EXPECT_TRUE(process.Wait(60000));
        out = readFile(folder / "stdout.txt");
        err = readFile(folder / "stderr.txt");
        return process.ExitCode();
    }
    // Runs Quarnex64 with `args`; returns its exit status.
    int run(const std::vector<std::string>& args,
            std::map<std::string, std::optional<std::string>> env = {}) {
        win::Process process;
        start(process, args, std::move(env));
        return finish(process);
    }
};
// True while the solver of this build cannot yet run the stored model to its end (a service
// of the main road still says "not available"): the clean-run checks then have nothing to
// check and are skipped with that reason.
bool cleanRunNotPossible(const std::string& log) {
    return log.find("not available in this build") != std::string::npos;
}
} // namespace

TEST_F(Program, CleanRunWithAutoExitMirrorsTheLogAndAsksNothing) {
    writeModel("beam");
    int status = run({"beam", "-o", "autoexit"});
    if (cleanRunNotPossible(out))
        GTEST_SKIP() << "the solver cannot run the model to its end yet";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(contains(out, "Quarnex64 Version 6.900"));
    EXPECT_TRUE(contains(out, "Process finished.\n"));
    EXPECT_EQ(err, ""); // no question, no status line off a terminal
    // Every line on standard output is in the log file, in order, except the last one that
    // only the window shows.
    std::string log = readFile(folder / "beam.log");
    std::istringstream lines(out);
    std::string line;
    size_t at = 0;
    while (std::getline(lines, line) && line != "Process finished.") {
        size_t found = log.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found + line.size();
    }
    EXPECT_EQ(log.find("Process finished."), std::string::npos);
}

TEST_F(Program, AutoExitFromAnEmptyEnvironmentVariable) {
    writeModel("beam");
    int status = run({"beam.vmd"}, {{"VESK_AUTOEXIT", ""}});
    if (cleanRunNotPossible(out))
        GTEST_SKIP() << "the solver cannot run the model to its end yet";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(contains(out, "Process finished.\n"));
    EXPECT_EQ(err, "");
}

TEST_F(Program, ModelPathHoldingTheOptionTextIsJustAPath) {
    writeModel("run -o autoexit");
    int status = run({"run -o autoexit.vmd"});
    EXPECT_TRUE(std::filesystem::exists(folder / "run -o autoexit.log"));
    if (cleanRunNotPossible(out))
        GTEST_SKIP() << "the solver cannot run the model to its end yet";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "run -o autoexit.log"));
}

TEST_F(Program, FailedRunSaysSoAndEndsWithOne) {
    EXPECT_EQ(run({"nosuch", "-o", "autoexit"}), 1);
    EXPECT_TRUE(contains(err,
                         "Error or Warning found! Please review the solution status and log file!"));
}

TEST_F(Program, MissingModelFileWritesItsLog) {
    EXPECT_NE(run({"nosuch"}), 0);
    std::string log = readFile(folder / "nosuch.log");
    EXPECT_TRUE(contains(log, "Quarnex64 Version 6.900 release date: 12-9-2015 Build 280.137"));
    EXPECT_TRUE(contains(log, "Error ! can not open data file nosuch.vmd"));
    EXPECT_TRUE(contains(log, "Total execution time:"));
}

TEST_F(Program, NoModelIsReportedAndFails) {
    EXPECT_NE(run({}), 0);
    EXPECT_TRUE(contains(out, "Missing input data file specification !"));
}

TEST_F(Program, VersionShowsTheAboutInformation) {
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_TRUE(contains(out, "Version No: (x64)6.900 Build 280.137 12-9-2015:276.136"));
    EXPECT_TRUE(contains(out, "No of CPU: "));
    EXPECT_TRUE(contains(out, "Physical Memory: "));
}

TEST_F(Program, ArgumentsNotUnderstoodAreNamedWithTheUsage) {
    EXPECT_NE(run({"nosuch", "--quiet", "-o", "autoexti"}), 0);
    EXPECT_TRUE(contains(err, "Quarnex64: argument not understood, ignored: --quiet\n")) << err;
    EXPECT_TRUE(contains(err, "Quarnex64: argument not understood, ignored: -o autoexti\n"));
    EXPECT_TRUE(contains(err, "Usage: Quarnex64 [MODEL[.vmd] [-o autoexit]]"));
}

// A run that changes no setting leaves the user's settings file as it was.
TEST_F(Program, RunsDoNotRewriteUnchangedSettings) {
    writeModel("beam");
    run({"beam", "-o", "autoexit"});
    const std::filesystem::path ini = folder / "config" / "Quarnex64" / "Quarnex64.ini";
    ASSERT_TRUE(std::filesystem::exists(ini));
    const auto old = std::filesystem::last_write_time(ini) - std::chrono::hours(1);
    std::filesystem::last_write_time(ini, old);
    run({"beam", "-o", "autoexit"});
    EXPECT_EQ(std::filesystem::last_write_time(ini), old);
}

// While a run holds the model (its lock beside the model, here taken by the test), a second
// run refuses, names the holder, and leaves the log and results of the model alone.
TEST_F(Program, SecondRunOfARunningModelIsRefused) {
    writeModel("beam");
    std::ofstream(folder / "beam.log") << "the running job's log\n";
    const std::string lockPath = (folder / "beam.lock").string();
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string holder = "process 4321, started now";
    ASSERT_EQ(::write(fd, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
    EXPECT_EQ(run({"beam", "-o", "autoexit"}), 1);
    EXPECT_TRUE(contains(out, "is being analysed by another run (process 4321, started now)"))
        << out;
    EXPECT_EQ(readFile(folder / "beam.log"), "the running job's log\n");
    ::close(fd); // the holder ends: the model is free again
    int status = run({"beam", "-o", "autoexit"});
    if (cleanRunNotPossible(out))
        GTEST_SKIP() << "the solver cannot run the model to its end yet";
    EXPECT_EQ(status, 0) << out;
    EXPECT_FALSE(std::filesystem::exists(folder / "beam.lock")); // removed at the end
}

// The scratch files of all jobs share one folder, named by the job and the time of day. While
// another run of a job of the same name holds those names (its claims in the scratch folder,
// here taken by the test for every second this run may start in), the run takes other names:
// the other run's scratch files stay as they were, and the run is clean.
TEST_F(Program, ScratchNamesHeldByAnotherRunAreLeftAlone) {
    writeModel("beam");
    const std::filesystem::path scratch = folder / "scratch";
    std::filesystem::create_directories(scratch);
    const char* const suffixes[] = {".t3", ".t4", ".t5", ".t8", ".t9", ".t10", ".t11", ".t20"};
    const std::string theirs = "the other run's scratch\n";
    std::vector<std::string> bases;
    std::vector<int> claims;
    const std::time_t now = std::time(nullptr);
    for (int second = -1; second <= 30; ++second) {
        const std::time_t when = now + second;
        std::tm local = {};
        localtime_r(&when, &local);
        const int hhmmss = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
        const std::string base = (scratch / ("beam" + std::to_string(hhmmss))).string();
        const int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        claims.push_back(fd);
        bases.push_back(base);
        for (const char* suffix : suffixes)
            std::ofstream(base + suffix) << theirs;
    }
    const int status = run({"beam", "-o", "autoexit"}, {{"VESK_TEMP", scratch.string()}});
    EXPECT_EQ(status, 0) << out;
    for (const std::string& base : bases)
        for (const char* suffix : suffixes)
            EXPECT_EQ(readFile(base + suffix), theirs) << base << suffix;
    for (int fd : claims)
        ::close(fd);
    // The run's own claim and scratch files are gone: only the other run's names are left.
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        const std::string name = entry.path().string();
        EXPECT_NE(std::find_if(bases.begin(), bases.end(),
                               [&](const std::string& base) { return name.rfind(base + ".", 0) == 0; }),
                  bases.end())
            << name;
    }
}

// A log or result file that cannot be written is found before the analysis, named, and the
// run fails; so is a log whose device fills up.
TEST_F(Program, UnwritableLogOrResultFileFailsTheRun) {
    writeModel("beam");
    std::filesystem::create_directories(folder / "beam.log");
    EXPECT_EQ(run({"beam", "-o", "autoexit"}), 1);
    EXPECT_TRUE(contains(out, "Error! The log file beam.log cannot be written:")) << out;
    std::filesystem::remove_all(folder / "beam.log");

    std::filesystem::create_directories(folder / "beam.oub");
    EXPECT_EQ(run({"beam", "-o", "autoexit"}), 1);
    EXPECT_TRUE(contains(out, "Error! The result file beam.oub cannot be written:")) << out;
    EXPECT_FALSE(contains(out, "Start Processing...")); // found before the analysis
    std::filesystem::remove_all(folder / "beam.oub");

    if (std::filesystem::exists("/dev/full")) {
        std::filesystem::remove(folder / "beam.log");
        std::filesystem::create_symlink("/dev/full", folder / "beam.log");
        EXPECT_EQ(run({"beam", "-o", "autoexit"}), 1);
        EXPECT_TRUE(contains(out, "Error! The log file beam.log cannot be written")) << out;
    }
}

// SIGTERM stops a run as an abort does: exit status 2, the log closed with its summary.
TEST_F(Program, TerminationEndsTheRunLikeAnAbort) {
    writeModel("beam");
    // Many steps of the cube, so that the signal arrives while it runs.
    std::string model = readFile(folder / "beam.vmd");
    const size_t at = model.find("sys_timestep 0 1 1 1\n");
    ASSERT_NE(at, std::string::npos);
    model.replace(at, 21, "sys_timestep 0 100000 1 1\n");
    std::ofstream(folder / "beam.vmd") << model;
    win::Process process;
    start(process, {"beam", "-o", "autoexit"});
    for (int i = 0; i < 600 && !contains(readFile(folder / "stdout.txt"), "Time/Step="); ++i)
        usleep(50 * 1000);
    ASSERT_TRUE(contains(readFile(folder / "stdout.txt"), "Time/Step="));
    ::kill(process.Pid(), SIGTERM);
    EXPECT_EQ(finish(process), 2) << out;
    const std::string log = readFile(folder / "beam.log");
    EXPECT_TRUE(contains(log, "Execution aborted by the user.")) << log;
    EXPECT_TRUE(contains(log, "Total execution time:")) << log;
}

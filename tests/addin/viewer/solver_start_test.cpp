// The solver start as a user meets it: the host program's own folder holds the solver. The
// parent test copies this test program into a folder whose name holds blanks, with a stand-in
// solver beside it that records its arguments, and runs the child tests there; each child test
// opens a host session with the add-in, makes a case and starts the solver on it.
#include "addin/host/addin_support.h"

#include "addin/viewer/svdoc.h"
#include "ui/driver.h"
#include "win/module.h"
#include "win/process.h"

#include "core/mdb.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using support::AddinSession;

namespace {

constexpr const char* kChildVariable = "QX_SOLVER_START_CHILD";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A stand-in program that writes what it inherited to QX_FAKE_ARGS + ".fd" (whether descriptor
// 47 is open, then what its standard input is), then its arguments, one a line, to the file
// named by QX_FAKE_ARGS (its own path first), and ends.
void WriteRecorder(const fs::path& path) {
    std::ofstream(path) << "#!/bin/sh\n"
                           "{ if [ -e /proc/$$/fd/47 ]; then echo inherited; else echo closed; fi\n"
                           "  readlink /proc/$$/fd/0; } > \"$QX_FAKE_ARGS.fd\"\n"
                           "printf '%s\\n' \"$0\" \"$@\" > \"$QX_FAKE_ARGS\"\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Waits until the recorder has written its file (at most 10 s).
std::string WaitForArgs(const fs::path& path) {
    for (int k = 0; k < 1000 && !fs::exists(path); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadText(path);
}

// Disabled in ordinary runs: the parent runs them from the copy.
class DISABLED_SolverStartChild : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv(kChildVariable))
            GTEST_SKIP() << "runs from the copied host folder only";
        host = win::ExecutableFolder();
        args = fs::path(std::getenv("QX_FAKE_ARGS"));
        fs::remove(args);
        fs::remove(args.string() + ".fd");
        models = fs::path(host) / "model files" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(models);
        std::ofstream(models / "case.oub") << "old node results";
        std::ofstream(models / "case.eib") << "old eigen results";
        session = std::make_unique<AddinSession>(
            "unit mm\n" + support::PartLine(1, support::BlockBrep(), "name A"));
        ui::TheDriver().QueueDialog(2207, [](ui::Dialog& d) { d.OnOK(); });
        ASSERT_TRUE(session->session.RunCommand("Tollen.Cmd3").Ok());
        AddinSession::Pump();
        tree = GetActiveFeaTree();
        ASSERT_NE(tree, nullptr);
        doc = std::make_unique<CSVDoc>(tree);
        doc->SetModelPath((models / "case.vmd").string());
    }
    void TearDown() override {
        if (doc && doc->SolverProcess())
            doc->SolverProcess()->Wait(10000);
        doc.reset();
        session.reset();
    }
    std::vector<std::string> Boxes() { return ui::TheDriver().BoxTexts(); }

    std::string host;
    fs::path args, models;
    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    std::unique_ptr<CSVDoc> doc;
};

TEST_F(DISABLED_SolverStartChild, DecliningACaseWithoutConditionsStartsNothing) {
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ui::TheDriver().QueueBoxAnswer(ui::IDNO);
    EXPECT_FALSE(doc->StartSolver());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Warning! The model does not contain any BOUNDARY CONDITION information!");
    EXPECT_EQ(boxes[1], "Model check contains warning/errors! Continue to analyze the model ?");
    EXPECT_EQ(doc->SolverProcess(), nullptr);
    EXPECT_EQ(ReadText(models / "case.oub"), "old node results");
    EXPECT_EQ(ReadText(models / "case.eib"), "old eigen results");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(args));
}

TEST_F(DISABLED_SolverStartChild, TheSolverBesideTheHostGetsTheModelAndAutoexit) {
    // An open descriptor of the host that a careless start would hand on.
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 0);
    ASSERT_EQ(::dup2(open, 47), 47);
    ::close(open);
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ui::TheDriver().QueueBoxAnswer(ui::IDYES);
    const bool started = doc->StartSolver();
    ::close(47);
    ASSERT_TRUE(started);
    EXPECT_TRUE(doc->awaitingResults);
    ASSERT_NE(doc->SolverProcess(), nullptr);
    EXPECT_EQ(tree->solverProcess, doc->SolverProcess()->Pid());
    const auto argv = Lines(WaitForArgs(args));
    const std::vector<std::string> expected = {host + "Quarnex64", (models / "case.vmd").string(),
                                               "-o", "autoexit"};
    EXPECT_EQ(argv, expected);
    EXPECT_EQ(ReadText(args.string() + ".fd"), "closed\n/dev/null\n");
    EXPECT_NE(host.find("host folder with blanks/"), std::string::npos) << host;
    // The old results are gone for good once the program runs.
    EXPECT_FALSE(fs::exists(models / "case.oub"));
    EXPECT_FALSE(fs::exists(models / "case.eib"));
    EXPECT_TRUE(fs::is_empty(models));
}

TEST_F(DISABLED_SolverStartChild, ARecordedExplicitAlgorithmStartsTheExplicitLauncher) {
    if (!MdbIsInitialized())
        MdbReset();
    const int code = -0x400000E0; // the keyword code of "explicit" stored negative
    MdbSetInts(200, 0, &code, 1);
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ui::TheDriver().QueueBoxAnswer(ui::IDYES);
    ASSERT_TRUE(doc->StartSolver());
    const auto argv = Lines(WaitForArgs(args));
    const std::vector<std::string> expected = {host + "VeskExplicit", host + "Ostrand",
                                               (models / "case.vmd").string()};
    EXPECT_EQ(argv, expected);
    MdbFreeAll();
}

TEST_F(DISABLED_SolverStartChild, AMissingSolverIsAskedForAndCancellingKeepsTheOldResults) {
    fs::rename(fs::path(host) / "Quarnex64", fs::path(host) / "Quarnex64.away");
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ui::TheDriver().QueueBoxAnswer(ui::IDYES);
    ui::TheDriver().QueueBoxAnswer(ui::IDYES);     // look for it
    ui::TheDriver().QueueFileAnswer(std::nullopt); // but cancel the file dialog
    EXPECT_FALSE(doc->StartSolver());
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], "Cannot find the Quarnex64, do you want to specify the location ?");
    EXPECT_EQ(ReadText(models / "case.oub"), "old node results");
    EXPECT_EQ(ReadText(models / "case.eib"), "old eigen results");
    // Looking again and picking a program: it gets the model data file only.
    fs::path picked = fs::path(host) / "picked solver";
    WriteRecorder(picked);
    ui::TheDriver().Reset();
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ui::TheDriver().QueueBoxAnswer(ui::IDYES);
    ui::TheDriver().QueueBoxAnswer(ui::IDYES);
    ui::TheDriver().QueueFileAnswer(picked.string());
    EXPECT_TRUE(doc->StartSolver());
    const auto argv = Lines(WaitForArgs(args));
    const std::vector<std::string> expected = {picked.string(), (models / "case.vmd").string()};
    EXPECT_EQ(argv, expected);
    fs::rename(fs::path(host) / "Quarnex64.away", fs::path(host) / "Quarnex64");
}

// The parent: a host folder with blanks holding this program and the stand-in solvers.
TEST(SolverStart, RunsFromTheHostProgramsOwnFolder) {
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "the child runs the checks";
    fs::path folder = fs::temp_directory_path() / ("qx_viewer_" + std::to_string(::getpid())) /
                      "host folder with blanks";
    fs::remove_all(folder.parent_path());
    fs::create_directories(folder);
    const fs::path program = folder / "test_addin_viewer";
    fs::copy_file(win::ExecutablePath(), program);
    for (const char* name : {"Quarnex64", "VeskExplicit"})
        WriteRecorder(folder / name);
    win::ProcessOptions options;
    options.stdoutPath = (folder.parent_path() / "out.txt").string();
    options.stderrPath = (folder.parent_path() / "err.txt").string();
    options.environment[kChildVariable] = "1";
    options.environment["QX_FAKE_ARGS"] = (folder.parent_path() / "args.txt").string();
    // The copy finds the program folder's libraries through the library path.
    options.environment["LD_LIBRARY_PATH"] = fs::path(QX_TOLLEN_LIBRARY).parent_path().string();
    win::Process child;
    ASSERT_TRUE(child.Start({program.string(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=DISABLED_SolverStartChild.*"},
                            options));
    ASSERT_TRUE(child.Wait(300000));
    const std::string out = ReadText(options.stdoutPath);
    EXPECT_EQ(child.ExitCode(), 0) << out << ReadText(options.stderrPath);
    EXPECT_NE(out.find("[  PASSED  ] 4 tests"), std::string::npos) << out;
    fs::remove_all(folder.parent_path());
}

} // namespace

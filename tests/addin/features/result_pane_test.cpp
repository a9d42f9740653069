// The result pane: Analyze and its refusals, reading results (automatic and by the user), the
// results that do not match the case, the solver log, the planar formulation and the SI units
// of the model database. The solver watch runs against a stand-in solver written by the test:
// the parent test copies this program into a host folder of its own with that stand-in beside
// it as "Quarnex64", and runs the watch tests there.
#include "features_support.h"

#include "../viewer/result_fixture.h"
#include "addin/features/fv_result.h"
#include "addin/host/addin_profile.h"
#include "addin/viewer/svdoc.h"
#include "ui/loop.h"
#include "win/module.h"
#include "win/process.h"
#include "win/timer.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"

#include <cerrno>
#include <chrono>
#include <csignal>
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

constexpr const char* kChildVariable = "QX_RESULT_WATCH_CHILD";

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

// Three steps of 20 nodes (the conduction bar's node count) with three items each.
std::vector<unsigned char> ThreeStepResults() {
    fixture::File file;
    for (double t : {0.5, 1.0, 1.5})
        file.steps.push_back(fixture::LinearStep(t, 20, 3));
    return file.Build();
}

// A script that records where its descriptor 47 and standard input lead, then its arguments
// one a line, to the file named by QX_FAKE_ARGS, and ends.
void WriteRecorder(const fs::path& path) {
    std::ofstream(path) << "#!/bin/sh\n"
                           "{ if [ -e /proc/$$/fd/47 ]; then echo inherited; else echo closed; fi\n"
                           "  readlink /proc/$$/fd/0; } > \"$QX_FAKE_ARGS.fd\"\n"
                           "printf '%s\\n' \"$@\" > \"$QX_FAKE_ARGS\"\n";
    fs::permissions(path, fs::perms::owner_all);
}

bool WaitForFile(const fs::path& path, int ms = 10000) {
    for (int k = 0; k < ms / 10 && !fs::exists(path); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

// A case on two millimetre blocks, optionally with a mesh: the conduction bar's model files
// under the case's names, read by the case as its meshed model.
class ResultPaneBase : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name =
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session = std::make_unique<AddinSession>(featuretest::TwoBlocks(), name + ".scene");
        tree = featuretest::NewCase(*session);
        ASSERT_NE(tree, nullptr);
        pane = tree->resultPane;
        ASSERT_NE(pane, nullptr);
        base = tree->GetModelFilePath("");
        ASSERT_FALSE(base.empty());
        savedAutoRead = GetViewerOptions().autoShowContour;
        savedAllow = CFvResult::AllowObsoleteResults();
        // The user selects the "Result" leaf: its pane shows (without a mesh yet).
        tree->SelectLeafOfPane(pane);
        AddinSession::Pump();
        ASSERT_TRUE(pane->IsWindow());
        ui::TheDriver().Reset();
    }
    void TearDown() override {
        GetViewerOptions().autoShowContour = savedAutoRead;
        CFvResult::AllowObsoleteResults() = savedAllow;
        session.reset();
        if (MdbIsInitialized())
            MdbFreeAll();
        for (const char* ext : {".vmd", ".fe", ".geo", ".oub", ".eib", ".log", ".ZSync"})
            fs::remove(base + ext);
    }
    // The case's meshed model, read into its result document; the mesh counts as current.
    void Mesh() {
        for (const char* ext : {".vmd", ".fe", ".geo"})
            fs::copy_file(fs::path(QX_MODELS_DIR) / "conduction_bar" /
                              (std::string("conduction_bar") + ext),
                          base + ext, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(tree->LoadMeshModel());
        tree->sync.meshSync = tree->settings.meshCounter;
        tree->sync.geometrySync = tree->settings.geometryCounter;
    }
    void WriteResults() { fixture::Write(base + ".oub", ThreeStepResults()); }
    // Makes the results match the case (as a successful Analyze does), or not.
    void SetResultsCurrent(bool current) {
        tree->sync.geometrySync = tree->settings.geometryCounter;
        tree->sync.analysisSync = tree->settings.analysisCounter - (current ? 0 : 1);
        tree->sync.analysisMeshSync = tree->sync.meshSync;
        pane->UpdateDisplay();
    }
    std::vector<std::string> Boxes() { return ui::TheDriver().BoxTexts(); }
    std::string LeafText() { return tree->LeafText(tree->FindLeafOfPane(pane)); }
    bool Enabled(int id) {
        ui::Window* control = pane->GetDlgItem(id);
        return control && control->IsWindowEnabled();
    }

    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CFvResult* pane = nullptr;
    std::string base;
    int savedAutoRead = 1, savedAllow = 1;
};

using ResultPane = ResultPaneBase;

} // namespace

// ---------------------------------------------------------------------------------------------
// Analyze and its refusals

TEST_F(ResultPane, AnalyzeWithoutAMeshSaysSoAndWritesNothing) {
    pane->OnAnalyze();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Model must be meshed first."});
    EXPECT_FALSE(fs::exists(base + ".vmd"));
    EXPECT_FALSE(pane->HoldsSolverProcess());
    EXPECT_EQ(pane->watchTimer, 0u);
}

TEST_F(ResultPane, CancellingTheOutOfDateQuestionStartsNothing) {
    Mesh();
    WriteResults();
    const auto before = ReadText(base + ".oub");
    tree->settings.meshCounter++; // the mesh settings changed since the mesh was made
    ui::TheDriver().QueueBoxAnswer(ui::IDCANCEL);
    pane->OnAnalyze();
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Mesh is out of date.\nContinue with possibly innacurate mesh?"});
    EXPECT_FALSE(pane->HoldsSolverProcess());
    EXPECT_EQ(pane->watchTimer, 0u);
    // A started solver would have moved the old results away.
    EXPECT_EQ(ReadText(base + ".oub"), before);
    EXPECT_EQ(pane->analyzedNow, 0);
}

// "AutoSolve" with a current mesh goes straight to Analyze when the results are not current
// (here the model check's questions, answered No, show that it ran) and does nothing more when
// they are; the result leaf is selected either way. Pressed again while it runs, it turns
// itself off.
TEST_F(ResultPane, AutoSolveAnalyzesOnlyWhatIsNotCurrent) {
    Mesh();
    const std::vector<std::string> checkQuestions = {
        "Warning! The model does not contain any BOUNDARY CONDITION information!",
        "Model check contains warning/errors! Continue to analyze the model ?"};
    struct Case {
        bool resultsCurrent;
        std::vector<std::string> boxes;
    } cases[] = {{false, checkQuestions}, {true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resultsCurrent);
        SetResultsCurrent(c.resultsCurrent);
        tree->SelectLeafOfPane(tree->modelPane);
        AddinSession::Pump();
        ui::TheDriver().Reset();
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        ui::TheDriver().QueueBoxAnswer(ui::IDNO);
        const int display = pane->ResultDocument()->displayState;
        tree->OnAutoSolve();
        AddinSession::Pump();
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(tree->autoSolving, 0);
        EXPECT_EQ(tree->currentLeaf, tree->FindLeafOfPane(pane));
        EXPECT_EQ(pane->ResultDocument()->displayState, display);
        EXPECT_FALSE(pane->HoldsSolverProcess());
        EXPECT_FALSE(fs::exists(base + ".oub"));
    }
    ui::TheDriver().Reset();
    tree->autoSolving = 1;
    tree->OnAutoSolve();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Auto Solve turned off"});
    EXPECT_EQ(tree->autoSolving, 0);
}

TEST_F(ResultPane, LoadingTheMeshedModelRefusesAMissingMeshFile) {
    EXPECT_FALSE(tree->LoadMeshModel());
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Model must be meshed before analysis can be done."});
    EXPECT_FALSE(pane->ResultDocument()->modelLoaded);
}

// ---------------------------------------------------------------------------------------------
// Reading results

TEST_F(ResultPane, LeafTextAndScaleLabel) {
    SetResultsCurrent(true);
    EXPECT_EQ(LeafText(), "Result");
    SetResultsCurrent(false);
    EXPECT_EQ(LeafText(), "?* Result");

    struct Row {
        double value;
        int degrees;
        const char* text;
    } rows[] = {{0, 0, "Scale = Off"}, {2.5, 0, "Scale = 2.5"}, {30, 1, "30 Degrees"},
                {0, 1, "0 Degrees"}};
    for (const Row& row : rows) {
        pane->SetScaleText(row.value, row.degrees);
        EXPECT_EQ(pane->GetDlgItemText(CFvResult::kScaleLabel), row.text) << row.value;
    }
}

TEST_F(ResultPane, ObsoleteResultsAreRefusedOrAskedFor) {
    struct Row {
        int allow;
        bool meshCurrent;
        int answer;
        const char* box;
        bool passes;
    } rows[] = {
        {0, true, 0, "Results obsolete or invalid.\nAnalyze again.", false},
        {0, false, 0, "Mesh and Results obsolete or invalid.\nMesh again and Analyze again.",
         false},
        {1, true, ui::IDCANCEL, "Results obsolete.\nTry to use old results?", false},
        {1, false, ui::IDCANCEL, "Mesh and Results obsolete.\nTry to use old results?", false},
        {1, true, ui::IDOK, "Results obsolete.\nTry to use old results?", true},
    };
    Mesh();
    WriteResults();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box);
        ui::TheDriver().Reset();
        CFvResult::AllowObsoleteResults() = row.allow;
        tree->sync.meshSync = tree->settings.meshCounter - (row.meshCurrent ? 0 : 1);
        SetResultsCurrent(false);
        pane->obsoleteShown = 0;
        pane->SetDlgItemText(CFvResult::kObsoleteMark, "");
        pane->ResultDocument()->reader.Reset();
        if (row.answer)
            ui::TheDriver().QueueBoxAnswer(row.answer);
        EXPECT_EQ(pane->EnsureResults(1), row.passes);
        EXPECT_EQ(Boxes(), std::vector<std::string>{row.box});
        EXPECT_EQ(pane->obsoleteShown, row.passes ? 1 : 0);
        EXPECT_EQ(pane->GetDlgItemText(CFvResult::kObsoleteMark),
                  row.passes ? "*Obsolete Results*" : "");
        EXPECT_EQ(pane->ResultDocument()->reader.StepCount() == 3, row.passes);
    }
}

TEST_F(ResultPane, UnusableResultsWithoutASolverAreRefusedAndTheCaseNeedsAnalysis) {
    Mesh();
    SetResultsCurrent(true);
    EXPECT_EQ(LeafText(), "Result");
    // No result file at all: the document marks the results unusable and the case needs
    // analysis again.
    pane->OnReadResults();
    EXPECT_TRUE(pane->ResultDocument()->resultsUnusable);
    EXPECT_FALSE(tree->IsInSync());
    EXPECT_EQ(LeafText(), "?* Result");
    ui::TheDriver().Reset();
    EXPECT_FALSE(pane->EnsureResults(1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Results not usable"});
    // Asked without questions: nothing shown.
    ui::TheDriver().Reset();
    EXPECT_FALSE(pane->EnsureResults(0));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ResultPane, NewResultsEnableReadResultsOrAreReadAutomatically) {
    Mesh();
    SetResultsCurrent(true);
    WriteResults();
    pane->OnReadResults(); // the user reads the first results
    ASSERT_EQ(pane->ResultDocument()->reader.StepCount(), 3);
    const auto start = fs::last_write_time(base + ".oub");
    // Automatic reading off: a changed file only enables "Read Results".
    GetViewerOptions().autoShowContour = 0;
    fs::last_write_time(base + ".oub", start + std::chrono::seconds(5));
    pane->CheckNewResults();
    EXPECT_TRUE(Enabled(CFvResult::kReadResults));
    EXPECT_TRUE(pane->ResultDocument()->HasNewResults());
    pane->OnReadResults();
    EXPECT_FALSE(pane->ResultDocument()->HasNewResults());
    EXPECT_FALSE(Enabled(CFvResult::kReadResults));
    // Automatic reading on: a changed file is read at once.
    GetViewerOptions().autoShowContour = 1;
    fs::last_write_time(base + ".oub", start + std::chrono::seconds(10));
    pane->CheckNewResults();
    EXPECT_FALSE(pane->ResultDocument()->HasNewResults());
    EXPECT_FALSE(Enabled(CFvResult::kReadResults));
    // Not current and obsolete results not allowed: new files do not count.
    CFvResult::AllowObsoleteResults() = 0;
    SetResultsCurrent(false);
    fs::last_write_time(base + ".oub", start + std::chrono::seconds(15));
    pane->CheckNewResults();
    EXPECT_TRUE(pane->ResultDocument()->HasNewResults());
    EXPECT_FALSE(Enabled(CFvResult::kReadResults));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ResultPane, AtMostTwentyAutomaticReadsBetweenTicks) {
    Mesh();
    SetResultsCurrent(true);
    WriteResults();
    pane->OnReadResults();
    GetViewerOptions().autoShowContour = 1;
    const auto start = fs::last_write_time(base + ".oub");
    for (int k = 1; k <= 21; ++k) {
        fs::last_write_time(base + ".oub", start + std::chrono::seconds(k));
        pane->CheckNewResults();
        // A read takes the file's new time; the 21st change is left for the user.
        EXPECT_EQ(pane->ResultDocument()->HasNewResults(), k == 21) << k;
    }
    EXPECT_TRUE(Enabled(CFvResult::kReadResults));
    // A watch tick (no solver held) resets the count and reads again.
    pane->OnSolverTimer();
    EXPECT_FALSE(pane->ResultDocument()->HasNewResults());
    EXPECT_EQ(pane->autoReadCount, 1);
}

TEST_F(ResultPane, AnEmptyResultFileIsOpenedOnceMoreAfterAPause) {
    Mesh();
    std::ofstream(base + ".oub").close(); // the solver has only created it
    const auto bytes = ThreeStepResults();
    // The solver's first step lands while the pane waits before its second look.
    std::thread solver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        fixture::Write(base + ".oub", bytes);
    });
    const int read = pane->ReadResults(1);
    solver.join();
    EXPECT_EQ(read, 1);
    EXPECT_EQ(pane->ResultDocument()->reader.StepCount(), 3);
    // Still empty after the second look: no results.
    std::ofstream(base + ".oub", std::ios::trunc).close();
    pane->ResultDocument()->reader.Reset();
    EXPECT_EQ(pane->ReadResults(1), 0);
}

// ---------------------------------------------------------------------------------------------
// Symbols with results

TEST_F(ResultPane, BoundaryConditionDisplayOption) {
    struct Row {
        int option, shown;
    } rows[] = {{0, 0}, {1, 1}, {2, 1}};
    for (const Row& row : rows) {
        tree->bcDisplayOption = row.option;
        EXPECT_EQ(pane->ShowsBcSymbols(), row.shown) << row.option;
    }
}

// ---------------------------------------------------------------------------------------------
// The solver log

TEST_F(ResultPane, ShowLogWithoutALogNamesTheMissingFile) {
    pane->OnShowLog();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot find log file:\n" + base + ".log"});
}

TEST_F(ResultPane, ShowLogBeforeTheModelWasSavedAsksForASave) {
    const std::string modelPath = tree->document->modelPath;
    const std::string current = GetTreeFlags().currentModelPath;
    tree->document->modelPath.clear();
    GetTreeFlags().currentModelPath.clear();
    pane->OnShowLog();
    tree->document->modelPath = modelPath;
    GetTreeFlags().currentModelPath = current;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Please save Dravel Model and Solve."});
}

TEST_F(ResultPane, ShowLogStartsTheUsersViewerWithThePathAsOneArgument) {
    // A log whose path holds blanks and quotes, as a saved model may.
    const fs::path folder = fs::temp_directory_path() /
                            ("qx_result_log_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path viewer = folder / "viewer";
    WriteRecorder(viewer);
    const fs::path record = folder / "args";
    setenv("QX_FAKE_ARGS", record.c_str(), 1);
    const char* oldVisual = std::getenv("VISUAL");
    const std::string savedVisual = oldVisual ? oldVisual : "";
    setenv("VISUAL", viewer.c_str(), 1);

    const std::string modelPath = tree->document->modelPath;
    tree->document->modelPath = (folder / "my \"model\" v2.scene").string();
    const std::string log = tree->GetModelFilePath("log");
    std::ofstream(log) << "solver log\n";
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 0);
    ASSERT_EQ(::dup2(open, 47), 47);
    ::close(open);
    pane->OnShowLog();
    ::close(47);
    tree->document->modelPath = modelPath;
    if (oldVisual)
        setenv("VISUAL", savedVisual.c_str(), 1);
    else
        unsetenv("VISUAL");

    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(WaitForFile(record));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Lines(ReadText(record)), std::vector<std::string>{log});
    EXPECT_EQ(ReadText(record.string() + ".fd"), "closed\n/dev/null\n");
    fs::remove_all(folder);
}

TEST(LogViewer, FoundByAbsolutePathOnly) {
    const fs::path folder = fs::temp_directory_path() /
                            ("qx_log_viewer_" + std::to_string(::getpid()));
    fs::create_directories(folder / "bin");
    WriteRecorder(folder / "bin" / "myview");
    std::ofstream(folder / "bin" / "plainfile") << "not a program\n";
    const char* names[] = {"VISUAL", "EDITOR", "PATH"};
    std::string saved[3];
    bool had[3];
    for (int k = 0; k < 3; ++k) {
        const char* v = std::getenv(names[k]);
        had[k] = v != nullptr;
        saved[k] = v ? v : "";
    }
    struct Row {
        std::string visual;
        std::string editor;
        std::string path;
        std::string expected;
    } rows[] = {
        {"", "myview", "relative/bin:" + (folder / "bin").string(),
         (folder / "bin" / "myview").string()},
        {(folder / "bin" / "myview").string(), "", "", (folder / "bin" / "myview").string()},
        {"myview", "other", (folder / "bin").string(), (folder / "bin" / "myview").string()},
        // A name found only through a relative folder of PATH is not taken.
        {"myview", "", "bin", ""},
        {"plainfile", "", (folder / "bin").string(), ""},
        {"./bin/myview", "", (folder / "bin").string(), ""},
        {"", "", (folder / "bin").string(), ""}, // no xdg-open there
    };
    fs::current_path(folder);
    for (const Row& row : rows) {
        setenv("VISUAL", row.visual.c_str(), 1);
        setenv("EDITOR", row.editor.c_str(), 1);
        setenv("PATH", row.path.c_str(), 1);
        EXPECT_EQ(FindLogViewer(), row.expected) << row.visual << " " << row.path;
    }
    fs::current_path(fs::temp_directory_path());
    for (int k = 0; k < 3; ++k)
        had[k] ? setenv(names[k], saved[k].c_str(), 1) : unsetenv(names[k]);
    fs::remove_all(folder);
}

// ---------------------------------------------------------------------------------------------
// The model database: planar formulation and SI units

class ModelDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        if (MdbIsInitialized())
            MdbFreeAll();
        MdbReset();
    }
    void TearDown() override { MdbFreeAll(); }
};

TEST_F(ModelDatabase, PlanarOptionsMarkTheFormulationAndTheFieldDimension) {
    AddinSession s(featuretest::TwoBlocks(), "planar.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    struct Row {
        int kind;
        bool planeStress, axisymmetric;
        int dimension;
    } rows[] = {{0, false, false, 3}, {1, false, false, 2}, {2, true, false, 2},
                {3, false, true, 2},  {7, false, false, 3}};
    for (const Row& row : rows) {
        // Records of an earlier formulation go first.
        int one = 1;
        MdbSetInts(db_opt_planestress, 0, &one, 1);
        MdbSetInts(db_opt_axisymmetric, 0, &one, 1);
        tree->settings.subType = row.kind;
        tree->SetPlanarOptions();
        EXPECT_EQ(MdbHasRecord(db_opt_planestress, 0, 0) != 0, row.planeStress) << row.kind;
        EXPECT_EQ(MdbHasRecord(db_opt_axisymmetric, 0, 0) != 0, row.axisymmetric) << row.kind;
        EXPECT_EQ(ModelDimension, row.dimension) << row.kind;
    }
    EXPECT_EQ(db_opt_planestress, 160);
    EXPECT_EQ(db_opt_axisymmetric, 155);
}

TEST_F(ModelDatabase, SiUnitsWithKelvin) {
    int type = 3;
    MdbSetInts(db_unit_system_type, 0, &type, 1);
    // The type known: the stored type stays.
    WriteGlobalUnitsToModel(true);
    EXPECT_EQ(MdbGetInts(db_unit_system_type, 0, 0)[0], 3);
    WriteGlobalUnitsToModel(false);
    EXPECT_EQ(MdbGetInts(db_unit_system_type, 0, 0)[0], 0);
    EXPECT_STREQ(MdbGetText(db_unit_length, 0), "m");
    EXPECT_STREQ(MdbGetText(db_unit_temperature, 0), "K");
    EXPECT_EQ(MdbGetDoubles(db_unit_temperature, 0, 0)[1], 502.0);
    EXPECT_EQ(IsSIUnitsKelvin(), 1);

    struct Row {
        double lengthFactor;
        const char* temperature;
        int expected;
    } rows[] = {{1.000009, "K", 1}, {0.99999, "kelvin", 1}, {1.00002, "K", 0},
                {0.001, "K", 0},    {1.0, "C", 0},          {1.0, nullptr, 0}};
    for (const Row& row : rows) {
        double values[2] = {row.lengthFactor, 1};
        MdbSetDoubles(db_unit_length, 0, values, 2);
        MdbSetText(db_unit_temperature, 0, row.temperature);
        EXPECT_EQ(IsSIUnitsKelvin(), row.expected)
            << row.lengthFactor << " " << (row.temperature ? row.temperature : "(none)");
    }
    // Absent unit records are not checked.
    MdbFreeTable(db_unit_length, 0);
    MdbSetText(db_unit_temperature, 0, "k");
    EXPECT_EQ(IsSIUnitsKelvin(), 1);
}

// ---------------------------------------------------------------------------------------------
// The solver watch, against the stand-in solver beside the copied program

namespace {

// Runs only in the copy: the stand-in solver "Quarnex64" waits for "<model>.go", appends the
// results named by QX_STUB_RESULTS to "<model>.oub", writes "<model>.ended" and ends.
class DISABLED_ResultWatchChild : public ResultPaneBase {
  protected:
    void SetUp() override {
        if (!std::getenv(kChildVariable))
            GTEST_SKIP() << "runs from the copied host folder only";
        win::UseVirtualClock(0);
        ResultPaneBase::SetUp();
        stub = base + ".stub";
        fixture::Write(stub, ThreeStepResults());
        setenv("QX_STUB_RESULTS", stub.c_str(), 1);
        Mesh();
        SetResultsCurrent(false); // nothing analysed yet
    }
    void TearDown() override {
        if (!std::getenv(kChildVariable))
            return;
        std::ofstream(base + ".go").close();
        if (pane && pane->HoldsSolverProcess())
            pane->ResultDocument()->SolverProcess()->Wait(10000);
        ResultPaneBase::TearDown();
        for (const char* ext : {".stub", ".go", ".ended", ".junk"})
            fs::remove(base + ext);
        ui::Loop::Instance().Reset();
        win::UseSystemClock();
    }
    // Analyze as the user answers it: no boundary conditions, go on anyway.
    void Analyze() {
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        ui::TheDriver().QueueBoxAnswer(ui::IDYES);
        pane->OnAnalyze();
    }
    // Lets the stand-in finish and waits until it has ended (not reaped).
    void LetTheSolverEnd() {
        std::ofstream(base + ".go").close();
        ASSERT_TRUE(WaitForFile(base + ".ended"));
        const pid_t pid = pane->ResultDocument()->SolverProcess()->Pid();
        for (int k = 0; k < 1000; ++k) {
            std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
            size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the stand-in solver did not end";
    }
    std::string stub;
};

} // namespace

TEST_F(DISABLED_ResultWatchChild, AnalyzeStartsTheSolverAndTheWatchReadsAndReapsIt) {
    GetViewerOptions().autoShowContour = 1;
    Analyze();
    ASSERT_TRUE(pane->HoldsSolverProcess());
    EXPECT_EQ(pane->watchTimer, CFvResult::kWatchTimer);
    EXPECT_EQ(pane->analyzedNow, 1);
    EXPECT_TRUE(tree->IsInSync());
    EXPECT_EQ(LeafText(), "Result");
    EXPECT_TRUE(fs::exists(base + ".ZSync"));
    const pid_t pid = pane->ResultDocument()->SolverProcess()->Pid();

    // Ticks while the solver runs: nothing new, the watch goes on.
    ui::Loop::Instance().AdvanceClock(2000);
    EXPECT_TRUE(pane->HoldsSolverProcess());
    EXPECT_EQ(pane->watchTimer, CFvResult::kWatchTimer);
    EXPECT_FALSE(fs::exists(base + ".oub"));

    // The solver ends between two ticks: the next tick reads its results, forgets and reaps
    // the process and stops the watch.
    LetTheSolverEnd();
    ui::Loop::Instance().AdvanceClock(1000);
    EXPECT_EQ(pane->ResultDocument()->reader.StepCount(), 3);
    EXPECT_EQ(pane->analyzedNow, 0);
    EXPECT_FALSE(pane->HoldsSolverProcess());
    EXPECT_EQ(pane->watchTimer, 0u);
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH); // reaped: no zombie left
    // No more ticks.
    const int count = pane->autoReadCount;
    ui::Loop::Instance().AdvanceClock(3000);
    EXPECT_EQ(pane->autoReadCount, count);
    // Boundary-condition question and its answer only.
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(DISABLED_ResultWatchChild, WithoutAutomaticReadingNewResultsOnlyEnableReadResults) {
    GetViewerOptions().autoShowContour = 0;
    Analyze();
    ASSERT_TRUE(pane->HoldsSolverProcess());
    EXPECT_FALSE(Enabled(CFvResult::kReadResults));
    LetTheSolverEnd();
    ui::Loop::Instance().AdvanceClock(1000);
    EXPECT_FALSE(pane->HoldsSolverProcess());
    EXPECT_EQ(pane->watchTimer, 0u);
    EXPECT_FALSE(pane->ResultDocument()->reader.HeaderRead());
    EXPECT_TRUE(Enabled(CFvResult::kReadResults));
    pane->SendMessage(ui::WM_COMMAND, ui::MakeWParam(CFvResult::kReadResults, 0), 0);
    EXPECT_EQ(pane->ResultDocument()->reader.StepCount(), 3);
}

TEST_F(DISABLED_ResultWatchChild, HidingThePaneStopsTheWatchAndShowingItRestartsIt) {
    Analyze();
    ASSERT_EQ(pane->watchTimer, CFvResult::kWatchTimer);
    tree->SelectLeafOfPane(tree->meshPane);
    AddinSession::Pump();
    EXPECT_EQ(pane->watchTimer, 0u);
    ui::Loop::Instance().AdvanceClock(3000);
    EXPECT_TRUE(pane->HoldsSolverProcess()); // nobody looked
    tree->SelectLeafOfPane(pane);
    AddinSession::Pump();
    EXPECT_EQ(pane->watchTimer, CFvResult::kWatchTimer);
    // The case sees the run (its close, copy and delete ask about it) and can stop it.
    EXPECT_TRUE(tree->SolverRunning());
    const pid_t pid = pane->ResultDocument()->SolverProcess()->Pid();
    tree->TerminateSolver();
    EXPECT_FALSE(tree->SolverRunning());
    EXPECT_FALSE(pane->HoldsSolverProcess());
    EXPECT_EQ(pane->watchTimer, 0u);
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// The parent: copies this program into a host folder with the stand-in solver beside it.
TEST(ResultWatch, RunsAgainstAStandInSolver) {
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "the child runs the checks";
    fs::path folder = fs::temp_directory_path() /
                      ("qx_result_watch_" + std::to_string(::getpid())) / "host folder";
    fs::remove_all(folder.parent_path());
    fs::create_directories(folder);
    const fs::path program = folder / "test_addin_features";
    fs::copy_file(win::ExecutablePath(), program);
    std::ofstream(folder / "Quarnex64")
        << "#!/bin/sh\n"
           "m=\"${1%.vmd}\"\n"
           "i=0\n"
           "while [ ! -e \"$m.go\" ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
           "cat \"$QX_STUB_RESULTS\" >> \"$m.oub\"\n"
           "echo ended > \"$m.ended\"\n";
    fs::permissions(folder / "Quarnex64", fs::perms::owner_all);
    win::ProcessOptions options;
    options.stdoutPath = (folder.parent_path() / "out.txt").string();
    options.stderrPath = (folder.parent_path() / "err.txt").string();
    options.environment[kChildVariable] = "1";
    options.environment["LD_LIBRARY_PATH"] = fs::path(QX_TOLLEN_LIBRARY).parent_path().string();
    win::Process child;
    ASSERT_TRUE(child.Start({program.string(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=DISABLED_ResultWatchChild.*"},
                            options));
    ASSERT_TRUE(child.Wait(300000));
    const std::string out = ReadText(options.stdoutPath);
    EXPECT_EQ(child.ExitCode(), 0) << out << ReadText(options.stderrPath);
    EXPECT_NE(out.find("[  PASSED  ] 3 tests"), std::string::npos) << out;
    fs::remove_all(folder.parent_path());
}

// The result document on the solver's own output: models of tests/models run through
// Quarnex64 as a user would, their results read by the document and compared with the
// closed-form answers and with the independent reader of tests/verification.
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "ui/driver.h"
#include "ui/msgbox.h"
#include "verification/result_reader.h"
#include "win/process.h"

#include "core/mdb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SolverOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("qx_viewer_run_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        ui::TheDriver().Reset();
        previous = ui::SetMessageBoxDriver(&boxes);
    }
    void TearDown() override {
        doc.ClearResults(0);
        ui::SetMessageBoxDriver(previous);
        fs::remove_all(folder);
    }
    // Copies a model of tests/models as "model", editing its data file with `edit`.
    void CopyModel(const std::string& name, const std::string& from = "",
                   const std::string& to = "") {
        for (const char* ext : {".vmd", ".fe", ".geo"})
            fs::copy_file(fs::path(QX_MODELS_DIR) / name / (name + ext),
                          folder / (std::string("model") + ext));
        if (from.empty())
            return;
        std::ifstream in(folder / "model.vmd");
        std::stringstream text;
        text << in.rdbuf();
        std::string vmd = text.str();
        const size_t at = vmd.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        vmd.replace(at, from.size(), to);
        std::ofstream(folder / "model.vmd", std::ios::trunc) << vmd;
    }
    // Runs Quarnex64 on the model as the add-in starts it; true after a clean run.
    bool Run() {
        win::Process process;
        win::ProcessOptions options;
        options.workingFolder = folder.string();
        options.stdinPath = "/dev/null";
        options.stdoutPath = (folder / "stdout.txt").string();
        options.stderrPath = (folder / "stderr.txt").string();
        options.environment["XDG_CONFIG_HOME"] = (folder / "config").string();
        if (!process.Start({QX_QUARNEX64_PATH, (folder / "model.vmd").string(), "-o", "autoexit"},
                           options))
            return false;
        process.Wait();
        return process.ExitCode() == 0;
    }
    std::string Oub() const { return (folder / "model.oub").string(); }

    fs::path folder;
    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous = nullptr;
    CSVDoc doc;
};

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

int64_t Le(const std::vector<unsigned char>& b, size_t at, int n) {
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k)
        v = v << 8 | b[at + k];
    return static_cast<int64_t>(v);
}

// Start and end offsets of the complete steps, walked from the format alone.
std::vector<std::pair<int64_t, int64_t>> StepRanges(const std::vector<unsigned char>& b) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (int64_t at = Le(b, 68, 4); at + 56 <= int64_t(b.size());) {
        const int64_t end = Le(b, at + 24, 8);
        if (end <= at || end > int64_t(b.size()))
            break;
        ranges.push_back({at, end});
        at = end;
    }
    return ranges;
}

TEST_F(SolverOutputTest, ConductionBarGivesTheLinearTemperatureAtEveryNode) {
    CopyModel("conduction_bar");
    ASSERT_TRUE(Run());
    ASSERT_TRUE(doc.OnOpenDocument((folder / "model.vmd").string()));
    ASSERT_TRUE(doc.reader.HeaderRead());
    EXPECT_FALSE(doc.reader.Stepping());
    ASSERT_EQ(doc.reader.StepCount(), 1);
    for (const char* item : {"temp", "tflux_x", "tflux_y", "tflux_z", "error_norm", "sum_t"})
        EXPECT_NE(FindNodeItemIndex(item), -1) << item;
    const int temp = FindNodeItemIndex("temp"), flux = FindNodeItemIndex("tflux_x");
    verify::ResultFile independent = verify::ReadResultFile(Oub());
    ASSERT_TRUE(independent.ok) << independent.error;
    const int last = MdbLastIndex(1, nullptr, 0);
    ASSERT_EQ(last, 20);
    double v = 0;
    EXPECT_FALSE(doc.GetNodeValue(&v, 0, temp));
    for (int n = 1; n <= last; ++n) {
        const double x = MdbGetDoubles(1, n, 0)[0];
        ASSERT_TRUE(doc.GetNodeValue(&v, n, temp)) << n;
        EXPECT_NEAR(v, 25.0 * x, 1e-4 * 100) << n; // T = 25 x, 0.01 % of the range
        EXPECT_EQ(v, independent.steps[0].values[n][independent.Item("temp")]);
        ASSERT_TRUE(doc.GetNodeValue(&v, n, flux)) << n;
        EXPECT_NEAR(v, -1250.0, 1250.0 * 1e-4) << n;
    }
    EXPECT_EQ(doc.StepText(doc.currentStep), "Step:Time 1: 1");
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(SolverOutputTest, RampedBarGivesAZeroStateAndFourSteps) {
    // The end load ramps with its time curve over four steps of 0.25.
    CopyModel("bar_axial", "sys_timestep 0 1 1 1", "sys_timestep 0 1 1 0.25");
    ASSERT_TRUE(Run());
    ASSERT_TRUE(doc.OnOpenDocument((folder / "model.vmd").string()));
    ASSERT_TRUE(doc.reader.Stepping());
    ASSERT_EQ(doc.reader.StepCount(), 4);
    ASSERT_EQ(GetLastResultStep(), 4);
    for (int s = 0; s <= 4; ++s)
        EXPECT_NEAR(GetResultStepTime(s), 0.25 * s, 1e-12) << s;
    const int dispx = FindNodeItemIndex("dispx");
    ASSERT_EQ(dispx, GetResultTables().wellKnown[kItemDispX]);
    const int last = MdbLastIndex(1, nullptr, 0);
    double v = -1;
    doc.currentStep = 0;
    for (int n = 1; n <= last; ++n) {
        ASSERT_TRUE(doc.GetNodeValue(&v, n, dispx)) << n;
        EXPECT_EQ(v, 0.0);
    }
    verify::ResultFile independent = verify::ReadResultFile(Oub());
    ASSERT_TRUE(independent.ok) << independent.error;
    ASSERT_EQ(independent.steps.size(), 4u);
    doc.currentStep = 4;
    for (int n = 1; n <= last; ++n) {
        const double x = MdbGetDoubles(1, n, 0)[0];
        ASSERT_TRUE(doc.GetNodeValue(&v, n, dispx)) << n;
        EXPECT_NEAR(v, 0.005 * x, 0.02 * 1e-4) << n; // u = F x / (E A)
        for (int s = 1; s <= 4; ++s) {
            double w = 0;
            ASSERT_TRUE(doc.ReadNodeValueAt(&w, s, n, dispx));
            EXPECT_EQ(w, independent.steps[s - 1].values[n][independent.Item("dispx")]);
        }
    }
    EXPECT_EQ(doc.StepText(4), "Step:Time 4: 1");

    // Cut at every 4th byte: exactly the steps whose end lies within the cut.
    const std::vector<unsigned char> whole = ReadBytes(Oub());
    const auto ranges = StepRanges(whole);
    ASSERT_EQ(ranges.size(), 4u);
    const int64_t names = Le(whole, 68, 4);
    for (size_t cut = size_t(names); cut <= whole.size(); cut += 4) {
        std::ofstream(Oub(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(cut));
        doc.reader.Reset();
        ASSERT_TRUE(doc.reader.ReadHeaderAndSteps()) << cut;
        int expected = 0;
        for (const auto& r : ranges)
            expected += r.second <= int64_t(cut) ? 1 : 0;
        ASSERT_EQ(doc.reader.StepCount(), expected) << cut;
    }
    // A header whose end offset is 0 ends the list; after its rewrite the change test counts it.
    std::vector<unsigned char> writing = whole;
    for (int k = 0; k < 8; ++k)
        writing[ranges[2].first + 24 + k] = 0;
    std::ofstream(Oub(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(writing.data()), std::streamsize(writing.size()));
    doc.reader.Reset();
    ASSERT_TRUE(doc.reader.ReadHeaderAndSteps());
    EXPECT_EQ(doc.reader.StepCount(), 2);
    std::ofstream(Oub(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size()));
    fs::last_write_time(Oub(), fs::last_write_time(Oub()) + std::chrono::seconds(1));
    EXPECT_TRUE(doc.reader.CheckChanged(false));
    EXPECT_EQ(doc.reader.StepCount(), 4);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(SolverOutputTest, ALiveRunIsFollowedStepByStep) {
    // Two hundred steps of 0.005; the document polls the growing file as the result pane does.
    CopyModel("bar_axial", "sys_timestep 0 1 1 1", "sys_timestep 0 1 1 0.005");
    ASSERT_TRUE(doc.InsertModel((folder / "model.vmd").string()));
    doc.SetModelPath((folder / "model.vmd").string());
    win::Process process;
    win::ProcessOptions options;
    options.workingFolder = folder.string();
    options.stdinPath = "/dev/null";
    options.stdoutPath = (folder / "stdout.txt").string();
    options.stderrPath = (folder / "stderr.txt").string();
    options.environment["XDG_CONFIG_HOME"] = (folder / "config").string();
    ASSERT_TRUE(process.Start(
        {QX_QUARNEX64_PATH, (folder / "model.vmd").string(), "-o", "autoexit"}, options));
    doc.awaitingResults = true;
    int lastCount = 0, polls = 0, checked = 0;
    auto poll = [&] {
        if (!doc.HasNewResults())
            return;
        ++polls;
        if (!doc.OpenResults(false)) {
            doc.awaitingResults = true; // the file is still empty: look again
            return;
        }
        const int count = doc.reader.StepCount();
        ASSERT_GE(count, lastCount);
        lastCount = count;
        if (count == 0)
            return;
        verify::ResultFile independent = verify::ReadResultFile(Oub());
        ASSERT_TRUE(independent.ok) << independent.error;
        ASSERT_GE(int(independent.steps.size()), count);
        ASSERT_EQ(doc.currentStep, count);
        const int dispx = FindNodeItemIndex("dispx"), item = independent.Item("dispx");
        ASSERT_GE(dispx, 0);
        for (int n = 1; n <= 20; ++n) {
            double v = 0;
            ASSERT_TRUE(doc.GetNodeValue(&v, n, dispx));
            ASSERT_EQ(v, independent.steps[count - 1].values[n][item]) << n;
        }
        ++checked;
    };
    while (process.IsRunning()) {
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(process.ExitCode(), 0);
    // The run has ended: the pane opens the results once more (a header rewritten within the
    // file clock's tick of the step's own write changes neither time nor size).
    ASSERT_TRUE(doc.OpenResults(false));
    EXPECT_GE(doc.reader.StepCount(), lastCount);
    lastCount = doc.reader.StepCount();
    EXPECT_EQ(lastCount, 200);
    EXPECT_EQ(int(verify::ReadResultFile(Oub()).steps.size()), 200);
    EXPECT_GE(checked, 2) << polls;
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(SolverOutputTest, ResultsOfAnotherMeshAreReportedOnceWithTheNodeCounts) {
    CopyModel("unit_cube");
    ASSERT_TRUE(Run());
    fs::rename(Oub(), folder / "cube.oub");
    for (const char* ext : {".vmd", ".fe", ".geo"})
        fs::remove(folder / (std::string("model") + ext));
    CopyModel("conduction_bar");
    fs::rename(folder / "cube.oub", Oub());
    ASSERT_TRUE(doc.OnOpenDocument((folder / "model.vmd").string()));
    double v = -1;
    const int last = MdbLastIndex(1, nullptr, 0);
    for (int n = 1; n <= last; ++n) {
        ASSERT_TRUE(doc.GetNodeValue(&v, n, 0)) << n;
        EXPECT_EQ(v, 0.0);
    }
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Invalid Result (.oub) file.\nStep = 0, nNode = 8, MDB Node = 20");
}

} // namespace

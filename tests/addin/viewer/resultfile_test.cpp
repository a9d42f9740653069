// The result document's reader on result files built in code: steps and values, the step
// scan while the solver writes, and damaged or foreign files (one message, no results, never
// a crash or a hang).
#include "addin/viewer/result_fixture.h"

#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "ui/driver.h"
#include "ui/msgbox.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kLastNode = 20; // conduction_bar: nodes 1..20

// Each test gets its own temporary folder, named from the process id and the test, with the sample
// model copied in as model.vmd, .fe and .geo. The result file is then written beside it as
// model.oub, where the document looks for results. Message boxes go to a recording driver, so a
// test can count and read them. SetUp's assertions skip the test body when they fail, but TearDown
// still runs.
class ResultReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("qx_viewer_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id would make copy_file fail,
        // because it refuses to overwrite by default.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* ext : {".vmd", ".fe", ".geo"})
            fs::copy_file(fs::path(QX_MODELS_DIR) / "conduction_bar" /
                              (std::string("conduction_bar") + ext),
                          folder / (std::string("model") + ext));
        ui::TheDriver().Reset();
        // Installed before the model is loaded, so a message raised during loading is recorded
        // too. The driver in force until now is kept for TearDown.
        previous = ui::SetMessageBoxDriver(&boxes);
        ASSERT_TRUE(doc.InsertModel((folder / "model.vmd").string()));
        // The built steps and the expected values assume nodes 1..20, so a changed sample model
        // stops here and not in a confusing value check.
        ASSERT_EQ(MdbLastIndex(1, nullptr, 0), kLastNode);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the results go first, while the folder and the recording driver
        // are still in place.
        doc.ClearResults(0);
        ui::SetMessageBoxDriver(previous);
        fs::remove_all(folder);
    }
    std::string Oub() const { return (folder / "model.oub").string(); }
    // Writes the file and reads it as a new run's results.
    bool Read(const std::vector<unsigned char>& bytes) {
        // Reset comes between writing and reading so that nothing learnt from the previous file
        // carries over. Tests that call Read in a loop on one document depend on this.
        fixture::Write(Oub(), bytes);
        doc.reader.Reset();
        return doc.reader.ReadHeaderAndSteps();
    }
    // Sets the file's time a second on, as a later write by the solver would.
    void Touch() {
        // Two writes in quick succession can carry the same file time, so the time is moved on
        // explicitly and does not depend on the clock's resolution.
        fs::last_write_time(Oub(), fs::last_write_time(Oub()) + std::chrono::seconds(1));
    }
    // Three steps of three items per node. The value of item i at node n and time t is n * 10 + i
    // + t, so a wrong node, item or step shows up in the number: node 7, item 1 at time 1.0 gives
    // 72.
    static fixture::File ThreeSteps() {
        fixture::File f;
        for (double t : {0.5, 1.0, 1.5})
            f.steps.push_back(fixture::LinearStep(t, kLastNode, 3));
        return f;
    }
    std::vector<std::string> Boxes() const { return boxes.Texts(); }

    fs::path folder;
    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous = nullptr;
    CSVDoc doc;
};

// A stepping file gets a zero state in front of its own steps, so document step s is file step s -
// 1. Three file steps give document steps 0..3, and the last index equals the step count.
TEST_F(ResultReaderTest, SteppingFileGivesZeroStateAndEveryStep) {
    fixture::File f = ThreeSteps();
    ASSERT_TRUE(Read(f.Build()));
    EXPECT_TRUE(doc.reader.Stepping());
    EXPECT_EQ(doc.reader.StepCount(), 3);
    ASSERT_EQ(GetLastResultStep(), 3);
    const double times[] = {0.0, 0.5, 1.0, 1.5};
    for (int s = 0; s <= 3; ++s)
        EXPECT_DOUBLE_EQ(GetResultStepTime(s), times[s]) << s;
    // A step past the last one yields this fixed marker time.
    EXPECT_DOUBLE_EQ(GetResultStepTime(4), -1.23456789e-39);
    EXPECT_EQ(FindNodeItemIndex("dispy"), 1);
    EXPECT_EQ(GetResultTables().wellKnown[kItemDispX], 0);
    EXPECT_TRUE(GetResultTables().hasDisplacement);

    // Document step 0: every node present with zeros, node 0 absent.
    doc.currentStep = 0;
    // Starts at -1 so that a zero afterwards proves the call wrote the value.
    double v = -1;
    for (int n = 1; n <= kLastNode; ++n) {
        ASSERT_TRUE(doc.GetNodeValue(&v, n, 2)) << n;
        EXPECT_EQ(v, 0.0);
    }
    EXPECT_FALSE(doc.GetNodeValue(&v, 0, 0));
    EXPECT_FALSE(doc.GetNodeValue(&v, kLastNode + 1, 0));
    EXPECT_FALSE(doc.GetNodeValue(&v, 1, 3)); // beyond the three items
    // Document step 2 = file step 1 (time 1.0): from the block and straight from the file.
    doc.currentStep = 2;
    ASSERT_TRUE(doc.GetNodeValue(&v, 7, 1));
    EXPECT_FLOAT_EQ(v, 7 * 10 + 1 + 1.0);
    // Takes the step as an argument and leaves currentStep alone: step 3 gives 70 + 1 + 1.5 = 72.5
    // here, while GetNodeValues below still answers for step 2 with 70 + 2 + 1 = 73.
    ASSERT_TRUE(doc.ReadNodeValueAt(&v, 3, 7, 1));
    EXPECT_FLOAT_EQ(v, 7 * 10 + 1 + 1.5);
    EXPECT_TRUE(doc.ReadNodeValueAt(&v, 0, 7, 1));
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(doc.ReadNodeValueAt(&v, 4, 7, 1));
    double values[8] = {};
    // The result is the number of items, 3, not the size of the buffer, 8.
    EXPECT_EQ(doc.reader.GetNodeValues(values, 8, 7), 3);
    EXPECT_FLOAT_EQ(values[2], 7 * 10 + 2 + 1.0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(doc.StepText(2), "Step:Time 2: 1");
}

// Cuts the file at every length, as a reader could find it while it is being written. There are
// three outcomes: an empty file fails silently, a cut inside the header or names fails with one
// message, and any longer file succeeds with the steps that are complete.
TEST_F(ResultReaderTest, FileCutAtEveryByteGivesExactlyTheStepsWithin) {
    fixture::File f = ThreeSteps();
    const std::vector<unsigned char> whole = f.Build();
    // A step ends where the next one starts, and the last one ends with the file, so the starts
    // from the second step on plus the total size give all three ends.
    std::vector<size_t> ends;
    for (size_t s = 1; s < f.stepAt.size(); ++s)
        ends.push_back(f.stepAt[s]);
    ends.push_back(whole.size());
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const size_t shown = Boxes().size();
        const bool ok = Read(std::vector<unsigned char>(whole.begin(), whole.begin() + cut));
        if (cut == 0) {
            // Just created by the solver: silence until the next look.
            EXPECT_FALSE(ok);
            EXPECT_EQ(Boxes().size(), shown);
            continue;
        }
        if (cut < f.dataOffset) {
            EXPECT_FALSE(ok) << cut;
            ASSERT_EQ(Boxes().size(), shown + 1) << cut;
            EXPECT_EQ(GetLastResultStep(), -1) << cut;
            continue;
        }
        ASSERT_TRUE(ok) << cut;
        int expected = 0;
        // A step counts only when its last byte is present. A cut exactly at dataOffset succeeds
        // with 0 steps, and one byte short of the whole file gives 2.
        for (size_t end : ends)
            expected += end <= cut ? 1 : 0;
        EXPECT_EQ(doc.reader.StepCount(), expected) << cut;
        EXPECT_EQ(GetLastResultStep(), expected) << cut; // stepping: record 0 is the zero state
        EXPECT_EQ(Boxes().size(), shown) << cut;
    }
}

TEST_F(ResultReaderTest, DamagedOrForeignFilesGiveOneMessageAndNoResults) {
    struct Case {
        const char* what;
        // Receives the built file for its offsets (dataOffset, stepAt) and the bytes to spoil.
        std::function<void(fixture::File&, std::vector<unsigned char>&)> damage;
    };
    // The bytes are moved into the writer, patched at one offset and moved back, so the length
    // stays the same and only the field under test differs.
    auto i32 = [](std::vector<unsigned char>& b, size_t at, int32_t v) {
        fixture::Bytes w{std::move(b)};
        w.SetI32(at, v);
        b = std::move(w.b);
    };
    auto i64 = [](std::vector<unsigned char>& b, size_t at, int64_t v) {
        fixture::Bytes w{std::move(b)};
        w.SetI64(at, v);
        b = std::move(w.b);
    };
    // Offsets up to 84 lie in the file header. Those relative to stepAt lie in a step's header:
    // the node count at 16, the end offset at 24, the node block at 32 and the element block at
    // 40. The two end offsets that point backwards matter most, since a scan that simply followed
    // them would never finish.
    const std::vector<Case> cases = {
        {"other header word", [&](auto&, auto& b) { i32(b, 0, 0x00EF005D); }},
        {"other step header size", [&](auto&, auto& b) { i32(b, 52, 64); }},
        {"other element head size", [&](auto&, auto& b) { i32(b, 56, 16); }},
        {"a text file",
         [](auto&, auto& b) {
             std::string text(200, 'x');
             b.assign(text.begin(), text.end());
         }},
        {"huge values per node", [&](auto&, auto& b) { i32(b, 72, 0x7FFFFFFF); }},
        {"no values per node", [&](auto&, auto& b) { i32(b, 72, 0); }},
        {"negative element count", [&](auto&, auto& b) { i32(b, 76, -5); }},
        {"huge element count", [&](auto&, auto& b) { i32(b, 84, 0x40000000); }},
        {"name block beyond the file", [&](auto&, auto& b) { i32(b, 68, 0x7FFFFFF0); }},
        {"name block inside the header", [&](auto&, auto& b) { i32(b, 68, 40); }},
        {"a name without its end",
         [](auto& f, auto& b) {
             // Overwrites every zero byte up to the data, so no name in the block has a terminator
             // left and a search for one would run on into the step data.
             for (size_t k = 92; k < f.dataOffset; ++k)
                 if (b[k] == 0)
                     b[k] = 'x';
         }},
        {"end offset back at its own start",
         [&](auto& f, auto& b) { i64(b, f.stepAt[1] + 24, int64_t(f.stepAt[1])); }},
        {"end offset back to an earlier step",
         [&](auto& f, auto& b) { i64(b, f.stepAt[2] + 24, int64_t(f.stepAt[0])); }},
        {"node block before its step", [&](auto& f, auto& b) { i64(b, f.stepAt[1] + 32, 10); }},
        {"node count beyond its step",
         [&](auto& f, auto& b) { i32(b, f.stepAt[0] + 16, 0x7FFFFFFF); }},
        {"negative node count", [&](auto& f, auto& b) { i32(b, f.stepAt[0] + 16, -3); }},
        {"element block beyond its step",
         [&](auto& f, auto& b) { i64(b, f.stepAt[0] + 40, int64_t(b.size()) + 100); }},
    };
    for (const Case& c : cases) {
        const size_t shown = Boxes().size();
        // Built afresh for each case, so one case's damage cannot reach the next.
        fixture::File f = ThreeSteps();
        std::vector<unsigned char> bytes = f.Build();
        c.damage(f, bytes);
        EXPECT_FALSE(Read(bytes)) << c.what;
        ASSERT_EQ(Boxes().size(), shown + 1) << c.what;
        // rfind with position 0 tests for a prefix; the text after the first line may differ
        // between cases.
        EXPECT_EQ(Boxes().back().rfind("Invalid Result (.oub) file.\n", 0), 0u) << Boxes().back();
        EXPECT_EQ(GetLastResultStep(), -1) << c.what;
        // Even the item names are gone, also when the damage sits in a later step and the header
        // itself was readable.
        EXPECT_EQ(FindNodeItemIndex("dispx"), -1) << c.what;
        double v = 1;
        doc.currentStep = 1;
        // A failed read still writes the value: v goes from 1 to 0.
        EXPECT_FALSE(doc.GetNodeValue(&v, 3, 0)) << c.what;
        EXPECT_EQ(v, 0.0);
    }
}

TEST_F(ResultReaderTest, StepStillBeingWrittenEndsTheListUntilItsHeaderIsRewritten) {
    fixture::File f = ThreeSteps();
    std::vector<unsigned char> bytes = f.Build();
    fixture::Bytes w{bytes};
    // An end offset of 0 marks a step whose header has not been completed, so the list stops after
    // the two steps before it.
    w.SetI64(f.stepAt[2] + 24, 0);
    ASSERT_TRUE(Read(w.b));
    EXPECT_EQ(doc.reader.StepCount(), 2);
    EXPECT_FALSE(doc.reader.CheckChanged(false)); // nothing new yet
    // An end offset beyond the file (the rest not yet written) also ends the list quietly.
    w.SetI64(f.stepAt[2] + 24, int64_t(bytes.size()) + 4096);
    fixture::Write(Oub(), w.b);
    Touch();
    // True means the file changed and was scanned again, not that a step was added: the count
    // stays at 2.
    EXPECT_TRUE(doc.reader.CheckChanged(false));
    EXPECT_EQ(doc.reader.StepCount(), 2);
    // The solver rewrites the header: the next change test counts the step.
    fixture::Write(Oub(), bytes);
    // Touch left the old file a second ahead of the clock and this write set the time back to now.
    // Adding two seconds makes the new time later than the old one, where one second might only
    // equal it.
    fs::last_write_time(Oub(), fs::last_write_time(Oub()) + std::chrono::seconds(2));
    EXPECT_TRUE(doc.reader.CheckChanged(false));
    EXPECT_EQ(doc.reader.StepCount(), 3);
    EXPECT_EQ(GetLastResultStep(), 3);
    EXPECT_TRUE(Boxes().empty());
}

// Opening succeeds without a message even when the file has no step yet. With flag 2 (stepping)
// the zero state still exists and has a label; without it there is no step at all and the label is
// empty.
TEST_F(ResultReaderTest, WithoutACompleteStepTheCurrentStepIsZero) {
    struct Case {
        int32_t flags;
        const char* text;
    } cases[] = {{2, "Step:Time 0: 0"}, {1, ""}, {0, ""}};
    for (const Case& c : cases) {
        fixture::File f;
        f.flags = c.flags;
        fixture::Write(Oub(), f.Build());
        doc.reader.Reset();
        EXPECT_TRUE(doc.OpenResults(false)) << c.flags;
        EXPECT_EQ(doc.currentStep, 0) << c.flags;
        EXPECT_EQ(doc.StepText(doc.currentStep), c.text) << c.flags;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ResultReaderTest, NodesBeyondTheStepsOwnBlockAreAbsent) {
    // A file whose node count may change between steps: the step holds nodes 0..10 only.
    fixture::File f;
    // 2 makes it a stepping file, so document steps 1 and 2 are the two steps added below; 8 lets
    // their node counts differ.
    f.flags = 2 | 8;
    f.steps.push_back(fixture::LinearStep(1.0, 10, 3));
    f.steps.push_back(fixture::LinearStep(2.0, kLastNode, 3));
    ASSERT_TRUE(Read(f.Build()));
    double v = -1;
    // Node 15 is outside the first step's nodes 0..10, so the read fails and sets v to 0. The
    // second step holds it and gives 15 * 10 + 0 + 2 = 152. GetNodeValue must refuse the node in
    // the same way.
    EXPECT_FALSE(doc.ReadNodeValueAt(&v, 1, 15, 0)); // not taken from the next step's block
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(doc.ReadNodeValueAt(&v, 2, 15, 0));
    EXPECT_FLOAT_EQ(v, 15 * 10 + 2.0);
    doc.currentStep = 1;
    EXPECT_FALSE(doc.GetNodeValue(&v, 15, 0));
    ASSERT_TRUE(doc.GetNodeValue(&v, 5, 2));
    EXPECT_FLOAT_EQ(v, 5 * 10 + 2 + 1.0);
    EXPECT_TRUE(Boxes().empty());
}

// A node count that differs from the model's does not fail the read. Values then come back as
// present but zero for all 20 model nodes, even nodes 1..8 that the file does hold, and the 22 or
// so reads share one message.
TEST_F(ResultReaderTest, ResultsOfAnotherModelAreReportedOnceAndReadAsZeros) {
    fixture::File f;
    f.flags = 1; // a single-step file of an 8-node model
    f.steps.push_back(fixture::LinearStep(1.0, 8, 3));
    f.steps.push_back(fixture::LinearStep(2.0, 8, 3));
    ASSERT_TRUE(Read(f.Build()));
    double v = -1;
    // Without the stepping flag no zero state is put in front, so document step 0 is the file's
    // first step.
    doc.currentStep = 0;
    for (int n = 1; n <= kLastNode; ++n) {
        ASSERT_TRUE(doc.GetNodeValue(&v, n, 0)) << n;
        EXPECT_EQ(v, 0.0);
    }
    doc.currentStep = 1;
    EXPECT_TRUE(doc.GetNodeValue(&v, 3, 1));
    EXPECT_EQ(v, 0.0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Invalid Result (.oub) file.\nStep = 0, nNode = 8, MDB Node = 20");
    EXPECT_TRUE(doc.reader.InvalidResults());
    // A new header read reports it again, once.
    ASSERT_TRUE(doc.reader.ReadHeaderAndSteps());
    doc.currentStep = 0;
    doc.GetNodeValue(&v, 1, 0);
    doc.GetNodeValue(&v, 2, 0);
    EXPECT_EQ(Boxes().size(), 2u);
}

// Each element's record holds its values followed directly by three counts, which the table keeps
// under the element's number. The room for values is 2 x 54 = 108, so the record size is 111.
TEST_F(ResultReaderTest, ElementRecordsFillFieldDatabaseOneAndOverlongOnesFailTheStep) {
    fixture::File f;
    f.elementItems = {"force", "stress"}; // largest group 2: records of 2 x 54 + 3 values
    fixture::Step s = fixture::LinearStep(1.0, kLastNode, 3);
    s.elements.push_back({1, 2, 1, 1, {10.0f, 20.0f}});
    // Element 3 has 4 values per point and counts 3 and 2, so 4 x 3 x 2 = 24 values fill r[0..23]
    // and the counts follow in r[24..26]. Element 1 has only two values, so its counts start at
    // r[2]: their place moves with the number of values.
    s.elements.push_back({3, 4, 3, 2, std::vector<float>(24, 1.5f)});
    f.steps.push_back(s);
    fixture::Step bad = fixture::LinearStep(2.0, kLastNode, 3);
    bad.elements.push_back({2, 3, 1, 1, {1.0f, 2.0f, 3.0f}});
    // One value too many for the 108 places. It comes second in its step so that the test can see
    // what happens to the record before it.
    bad.elements.push_back({4, 109, 1, 1, std::vector<float>(109, 2.0f)}); // 109 > 108
    f.steps.push_back(bad);
    ASSERT_TRUE(Read(f.Build()));
    EXPECT_EQ(doc.reader.LargestElementGroup(), 2);
    ASSERT_TRUE(doc.reader.LoadElementStep(1));
    EXPECT_EQ(FdbGetRecordSize(1), 111);
    int len = 0;
    const double* r = FdbGetDoublesLen(1, 1, &len, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 10.0);
    EXPECT_EQ(r[1], 20.0);
    EXPECT_EQ(r[2], 2.0); // values per point, second count, first count
    EXPECT_EQ(r[3], 1.0);
    EXPECT_EQ(r[4], 1.0);
    r = FdbGetDoublesLen(1, 3, &len, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[23], 1.5);
    EXPECT_EQ(r[24], 4.0);
    EXPECT_EQ(r[25], 2.0);
    EXPECT_EQ(r[26], 3.0);
    // The over-long record fails the step; the record before it stays.
    EXPECT_FALSE(doc.reader.LoadElementStep(2));
    r = FdbGetDoublesLen(1, 2, &len, 0);
    ASSERT_NE(r, nullptr);
    // The third value of element 2, stored before the failure. Element 4 has no record at all, not
    // a shortened one.
    EXPECT_EQ(r[2], 3.0);
    EXPECT_EQ(FdbGetDoublesLen(1, 4, &len, 0), nullptr);
    // Document step 0: an empty table.
    EXPECT_TRUE(doc.reader.LoadElementStep(0));
    EXPECT_EQ(FdbGetDoublesLen(1, 1, &len, 0), nullptr);
}

// A stepping file is labelled with the document step itself, since 0 is the zero state. Other
// files count from 1, so document step 1 reads "2". Flag 16 turns the time into a factor and drops
// the unit, even when one is set.
TEST_F(ResultReaderTest, StepLabelsFollowTheTimeUnitAndTheAnalysis) {
    struct Case {
        int32_t flags, type;
        const char* unit;
        int step;
        const char* text;
    } cases[] = {
        {2, 1, "", 1, "Step:Time 1: 0.5"},        {2, 1, "s", 2, "Step:Time(in s) 2: 1"},
        {2 | 16, 1, "", 1, "Step:Factor 1: 0.5"}, {2 | 16, 2, "s", 3, "Step:Factor 3: 1.5"},
        {1, 7, "", 1, "Mode:LoadFactor 2: 1"},    {1, 10, "", 0, "Step:Freq(Rad/Sec) 1: 0.5"},
        {1, 5, "", 0, "Step:Time 1: 0.5"}, // modal in situ keeps the time label
    };
    for (const Case& c : cases) {
        fixture::File f = ThreeSteps();
        f.flags = c.flags;
        f.analysisType = c.type;
        ASSERT_TRUE(Read(f.Build()));
        // The time unit as the model file gives it: its record (scale, code) and its name.
        double unit[2] = {1.0, 0.0};
        // The number of doubles in unit, passed by address.
        int two = 2;
        MdbAccessRecord(187, 0, nullptr, unit, &two, 0, MdbModePut);
        MdbSetText(187, 0, c.unit);
        EXPECT_EQ(doc.StepText(c.step), c.text) << c.flags << " " << c.type;
    }
}

// Of the two binary files the one written later is opened: resultKind is 1 for the node file and 2
// for the eigen file. The times are set five seconds apart so that the order does not depend on
// how fast the test writes.
TEST_F(ResultReaderTest, OnlyTheBinaryFilesCountAsResults) {
    // Only the text file: no results and the message that there are none.
    std::ofstream(folder / "model.out") << "text results\n";
    EXPECT_FALSE(doc.OpenResults(true));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "No .oub or .eib result file available");
    // An eigen file older than the node file: the node results open.
    fixture::File eigen;
    eigen.flags = 1;
    eigen.analysisType = 3;
    // In an eigen file the step's time slot carries the frequency, which the label shows as 12.5.
    eigen.steps.push_back(fixture::LinearStep(12.5, kLastNode, 3));
    fixture::Write((folder / "model.eib").string(), eigen.Build());
    fixture::File node = ThreeSteps();
    fixture::Write(Oub(), node.Build());
    fs::last_write_time(folder / "model.eib", fs::last_write_time(Oub()) - std::chrono::seconds(5));
    EXPECT_TRUE(doc.OpenResults(true));
    EXPECT_EQ(doc.resultKind, 1);
    // Opening leaves the document at the last step.
    EXPECT_EQ(doc.currentStep, 3);
    EXPECT_EQ(doc.StepText(3), "Step:Time 3: 1.5");
    // Newer: the eigen modes, labelled by frequency.
    fs::last_write_time(folder / "model.eib", fs::last_write_time(Oub()) + std::chrono::seconds(5));
    EXPECT_TRUE(doc.OpenResults(true));
    EXPECT_EQ(doc.resultKind, 2);
    EXPECT_EQ(doc.StepText(0), "Mode:FreqHz 1: 12.5");
    // Still only the message from the first attempt; neither successful opening added one.
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ResultReaderTest, ModelFilesOtherThanVmdOrUnreadableAreRefused) {
    // The file exists, so it is refused for its extension alone.
    EXPECT_FALSE(doc.InsertModel((folder / "model.fe").string()));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Unrecognized file type:\n" + (folder / "model.fe").string());
    // The upper-case extension passes the type test, which therefore ignores case, and the failure
    // comes from opening the file.
    EXPECT_FALSE(doc.InsertModel((folder / "missing.VMD").string()));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], "Cannot open the data file specified!");
    // SetUp had loaded a model into this document, so a refused insert does not leave the earlier
    // one marked as loaded.
    EXPECT_FALSE(doc.modelLoaded);
}

TEST_F(ResultReaderTest, AnOutdatedModelIsReadAndKeptAsItWasBeside) {
    std::ifstream in(folder / "model.vmd");
    std::stringstream text;
    text << in.rdbuf();
    std::string vmd = text.str();
    // Guards the replacement below: both version lines are 16 characters long, so only the version
    // changes and the rest of the file stays in place.
    ASSERT_EQ(vmd.rfind("data_version 6.9", 0), 0u);
    vmd.replace(0, 16, "data_version 5.1");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // model is read.
    std::ofstream(folder / "model.vmd", std::ios::binary | std::ios::trunc) << vmd;
    std::ofstream(folder / "model.VMDold") << "an older copy";
    ASSERT_TRUE(doc.InsertModel((folder / "model.vmd").string()));
    EXPECT_TRUE(doc.oldData);
    auto bytes = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // The copy holds the outdated text just read, so an existing .VMDold is overwritten. The model
    // file itself is not converted on disk.
    EXPECT_EQ(bytes(folder / "model.VMDold"), vmd);
    EXPECT_EQ(bytes(folder / "model.vmd"), vmd);
    EXPECT_EQ(MdbLastIndex(1, nullptr, 0), kLastNode);
    EXPECT_TRUE(Boxes().empty());
}

TEST(AddinModelLibrary, FatalStopTextSaysWhetherAModelWasBeingRead) {
    const int saved = InpReadingMode;
    // FatalStop reports by throwing. If it returned instead, the empty string would fail the
    // comparison.
    auto text = [](int code) {
        try {
            FatalStop(code);
        } catch (const FailureText& f) {
            return std::string(f.what());
        }
        return std::string();
    };
    InpReadingMode = 0;
    // Only code 0 is seen to depend on the reading mode. Code 5 has a text of its own, and 999
    // falls back to the general one.
    EXPECT_EQ(text(0), "VESK error encounterred!\n");
    InpReadingMode = 1;
    EXPECT_EQ(text(0), "Data error encounterred!\n");
    EXPECT_EQ(text(5), "Execution error encounterred !");
    EXPECT_EQ(text(999), "Solver error!");
    // The mode is global and would affect later tests. The checks above are EXPECTs, which carry
    // on after a failure, so this line is still reached.
    InpReadingMode = saved;
}

} // namespace

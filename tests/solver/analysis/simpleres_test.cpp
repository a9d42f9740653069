// Simple-result reader: element text results of both format generations read back into the
// element history store, with the header's families and the refusals of bad or short files.
#include "../core/inp_test_support.h"
#include "../../support/log_capture.h"

#include "analysis/control.h"
#include "analysis/entry.h"
#include "analysis/resfiles.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "analysis/simpleres.h"
#include "core/fdb.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One hexa8: the last element index is 1, so every further step moves records by 2.
const char* kCubeMesh = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 0 1 0\nnode 4 1 1 0\n"
                        "node 5 0 0 1\nnode 6 1 0 1\nnode 7 0 1 1\nnode 8 1 1 1\n"
                        "hexa8 1 1 1 2 3 4 5 6 7 8\n";

// Each test starts from a freshly read model of one hexa8 element. Load puts a result text through
// the reader and Record fetches what arrived in table 1, so header and record layout are checked
// without any solver run.
class SimpleResTest : public inptest::ModelFiles {
protected:
    void SetUp() override {
        inptest::ModelFiles::SetUp();
        // The environment outlives a test and can be inherited from the calling shell; a leftover
        // value would make the reader return 0 in the tests that expect 1.
        unsetenv("VESK_SIMPLERESULT");
        Model(std::string(inptest::kHeader3d) + "sys_analysis_field continuum_field\n"
                  "sys_analysis_type static\nsys_timestep 0 1 1 1\n"
                  "material_type 1 continuum_field\n"
                  "prop_young_modulus 1 200000 0\nprop_poisson_ratio 1 0.3 0\n",
              kCubeMesh);
        ASSERT_EQ(Read(), 1) << failure;
        // Families are global state. Clearing them gives each test a start of -1 for a family its
        // file does not name.
        SimpleResResetFamilies();
    }
    void TearDown() override {
        unsetenv("VESK_SIMPLERESULT");
        inptest::ModelFiles::TearDown();
    }
    int Load(const std::string& text) {
        // The reader takes its input from the global ModelPath, so this call redirects it from the
        // mesh model to the result file. The return value is 1 for a file read to its end and 0
        // for a refused one.
        ModelPath = Write("results.eou", text);
        return ResReadSimpleResults();
    }
    std::vector<double> Record(int index) {
        int len = 0;
        // Returns a copy, and an empty vector when there is no record, so a missing record shows
        // up as a failed comparison and not as a null access.
        const double* r = FdbGetDoublesLen(1, index, &len, 0);
        return r ? std::vector<double>(r, r + len) : std::vector<double>();
    }
};

TEST_F(SimpleResTest, LineFormatFillsFamiliesNamesAndOneRecordPerElementAndStep) {
    // An element head is the element number, p, q and c, followed by p * q * c values. "1 2 1 2"
    // therefore announces 2 * 1 * 2 = 4 values, and "1 1 1 3" announces 3.
    ASSERT_EQ(Load("data_version 6.9\ndata_title Beam results\nelement_result\n"
                   "element_result_rod Axial_Force\n"
                   "element_result_beam N Qy Qz\nelement_result_shell Sxx Syy\n"
                   "time/step 0.5\n1 2 1 2\n 1.5 2.5\n 3.5 4.5\n"
                   "time/step 1.0\n1 1 1 3\n 7 8 9\n"),
              1);
    EXPECT_EQ(SimpleResNameCount(), 6);
    // Names are stored in lower case, whatever the file uses, and numbered through all families in
    // file order.
    EXPECT_STREQ(SimpleResItemName(0), "axial_force");
    EXPECT_STREQ(SimpleResItemName(5), "syy");
    EXPECT_EQ(SimpleResItemName(6), nullptr);
    // Starts are running sums of the counts: the rod takes name 0, the beam 1 to 3 and the shell 4
    // to 5.
    const int start[3] = {0, 1, 4}, count[3] = {1, 3, 2};
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(SimpleResFamilyStart(f), start[f]) << f;
        EXPECT_EQ(SimpleResFamilyCount(f), count[f]) << f;
    }
    // The maximum is the size of the largest family, here the beam's 3, not the total of 6 names.
    EXPECT_EQ(SimpleResItemMaximum(), 3);
    EXPECT_EQ(SimpleResLoadedItemMaximum(), 3);
    EXPECT_FLOAT_EQ(InpDataVersion, 6.9f);
    // Values point by point, then c, q, p.
    EXPECT_EQ(Record(1), (std::vector<double>{1.5, 2.5, 3.5, 4.5, 2, 1, 2}));
    // With 1 as the last element index, element 1 of the second step lands in record 1 + 2 = 3.
    EXPECT_EQ(Record(3), (std::vector<double>{7, 8, 9, 3, 1, 1}));
}

TEST_F(SimpleResTest, OldTokenFormatMakesOneShellFamilyOfAllNames) {
    // Heads in this format carry only element, p and q; c is the number of names. "1 2 1" with
    // names A and B is thus followed by 2 * 1 * 2 = 4 values, which may stand on the same line as
    // the head.
    ASSERT_EQ(Load("data_version 1.5\nA B\ntime/step 0\n1 2 1\n1 2 3 4\ntime/step 1\n1 1 1 5 6\n"),
              1);
    EXPECT_EQ(SimpleResFamilyStart(SimpleResShell), 0);
    EXPECT_EQ(SimpleResFamilyCount(SimpleResShell), 2);
    EXPECT_EQ(SimpleResFamilyStart(SimpleResRod), -1);
    EXPECT_EQ(SimpleResFamilyCount(SimpleResBeam), 0);
    EXPECT_EQ(SimpleResItemMaximum(), 2);
    EXPECT_EQ(Record(1), (std::vector<double>{1, 2, 3, 4, 2, 1, 2}));
    EXPECT_EQ(Record(3), (std::vector<double>{5, 6, 2, 1, 1}));
}

TEST_F(SimpleResTest, EmptyElementHeadHoldsTheTrailerOnly) {
    ASSERT_EQ(Load("data_version 6.9\nelement_result_shell S\ntime/step 0\n1 0 1 1\n"), 1);
    // With p = 0 there are no values to read, yet the record is still made and holds c = 1, q = 1,
    // p = 0.
    EXPECT_EQ(Record(1), (std::vector<double>{1, 1, 0}));
}

TEST_F(SimpleResTest, BadOrShortFilesGiveTheirMessagesAndResultZero) {
    struct Case {
        const char* text;
        const char* message; // null: none expected
    };
    const Case cases[] = {
        {"data_version abc\nS\ntime/step 0\n", "\nError! data_version read error"},
        {"data_version 6.9\nelement_result_shell S Q\n", nullptr}, // ends before time/step
        {"data_version 6.9\ndata_title ", nullptr},                // title line cut by the end
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps one case's message from satisfying the check of
        // another.
        LogCapture log;
        EXPECT_EQ(Load(c.text), 0) << c.text;
        // A refused file must leave no item maximum behind, even if its header had already named
        // items, as in the second case.
        EXPECT_EQ(SimpleResLoadedItemMaximum(), 0) << c.text;
        if (c.message) {
            EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        }
    }
}

TEST_F(SimpleResTest, UnknownWordIsReportedAndReadingGoesOn) {
    LogCapture log;
    ASSERT_EQ(Load("data_version 6.9\nelement_result_shell S\ntime/step 0\nbogus line\n"
                   "1 1 1 1\n 4\n"),
              1);
    EXPECT_NE(log.Text().find("output file format unknown..."), std::string::npos);
    // The record after the unknown line is complete, so only that line was skipped and the step
    // stayed open.
    EXPECT_EQ(Record(1), (std::vector<double>{4, 1, 1, 1}));
}

TEST_F(SimpleResTest, SwitchedOffOrMissingFileChangesNothing) {
    setenv("VESK_SIMPLERESULT", "1", 1);
    EXPECT_EQ(Load("data_version 6.9\nelement_result_shell S\ntime/step 0\n"), 0);
    // The text names a shell family, so a start of -1 shows that the header was not taken over
    // either.
    EXPECT_EQ(SimpleResFamilyStart(SimpleResShell), -1);
    // Switched on again, so that the next 0 can come only from the missing file.
    unsetenv("VESK_SIMPLERESULT");
    ModelPath = "/nonexistent/folder/results.eou";
    EXPECT_EQ(ResReadSimpleResults(), 0);
}

// A rod result written by the program's own element text writer is read back: the rod
// family with its names, and the rod's axial value in record 1.
TEST_F(SimpleResTest, ReadsTheElementTextFileTheProgramWrites) {
    ResReset();
    AnaControl.analysisType = kw_static;
    ResMakeFileNames(true);
    ResResetFileNames();
    // Set only around the writing; it is removed again before the file is read back.
    setenv("VESK_V4", "1", 1);
    ElementFamilyCounts.rods = 1;
    const int length = NVT + 5;
    FdbCreateTable(1, 0, length);
    std::vector<double> h(length, 0.0);
    h[0] = 123.0;
    // The family code sits five entries from the end of the history record, behind the NVT values
    // and ahead of four more entries.
    h[length - 5] = 2; // rod
    int count = length;
    FdbAccessRecord(1, 1, nullptr, h.data(), &count, 0, MdbModePut);
    double t = 1.0;
    int one = 1;
    MdbAccessRecord(241, 0, nullptr, &t, &one, 0, MdbModePut);
    ResWriteStepResults(0);
    unsetenv("VESK_V4");
    ElementFamilyCounts.rods = 0;
    const std::string eou = JobBasePath + ".eou";
    ModelPath = eou;
    ASSERT_EQ(ResReadSimpleResults(), 1);
    EXPECT_EQ(SimpleResFamilyStart(SimpleResRod), 0);
    EXPECT_GE(SimpleResFamilyCount(SimpleResRod), 1);
    const std::vector<double> r = Record(1);
    ASSERT_GE(r.size(), 4u);
    EXPECT_DOUBLE_EQ(r[0], 123.0);
    // Record 1 held h before the read, with 123 already in front. Its last three entries are 0,
    // which would ask for a size of 3, while h has at least 5 entries; the equation therefore
    // holds only for a record in the reader's layout, values followed by c, q, p.
    EXPECT_EQ(r.size(), size_t(r[r.size() - 3] * r[r.size() - 2] * r[r.size() - 1] + 3));
    ResReset();
}

} // namespace

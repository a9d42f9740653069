// The result pane's "Report" button on a solved case, pressed through the user-interface
// script as a user presses it: the case's conduction bar solved by Quarnex64, the report and
// its mesh image written beside the case's model files, the outcome in an OK box.
#include "report_support.h"

#include "../features/features_support.h"
#include "addin/features/fv_result.h"
#include "addin/viewer/svdoc.h"

#include "core/mdb.h"

namespace {

using namespace report_test;
using support::AddinSession;

class ReportCommandTest : public ::testing::Test {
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
        tree->SelectLeafOfPane(pane);
        AddinSession::Pump();
        ui::TheDriver().Reset();
    }
    void TearDown() override {
        session.reset();
        if (MdbIsInitialized())
            MdbFreeAll();
        for (const char* ext : {".vmd", ".fe", ".geo", ".oub", ".eib", ".log", ".ZSync", ".htm",
                                ".FEMesh.bmp", ".out"})
            fs::remove(base + ext);
    }
    // The conduction bar as the case's model, solved, and read by the case.
    void SolveCase() {
        const fs::path folder = fs::path(base).parent_path();
        const std::string name = fs::path(base).filename().string();
        CopyModel(folder, "conduction_bar", name);
        ASSERT_TRUE(RunSolver(folder, name));
        ASSERT_TRUE(tree->LoadMeshModel());
    }

    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CFvResult* pane = nullptr;
    std::string base;
};

TEST_F(ReportCommandTest, ReportButtonWritesTheCaseReportWithItsMeshImage) {
    SolveCase();
    const int lastStep = GetLastResultStep();
    featuretest::Ui("click pane 2218 / 2531");
    const std::vector<std::string> boxes = ui::TheDriver().BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string image = base + ".FEMesh.bmp";
    EXPECT_EQ(boxes[0], "Report generated with BMP files:\n" + image +
                            "\n\nAnalysis report generated in " + base + ".htm");
    // The image is a bitmap beside the report, and the page's reference to it resolves.
    const std::string bmp = ReadText(image);
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = v << 8 | static_cast<unsigned char>(bmp[at + k]);
        return v;
    };
    // A whole uncompressed bitmap: the sizes in its header agree with the file.
    const uint32_t width = le(18, 4), height = le(22, 4), bits = le(28, 2);
    EXPECT_EQ(le(2, 4), bmp.size());
    EXPECT_EQ(le(10, 4), 54u);
    ASSERT_TRUE(bits == 24 || bits == 32) << bits;
    const uint32_t stride = (width * bits / 8 + 3) / 4 * 4;
    EXPECT_GT(width * height, 0u);
    EXPECT_EQ(bmp.size(), 54u + stride * height);
    const std::string html = ReadText(base + ".htm");
    std::vector<std::string> sources;
    EXPECT_EQ(CheckMarkup(html, &sources), "");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(fs::exists(fs::path(base).parent_path() / sources[0])) << sources[0];
    EXPECT_NE(html.find("<h3>Finite Element Model</h3><img src="), std::string::npos);
    const StatRow temp = FindRow(html, "temp");
    ASSERT_TRUE(temp.found);
    EXPECT_NEAR(temp.maximum, 100.0, 1e-3);
    EXPECT_EQ(temp.maxNode, 5);
    // The case's document keeps its model and steps.
    EXPECT_TRUE(MdbIsInitialized());
    EXPECT_EQ(GetLastResultStep(), lastStep);
}

TEST_F(ReportCommandTest, AReportThatCannotBeWrittenSaysSo) {
    SolveCase();
    fs::create_directories(base + ".htm"); // the report's name is taken by a folder
    featuretest::Ui("click pane 2218 / 2531");
    const std::vector<std::string> boxes = ui::TheDriver().BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "\nAnalysis report encounterred a problem.");
    fs::remove_all(base + ".htm");
}

} // namespace

// The result pane's "Nodes", "Element", "Integrate" and "Set #" buttons open the result
// view's inquiry windows and its step dialog; without a mesh on display they say what is
// missing. The case reads the conduction bar as its meshed model and a result file of three
// steps written by the test.
#include "features_support.h"

#include "../viewer/result_fixture.h"
#include "addin/features/fv_result.h"
#include "addin/post/inquiry_elem.h"
#include "addin/post/inquiry_node.h"
#include "addin/post/integral_dlg.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/messages.h"

#include "core/mdb.h"

#include <filesystem>

namespace fs = std::filesystem;
using support::AddinSession;

namespace {

class ResultPaneWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session = std::make_unique<AddinSession>(featuretest::TwoBlocks(), name + ".scene");
        tree = featuretest::NewCase(*session);
        ASSERT_NE(tree, nullptr);
        pane = tree->resultPane;
        ASSERT_NE(pane, nullptr);
        base = tree->GetModelFilePath("");
        ASSERT_FALSE(base.empty());
        tree->SelectLeafOfPane(pane);
        AddinSession::Pump();
        ASSERT_TRUE(pane->IsWindow());
        ui::TheDriver().Reset();
    }
    void TearDown() override {
        if (CSVView* view = tree ? tree->resultView.get() : nullptr) {
            if (view->nodeInquiry)
                view->nodeInquiry->DestroyWindow();
            if (view->elemInquiry)
                view->elemInquiry->DestroyWindow();
            if (view->integralInquiry)
                view->integralInquiry->DestroyWindow();
        }
        session.reset();
        if (MdbIsInitialized())
            MdbFreeAll();
        for (const char* ext : {".vmd", ".fe", ".geo", ".oub", ".eib", ".log", ".ZSync"})
            fs::remove(base + ext);
    }
    // The meshed model with current results of three steps, read by the user, and the pane
    // shown again.
    void MeshedWithResults() {
        for (const char* ext : {".vmd", ".fe", ".geo"})
            fs::copy_file(fs::path(QX_MODELS_DIR) / "conduction_bar" /
                              (std::string("conduction_bar") + ext),
                          base + ext, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(tree->LoadMeshModel());
        tree->sync.meshSync = tree->settings.meshCounter;
        tree->sync.geometrySync = tree->settings.geometryCounter;
        tree->sync.analysisSync = tree->settings.analysisCounter;
        tree->sync.analysisMeshSync = tree->sync.meshSync;
        fixture::File file;
        for (double t : {0.5, 1.0, 1.5})
            file.steps.push_back(fixture::LinearStep(t, 20, 3));
        fixture::Write(base + ".oub", file.Build());
        pane->UpdateDisplay();
        pane->OnReadResults();
        ASSERT_TRUE(pane->ResultDocument()->reader.HeaderRead());
        // The pane as shown once the mesh exists.
        pane->noMeshOnShow = 0;
    }
    void Press(int id) {
        pane->SendMessage(ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
        AddinSession::Pump();
    }

    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CFvResult* pane = nullptr;
    std::string base;
};

TEST_F(ResultPaneWindowsTest, ButtonsOpenTheViewsWindows) {
    MeshedWithResults();
    CSVView* view = tree->resultView.get();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pane->ResultDocument()->modelLoaded);
    Press(CFvResult::kNodes);
    ASSERT_NE(view->nodeInquiry, nullptr);
    EXPECT_EQ(view->nodeInquiry->mode, 1); // node results are offered
    Press(CFvResult::kIntegrate);
    ASSERT_NE(view->integralInquiry, nullptr);
    EXPECT_TRUE(view->integralInquiry->IsWindowVisible());
    // The file holds no element results: the element window opens without a result list.
    Press(CFvResult::kElement);
    ASSERT_NE(view->elemInquiry, nullptr);
    EXPECT_EQ(view->elemInquiry->mode, 0);
    // "Set #": the step dialog; "Last" shows the last step.
    CSVDoc* doc = pane->ResultDocument();
    doc->currentStep = 0;
    ui::TheDriver().QueueDialog(
        294, [](ui::Dialog& d) { d.SendMessage(ui::WM_COMMAND, ui::MakeWParam(2338, 0), 0); });
    Press(CFvResult::kSetStep);
    EXPECT_EQ(doc->currentStep, GetLastResultStep());
    EXPECT_GT(doc->currentStep, 0);
}

// The pane's "Time:Step" label names the shown step and its time: the last step (t = 1.5)
// once the results are read, the one before (t = 1) after "Previous Step" in the view.
TEST_F(ResultPaneWindowsTest, TheStepLabelFollowsTheShownStep) {
    MeshedWithResults();
    CSVView* view = tree->resultView.get();
    ASSERT_NE(view, nullptr);
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    std::string label = pane->GetDlgItemText(2222);
    EXPECT_EQ(label.rfind("Step:Time", 0), 0u) << label;
    EXPECT_TRUE(endsWith(label, ": 1.5")) << label;
    view->OnPrevStep();
    label = pane->GetDlgItemText(2222);
    EXPECT_EQ(label.rfind("Step:Time", 0), 0u) << label;
    EXPECT_TRUE(endsWith(label, ": 1")) << label;
}

TEST_F(ResultPaneWindowsTest, WithoutAMeshTheButtonsSayWhatIsMissing) {
    ASSERT_EQ(pane->noMeshOnShow, 1);
    const struct {
        int button;
        const char* box;
    } cases[] = {
        {CFvResult::kNodes, "Mesh required for Node Inquire."},
        {CFvResult::kElement, "Mesh required for Inquire Element."},
        {CFvResult::kIntegrate, "Mesh required for integration."},
    };
    for (const auto& c : cases) {
        Press(c.button);
        ASSERT_FALSE(ui::TheDriver().BoxTexts().empty());
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(), c.box);
    }
    CSVView* view = tree->resultView.get();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->nodeInquiry, nullptr);
    EXPECT_EQ(view->elemInquiry, nullptr);
    EXPECT_EQ(view->integralInquiry, nullptr);
}

} // namespace

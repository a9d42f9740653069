// Histories of the nodes the user picks: the pulled bar with its end load ramped over four
// steps (u = 0.005 x t, the times 0.25 .. 1) solved by the solver; nodes are clicked in the
// host view with the node inquiry's hover operator, and "Plot Selected Nodes' History" or the
// result plot pane's "Plot" opens the curves, checked against the closed form to 1e-5
// relative (float result files).
#include "picks_solved_case.h"

#include "addin/host/unit_tables.h"
#include "addin/post/inquiry_node.h"
#include "addin/post/result_units.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/resultfile.h"

namespace {

using picks_solved::kControl;
using picks_solved::kShift;

class PickedNodeHistoryTest : public picks_solved::SolvedCaseTest {
  protected:
    void SetUp() override {
        SolvedCaseTest::SetUp();
        ASSERT_TRUE(SolveRampedBar());
        ASSERT_EQ(GetLastResultStep(), 4);
        // The case in metres: displacements show as the solver wrote them.
        tree->settings.lengthUnit = kUnitMeter;
        dispx = FindNodeItemIndex("dispx");
        ASSERT_GE(dispx, 0);
        view->ShowNodeInquiry();
        ASSERT_NE(view->nodeInquiry, nullptr);
        Ui("choose dialog 295 / 1019 #" + std::to_string(dispx));
    }
    void TearDown() override {
        if (view && view->nodeInquiry)
            view->nodeInquiry->DestroyWindow();
        SolvedCaseTest::TearDown();
    }
    // Checks one curve of `plot` against u = 0.005 x t at every step.
    static void ExpectRamp(CXYPlotdlg* plot, int series, double x) {
        ASSERT_EQ(plot->PointCount(), 5);
        for (int i = 0; i < 5; ++i) {
            const double t = 0.25 * i;
            EXPECT_NEAR(plot->X(i), t, 1e-12) << i;
            EXPECT_NEAR(plot->Y(series, i), 0.005 * x * t, 1e-5 * 0.005 * x) << series << " " << i;
        }
    }

    int dispx = -1;
};

TEST_F(PickedNodeHistoryTest, ClickedNodesArePlottedInPickOrder) {
    // Node 15 at (4, 0, 1), then with Shift node 20 at (4, 1, 1) and node 13 at (2, 0, 1).
    ClickAt(4, 0, 1);
    ClickAt(4, 1, 1, kShift);
    ClickAt(2, 0, 1, kShift);
    ASSERT_EQ(Picked(), (std::vector<int>{15, 20, 13}));
    const auto before = PlotWindows();
    Ui("click dialog 295 / 2057"); // "Plot Selected Nodes' History"
    CXYPlotdlg* plot = NewPlot(before);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->SeriesCount(), 3);
    const struct {
        const char* name;
        double x;
    } curves[] = {{"Node 15", 4}, {"Node 20", 4}, {"Node 13", 2}};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(plot->Name(s), curves[s].name);
        EXPECT_EQ(plot->Color(s), CurveColor(s));
        ExpectRamp(plot, s, curves[s].x);
    }
    EXPECT_EQ(plot->XLabel(), "time/step");
    EXPECT_EQ(plot->YLabel(), "Displacement X (" + GetUnitName(kUnitMeter) + ")");

    // Control-click takes node 20 out; the next plot has the two others.
    ClickAt(4, 1, 1, kControl);
    ASSERT_EQ(Picked(), (std::vector<int>{15, 13}));
    const auto second = PlotWindows();
    Ui("click dialog 295 / 2057");
    CXYPlotdlg* fewer = NewPlot(second);
    ASSERT_NE(fewer, nullptr);
    ASSERT_EQ(fewer->SeriesCount(), 2);
    EXPECT_EQ(fewer->Name(1), "Node 13");
    ExpectRamp(fewer, 1, 2);
}

TEST_F(PickedNodeHistoryTest, TheResultPaneSumsThePickedNodes) {
    // The four nodes at x = 4: "Sum 4 Node" = 4 x 0.02 t.
    ClickAt(4, 0, 1);
    ClickAt(4, 1, 1, kShift);
    // The two lower ones are hidden behind the top face: typed with Shift held.
    Ui("key down Shift");
    for (const char* n : {"5", "10"}) {
        Ui(std::string("set dialog 295 / 2349 \"") + n + "\"");
        Ui("click dialog 295 / 2345");
    }
    Ui("key up Shift");
    ASSERT_EQ(Picked(), (std::vector<int>{15, 20, 5, 10}));
    const float direction[3] = {1, 0, 0};
    CXYPlotdlg* sum = PlotFromResultPane(tree, 0, true, dispx, 0, direction);
    ASSERT_NE(sum, nullptr);
    ASSERT_EQ(sum->SeriesCount(), 1);
    EXPECT_EQ(sum->Name(0), "Sum 4 Node");
    ASSERT_EQ(sum->PointCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(sum->Y(0, i), 0.08 * 0.25 * i, 1e-5 * 0.08) << i;
    // Along x through the picked nodes at the last step: all four at x = 4, u = 0.02.
    CXYPlotdlg* along = PlotFromResultPane(tree, 2, false, dispx, 0, direction);
    ASSERT_NE(along, nullptr);
    ASSERT_EQ(along->PointCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(along->X(i), 4, 1e-9);
        EXPECT_NEAR(along->Y(0, i), 0.02, 1e-5 * 0.02);
    }
}

TEST_F(PickedNodeHistoryTest, NothingPickedOpensNoPlotAndSaysWhy) {
    ClickAt(4, 0, 1);
    view->OnViewCommand(43090, 0); // "Sel None"
    view->nodeInquiry->Activate();
    const auto before = PlotWindows();
    Ui("click dialog 295 / 2057");
    EXPECT_EQ(PlotWindows().size(), before.size());
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Current node selection is empty!");
    // The result pane's one-against-another plot collects silently.
    const size_t boxes = ui::TheDriver().BoxTexts().size();
    const float direction[3] = {1, 0, 0};
    EXPECT_EQ(PlotFromResultPane(tree, 1, false, dispx, dispx, direction), nullptr);
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), boxes);
}

} // namespace

// The result pane's sub-panes as a user opens them: "Options" with "Re-Analyze" and the symbol
// display choice, and the plot set-up's direction through the direction sub-pane.
#include "features_support.h"

#include "addin/features/fv_result.h"
#include "addin/features/fv_result_subpanes.h"
#include "addin/features/fv_subpanes.h"

#include <filesystem>

namespace fs = std::filesystem;
using support::AddinSession;

namespace {

// The tests work the panes as a user does: a button press is sent as a command message, the queue
// is pumped, and the outcome is read from the pane's fields, the case tree or the driver's
// recorded message boxes. Opened sub-panes sit on the tree's leaf stack with the newest at the
// back, so the tests follow opening and closing by looking at its top.
class ResultSubPanes : public ::testing::Test {
  protected:
    // The scene takes the running test's name, so the tests of this fixture do not share a scene
    // file. The driver is reset last, so boxes recorded during set-up cannot enter the exact list
    // comparisons in the tests.
    void SetUp() override {
        const std::string name =
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session = std::make_unique<AddinSession>(featuretest::TwoBlocks(), name + ".scene");
        tree = featuretest::NewCase(*session);
        ASSERT_NE(tree, nullptr);
        result = tree->resultPane;
        tree->SelectLeafOfPane(result);
        AddinSession::Pump();
        ASSERT_TRUE(result->IsWindow());
        ui::TheDriver().Reset();
    }
    void Command(ui::Window* pane, int id) {
        pane->SendMessage(ui::WM_COMMAND, ui::MakeWParam(id, 0), 0);
        AddinSession::Pump();
    }
    // Null when no sub-pane is open. A dynamic_cast of that null is null too, so the caller's
    // ASSERT_NE reports it before the pointer is used.
    ui::TemplateWindow* Top() {
        return tree->leafStack.empty() ? nullptr : tree->leafStack.back()->pane;
    }
    // The plot set-up over the result pane, as "Plot" opens it once results exist.
    CFvrPlot* OpenPlot() {
        auto* plot = dynamic_cast<CFvrPlot*>(tree->CreatePane(
            [] { return new CFvrPlot; }, "Plot Multiple Node Results", result, CFvrPlot::kTemplate));
        tree->ActivateCurrentPane();
        AddinSession::Pump();
        return plot;
    }
    // "Set Direction", the vector typed into the direction sub-pane, and OK.
    void SetDirection(CFvrPlot* plot, float x, float y, float z) {
        // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
        Command(plot, CFvrPlot::kSetDirection);
        auto* direction = dynamic_cast<CFvsDirection*>(Top());
        ASSERT_NE(direction, nullptr);
        EXPECT_EQ(direction->directionOnly, 1);
        EXPECT_EQ(direction->type, -1);
        direction->vector[0] = x, direction->vector[1] = y, direction->vector[2] = z;
        // Puts the vector into the controls as well, so that an OK which reads the controls back
        // finds the new numbers.
        if (direction->IsWindow())
            direction->UpdateData(false);
        tree->OnOK();
        AddinSession::Pump();
    }

    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CFvResult* result = nullptr;
};

} // namespace

TEST_F(ResultSubPanes, ReAnalyzeThatStartsNothingLeavesTheOptionsOpen) {
    // Set before the sub-pane opens, because the options take their starting choice from the case
    // on opening.
    tree->bcDisplayOption = 2;
    Command(result, CFvResult::kOptions);
    auto* options = dynamic_cast<CFvResOption*>(Top());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->bcOption, 2);
    Command(options, CFvResOption::kReAnalyze);
    // Comparing the whole list also proves that no second box appeared.
    EXPECT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Model must be meshed first."});
    EXPECT_FALSE(fs::exists(tree->GetModelFilePath("vmd")));
    EXPECT_EQ(Top(), options);
    EXPECT_EQ(result->reAnalyze, 1); // kept for the next Analyze
}

TEST_F(ResultSubPanes, TheSymbolDisplayChoiceGoesToTheCase) {
    Command(result, CFvResult::kOptions);
    auto* options = dynamic_cast<CFvResOption*>(Top());
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->IsWindow());
    struct Row {
        // The stored option does not follow the button order: Off, Auto and On give 0, 2 and 1.
        // Both Auto and On count as showing the symbols here.
        int button, option, shown;
    } rows[] = {{CFvResOption::kBcOff, 0, 0}, {CFvResOption::kBcAuto, 2, 1},
                {CFvResOption::kBcOn, 1, 1}};
    for (const Row& row : rows) {
        // Marking the radio button does not send its command, so the click follows as a separate
        // step.
        options->CheckRadioButton(CFvResOption::kBcOff, CFvResOption::kBcAuto, row.button);
        Command(options, row.button);
        EXPECT_EQ(tree->bcDisplayOption, row.option);
        EXPECT_EQ(result->ShowsBcSymbols(), row.shown);
    }
    // "Allow obsolete results" changes at once.
    const int allow = CFvResult::AllowObsoleteResults();
    // Flips whatever the setting is now, so the check works from either starting value.
    options->CheckDlgButton(CFvResOption::kAllowObsolete, allow ? 0 : 1);
    Command(options, CFvResOption::kAllowObsolete);
    EXPECT_EQ(CFvResult::AllowObsoleteResults(), allow ? 0 : 1);
    // The setting is reached through a static function and outlives this fixture, so the earlier
    // value is put back for later tests.
    CFvResult::AllowObsoleteResults() = allow;
}

TEST_F(ResultSubPanes, ThePlotDirectionComesFromTheDirectionSubPane) {
    CFvrPlot* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    // "Set Direction" then "X".
    plot->plotMode = 0;
    // Starts along y with mode 0, so that the x direction and mode 2 expected below cannot be
    // leftovers.
    plot->direction[0] = 0, plot->direction[1] = 1, plot->direction[2] = 0;
    Command(plot, CFvrPlot::kSetDirection);
    auto* direction = dynamic_cast<CFvsDirection*>(Top());
    ASSERT_NE(direction, nullptr);
    // Choosing an axis also closes the direction sub-pane without an OK, which is why the plot
    // set-up is on top again.
    direction->OnAxis(0);
    AddinSession::Pump();
    ASSERT_EQ(Top(), plot);
    EXPECT_EQ(plot->plotMode, 2);
    EXPECT_FLOAT_EQ(plot->direction[0], 1);
    EXPECT_FLOAT_EQ(plot->direction[1], 0);
    EXPECT_FLOAT_EQ(plot->direction[2], 0);
    // (0, 3, 4) is made of unit length, and shown.
    SetDirection(plot, 0, 3, 4);
    // The length of (0, 3, 4) is 5, giving 3/5 = 0.6 and 4/5 = 0.8.
    EXPECT_FLOAT_EQ(plot->direction[0], 0);
    EXPECT_FLOAT_EQ(plot->direction[1], 0.6f);
    EXPECT_FLOAT_EQ(plot->direction[2], 0.8f);
    EXPECT_EQ(plot->GetDlgItemText(CFvrPlot::kDirectionText),
              "Direction\nx=  0.0000 y=  0.6000 z=  0.8000 ");
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    // A null vector is refused and the direction stays; the mode still becomes 2.
    plot->plotMode = 0;
    SetDirection(plot, 0, 0, 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              std::vector<std::string>{"No Change, direction vector was null."});
    // Still the 0.6 from (0, 3, 4).
    EXPECT_FLOAT_EQ(plot->direction[1], 0.6f);
    EXPECT_EQ(plot->plotMode, 2);
    // Closing the plot set-up hands the words to the result pane.
    plot->CheckDlgButton(CFvrPlot::kSum, 1);
    // With the direction sub-pane already closed, this OK goes to the plot set-up, the last one on
    // the stack, and leaves the stack empty.
    tree->OnOK();
    AddinSession::Pump();
    EXPECT_TRUE(tree->leafStack.empty());
    EXPECT_EQ(result->plotMode, 2);
    EXPECT_EQ(result->plotSum, 1);
    EXPECT_FLOAT_EQ(result->plotDirection[1], 0.6f);
    EXPECT_FLOAT_EQ(result->plotDirection[2], 0.8f);
}

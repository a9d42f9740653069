// The contour and legend dialogs on the conduction bar (T = 0 .. 100), driven as a user does:
// the modal driver types, clicks and slides in them.
#include "contours_fixture.h"

#include "addin/features/fv_result.h"
#include "addin/host/addin_profile.h"
#include "addin/host/resource_dll.h"
#include "addin/post/contour_dlg.h"
#include "addin/post/result_units_dlg.h"
#include "addin/viewer/viewer.h"

namespace {

using contours_test::ResultCaseTest;

void Do(bool ok, const std::string& error) {
    EXPECT_TRUE(ok) << error;
}

class ContourDialogs : public ResultCaseTest {
  protected:
    void SetUp() override {
        ResultCaseTest::SetUp();
        ASSERT_TRUE(SolveAndOpen("conduction_bar"));
        tree->settings.resultUnitSystem = 1;
        GetViewerOptions().legendRight = 40;
        GetViewerOptions().legendUp = 950;
        GetViewerOptions().legendLen = 300;
        GetViewerOptions().legendModeColor = 2;
        view->nodeComponent = FindNodeItemIndex("temp");
    }
    double Number(ui::Dialog& d, int id) { return std::stod(d.GetDlgItemText(id)); }
};

TEST_F(ContourDialogs, MaximumNotAboveMinimumKeepsTheDialogOpen) {
    ui::TheDriver().QueueDialog(CContourSelectDlg::kTemplate, [this](ui::Dialog& d) {
        std::string error;
        Do(ui::user::Click(d.GetDlgItem(2014), &error), error); // automatic off
        Do(ui::user::SetText(d.GetDlgItem(2005), "10", &error), error);
        Do(ui::user::SetText(d.GetDlgItem(2006), "10", &error), error);
        d.OnOK();
        EXPECT_FALSE(d.Result() == ui::IDOK);
        const auto boxes = ui::TheDriver().BoxTexts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(),
                  "The Maximum Contour Value is smaller than or equal to the Minimum one!");
        Do(ui::user::SetText(d.GetDlgItem(2006), "5", &error), error);
        d.OnOK();
    });
    view->RunContourDialog();
    EXPECT_EQ(view->contourKind, 1);
    EXPECT_NEAR(doc->contour.minimum, 5, 1e-9);
    EXPECT_NEAR(doc->contour.maximum, 10, 1e-9);
}

// The slider hides a share of the full range from the bottom, or with "Show Low Range" from
// the top; at 100 it hides 99.5 %, never all of it.
TEST_F(ContourDialogs, SliderHidesAShareOfTheRange) {
    struct Case {
        int position;
        bool low;
        double minimum, maximum;
    } cases[] = {
        {100, false, 99.5, 100}, {100, true, 0, 0.5}, {30, false, 30, 100}, {30, true, 0, 70}};
    for (const Case& c : cases) {
        ui::TheDriver().QueueDialog(CContourSelectDlg::kTemplate, [&](ui::Dialog& d) {
            std::string error;
            // The dialog starts from the last record shown: set "Show Low Range" as wanted.
            if (d.IsDlgButtonChecked(2533) != (c.low ? 1 : 0))
                Do(ui::user::Click(d.GetDlgItem(2533), &error), error);
            Do(ui::user::Slide(d.GetDlgItem(2532), c.position, &error), error);
            EXPECT_NEAR(Number(d, 2006), c.minimum, 1e-9) << c.position << c.low;
            EXPECT_NEAR(Number(d, 2005), c.maximum, 1e-9) << c.position << c.low;
            EXPECT_EQ(d.IsDlgButtonChecked(2016), 1);
            EXPECT_EQ(d.IsDlgButtonChecked(2014), 0);
            d.OnCancel();
        });
        view->RunContourDialog();
        // "Update Screen" applied the cut range at once.
        EXPECT_NEAR(doc->contour.minimum, c.minimum, 1e-6);
        EXPECT_NEAR(doc->contour.maximum, c.maximum, 1e-6);
    }
}

// "Show Low Range" with the slider at 0 changes nothing.
TEST_F(ContourDialogs, ShowLowRangeWithTheSliderAtZeroChangesNothing) {
    ui::TheDriver().QueueDialog(CContourSelectDlg::kTemplate, [&](ui::Dialog& d) {
        std::string error;
        const std::string minimum = d.GetDlgItemText(2006), maximum = d.GetDlgItemText(2005);
        Do(ui::user::Click(d.GetDlgItem(2533), &error), error);
        EXPECT_EQ(d.GetDlgItemText(2006), minimum);
        EXPECT_EQ(d.GetDlgItemText(2005), maximum);
        EXPECT_EQ(d.IsDlgButtonChecked(2014), 1);
        d.OnCancel();
    });
    view->RunContourDialog();
    EXPECT_EQ(view->contourKind, 0);
}

// Cancelling the legend dialog after "Update Screen" puts the legend back where it was.
TEST_F(ContourDialogs, CancelledLegendDialogRestoresTheLegend) {
    auto titleX = [this] {
        for (gfx::Key g : gfx::GeometryOf(view->legendKey)) {
            gfx::Point at;
            std::string text;
            if (gfx::ShowText(g, &at, &text))
                return at.x;
        }
        return -9.0;
    };
    double moved = 0;
    ui::TheDriver().QueueDialog(CContourSelectDlg::kTemplate, [&](ui::Dialog& d) {
        ui::TheDriver().QueueDialog(CContourPosition::kTemplate, [&](ui::Dialog& p) {
            std::string error;
            EXPECT_EQ(p.GetDlgItemText(2344), "0.04");
            Do(ui::user::SetText(p.GetDlgItem(2344), "0.5", &error), error);
            Do(ui::user::Click(p.GetDlgItem(2158), &error), error);
            moved = titleX();
            // Out-of-range values are refused by the validation and the dialog stays.
            Do(ui::user::SetText(p.GetDlgItem(1003), "2", &error), error);
            Do(ui::user::Click(p.GetDlgItem(2158), &error), error);
            EXPECT_EQ(GetViewerOptions().legendLen, 300);
            p.OnCancel();
        });
        std::string error;
        Do(ui::user::Click(d.GetDlgItem(2025), &error), error);
        d.OnCancel();
    });
    view->RunContourDialog();
    EXPECT_NEAR(moved, 0.0, 1e-6); // 1 - 500 x 0.002
    EXPECT_EQ(GetViewerOptions().legendRight, 40);
    EXPECT_NEAR(titleX(), 0.92, 1e-6);
}

// The result units dialog for a stress quantity of a US case lists the force units with a
// per-length-squared part; picking a unit clears "Use Default" and OK marks the change.
TEST_F(ContourDialogs, ResultUnitsDialogOffersTheClassUnits) {
    tree->settings.resultUnitSystem = 0;
    tree->settings.unitSystem.type = kUsUnits;
    tree->resultUnitsChanged = 0;
    DlgResultUnits units;
    ASSERT_EQ(units.SetQuantity("sig_xx"), 1);
    ui::TheDriver().QueueDialog(DlgResultUnits::kTemplate, [](ui::Dialog& d) {
        auto* combo = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2169));
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->GetCount(), 4);
        const char* names[] = {"lbf", "N", "kgf", "dyne"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(combo->GetLBText(i), names[i]);
        EXPECT_EQ(d.GetDlgItemText(2170), "Per");
        EXPECT_TRUE(d.GetDlgItem(2457)->IsWindowVisible());
        EXPECT_EQ(d.IsDlgButtonChecked(2456), 1);
        std::string error;
        Do(ui::user::Choose(d.GetDlgItem(2169), "N", -1, false, &error), error);
        EXPECT_EQ(d.IsDlgButtonChecked(2456), 0);
        Do(ui::user::Click(d.GetDlgItem(2459), &error), error);
    });
    {
        ResourceScope resources; // the add-in's dialog templates, as its entry points have
        EXPECT_EQ(units.DoModal(), ui::IDOK);
    }
    EXPECT_EQ(tree->settings.resultUnits[6].stored, 1);
    EXPECT_EQ(tree->settings.resultUnits[6].unit, 11);
    EXPECT_EQ(tree->resultUnitsChanged, 1);
    // An unknown name is refused silently; a strain (class 0) has no alternate units.
    DlgResultUnits none;
    const size_t boxes = ui::TheDriver().BoxTexts().size();
    EXPECT_EQ(none.SetQuantity("no_such_quantity"), 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), boxes);
    EXPECT_EQ(none.SetQuantity("eps_xx"), 0);
    ASSERT_EQ(ui::TheDriver().BoxTexts().size(), boxes + 1);
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "No alternate units");
}

} // namespace

namespace {

// The result pane's "Contour Setup" opens the contour dialog; OK shows the contour.
TEST_F(ContourDialogs, ResultPaneContourSetupOpensTheDialog) {
    CFvResult* pane = tree->resultPane;
    ASSERT_NE(pane, nullptr);
    tree->SelectLeafOfPane(pane); // the user selects the "Result" leaf
    support::AddinSession::Pump();
    ASSERT_TRUE(pane->IsWindow());
    // The results match the case, as after a successful Analyze.
    tree->sync.meshSync = tree->settings.meshCounter;
    tree->sync.geometrySync = tree->settings.geometryCounter;
    tree->sync.analysisSync = tree->settings.analysisCounter;
    tree->sync.analysisMeshSync = tree->sync.meshSync;
    bool opened = false;
    ui::TheDriver().QueueDialog(CContourSelectDlg::kTemplate, [&](ui::Dialog& d) {
        opened = true;
        d.OnOK();
    });
    pane->SendMessage(ui::WM_COMMAND, 2223, 0);
    EXPECT_TRUE(opened);
}

} // namespace

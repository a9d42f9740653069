// The windows the result view opens: the integral inquiry (modeless, one per case, Enter
// moving between its controls, integrating the faces the user picked and user-defined result
// items) and the time-step dialog. The conduction bar (T = 25 x, flux -1250 along x) and the
// ramped pulled bar are solved by the solver; results are checked against their closed forms
// to 1e-5 relative.
#include "picks_solved_case.h"

#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/post/integral_dlg.h"
#include "addin/post/plane.h"
#include "addin/post/section.h"
#include "addin/viewer/resultfile.h"
#include "ui/controls.h"
#include "ui/messages.h"

namespace {

class ViewWindowsTest : public picks_solved::SolvedCaseTest {
  protected:
    void TearDown() override {
        if (view && view->integralInquiry)
            view->integralInquiry->DestroyWindow();
        ClearUserExpressions();
        SolvedCaseTest::TearDown();
    }
    std::string Control(int id) {
        return view->integralInquiry ? view->integralInquiry->GetDlgItemText(id) : "<no window>";
    }
    double Number(int id) { return std::stod(Control(id)); }
    // The quantity list entry of result item `item` (7 + item) chosen by the user.
    void ChooseItem(int item) { Ui("choose dialog 312 / 1019 #" + std::to_string(7 + item)); }
};

TEST_F(ViewWindowsTest, OneIntegralWindowPerCaseWithEnterMovingOn) {
    ASSERT_TRUE(SolveAndOpen("conduction_bar"));
    view->ShowIntegralInquiry();
    IntegralInq* window = view->integralInquiry;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsWindowVisible());
    view->ShowIntegralInquiry(); // asked again: the same window
    EXPECT_EQ(view->integralInquiry, window);
    // Enter in the X field moves to Y and leaves the window open.
    Ui("set dialog 312 / 2007 \"2\"");
    Ui("key dialog 312 / 2007 Enter");
    EXPECT_EQ(ui::Window::GetFocus(), window->GetDlgItem(IntegralInq::kDirY));
    EXPECT_TRUE(window->IsWindowVisible());
    Ui("key dialog 312 / 2009 Enter");
    EXPECT_EQ(ui::Window::GetFocus(), window->GetDlgItem(IntegralInq::kDirZ));
    // "Close" ends it and the view forgets it.
    Ui("click dialog 312 / IDCANCEL");
    EXPECT_EQ(view->integralInquiry, nullptr);
}

TEST_F(ViewWindowsTest, PickedEndFaceAndUserItemsIntegrate) {
    ASSERT_TRUE(SolveAndOpen("conduction_bar"));
    tree->settings.lengthUnit = kUnitMeter;
    tree->settings.resultUnitSystem = 1;
    // A user item over the file's items: twice the temperature.
    const int base = ResultItemCount();
    ASSERT_TRUE(AddUserExpression(-1, "twiceT", "temp*2"));
    ASSERT_EQ(ResultItemCount(), base + 1);
    view->ShowIntegralInquiry();
    ASSERT_NE(view->integralInquiry, nullptr);
    // The end face x = 4 picked in the host view with the face selection (along -x it is the
    // face under the cursor).
    Look({-1, 0, 0});
    view->OnViewCommand(43096, 0); // "Sel FE Face"
    ClickAt(4, 0.5, 0.5);
    ASSERT_EQ(Picked().size(), 1u);
    // "Area/Side" first: the face's area.
    Ui("click dialog 312 / 2049");
    EXPECT_NEAR(Number(IntegralInq::kTotal), 1, 1e-5);
    EXPECT_EQ(Control(IntegralInq::kFaces), "1 FEA Faces");
    // T = 100 on the face: the user item integrates to 200, the file item to 100.
    const struct {
        int item;
        double expected;
    } cases[] = {{base, 200}, {FindNodeItemIndex("temp"), 100}};
    for (const auto& c : cases) {
        ChooseItem(c.item);
        Ui("click dialog 312 / 2049");
        EXPECT_NEAR(Number(IntegralInq::kIntegrated), c.expected, 1e-5 * c.expected) << c.item;
        EXPECT_NEAR(Number(IntegralInq::kPerArea), c.expected, 1e-5 * c.expected) << c.item;
    }
    // Over the cutting plane at x = 2 (T = 50) the user item gives 100.
    view->ToggleCuttingPlane("plane1");
    PlaneRecord plane;
    plane.origin[0] = 2;
    plane.normal[0] = 1;
    ASSERT_TRUE(view->AlignCuttingPlane("plane1", plane));
    ChooseItem(base);
    Ui("click dialog 312 / 2296"); // "Cutting Plane"
    Ui("click dialog 312 / 2049");
    EXPECT_NEAR(Number(IntegralInq::kIntegrated), 100, 1e-3);
    EXPECT_NEAR(Number(IntegralInq::kTotal), 1, 1e-5);
}

TEST_F(ViewWindowsTest, TheStepDialogOpensFromTheView) {
    ASSERT_TRUE(SolveRampedBar());
    ASSERT_EQ(GetLastResultStep(), 4);
    struct Case {
        int button;
        int step;
    } cases[] = {{2340, 2}, {2337, 0}, {2338, 4}};
    for (const Case& c : cases) {
        doc->currentStep = 3;
        int entries = 0;
        ui::TheDriver().QueueDialog(294, [&](ui::Dialog& d) {
            entries = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2075))->GetCount();
            d.SendMessage(ui::WM_COMMAND, ui::MakeWParam(unsigned(c.button), 0), 0);
        });
        view->OnSelectTimeStep();
        EXPECT_EQ(entries, 5);
        EXPECT_EQ(doc->currentStep, c.step) << c.button;
    }
    // Cancel keeps the step.
    doc->currentStep = 1;
    ui::TheDriver().QueueDialog(294, [](ui::Dialog& d) { d.OnCancel(); });
    view->OnSelectTimeStep();
    EXPECT_EQ(doc->currentStep, 1);
}

} // namespace

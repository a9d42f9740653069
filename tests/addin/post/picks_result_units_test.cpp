// The inquiries and plots show results in the case's result units: a temperature the model
// gives in degrees C shown in degrees F (shifted, not only scaled), and a stress the model
// gives in N/mm^2 shown in pascal or psi. Values are checked against the unit definitions
// (F = 1.8 C + 32; 1 N/mm^2 = 1e6 Pa = 1e6 / 6894.757293178 psi).
#include "picks_solved_case.h"

#include "addin/host/unit_system.h"
#include "addin/host/unit_tables.h"
#include "addin/post/inquiry_node.h"
#include "addin/post/result_units.h"
#include "addin/tree/unit_convert.h"
#include "addin/host/resource_dll.h"
#include "addin/post/result_units_dlg.h"
#include "addin/viewer/resultfile.h"
#include "ui/controls.h"

namespace {

class InquiryResultUnitsTest : public picks_solved::SolvedCaseTest {
  protected:
    void TearDown() override {
        if (view && view->nodeInquiry)
            view->nodeInquiry->DestroyWindow();
        SolvedCaseTest::TearDown();
    }
    NodeInq* OpenOn(const char* item) {
        const int index = FindNodeItemIndex(item);
        EXPECT_GE(index, 0) << item;
        view->ShowNodeInquiry();
        Ui("choose dialog 295 / 1019 #" + std::to_string(index));
        return view->nodeInquiry;
    }
    std::string Control(int id) {
        return view->nodeInquiry ? view->nodeInquiry->GetDlgItemText(id) : "<no window>";
    }
    double Shown() { return std::stod(Control(2047)); }
};

TEST_F(InquiryResultUnitsTest, CelsiusResultsShowInFahrenheit) {
    // The conduction bar (T = 25 x) with its temperatures in degrees C.
    ASSERT_TRUE(
        SolveAndOpen("conduction_bar", {}, "unit_temperature = C\nunit_temperature 1 501\n"));
    tree->settings.resultUnitSystem = 0;
    tree->settings.secondUnit = kUnitFahrenheit;
    NodeInq* window = OpenOn("temp");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Control(2220), GetUnitName(kUnitFahrenheit));
    // x = 2: 50 C = 122 F; x = 4: 100 C = 212 F; x = 0: 0 C = 32 F.
    const struct {
        double x;
        int node;
        double fahrenheit;
    } cases[] = {{2, 13, 122}, {4, 20, 212}, {0, 11, 32}};
    for (const auto& c : cases) {
        Mouse("move", Pixel(c.x, 0.02 + (c.node == 20 ? 0.96 : 0), 1), 0);
        EXPECT_EQ(window->node, c.node);
        EXPECT_NEAR(Shown(), c.fahrenheit, 1e-4) << c.node;
    }
    // The sum over the two nodes at x = 4 adds the offset once per node: 2 x 212.
    ClickAt(4, 0, 1);
    ClickAt(4, 1, 1, picks_solved::kShift);
    Ui("click dialog 295 / 2049");
    EXPECT_EQ(Control(2236), "at 2 Nodes");
    EXPECT_NEAR(Shown(), 424, 1e-3);
    // The history plot shows the same unit.
    const auto before = PlotWindows();
    Ui("click dialog 295 / 2057");
    CXYPlotdlg* plot = NewPlot(before);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->YLabel(), "Temperature (" + GetUnitName(kUnitFahrenheit) + ")");
    ASSERT_GE(plot->PointCount(), 1);
    EXPECT_NEAR(plot->Y(0, plot->PointCount() - 1), 212, 1e-4);
    // FEA units show the model's own unit unconverted.
    tree->settings.resultUnitSystem = 1;
    window->UpdateUnitLabel();
    Mouse("move", Pixel(2, 0.02, 1), 0);
    Mouse("move", Pixel(2, 0.05, 1), 0);
    EXPECT_EQ(Control(2220), "C");
    EXPECT_NEAR(Shown(), 50, 1e-4);
}

TEST_F(InquiryResultUnitsTest, StressInPascalAndInPsi) {
    // The pulled bar in N and mm: sigma_xx = 1000 N/mm^2 everywhere.
    ASSERT_TRUE(SolveAndOpen("bar_axial", {},
                             "unit_length = mm\nunit_length 0.001 3\n"
                             "unit_force = N\nunit_force 1 101\n"));
    tree->settings.resultUnitSystem = 0;
    const struct {
        int system;
        int unit;
        double value;
        double x; // the node clicked: (x, 0, 1)
    } cases[] = {
        {kMetricMks, 19, 1e9, 2},                // Pa(N/m^2)
        {kUsUnits, 24, 1e9 / 6894.757293178, 3}, // psi
    };
    for (const auto& c : cases) {
        tree->settings.unitSystem.type = c.system;
        NodeInq* window = OpenOn("sig_xx");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(Control(2220), GetUnitName(c.unit));
        ClickAt(c.x, 0, 1);
        EXPECT_EQ(window->node, 11 + int(c.x));
        EXPECT_NEAR(Shown(), c.value, 1e-5 * c.value) << c.system;
        view->nodeInquiry->DestroyWindow();
    }
}

TEST_F(InquiryResultUnitsTest, TheUnitsButtonReinquiresTheNodeInTheChosenUnit) {
    ASSERT_TRUE(SolveAndOpen("bar_axial", {},
                             "unit_length = mm\nunit_length 0.001 3\n"
                             "unit_force = N\nunit_force 1 101\n"));
    tree->settings.resultUnitSystem = 0;
    tree->settings.unitSystem.type = kUsUnits;
    NodeInq* window = OpenOn("sig_xx");
    ASSERT_NE(window, nullptr);
    ClickAt(2, 0, 1);
    ASSERT_EQ(window->node, 13);
    // The user picks N per square inch: 1000 N/mm^2 x 25.4^2 mm^2/inch^2 = 645160.
    std::string failure;
    ui::TheDriver().QueueDialog(DlgResultUnits::kTemplate, [&](ui::Dialog& d) {
        std::string error;
        if (!ui::user::Choose(d.GetDlgItem(2169), "N", -1, false, &error) ||
            !ui::user::Choose(d.GetDlgItem(2171), "inch", -1, false, &error) ||
            !ui::user::Click(d.GetDlgItem(2459), &error))
            failure = error;
    });
    Ui("click dialog 295 / 2458"); // "Units"
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Control(2220), "N/inch^2");
    EXPECT_EQ(window->node, 13);
    EXPECT_NEAR(Shown(), 645160, 1e-5 * 645160);
}

} // namespace

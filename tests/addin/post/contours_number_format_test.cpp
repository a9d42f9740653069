// The contour dialog's "Values" button and its "Format Values" dialog on the conduction bar
// (T = 25 x, so the legend runs over 0 ... 100 in steps of 100 / 11), driven as a user does:
// the modal driver chooses, types and clicks in both dialogs, and the legend's labels follow
// the format chosen.
#include "contours_fixture.h"

#include "addin/host/addin_profile.h"
#include "addin/post/contour_dlg.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/viewer.h"
#include "ui/controls.h"

namespace {

using contours_test::ResultCaseTest;

void Do(bool ok, const std::string& error) {
    EXPECT_TRUE(ok) << error;
}

// What the user enters in "Format Values" (empty texts are left alone).
struct FormatEntry {
    const char* method;
    const char* width;
    const char* precision;
    const char* prefix;
    const char* suffix;
};

void Enter(ui::Dialog& f, const FormatEntry& e) {
    std::string error;
    Do(ui::user::Choose(f.GetDlgItem(CDlgFormat::kMethod), e.method, -1, false, &error), error);
    const std::pair<int, const char*> fields[] = {{CDlgFormat::kWidth, e.width},
                                                  {CDlgFormat::kPrecision, e.precision},
                                                  {CDlgFormat::kPrefix, e.prefix},
                                                  {CDlgFormat::kSuffix, e.suffix}};
    for (const auto& [id, text] : fields)
        if (*text)
            Do(ui::user::SetText(f.GetDlgItem(id), text, &error), error);
}

class LegendNumberFormat : public ResultCaseTest {
  protected:
    void SetUp() override {
        saved = g_LegendFormat;
        ResultCaseTest::SetUp();
        ASSERT_TRUE(SolveAndOpen("conduction_bar"));
        tree->settings.resultUnitSystem = 1;
        GetViewerOptions().legendRight = 40;
        GetViewerOptions().legendUp = 950;
        GetViewerOptions().legendLen = 300;
        GetViewerOptions().legendModeColor = 2;
        view->nodeComponent = FindNodeItemIndex("temp");
    }
    void TearDown() override {
        g_LegendFormat = saved;
        ResultCaseTest::TearDown();
    }
    // The legend labels, bottom to top (the title left out).
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (gfx::Key g : gfx::GeometryOf(view->legendKey)) {
            gfx::Point at;
            std::string text;
            if (gfx::ShowText(g, &at, &text))
                labels.push_back(text);
        }
        if (!labels.empty())
            labels.erase(labels.begin());
        return labels;
    }
    // Opens the contour dialog, presses "Values", lets `edit` act in "Format Values", and
    // closes the contour dialog with OK; returns the format label's text after "Values".
    std::string RunValues(const std::function<void(ui::Dialog&)>& edit) {
        std::string label;
        ui::TheDriver().QueueDialog(CContourSelectDlg::kTemplate, [&](ui::Dialog& d) {
            ui::TheDriver().QueueDialog(CDlgFormat::kTemplate, edit);
            std::string error;
            Do(ui::user::Click(d.GetDlgItem(2270), &error), error);
            label = d.GetDlgItemText(2269);
            d.OnOK();
        });
        view->RunContourDialog();
        return label;
    }

    NumberFormat saved;
};

// Each method chosen in "Format Values" writes the twelve labels 100 k / 11 its own way, with
// the prefix and suffix around the number; the contour dialog shows the format's description.
// BestFit writes the number in the width entered (the precision field is off for it).
TEST_F(LegendNumberFormat, LabelsFollowTheChosenFormat) {
    struct Case {
        FormatEntry entry;
        const char* description;
        std::vector<std::string> labels;
    } cases[] = {
        {{"Fixed", "0", "2", "T=", " C"},
         "%.2f",
         {" T=0.00 C", " T=9.09 C", " T=18.18 C", " T=27.27 C", " T=36.36 C", " T=45.45 C",
          " T=54.55 C", " T=63.64 C", " T=72.73 C", " T=81.82 C", " T=90.91 C", " T=100.00 C"}},
        {{"Fixed", "7", "1", "", ""},
         "%7.1f",
         {"     0.0", "     9.1", "    18.2", "    27.3", "    36.4", "    45.5", "    54.5",
          "    63.6", "    72.7", "    81.8", "    90.9", "   100.0"}},
        {{"Exponential", "", "1", "", ""},
         "%.1e",
         {" 0.0e+00", " 9.1e+00", " 1.8e+01", " 2.7e+01", " 3.6e+01", " 4.5e+01", " 5.5e+01",
          " 6.4e+01", " 7.3e+01", " 8.2e+01", " 9.1e+01", " 1.0e+02"}},
        {{"BestFit", "6", "", "", ""},
         "Best 6",
         {" 0", " 9.0909", " 18.181", " 27.272", " 36.363", " 45.454", " 54.545", " 63.636",
          " 72.727", " 81.818", " 90.909", " 100"}},
        {{"BestFit", "8", "", "", ""},
         "Best 8",
         {" 0", " 9.09091", " 18.1818", " 27.2727", " 36.3636", " 45.4545", " 54.5455",
          " 63.6364", " 72.7273", " 81.8182", " 90.9091", " 100"}},
        {{"Generic", "", "", "", "K"},
         "Generic",
         {" 0K", " 9.09091K", " 18.1818K", " 27.2727K", " 36.3636K", " 45.4545K", " 54.5455K",
          " 63.6364K", " 72.7273K", " 81.8182K", " 90.9091K", " 100K"}},
    };
    for (const Case& c : cases) {
        g_LegendFormat = saved;
        const std::string label = RunValues([&](ui::Dialog& f) {
            Enter(f, c.entry);
            f.OnOK();
            EXPECT_EQ(f.Result(), ui::IDOK) << c.description;
        });
        EXPECT_EQ(label, c.description);
        EXPECT_EQ(CDlgFormat::DescribeFormat(g_LegendFormat), c.description);
        ASSERT_EQ(view->contourKind, 1);
        EXPECT_EQ(Labels(), c.labels) << c.description;
    }
}

// Cancel keeps the format; widths above 30 and precisions above 20 are refused by the range
// check and the dialog stays open.
TEST_F(LegendNumberFormat, CancelAndOutOfRangeValuesKeepTheFormat) {
    const std::string label = RunValues([&](ui::Dialog& f) {
        Enter(f, {"Fixed", "5", "2", "", ""});
        f.OnCancel();
    });
    EXPECT_EQ(label, "Generic");
    EXPECT_EQ(g_LegendFormat.method, 3);
    EXPECT_EQ(Labels().at(1), " 9.09091");

    struct Case {
        const char* width;
        const char* precision;
        const char* message;
    } cases[] = {{"31", "2", "Please enter an integer between 0 and 30."},
                 {"10", "21", "Please enter an integer between 0 and 20."}};
    for (const Case& c : cases) {
        RunValues([&](ui::Dialog& f) {
            Enter(f, {"Fixed", c.width, c.precision, "", ""});
            const size_t boxes = ui::TheDriver().BoxTexts().size();
            f.OnOK();
            EXPECT_NE(f.Result(), ui::IDOK);
            const auto texts = ui::TheDriver().BoxTexts();
            ASSERT_EQ(texts.size(), boxes + 1);
            EXPECT_EQ(texts.back(), c.message);
            f.OnCancel();
        });
        EXPECT_EQ(g_LegendFormat.method, 3) << c.width;
    }
}

// The dialog offers Width and Precision only where the method uses them, and "Test Format"
// writes the test number 12345.123456 in the format being edited (BestFit widths below 6
// count as 6, and the dialog shows 6).
TEST_F(LegendNumberFormat, TestFormatWritesTheTestNumber) {
    struct Case {
        FormatEntry entry;
        bool widthOn, precisionOn;
        const char* shownWidth;
        const char* formatted;
    } cases[] = {
        {{"Fixed", "10", "2", "<", ">"}, true, true, "10", "<  12345.12>"},
        {{"Exponential", "", "3", "", " m"}, false, true, "", "1.235e+04 m"},
        {{"BestFit", "4", "", "", ""}, true, false, "6", "12345."},
        {{"BestFit", "8", "", "", ""}, true, false, "8", "12345.1"},
        {{"Generic", "", "", "=", ""}, false, false, "", "=12345.1"},
    };
    for (const Case& c : cases) {
        RunValues([&](ui::Dialog& f) {
            Enter(f, c.entry);
            EXPECT_EQ(f.GetDlgItem(CDlgFormat::kWidth)->IsWindowEnabled(), c.widthOn)
                << c.entry.method;
            EXPECT_EQ(f.GetDlgItem(CDlgFormat::kPrecision)->IsWindowEnabled(), c.precisionOn)
                << c.entry.method;
            EXPECT_EQ(f.GetDlgItemText(CDlgFormat::kTestNumber), "12345.123456");
            std::string error;
            Do(ui::user::Click(f.GetDlgItem(CDlgFormat::kTestButton), &error), error);
            EXPECT_EQ(f.GetDlgItemText(CDlgFormat::kFormatted), c.formatted) << c.entry.method;
            if (*c.shownWidth) {
                EXPECT_EQ(f.GetDlgItemText(CDlgFormat::kWidth), c.shownWidth);
            }
            f.OnCancel();
        });
    }
}

} // namespace

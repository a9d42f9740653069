// XY plots of result files built in code: node histories (each node and their sum), one node
// result against another, a result along a direction, the CSV export, the curve colours, the
// cascade of plot windows and the order in which the window hands its data to the graph.
#include "addin/viewer/result_fixture.h"

#include "addin/host/resource_dll.h"
#include "addin/post/xyplot.h"
#include "addin/viewer/svdoc.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "ui/driver.h"
#include "ui/msgbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int kLastNode = 20;

// A step whose "dispx" at node n is 0.004 n t and "dispy" is -t (so node 5 moves 0.02 t).
fixture::Step RampStep(double t) {
    fixture::Step s{t, kLastNode, {}, {}};
    s.nodes.resize(kLastNode + 1);
    for (int n = 1; n <= kLastNode; ++n)
        s.nodes[size_t(n)] = {float(0.004 * n * t), float(-t), 0.0f};
    return s;
}

class XyPlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("qx_xyplot_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* ext : {".vmd", ".fe", ".geo"})
            fs::copy_file(fs::path(QX_MODELS_DIR) / "conduction_bar" /
                              (std::string("conduction_bar") + ext),
                          folder / (std::string("model") + ext));
        ui::TheDriver().Reset();
        previous = ui::SetMessageBoxDriver(&boxes);
        ASSERT_TRUE(doc.InsertModel((folder / "model.vmd").string()));
        PlotWindowCount() = 0;
    }
    void TearDown() override {
        for (CXYPlotdlg* p : plots)
            p->DestroyWindow();
        doc.ClearResults(0);
        ui::SetMessageBoxDriver(previous);
        fs::remove_all(folder);
    }
    // Four load steps at t = 0.25 .. 1 (a stepping file: document step 0 is the zero state).
    void Ramp() {
        fixture::File f;
        for (double t : {0.25, 0.5, 0.75, 1.0})
            f.steps.push_back(RampStep(t));
        fixture::Write((folder / "model.oub").string(), f.Build());
        doc.reader.Reset();
        ASSERT_TRUE(doc.OpenNodalResults()); // the node items become the result items
        doc.currentStep = 4;
    }
    CXYPlotdlg* Keep(CXYPlotdlg* p) {
        if (p)
            plots.push_back(p);
        return p;
    }

    fs::path folder;
    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous = nullptr;
    CSVDoc doc;
    std::vector<CXYPlotdlg*> plots;
};

TEST(CurveColors, FirstTenAndThePeriod) {
    const unsigned expected[10][3] = {{255, 0, 0}, {127, 0, 0}, {1, 255, 0}, {1, 127, 0},
                                      {1, 1, 255}, {1, 1, 127}, {255, 1, 1}, {127, 1, 1},
                                      {1, 255, 1}, {1, 127, 1}};
    for (int i = 0; i < 10; ++i) {
        const uint32_t c = CurveColor(i);
        EXPECT_EQ(c & 0xFF, expected[i][0]) << i;
        EXPECT_EQ((c >> 8) & 0xFF, expected[i][1]) << i;
        EXPECT_EQ((c >> 16) & 0xFF, expected[i][2]) << i;
    }
    for (int i = 4; i < 40; ++i)
        EXPECT_EQ(CurveColor(i), CurveColor(i + 6)) << i;
}

TEST_F(XyPlotTest, NodeHistoryFollowsTheRamp) {
    Ramp();
    CXYPlotdlg* p = Keep(BuildNodeHistoryPlot(nullptr, &doc, 0, {5}, false));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PointCount(), 5);
    ASSERT_EQ(p->SeriesCount(), 1);
    for (int i = 0; i < 5; ++i) {
        const double t = 0.25 * i;
        EXPECT_NEAR(p->X(i), t, 1e-12);
        EXPECT_NEAR(p->Y(0, i), 0.02 * t, 1e-7);
    }
    EXPECT_EQ(p->Name(0), "Node 5");
    EXPECT_EQ(p->XLabel(), "time/step");
    // The item's long label and its unit: without a case the model's own, which this model
    // leaves unnamed.
    EXPECT_EQ(p->YLabel(), "Displacement X ()");
    EXPECT_NEAR(p->XRange()[0], 0, 1e-12);
    EXPECT_NEAR(p->XRange()[1], 1, 1e-12);
    EXPECT_NEAR(p->XRange()[2], 0.2, 1e-12);
    EXPECT_NEAR(p->YRange()[1], 0.02, 1e-7);

    // The CSV file of the plot.
    const std::string csv = (folder / "xyplot.csv").string();
    ASSERT_TRUE(p->SaveCsv(csv));
    std::ifstream in(csv);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "title: Displacement X () vs time/step data");
    EXPECT_EQ(lines[1], "time/step,Node 5");
    EXPECT_EQ(lines[2], "0,0");
    EXPECT_EQ(lines[3], "0.25,0.005");
    EXPECT_EQ(lines[4], "0.5,0.01");
    EXPECT_EQ(lines[6], "1,0.02");
    // A file that cannot be created is refused and nothing is left behind.
    EXPECT_FALSE(p->SaveCsv((folder / "missing" / "x.csv").string()));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(XyPlotTest, ThreeNodesGetTheFirstThreeColoursAndTheSumOneCurve) {
    Ramp();
    CXYPlotdlg* each = Keep(BuildNodeHistoryPlot(nullptr, &doc, 0, {1, 2, 3}, false));
    ASSERT_NE(each, nullptr);
    ASSERT_EQ(each->SeriesCount(), 3);
    EXPECT_EQ(each->Color(0), 0x0000FFu);
    EXPECT_EQ(each->Color(1), 0x00007Fu);
    EXPECT_EQ(each->Color(2), 0x00FF01u);
    EXPECT_EQ(each->Name(2), "Node 3");

    CXYPlotdlg* sum = Keep(BuildNodeHistoryPlot(nullptr, &doc, 0, {1, 2, 3, 4}, true));
    ASSERT_NE(sum, nullptr);
    ASSERT_EQ(sum->SeriesCount(), 1);
    EXPECT_EQ(sum->Name(0), "Sum 4 Node");
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(sum->Y(0, i), 0.004 * 10 * 0.25 * i, 1e-7);
}

TEST_F(XyPlotTest, OneStepWidensTheTimeRange) {
    fixture::File f;
    f.flags = 0; // not stepping: document step 0 is file step 0
    f.steps.push_back(RampStep(2.0));
    fixture::Write((folder / "model.oub").string(), f.Build());
    doc.reader.Reset();
    ASSERT_TRUE(doc.reader.ReadHeaderAndSteps());
    doc.currentStep = 0;
    CXYPlotdlg* p = Keep(BuildNodeHistoryPlot(nullptr, &doc, 1, {5}, false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PointCount(), 1);
    EXPECT_NEAR(p->XRange()[0], 0, 1e-12); // 2 - max(|2|, 1)
    EXPECT_NEAR(p->XRange()[1], 4, 1e-12);
    // A constant curve widens its y range by |value|.
    EXPECT_NEAR(p->YRange()[0], -4, 1e-6);
    EXPECT_NEAR(p->YRange()[1], 0, 1e-6);
}

TEST_F(XyPlotTest, BadSelectionsOpenNoPlot) {
    Ramp();
    EXPECT_EQ(BuildNodeHistoryPlot(nullptr, &doc, 0, {}, false), nullptr);
    EXPECT_EQ(BuildNodeHistoryPlot(nullptr, &doc, 0, {0, 999}, false), nullptr); // no values
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(BuildNodeHistoryPlot(nullptr, &doc, -1, {5}, false), nullptr);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts().back(), "Selection type is not valid!");
    double zero[3] = {0, 0, 0};
    EXPECT_EQ(BuildDirectionPlot(nullptr, &doc, 0, zero, {5}), nullptr);
    EXPECT_EQ(boxes.Texts().back(), "direction vector is null ?");
    // Without results nothing opens either.
    doc.reader.Reset();
    EXPECT_EQ(BuildNodeHistoryPlot(nullptr, &doc, 0, {5}, false), nullptr);
}

TEST_F(XyPlotTest, OneResultAgainstAnother) {
    Ramp();
    CXYPlotdlg* p = Keep(BuildNodeXyPlot(nullptr, &doc, 0, 1, {5, 6}));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PointCount(), 5);
    EXPECT_EQ(p->Name(0), "Node 5"); // only the first node
    for (int i = 0; i < 5; ++i) {
        const double t = 0.25 * i;
        EXPECT_NEAR(p->X(i), -t, 1e-7);
        EXPECT_NEAR(p->Y(0, i), 0.02 * t, 1e-7);
    }
    EXPECT_EQ(p->XLabel(), "Displacement Y ()");
}

TEST_F(XyPlotTest, AlongADirection) {
    Ramp();
    std::vector<int> nodes;
    for (int n = kLastNode; n >= 1; --n)
        nodes.push_back(n);
    double d[3] = {2, 0, 0};
    CXYPlotdlg* p = Keep(BuildDirectionPlot(nullptr, &doc, 0, d, nodes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(d[0], 1.0); // normalised in place
    ASSERT_EQ(p->PointCount(), kLastNode);
    // Sorted by x = the node's x coordinate; y = 0.004 n at t = 1.
    for (int i = 1; i < p->PointCount(); ++i)
        EXPECT_LE(p->X(i - 1), p->X(i));
    for (int n = 1; n <= kLastNode; ++n) {
        int count = 0;
        const double* c = MdbGetDoublesLen(db_node, n, 0, &count);
        ASSERT_NE(c, nullptr);
        bool found = false;
        for (int i = 0; i < p->PointCount() && !found; ++i)
            found = std::fabs(p->X(i) - c[0]) < 1e-9 && std::fabs(p->Y(0, i) - 0.004 * n) < 1e-6;
        EXPECT_TRUE(found) << n;
    }
    EXPECT_EQ(p->XLabel().rfind("Along Direction = (1,0,0) ", 0), 0u) << p->XLabel();
    EXPECT_NE(p->YLabel().find("Time/Step ="), std::string::npos) << p->YLabel();
    double z[3] = {0, 0, 2};
    CXYPlotdlg* q = Keep(BuildDirectionPlot(nullptr, &doc, 0, z, {5, 6}));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->XLabel().rfind("Along Direction = (0,0,1) ", 0), 0u) << q->XLabel();
}

TEST_F(XyPlotTest, WindowsCascadeAndPaintInTheGraphsOrder) {
    Ramp();
    std::vector<ui::Rect> places;
    for (int k = 0; k < 5; ++k) {
        CXYPlotdlg* p = Keep(BuildNodeHistoryPlot(nullptr, &doc, 0, {5}, false));
        ASSERT_NE(p, nullptr);
        places.push_back(p->GetPlacement());
    }
    EXPECT_EQ(PlotWindowCount(), 5);
    EXPECT_EQ(places[4].left - places[0].left, 80);
    EXPECT_EQ(places[4].top - places[0].top, 80);

    CXYPlotdlg* p = plots.front();
    ui::PaintContext dc({400, 300});
    p->OnPaint(dc);
    const std::vector<std::string> order = {"data",   "colors", "names",  "labels",
                                            "xrange", "yrange", "int",    "grid",
                                            "legend", "markers", "draw"};
    EXPECT_EQ(p->Graph().Request(), order);
    EXPECT_EQ(p->Graph().Grid(), 1);
    EXPECT_EQ(p->Graph().Y()[0].size(), 5u);
}

TEST_F(XyPlotTest, PlotSettingsChangeRangesAndGrid) {
    Ramp();
    CXYPlotdlg* p = Keep(BuildNodeHistoryPlot(nullptr, &doc, 0, {5}, false));
    ASSERT_NE(p, nullptr);
    ui::TheDriver().QueueDialog(2239, [](ui::Dialog& d) {
        d.GetDlgItem(2005)->SetWindowText("0.5");
        d.GetDlgItem(2006)->SetWindowText("0.75");
        d.GetDlgItem(2007)->SetWindowText("0.05");
        if (auto* grid = dynamic_cast<ui::Button*>(d.GetDlgItem(2014)))
            grid->SetCheck(1);
        d.OnOK();
    });
    ResourceScope resources;
    p->SendMessage(ui::WM_COMMAND, ui::MakeWParam(32987, 0), 0);
    EXPECT_EQ(p->XRange()[0], 0.5);
    EXPECT_EQ(p->XRange()[1], 0.75);
    EXPECT_EQ(p->XRange()[2], 0.05);
    EXPECT_EQ(p->GridMode(), 2);
}

} // namespace

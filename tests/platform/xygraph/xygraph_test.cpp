// The XY graph: the calls are recorded in order, the layout puts data where the ranges say,
// and the PNG and SVG pictures hold the axes, the grid and the curves.
#include "xygraph/xygraph.h"

#include "platform/graphics/gfx_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;

// Two curves over x = 0, 1, 2: y = x (red) and y = 2 - x (green), ranges 0..2 step 1.
void Fill(xy::Graph& g, int grid = 2) {
    static const double x[3] = {0, 1, 2};
    static const double a[3] = {0, 1, 2};
    static const double b[3] = {2, 1, 0};
    static const double* ys[2] = {a, b};
    static const uint32_t colors[2] = {kRed, kGreen};
    static const char* names[2] = {"Node 5", nullptr};
    g.SetData(3, x, 2, ys);
    g.SetColors(2, colors);
    g.SetNames(2, names);
    g.SetAxisLabels("time/step", "dispx (m)");
    g.SetXRange(0, 2, 1);
    g.SetYRange(0, 2, 1);
    g.SetIntOption(0);
    g.SetGrid(grid);
    g.SetLegend(true);
    g.SetMarkers(true);
}

fs::path TempPath(const std::string& name) {
    return fs::temp_directory_path() / ("qx_xygraph_" + std::to_string(::getpid()) + "_" + name);
}

TEST(XyGraph, RecordsTheCallsInOrderAndKeepsCopies) {
    xy::Graph g;
    Fill(g);
    ui::PaintContext dc({400, 300});
    g.Draw(dc, {0, 0, 400, 300});
    const std::vector<std::string> expected = {"data",   "colors", "names", "labels",
                                               "xrange", "yrange", "int",   "grid",
                                               "legend", "markers", "draw"};
    EXPECT_EQ(g.Request(), expected);
    ASSERT_EQ(g.Y().size(), 2u);
    EXPECT_EQ(g.Y()[1][0], 2.0);
    EXPECT_EQ(g.Names()[0], "Node 5");
    EXPECT_EQ(g.Names()[1], ""); // a null name is a curve without a name
    EXPECT_EQ(g.XLabel(), "time/step");
    EXPECT_EQ(g.Grid(), 2);
}

TEST(XyGraph, BadDataGivesNoCurvesAndNoCrash) {
    xy::Graph g;
    g.SetData(-1, nullptr, 3, nullptr);
    g.SetXRange(5, 5, 0); // empty range: drawn one unit wide
    g.SetYRange(std::nan(""), 1, 0.1);
    ui::PaintContext dc({100, 100});
    g.Draw(dc, {0, 0, 100, 100});
    EXPECT_TRUE(g.Y().empty());
    std::vector<xy::Segment> segments;
    std::vector<xy::Label> labels;
    g.Layout(100, 100, &segments, &labels);
    EXPECT_FALSE(segments.empty()); // the axes are still drawn
}

TEST(XyGraph, TickValues) {
    struct Case {
        double min, max, step;
        std::vector<double> ticks;
    } cases[] = {
        {0, 1, 0.25, {0, 0.25, 0.5, 0.75, 1}},
        {0.25, 1, 0.15, {0.25, 0.4, 0.55, 0.7, 0.85, 1}},
        {-2, 2, 0, {-2, 2}},     // no step: the ends
        {0, 1, 1e-9, {0, 1}},    // too many ticks: the ends
        {1, 1, 0.1, {}},         // empty range
    };
    for (const Case& c : cases) {
        const std::vector<double> t = xy::TickValues(c.min, c.max, c.step);
        ASSERT_EQ(t.size(), c.ticks.size()) << c.min << " " << c.max << " " << c.step;
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.ticks[i], 1e-12);
    }
}

TEST(XyGraph, CurvesRunBetweenTheRangeCorners) {
    xy::Graph g;
    Fill(g, 1);
    std::vector<xy::Segment> segments;
    std::vector<xy::Label> labels;
    g.Layout(400, 300, &segments, &labels);
    // The red curve y = x goes from the bottom-left corner of the plot area (70, 252) to its
    // top-right corner (380, 20), through the middle.
    std::vector<xy::Segment> red;
    for (const auto& s : segments)
        if (s.color == kRed && s.width == 2)
            red.push_back(s);
    ASSERT_GE(red.size(), 2u);
    EXPECT_NEAR(red[0].x0, 70, 1e-9);
    EXPECT_NEAR(red[0].y0, 252, 1e-9);
    EXPECT_NEAR(red[0].x1, 225, 1e-9);
    EXPECT_NEAR(red[0].y1, 136, 1e-9);
    EXPECT_NEAR(red[1].x1, 380, 1e-9);
    EXPECT_NEAR(red[1].y1, 20, 1e-9);
    // No grid in mode 1; tick labels "0", "1", "2" on both axes, the axis titles and the
    // one named curve in the legend.
    int grey = 0, zeros = 0;
    for (const auto& s : segments)
        grey += s.color == 0x00C8C8C8;
    for (const auto& l : labels)
        zeros += l.text == "0";
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(zeros, 2);
    int legend = 0;
    for (const auto& l : labels)
        legend += l.text == "Node 5";
    EXPECT_EQ(legend, 1);
}

TEST(XyGraph, CurvesOutsideTheRangeAreClipped) {
    xy::Graph g;
    const double x[2] = {0, 4};
    const double y[2] = {0, 4};
    const double* ys[1] = {y};
    g.SetData(2, x, 1, ys);
    g.SetXRange(0, 2, 1);
    g.SetYRange(0, 2, 1);
    std::vector<xy::Segment> segments;
    std::vector<xy::Label> labels;
    g.Layout(400, 300, &segments, &labels);
    const xy::Segment& curve = segments.back();
    EXPECT_EQ(curve.width, 2);
    EXPECT_NEAR(curve.x1, 380, 1e-9); // stops at the corner (2, 2)
    EXPECT_NEAR(curve.y1, 20, 1e-9);
}

TEST(XyGraph, PngShowsAxesGridAndCurves) {
    xy::Graph g;
    Fill(g, 2);
    const fs::path path = TempPath("plot.png");
    ASSERT_TRUE(g.WritePng(path.string(), 400, 300));
    gfx::Image image;
    ASSERT_TRUE(gfxtest::ReadPng(path.string(), &image));
    fs::remove(path);
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 300);
    auto is = [&](int x, int y, int r, int gr, int b) {
        const uint8_t* p = image.PixelAt(x, y);
        return p[0] == r && p[1] == gr && p[2] == b;
    };
    EXPECT_TRUE(is(200, 252, 0, 0, 0));       // the x axis
    EXPECT_TRUE(is(70, 100, 0, 0, 0));        // the y axis
    EXPECT_TRUE(is(300, 136, 200, 200, 200)); // the grid line at y = 1, away from curves
    EXPECT_TRUE(is(147, 194, 255, 0, 0));     // y = x at x = 0.5
    EXPECT_TRUE(is(147, 78, 0, 255, 0));      // y = 2 - x at x = 0.5
    EXPECT_TRUE(is(395, 295, 255, 255, 255)); // background
}

TEST(XyGraph, SvgHoldsTheSamePictureWithEscapedText) {
    xy::Graph g;
    Fill(g, 2);
    g.SetAxisLabels("a<b & c", "y");
    const fs::path path = TempPath("plot.svg");
    ASSERT_TRUE(g.WriteSvg(path.string(), 400, 300));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(path);
    const std::string svg = text.str();
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("a&lt;b &amp; c"), std::string::npos);
    EXPECT_EQ(svg.find("a<b"), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#ff0000\""), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#00ff00\""), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#c8c8c8\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(XyGraph, UnwritableFilesFailAndLeaveNothing) {
    xy::Graph g;
    Fill(g);
    const fs::path dir = TempPath("missing_dir");
    EXPECT_FALSE(g.WritePng((dir / "a.png").string(), 100, 100));
    EXPECT_FALSE(g.WriteSvg((dir / "a.svg").string(), 100, 100));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(g.WriteSvg(TempPath("zero.svg").string(), 0, 10));
    EXPECT_FALSE(fs::exists(TempPath("zero.svg")));
}

} // namespace

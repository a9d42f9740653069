// The vector display's colour legend and the streamlines seeded at picked nodes, driven as a
// user does: the result pane's "Show", "Streamline" and "Setup" controls, the vector dialogs and
// mouse picks in the host view. The model is the conduction bar (4 x 1 x 1, four hexa8, node
// (i, j, k) at (i, j, k) is 1 + i + 5 j + 10 k) with result files built in code from
// closed-form fields.
#include "addin/features/fv_result.h"
#include "addin/post/vector_dlg.h"
#include "addin/post/contour_options.h"
#include "addin/post/inquiry_set.h"
#include "addin/viewer/case_fixture.h"
#include "addin/viewer/result_fixture.h"
#include "addin/viewer/resultfile.h"

#include "addin/host/addin_profile.h"
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <strings.h>

namespace {

using viewer_test::CaseViewTest;

constexpr int kLastNode = 20;
constexpr int kSelectNodes = 43098; // the view's node-selection command
constexpr int kLeftButton = 0x1;

double X(int n) { return (n - 1) % 5; }

class VectorPaneSession : public CaseViewTest {
  protected:
    void SetUp() override {
        CaseViewTest::SetUp();
        ui::TheDriver().Reset();
        GetViewerOptions().legendRight = 40;
        GetViewerOptions().legendUp = 950;
        GetViewerOptions().legendLen = 300;
        GetViewerOptions().legendModeColor = 2;
        tree->settings.resultUnitSystem = 1; // FEA units: values as the file holds them
    }
    // Writes a one-step result file of `items` with values value(node, item) beside a copy of
    // the bar, opens it and brings up the result pane with results that match the case.
    void OpenWith(const std::vector<std::string>& items,
                  const std::function<float(int node, int item)>& value) {
        const std::string path = Model();
        fixture::File f;
        f.flags = 0;
        f.nodeItems = items;
        fixture::Step s{1.0, kLastNode, {}, {}};
        s.nodes.resize(kLastNode + 1);
        for (int n = 1; n <= kLastNode; ++n)
            for (int k = 0; k < int(items.size()); ++k)
                s.nodes[size_t(n)].push_back(value(n, k));
        f.steps.push_back(s);
        fixture::Write((folder / "model.oub").string(), f.Build());
        ASSERT_TRUE(Open(path));
        ASSERT_TRUE(doc->reader.HeaderRead());
        pane = tree->resultPane;
        ASSERT_NE(pane, nullptr);
        tree->SelectLeafOfPane(pane); // the user selects the "Result" leaf
        support::AddinSession::Pump();
        ASSERT_TRUE(pane->IsWindow());
        tree->sync.meshSync = tree->settings.meshCounter;
        tree->sync.geometrySync = tree->settings.geometryCounter;
        tree->sync.analysisSync = tree->settings.analysisCounter;
        tree->sync.analysisMeshSync = tree->sync.meshSync;
    }
    void ClickPane(int id) {
        std::string error;
        ASSERT_TRUE(ui::user::Click(pane->GetDlgItem(id), &error)) << error;
        support::AddinSession::Pump();
    }
    // The texts of the legend segment in their order: the title, then the labels bottom to top.
    std::vector<std::pair<gfx::Point, std::string>> LegendTexts() const {
        std::vector<std::pair<gfx::Point, std::string>> texts;
        if (view->legendKey <= 0)
            return texts;
        for (gfx::Key g : gfx::GeometryOf(view->legendKey)) {
            gfx::Point at;
            std::string text;
            if (gfx::ShowText(g, &at, &text))
                texts.push_back({at, text});
        }
        return texts;
    }
    int LegendSegments() const {
        int count = 0;
        for (gfx::Key sub : gfx::Subsegments(doc->femodelSegment))
            count += strcasecmp(gfx::SegmentName(sub).c_str(), "FEMeshLegend") == 0;
        return count;
    }

    CFvResult* pane = nullptr;
};

// Velocity (0.6 m, 0.8 m, 0) with m = 2.75 x: magnitudes 0 ... 11 along the bar, so the
// twelve legend labels are exactly 0, 1, ..., 11 from the bottom, beside the bar at x = 0.91
// and y = 0.3 + 0.05 k, under the title "Velocity Mag ..." at (0.92, 0.9).
TEST_F(VectorPaneSession, LegendLabelsAreTheMagnitudeBands) {
    OpenWith({"velx", "vely", "velz"}, [](int n, int k) {
        const double m = 2.75 * X(n);
        return k == 0 ? float(0.6 * m) : k == 1 ? float(0.8 * m) : 0.0f;
    });
    ClickPane(CFvResult::kShowVectors);
    ASSERT_NE(view->vectorView.vectorSegment, 0);
    EXPECT_NEAR(view->vectorView.minimum, 0.0, 1e-6);
    EXPECT_NEAR(view->vectorView.maximum, 11.0, 1e-5);
    ASSERT_GT(view->legendKey, 0);
    EXPECT_EQ(strcasecmp(gfx::SegmentName(view->legendKey).c_str(), "FEMeshLegend"), 0);
    EXPECT_EQ(gfx::OwnerOf(view->legendKey), doc->femodelSegment);
    const auto texts = LegendTexts();
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[0].second.rfind("Velocity Mag", 0), 0u) << texts[0].second;
    EXPECT_NEAR(texts[0].first.x, 0.92, 1e-6);
    EXPECT_NEAR(texts[0].first.y, 0.9, 1e-6);
    for (int k = 0; k < 12; ++k) {
        const auto& [at, text] = texts[size_t(k + 1)];
        EXPECT_EQ(text, " " + std::to_string(k)) << k;
        EXPECT_NEAR(at.x, 0.91, 1e-6) << k;
        EXPECT_NEAR(at.y, 0.3 + 0.05 * k, 1e-6) << k;
    }
    // Clearing them takes the legend away; shown again after that there is one legend.
    ClickPane(CFvResult::kShowVectors);
    EXPECT_EQ(view->vectorView.vectorSegment, 0);
    EXPECT_EQ(view->legendKey, 0);
    EXPECT_EQ(LegendSegments(), 0);
    ClickPane(CFvResult::kShowVectors);
    ClickPane(CFvResult::kShowVectors);
    ClickPane(CFvResult::kShowVectors);
    EXPECT_EQ(LegendSegments(), 1);
}

// With a contour on display the vectors take the legend over, and clearing them gives the
// contour its own legend back: velx = 1.65 x runs 0 ... 6.6 in steps of 0.6.
TEST_F(VectorPaneSession, ClearedVectorsGiveTheLegendBackToTheContour) {
    OpenWith({"velx", "vely", "velz"}, [](int n, int k) {
        const double m = 2.75 * X(n);
        return k == 0 ? float(0.6 * m) : k == 1 ? float(0.8 * m) : 0.0f;
    });
    ContourOptions contour;
    contour.component = FindNodeItemIndex("velx");
    ASSERT_GE(contour.component, 0);
    view->ShowContour(contour);
    ASSERT_EQ(view->contourKind, 1);
    const std::string contourTitle = LegendTexts().at(0).second;
    ClickPane(CFvResult::kShowVectors);
    auto texts = LegendTexts();
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[0].second.rfind("Velocity Mag", 0), 0u) << texts[0].second;
    EXPECT_EQ(texts[12].second, " 11");
    ClickPane(CFvResult::kShowVectors);
    EXPECT_EQ(LegendSegments(), 1);
    texts = LegendTexts();
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[0].second, contourTitle);
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(std::stod(texts[size_t(k + 1)].second), 0.6 * k, 1e-5) << k;
}

// Streamlines seeded at picked nodes, in a uniform flow v = (1, 0, 0) along the bar: the
// nodes at x = 2 are picked with a box in the host view (seen along -z), the seed mode is
// chosen in "Streamline Options", and the result pane's "Streamline" traces. Each picked node
// gives one straight line through it from x = 0 to x = 4; without picks, "At selected nodes"
// says so and draws nothing, while "Automatic Mode" falls back to the spacing seeds.
class PickedSeedSession : public VectorPaneSession {
  protected:
    void SetUp() override {
        VectorPaneSession::SetUp();
        OpenWith({"velx", "vely", "velz"}, [](int, int k) { return k == 0 ? 1.0f : 0.0f; });
        host = GetSceneObject25();
        ASSERT_NE(host, nullptr);
        gfx::Camera camera;
        camera.target = {2, 0.5, 0.5};
        camera.position = {2, 0.5, 10};
        camera.up = {0, 1, 0};
        camera.width = camera.height = 6;
        host->SetCamera(camera);
    }
    gfx::Point Pixel(double x, double y, double z) {
        gfx::Point out;
        EXPECT_TRUE(gfx::ConvertCoordinates(host->GetSceneKey(), "world", {x, y, z},
                                            "local pixels", &out));
        return out;
    }
    void Mouse(const char* event, const gfx::Point& p, int flags) {
        auto done = session->session.Mouse(event, int(std::lround(p.x)), int(std::lround(p.y)),
                                           flags);
        ASSERT_TRUE(done.Ok()) << done.message;
        support::AddinSession::Pump();
    }
    // A box drag with the left button from a to b.
    void Drag(const gfx::Point& a, const gfx::Point& b) {
        Mouse("ldown", a, kLeftButton);
        for (int k = 1; k <= 4; ++k)
            Mouse("move", {a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4, 0}, kLeftButton);
        Mouse("lup", b, 0);
    }
    // "Setup", "Advanced Options", the seed-mode radio, OK and OK.
    void ChooseSeedMode(int mode) {
        ui::TheDriver().QueueDialog(CVecStreamDlg::kTemplate, [&](ui::Dialog& d) {
            ui::TheDriver().QueueDialog(CDlgStreamline::kTemplate, [&](ui::Dialog& s) {
                std::string error;
                EXPECT_TRUE(ui::user::Click(s.GetDlgItem(2106 + mode), &error)) << error;
                s.OnOK();
            });
            std::string error;
            EXPECT_TRUE(ui::user::Click(d.GetDlgItem(2227), &error)) << error;
            d.OnOK();
        });
        ClickPane(CFvResult::kVectorSetup);
    }
    // The streamline polylines, each as its points (3 floats a point).
    std::vector<std::vector<float>> Lines() const {
        std::vector<std::vector<float>> lines;
        const gfx::Key segment = gfx::Key(view->vectorView.streamlineSegment);
        if (segment == 0)
            return lines;
        for (gfx::Key band : gfx::Subsegments(segment))
            for (gfx::Key g : gfx::GeometryOf(band)) {
                std::vector<float> points;
                if (gfx::ShowLinePoints(g, &points))
                    lines.push_back(points);
            }
        return lines;
    }
    // Every line straight along x from 0 to 4; returns the (y, z) of each.
    std::set<std::pair<int, int>> StraightLines() const {
        std::set<std::pair<int, int>> rows;
        for (const std::vector<float>& p : Lines()) {
            EXPECT_GE(p.size(), 6u);
            if (p.size() < 6)
                continue;
            for (size_t i = 0; i < p.size(); i += 3) {
                EXPECT_NEAR(p[i + 1], p[1], 1e-5);
                EXPECT_NEAR(p[i + 2], p[2], 1e-5);
            }
            const auto [lo, hi] = std::minmax({p.front(), p[p.size() - 3]});
            EXPECT_NEAR(lo, 0.0, 1e-5);
            EXPECT_NEAR(hi, 4.0, 1e-5);
            rows.insert({int(std::lround(p[1] * 100)), int(std::lround(p[2] * 100))});
        }
        return rows;
    }
    // The pane's "Streamline" check, on from off.
    void TraceFromThePane() {
        if (view->vectorView.streamlineSegment != 0)
            ClickPane(CFvResult::kStreamline);
        ClickPane(CFvResult::kStreamline);
    }

    gfx::View* host = nullptr;
};

TEST_F(PickedSeedSession, PickedNodesSeedOneLineEach) {
    view->OnViewCommand(kSelectNodes, 0);
    Drag(Pixel(1.7, -0.3, 1), Pixel(2.3, 1.3, 1));
    const std::set<std::pair<int, int>> picked = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    for (int mode : {1, 2}) {
        ChooseSeedMode(mode);
        const size_t boxes = ui::TheDriver().BoxTexts().size();
        TraceFromThePane();
        EXPECT_EQ(ui::TheDriver().BoxTexts().size(), boxes) << "mode " << mode;
        ASSERT_NE(view->vectorView.streamlineSegment, 0) << "mode " << mode;
        EXPECT_EQ(Lines().size(), 4u) << "mode " << mode;
        EXPECT_EQ(StraightLines(), picked) << "mode " << mode;
    }
    // The picks stay the user's: the seeds came from the node set of the selection.
    std::vector<int> seeds;
    for (const auto& e : view->NodeSet().Entries())
        seeds.push_back(e.number);
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(seeds, (std::vector<int>{3, 8, 13, 18}));
    for (int n : seeds)
        EXPECT_DOUBLE_EQ(X(n), 2.0) << n;
}

TEST_F(PickedSeedSession, WithoutPicksOnlyTheAutomaticModeTraces) {
    struct Case {
        int mode;
        bool message;
    } cases[] = {{1, true}, {2, false}};
    for (const Case& c : cases) {
        ChooseSeedMode(c.mode);
        const size_t boxes = ui::TheDriver().BoxTexts().size();
        TraceFromThePane();
        const auto texts = ui::TheDriver().BoxTexts();
        if (c.message) {
            ASSERT_EQ(texts.size(), boxes + 1);
            EXPECT_EQ(texts.back(), "Current node selection is empty!");
            // The trace ran without seeds: an empty segment.
            EXPECT_NE(view->vectorView.streamlineSegment, 0);
            EXPECT_TRUE(Lines().empty());
        } else {
            EXPECT_EQ(texts.size(), boxes);
            EXPECT_FALSE(Lines().empty());
            StraightLines();
        }
    }
}

} // namespace

// Vectors and streamlines of a solved flow: plane shear between a still wall y = 0 and a wall
// y = H moving at U (a channel L x H = 4 x 1 of quad4 elements, viscosity and density 1),
// solved by Quarnex64 and shown in a case's result view. The closed form is u = U y / H,
// v = 0: the arrows point along +x with length in proportion to y, and the streamlines are the
// straight node rows, evenly spaced.
#include "addin/post/vector_display.h"

#include "addin/viewer/case_fixture.h"
#include "ui/msgbox.h"
#include "win/process.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using viewer_test::CaseViewTest;

constexpr int kNx = 8, kNy = 4;
constexpr double kL = 4, kH = 1, kU = 2;

int Node(int i, int j) { return 1 + i + (kNx + 1) * j; }

class SolvedFlowTest : public CaseViewTest {
  protected:
    void SetUp() override {
        CaseViewTest::SetUp();
        previous = ui::SetMessageBoxDriver(&boxes);
    }
    void TearDown() override {
        ui::SetMessageBoxDriver(previous);
        CaseViewTest::TearDown();
    }
    // Writes the shear channel as "model" and solves it; true after a clean run.
    bool Solve() {
        std::ofstream fe(folder / "model.fe"), geo(folder / "model.geo"),
            vmd(folder / "model.vmd");
        fe.precision(17);
        for (int j = 0; j <= kNy; ++j)
            for (int i = 0; i <= kNx; ++i)
                fe << "node " << Node(i, j) << " " << kL * i / kNx << " " << kH * j / kNy << "\n";
        geo << "bodyelement 0 = Channel\nbodyelement 0";
        for (int j = 0; j < kNy; ++j)
            for (int i = 0; i < kNx; ++i) {
                const int e = 1 + i + kNx * j;
                fe << "quad4 " << e << " 1 " << Node(i, j) << " " << Node(i + 1, j) << " "
                   << Node(i, j + 1) << " " << Node(i + 1, j + 1) << "\n";
                geo << " " << e;
            }
        geo << "\n";
        vmd << "data_version 6.9\nfield_dimension 2\nsys_analysis_field flow_field\n"
               "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-10 20\n"
               "sys_timestep_solver frontal\nmaterial_type 1 flow_field\n"
               "prop_viscosity 1 1 0\nprop_mass_density 1 1 0\nbodymaterial 0 1\n";
        auto fixed = [&](int index, const std::vector<int>& nodes, const std::string& variables,
                         const std::string& values) {
            vmd << "bc_condition " << index << " 1\nbc_geometry " << index;
            for (int n : nodes)
                vmd << " 3 " << n;
            vmd << "\nbc_type " << index << " bc_nodefixed\nbc_type_variables " << index << " "
                << variables << "\nbc_type_values " << index << " " << values << "\nbc_time "
                << index << " 1 0 0 1 1 1\n";
        };
        std::vector<int> bottom, top, inlet, outlet;
        for (int i = 0; i <= kNx; ++i) {
            bottom.push_back(Node(i, 0));
            top.push_back(Node(i, kNy));
        }
        for (int j = 0; j <= kNy; ++j) {
            inlet.push_back(Node(0, j));
            outlet.push_back(Node(kNx, j));
        }
        fixed(0, bottom, "velx vely", "0 0");
        fixed(1, top, "velx vely", "2 0");
        fixed(2, outlet, "pressure vely", "0 0");
        fixed(3, inlet, "pressure vely", "0 0");
        fe.close();
        geo.close();
        vmd.close();
        return viewer_test::SolveModel(folder, folder / "model.vmd");
    }

    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous = nullptr;
};

gfx::Key Child(gfx::Key segment, const std::string& name) {
    for (gfx::Key sub : gfx::Subsegments(segment))
        if (gfx::SegmentName(sub) == name)
            return sub;
    return -1;
}

} // namespace

TEST_F(SolvedFlowTest, ShearChannelArrowsAndStreamlines) {
    ASSERT_TRUE(Solve()) << viewer_test::ReadText(folder / "stdout.txt");
    ASSERT_TRUE(Open((folder / "model.vmd").string()));
    doc->currentStep = doc->reader.StepCount() - 1;
    VectorOptions o;
    o.kind = kVectorVelocity;
    o.includeNonFluid = 0;
    o.spacingFactor = 3.0;
    view->ApplyVectorOptions(o);
    // Arrows: along +x, length 0.06 L y / H (the top wall's the longest), none at y = 0.
    const gfx::Key vectors = gfx::Key(view->vectorView.vectorSegment);
    ASSERT_GT(vectors, 0);
    int arrows = 0;
    for (int k = 0; k < 12; ++k)
        for (gfx::Key g : gfx::GeometryOf(Child(vectors, std::to_string(k)))) {
            std::vector<float> p;
            ASSERT_TRUE(gfx::ShowLinePoints(g, &p));
            ++arrows;
            const double y = p[1];
            EXPECT_GT(y, 1e-6) << "an arrow at the still wall";
            EXPECT_NEAR(p[3] - p[0], 0.06 * kL * y / kH, 1e-4 * 0.06 * kL);
            EXPECT_NEAR(p[4] - p[1], 0.0, 1e-4 * 0.06 * kL);
        }
    EXPECT_EQ(arrows, kNy * (kNx + 1));
    // Streamlines: straight rows y = H/4 .. H (0.25 apart, above the separation 0.24), from
    // the outlet (forward end first) to the inlet, drawn just above the plane.
    view->ToggleStreamlines();
    EXPECT_TRUE(boxes.Texts().empty());
    const gfx::Key lines = gfx::Key(view->vectorView.streamlineSegment);
    ASSERT_GT(lines, 0);
    std::vector<double> heights;
    for (int k = 0; k < 12; ++k)
        for (gfx::Key g : gfx::GeometryOf(Child(lines, std::to_string(k)))) {
            std::vector<float> p;
            ASSERT_TRUE(gfx::ShowLinePoints(g, &p));
            ASSERT_GE(p.size(), 6u);
            for (size_t i = 0; i < p.size(); i += 3) {
                EXPECT_NEAR(p[i + 1], p[1], 1e-5 * kH);
                EXPECT_NEAR(p[i + 2], kL * 3.0 / 150, 1e-6);
            }
            EXPECT_NEAR(p[0], kL, 1e-5 * kL);
            EXPECT_NEAR(p[p.size() - 3], 0.0, 1e-5 * kL);
            heights.push_back(p[1]);
        }
    std::sort(heights.begin(), heights.end());
    ASSERT_EQ(heights.size(), 4u);
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_NEAR(heights[i], 0.25 * double(i + 1) * kH, 1e-5 * kH);
}

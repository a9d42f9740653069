// The deformed shape on the axially pulled bar: u = 0.005 x, v = -0.3 x 0.005 y,
// w = -0.3 x 0.005 z at full load (E = 200000, F = 1000 over the unit section, size 4).
#include "contours_fixture.h"

#include "addin/post/contour_dlg.h"
#include "addin/post/deform.h"
#include "addin/viewer/viewer.h"

#include <fstream>

namespace {

using contours_test::ResultCaseTest;

class PulledBarDeformation : public ResultCaseTest {
  protected:
    // The exact displacement of a point of the bar at load factor `load`.
    static void Exact(const float* p, double load, double u[3]) {
        u[0] = 0.005 * p[0] * load;
        u[1] = -0.3 * 0.005 * p[1] * load;
        u[2] = -0.3 * 0.005 * p[2] * load;
    }
};

// d = 0.02 - (-0.0015) = 0.0215 on a model of size 4: 4 x 0.35 / 0.0215 = 65.116 -> 65.1; the
// points are the undeformed ones plus s u.
TEST_F(PulledBarDeformation, DefaultFactorAndDeformedPoints) {
    ASSERT_TRUE(SolveAndOpen("bar_axial"));
    EXPECT_FLOAT_EQ(doc->mesh.modelSize, 4.0f);
    const double s = doc->ComputeDefaultScale();
    EXPECT_DOUBLE_EQ(s, 65.1);
    ASSERT_TRUE(doc->SetDeformation(s));
    EXPECT_TRUE(doc->deformation.shown);
    for (int i = 0; i < doc->mesh.nodeCount; ++i) {
        if (doc->mesh.nodeFlags[size_t(i)] & kNodeNoCoordinates)
            continue;
        const float* p = &doc->mesh.undeformed[3 * size_t(i)];
        double u[3];
        Exact(p, 1.0, u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(doc->mesh.current[3 * size_t(i) + k], p[k] + s * u[k], 1e-4) << i;
    }
    // The shell by reference shows the new points.
    std::vector<float> points;
    std::vector<int> faces;
    ASSERT_TRUE(gfx::ShowShell(doc->mesh.meshShell, &points, &faces));
    EXPECT_EQ(points, doc->mesh.current);
    // Factor 0 puts the mesh back.
    ASSERT_TRUE(doc->SetDeformation(0));
    EXPECT_EQ(doc->mesh.current, doc->mesh.undeformed);
    EXPECT_FALSE(doc->deformation.shown);
}

// The load ramped over four steps: at the undeformed step 0 the default factor comes from
// step 1 (d = 0.005375: 4 x 0.35 / 0.005375 = 260.47 -> 260) but the shape stays undeformed.
TEST_F(PulledBarDeformation, StepZeroTakesItsFactorFromStepOne) {
    ASSERT_TRUE(SolveRampedBar());
    doc->currentStep = 0;
    EXPECT_DOUBLE_EQ(doc->ComputeDefaultScale(), 260.0);
    ASSERT_TRUE(doc->SetDeformation(260.0));
    EXPECT_EQ(doc->mesh.current, doc->mesh.undeformed);
    doc->currentStep = 2;
    EXPECT_DOUBLE_EQ(doc->ComputeDefaultScale(), 130.0);
}

// Seen along -z, the bar's right end moves by s x 0.02 in x: the picture grows by that many
// pixels (within one).
TEST_F(PulledBarDeformation, PictureGrowsByTheScaledDisplacement) {
    ASSERT_TRUE(SolveAndOpen("bar_axial"));
    gfx::View* host = GetSceneObject25();
    ASSERT_NE(host, nullptr);
    gfx::Camera camera;
    camera.target = {3, 0.5, 0.5};
    camera.position = {3, 0.5, 20};
    camera.width = camera.height = 8;
    host->SetCamera(camera);
    const int size = 400;
    auto rightmost = [&] {
        gfx::Image image;
        EXPECT_TRUE(host->RenderImage(&image, size, size));
        const gfx::Rgb background = image.At(size - 1, 0);
        int right = -1;
        for (int x = 0; x < size; ++x)
            if (!(image.At(x, size / 2) == background))
                right = x;
        return right;
    };
    const int before = rightmost();
    const double s = 50;
    ASSERT_TRUE(doc->SetDeformation(s));
    const int after = rightmost();
    const double expected = s * 0.02 * size / 8.0;
    EXPECT_NEAR(after - before, expected, 1.0);
}

// A result file whose node count differs from the model's is refused: the mesh stays as it
// is and the view says the results are old.
TEST_F(PulledBarDeformation, InvalidResultsLeaveTheMeshUndeformed) {
    Model("", "", "", "bar_axial");
    ASSERT_TRUE(Solve());
    {
        std::ofstream fe(folder / "model.fe", std::ios::app);
        fe << "node 21 9 9 9\n";
    }
    ASSERT_TRUE(Open((folder / "model.vmd").string()));
    EXPECT_FALSE(doc->SetDeformation(10));
    EXPECT_EQ(doc->mesh.current, doc->mesh.undeformed);
    view->ApplyDeformationScale();
    const auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Old results not usable.");
}

TEST_F(PulledBarDeformation, ResultsWithoutDisplacementsAreNotDeformed) {
    ASSERT_TRUE(SolveAndOpen("conduction_bar"));
    EXPECT_FALSE(doc->SetDeformation(10));
    EXPECT_EQ(doc->mesh.current, doc->mesh.undeformed);
    view->ApplyDeformationScale();
    const auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "No displacement to scale in this simulation.");
}

// The displacement settings dialog: a user scale of 0 is stored as 1.0, and the chosen
// factor deforms the mesh.
TEST_F(PulledBarDeformation, DisplacementSettingsStoreAndApplyTheUserScale) {
    ASSERT_TRUE(SolveAndOpen("bar_axial"));
    ui::TheDriver().QueueDialog(CDlgSetDispScale::kTemplate, [](ui::Dialog& d) {
        std::string error;
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2298), "0", &error)) << error;
        EXPECT_EQ(d.IsDlgButtonChecked(2107), 1); // typing a scale picks "User Entered"
        d.OnOK();
    });
    view->OnScaleDisplacement();
    EXPECT_EQ(doc->deformation.scaleMode, 1);
    EXPECT_EQ(doc->deformation.userScale, 1.0);
    EXPECT_EQ(view->shownScale, 1.0);
    const int tip = NodesAt(4, 0, 0).at(0);
    EXPECT_NEAR(doc->mesh.current[3 * size_t(tip)], 4 + 0.02, 1e-5);
    ui::TheDriver().QueueDialog(CDlgSetDispScale::kTemplate, [](ui::Dialog& d) {
        std::string error;
        EXPECT_TRUE(ui::user::Click(d.GetDlgItem(2201), &error)) << error;
        d.OnOK();
    });
    view->OnScaleDisplacement();
    EXPECT_EQ(doc->deformation.scaleMode, 0);
    EXPECT_DOUBLE_EQ(view->shownScale, double(float(65.1)));
    EXPECT_NEAR(doc->mesh.current[3 * size_t(tip)], 4 + 65.1 * 0.02, 1e-4);
}

} // namespace

namespace {

TEST(DefaultDeformationFactor, ThirdOfTheModelSizeInThreeDigits) {
    struct Case {
        double size, spread, lengthScale, factor;
    } cases[] = {
        {10, 0.01, 1, 350},       // 10 x 0.35 / 0.01
        {4, 0.0215, 1, 65.1},     // 65.116...
        {10, 0.01, 1000, 350000}, // a model in millimetres
        {4, 0, 1, 1},             // no displacement
        {4, -1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DefaultDeformationScale(c.size, c.spread, c.lengthScale), c.factor)
            << c.size << " " << c.spread;
}

} // namespace

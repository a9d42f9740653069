// Result files holding values that are not finite (NaN, +-Inf, as a diverged run writes them):
// such values count as "no value" in contours and deformations, and the rest still shows.
#include "contours_fixture.h"

#include "addin/post/deform.h"
#include "addin/viewer/result_fixture.h"

#include <limits>

namespace {

using contours_test::ResultCaseTest;

class NonFiniteResults : public ResultCaseTest {
  protected:
    // The conduction bar's model with a result file of T = 25 x and u = 0.001 x, except at
    // two nodes of x = 1 (NaN) and x = 3 (+Inf, and -Inf in u).
    void SetUp() override {
        ResultCaseTest::SetUp();
        Model();
        fixture::File file;
        file.nodeItems = {"temp", "dispx", "dispy", "dispz"};
        fixture::Step step{1.0, 20, {}, {}};
        step.nodes.resize(21);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        for (int n = 1; n <= 20; ++n) {
            const int i = (n - 1) % 5; // node (i, j, k) is 1 + i + 5 j + 10 k, at x = i
            step.nodes[size_t(n)] = {25.0f * i, 0.001f * i, 0, 0};
        }
        step.nodes[2] = {nan, nan, 0, 0};
        step.nodes[4] = {inf, -inf, 0, 0};
        file.steps.push_back(step);
        fixture::Write((folder / "model.oub").string(), file.Build());
        ASSERT_TRUE(Open((folder / "model.vmd").string()));
        ASSERT_TRUE(doc->reader.HeaderRead());
        doc->currentStep = 1; // the file's only step (document step 0 is the undeformed state)
        tree->settings.resultUnitSystem = 1;
    }
};

TEST_F(NonFiniteResults, ContourRangeAndColoursSkipThem) {
    view->ShowContour(NodeContour("temp"));
    EXPECT_NEAR(doc->contour.minimum, 0.0, 1e-9);
    EXPECT_NEAR(doc->contour.maximum, 100.0, 1e-9);
    for (int node : {2, 4}) {
        EXPECT_FLOAT_EQ(doc->contour.values[size_t(node)], 0.5f) << node;
        EXPECT_FALSE(doc->mesh.nodeFlags[size_t(node)] & kNodeInContourRange) << node;
    }
    // Their neighbours at the same x still show their band.
    EXPECT_NEAR(doc->contour.values[7], 3.25f, 1e-5); // x = 1
    EXPECT_NEAR(doc->contour.values[9], 8.75f, 1e-5); // x = 3
}

TEST_F(NonFiniteResults, DeformationTreatsThemAsZero) {
    // The spread is 0.004 from the finite nodes alone: 4 x 0.35 / 0.004 = 350.
    EXPECT_DOUBLE_EQ(doc->ComputeDefaultScale(), 350.0);
    ASSERT_TRUE(doc->SetDeformation(100));
    for (int node : {2, 4})
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(doc->mesh.current[3 * size_t(node) + k],
                      doc->mesh.undeformed[3 * size_t(node) + k])
                << node;
    for (float c : doc->mesh.current)
        EXPECT_TRUE(std::isfinite(c));
    EXPECT_NEAR(doc->mesh.current[3 * 5], 4 + 100 * 0.004, 1e-5); // node 5 at x = 4
}

} // namespace

// Hovering the cutting-plane section in the node inquiry: the conduction bar (T = 25 x)
// solved and cut by "plane1" at x = 2.5, looked at from +x so that the section shows where
// the plane cut the bar away. A section point lies on an element edge between two nodes; the
// inquiry reports it as a negative node and interpolates the value linearly between the
// edge's nodes: 62.5 at x = 2.5 (the drawn section lies 1e-5 of the model's size behind the
// plane, so the value may differ by 25 x 4e-5).
#include "picks_solved_case.h"

#include "addin/host/unit_tables.h"
#include "addin/post/inquiry_node.h"
#include "addin/post/section.h"
#include "addin/viewer/resultfile.h"

namespace {

class SectionHoverTest : public picks_solved::SolvedCaseTest {
  protected:
    void TearDown() override {
        if (view && view->nodeInquiry)
            view->nodeInquiry->DestroyWindow();
        SolvedCaseTest::TearDown();
    }
};

TEST_F(SectionHoverTest, ASectionPointInterpolatesItsEdgeNodes) {
    ASSERT_TRUE(SolveAndOpen("conduction_bar"));
    tree->settings.lengthUnit = kUnitMeter;
    tree->settings.resultUnitSystem = 1;
    view->ToggleCuttingPlane("plane1");
    PlaneRecord plane;
    plane.origin[0] = 2.5f;
    plane.normal[0] = 1;
    ASSERT_TRUE(view->AlignCuttingPlane("plane1", plane));
    const std::vector<float> colors(size_t(doc->mesh.nodeCount), 3.0f);
    doc->RecolourSections(colors.data());
    ASSERT_NE(doc->sectionShell, -1);
    Look({-1, 0, 0});

    view->ShowNodeInquiry();
    NodeInq* window = view->nodeInquiry;
    ASSERT_NE(window, nullptr);
    const int temp = FindNodeItemIndex("temp");
    ASSERT_GE(temp, 0);
    Ui("choose dialog 295 / 1019 #" + std::to_string(temp));
    // Near the corner (2.5, 0, 0) and then near (2.5, 1, 1) of the section.
    const struct { double y, z; } corners[] = {{0, 0}, {1, 1}};
    for (const auto& c : corners) {
        Mouse("move", Pixel(2.5, 0.1 + 0.8 * c.y, 0.1 + 0.8 * c.z), 0);
        EXPECT_LT(window->node, 0) << c.y;
        EXPECT_EQ(window->GetDlgItemText(2235), "Val=");
        EXPECT_NEAR(window->value, 62.5, 2e-3) << c.y;
        EXPECT_NEAR(window->X, 2.5, 1e-4);
        EXPECT_NEAR(window->Y, c.y, 1e-4);
        EXPECT_NEAR(window->Z, c.z, 1e-4);
        // The point is one of the document's section points, on an edge from x = 2 to 3.
        int a = -1, b = -1;
        double wa = 0, wb = 0;
        ASSERT_TRUE(doc->SectionPointNodes(-window->node - 1, &a, &b, &wa, &wb));
        EXPECT_NEAR(wa + wb, 1.0, 1e-12);
        EXPECT_NEAR(wa, 0.5, 1e-4);
    }
    // Off the model nothing changes.
    const int last = window->node;
    Mouse("move", Pixel(2.5, 3, 3), 0);
    EXPECT_EQ(window->node, last);
}

} // namespace

// Element contours of shell results on the simply supported plate (16 x 16 shell4 under a
// uniform pressure) that Quarnex64 solves: every shell vertex gets the index of its point's
// value, the extremes of the range the first and last band.
#include "contours_fixture.h"

#include "addin/viewer/viewer.h"

#include "core/fdb.h"

#include <algorithm>

namespace {

using contours_test::ResultCaseTest;

TEST_F(ResultCaseTest, ShellContourColoursEveryVertexWithinTheRange) {
    ASSERT_TRUE(SolveAndOpen("shell_plate4"));
    tree->settings.resultUnitSystem = 1;
    ASSERT_GT(doc->mesh.shells, 0);
    ASSERT_GT(GetResultTables().groupCount[2], 0);
    // The first shell component that varies over the plate (membrane values may all be 0).
    ContourOptions options;
    options.kind = 1;
    for (options.component = 0; options.component < GetResultTables().groupCount[2];
         ++options.component) {
        view->ShowContour(options);
        if (doc->contour.minimum < doc->contour.maximum)
            break;
    }
    EXPECT_EQ(view->contourKind, 2);
    EXPECT_EQ(doc->mesh.displayType, 1);
    const std::vector<float>& indices = doc->contour.shellValues;
    ASSERT_EQ(indices.size(), doc->mesh.shellMesh.vertexNode.size());
    ASSERT_LT(doc->contour.minimum, doc->contour.maximum);
    const auto [lowest, highest] = std::minmax_element(indices.begin(), indices.end());
    EXPECT_NEAR(*lowest, 0.5f, 1e-5);
    EXPECT_NEAR(*highest, 11.5f, 1e-5);
    // The title names the side.
    EXPECT_NE(view->contourTitle.find("Front Side"), std::string::npos) << view->contourTitle;
    // The mesh shown again without contour hides the shell mesh.
    view->ShowMeshSegments();
    EXPECT_EQ(view->contourKind, 0);
}

} // namespace

// Scene parts through assemblies, the model box of turned parts, and area and volume against
// their closed forms.
#include "addin_support.h"

#include "addin/host/scene_parts.h"
#include "ui/dialog.h"

#include <cmath>

using support::AddinSession;

namespace {

// Top-level: assembly 10 (part 1, assembly 11 with part 2, excluded part 3), excluded assembly
// 12 (part 4), suppressed part 5, suppressed assembly 13 (part 6).
std::string assemblyScene() {
    using support::PartLine;
    std::string block = support::BlockBrep(), ball = support::BallBrep();
    return "unit m\n"
           "assembly 10 name Top\n" +
           PartLine(1, block, "parent 10") + "assembly 11 name Inner parent 10\n" +
           PartLine(2, ball, "parent 11 move 5 0 0") + PartLine(3, block, "parent 10 excluded") +
           "assembly 12 name Gone excluded\n" + PartLine(4, ball, "parent 12") +
           PartLine(5, block, "suppressed") + "assembly 13 name Quiet suppressed\n" +
           PartLine(6, block, "parent 13 move 0 5 0");
}

std::vector<int> ids(const ItemArray& parts) {
    std::vector<int> out;
    for (const auto& p : parts)
        out.push_back(*p->Id());
    return out;
}

constexpr double kPi = 3.14159265358979323846;

} // namespace

TEST(AddinSceneParts, ExcludedItemsAreLeftOutAssembliesDescendedDepthFirst) {
    AddinSession s(assemblyScene(), "parts_assembly.scene");
    ItemArray parts;
    EXPECT_EQ(CollectSceneParts(parts), 4);
    EXPECT_EQ(ids(parts), (std::vector<int>{1, 2, 5, 6}));
    ReleasePtrArray(parts);
    EXPECT_TRUE(parts.empty());

    // Suppressed parts are collected but not measured; a part in a suppressed assembly is.
    double area = 0, volume = 0;
    EXPECT_EQ(ComputeSceneAreaVolume(area, volume), 3);
    EXPECT_NEAR(area, 2 * 22 + 4 * kPi, 1e-9 * area);
    EXPECT_NEAR(volume, 2 * 6 + 4 * kPi / 3, 1e-9 * volume);
    EXPECT_EQ(ComputePartsAreaVolume(area, volume, {1, 5, 99}), 1);
    EXPECT_NEAR(area, 22, 1e-9 * 22);
    EXPECT_NEAR(volume, 6, 1e-9 * 6);
    EXPECT_EQ(s.session.App()->statusText, "For Help, press F1");
    EXPECT_EQ(ui::WaitCursor::Depth(), 0);
}

TEST(AddinSceneParts, AreasAndVolumesMatchTheirClosedForms) {
    AddinSession s("unit mm\n" + support::PartLine(1, support::HoledBoxStep()) + "part 2 file " +
                       support::EllipseBrep() + " type 20\n" +
                       support::PartLine(3, support::BallBrep()),
                   "parts_measure.scene");
    struct Case {
        int id;
        double area, volume; // metres
    } cases[] = {
        // 40 x 20 x 10 mm box with a hole of radius 5 mm through its 10 mm.
        {1, (2800 - 2 * kPi * 25 + 2 * kPi * 5 * 10) * 1e-6, (8000 - kPi * 25 * 10) * 1e-9},
        // Elliptic sheet with half axes 2 and 1 (BREP in the document's unit, mm).
        {2, kPi * 2 * 1 * 1e-6, 0},
        // Ball of radius 1 mm.
        {3, 4 * kPi * 1e-6, 4 * kPi / 3 * 1e-9},
    };
    for (const Case& c : cases) {
        double area, volume;
        ASSERT_EQ(ComputePartsAreaVolume(area, volume, {c.id}), 1);
        EXPECT_NEAR(area, c.area, 1e-9 * c.area) << c.id;
        EXPECT_NEAR(volume, c.volume, 1e-9 * c.volume + 1e-30) << c.id;
    }
}

TEST(AddinSceneParts, TheBoxOfATurnedBlockHoldsAllEightTurnedCorners) {
    AddinSession s("unit m\n" + support::PartLine(1, support::BlockBrep(), "turn 0 0 1 45"),
                   "parts_turned.scene");
    ModelBox box;
    ASSERT_EQ(box.Compute(), 1);
    const double h = std::sqrt(0.5);
    // The 1 x 2 x 3 block turned 45 degrees about z: corners (0,0), (1,0), (0,2), (1,2) go to
    // (0,0), (h,h), (-2h,2h), (-h,3h). (The host's part boxes carry the kernel's tolerance of
    // 1e-7 m; two corners alone would miss by 0.7 m.)
    const double lo[3] = {-2 * h, 0, 0}, hi[3] = {h, 3 * h, 3};
    for (int a = 0; a < 3; a++) {
        EXPECT_NEAR(box.min[a], lo[a], 1e-6) << a;
        EXPECT_NEAR(box.max[a], hi[a], 1e-6) << a;
    }
    double diagonal = 0;
    EXPECT_EQ(GetModelDiagonal(diagonal), 1);
    EXPECT_NEAR(diagonal, std::sqrt(9 * h * h + 9 * h * h + 9), 1e-6);
}

TEST(AddinSceneParts, NothingMeasuredGivesCountAndDiagonalZero) {
    double diagonal = -1;
    {
        AddinSession empty("unit m\n", "parts_empty.scene");
        EXPECT_EQ(GetModelDiagonal(diagonal), 0);
        EXPECT_EQ(diagonal, 0);
    }
    AddinSession s("unit m\n" + support::PartLine(1, support::BlockBrep()), "parts_nobox.scene");
    // Parts counted but none gives a box: nothing was measured.
    s.Records().SetFailing("Shape.Box", true);
    ModelBox box;
    EXPECT_EQ(box.Compute(), 0);
    EXPECT_EQ(GetModelDiagonal(diagonal), 0);
    EXPECT_EQ(diagonal, 0);
    s.Records().SetFailing("Shape.Box", false);
    // A failing point factory fails the whole box.
    s.Records().SetFailing("GeometryFactory.CreatePoint", true);
    EXPECT_EQ(box.Compute(), 0);
    s.Records().SetFailing("GeometryFactory.CreatePoint", false);
    EXPECT_EQ(GetModelDiagonal(diagonal), 1);
    EXPECT_NEAR(diagonal, std::sqrt(14.0), 1e-6);
}

TEST(AddinSceneParts, APartWithoutMassPropertiesRaisesAndTheWaitCursorEnds) {
    AddinSession s("unit m\n" + support::PartLine(1, support::BlockBrep()), "parts_raise.scene");
    s.Records().SetFailing("Query.MassProperties", true);
    double area, volume;
    EXPECT_THROW(ComputePartsAreaVolume(area, volume, {1}), host::HostError);
    EXPECT_EQ(ui::WaitCursor::Depth(), 0);
    EXPECT_EQ(s.session.App()->statusText, "For Help, press F1");
    // Without a document: 0, without the wait cursor or the status text.
    ASSERT_TRUE(s.session.Close().Ok());
    s.session.App()->statusText = "unchanged";
    EXPECT_EQ(ComputePartsAreaVolume(area, volume, {1}), 0);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(s.session.App()->statusText, "unchanged");
}

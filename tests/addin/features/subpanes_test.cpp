// The coordinate-system, direction, point and advanced sub-panes: captions, orthonormal axes and
// their refusals, the axis buttons, edge picks, and the active-time default.
#include "features_support.h"

#include "addin/features/fv_subpanes.h"

#include <cmath>

using support::AddinSession;

namespace {

// Compares component by component within 1e-6, because the vectors under test are floats that
// normalising may leave slightly off. EXPECT lets one failure report all three components.
void expectVector(const float v[3], float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-6);
    EXPECT_NEAR(v[1], y, 1e-6);
    EXPECT_NEAR(v[2], z, 1e-6);
}

} // namespace

TEST(SubPanes, CoordinateCaptions) {
    AddinSession s;
    const char* expected[] = {"Unknown Coordinates",     "XYZ (world)",
                              "Surface Normal",          "Fixed Coordinates",
                              "Cylindrical Coordinates", "Spherical Coordinates",
                              "Unknown Coordinates"};
    // Types -2 and 4 lie just outside the known range -1 to 3. Adding 2 turns a type into its
    // index, so -1 finds entry 1, "XYZ (world)", and 4 finds entry 6.
    for (int type = -2; type <= 4; type++) {
        std::string text;
        CoordTypeCaption(text, type);
        EXPECT_EQ(text, expected[type + 2]) << type;
    }
}

TEST(SubPanes, FixedCoordinatesAreOrthonormalisedAndBadAxesRefused) {
    AddinSession s;
    CFvsCylSph pane;
    Coord source;
    source.type = 1;
    // a = (2, 0, 0) shortens to (1, 0, 0); b = (1, 1, 0) loses its part along a and becomes (0, 1,
    // 0); c is their cross product (0, 0, 1).
    source.a[0] = 2, source.a[1] = 0, source.a[2] = 0;
    source.b[0] = 1, source.b[1] = 1, source.b[2] = 0;
    pane.SetCoord(source);
    Coord result;
    ASSERT_TRUE(pane.GetCoord(result));
    expectVector(result.a, 1, 0, 0);
    expectVector(result.b, 0, 1, 0);
    expectVector(result.c, 0, 0, 1);

    // Collinear directions and a zero axis are reported; the destination keeps its values.
    ui::TheDriver().Reset();
    // Only the type is set, so a write by either refused GetCoord would show in the comparison
    // with a fresh Coord of type 1.
    Coord kept;
    kept.type = 1;
    Coord collinear = source;
    // b becomes (4, 0, 0), parallel to a = (2, 0, 0), so no plane is defined.
    collinear.b[0] = 4, collinear.b[1] = 0;
    pane.SetCoord(collinear);
    EXPECT_FALSE(pane.GetCoord(kept));
    Coord cylinder;
    cylinder.type = 2;
    cylinder.axis[2] = 0;
    pane.SetCoord(cylinder);
    EXPECT_FALSE(pane.GetCoord(kept));
    EXPECT_EQ(kept, Coord{.type = 1});
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Directions must be non-zero and non-collinear.",
                                        "Axis should be non-zero."}));
}

TEST(SubPanes, DirectionButtonsAndEdgePicks) {
    AddinSession s;
    CFvsDirection pane;
    // The length of (0, 3, 4) is 5, which the axis button carries over to (5, 0, 0) while
    // updateMagnitude is set.
    pane.vector[0] = 0, pane.vector[1] = 3, pane.vector[2] = 4;
    pane.updateMagnitude = 1;
    pane.OnAxis(0);
    expectVector(pane.vector, 5, 0, 0);
    // The first click overwrote the vector, so it is set again; without updateMagnitude the length
    // 5 is dropped for 1.
    pane.vector[0] = 0, pane.vector[1] = 3, pane.vector[2] = 4;
    pane.updateMagnitude = 0;
    pane.OnAxis(0);
    expectVector(pane.vector, 1, 0, 0);

    // An edge of direction (0, 0, 2) picked onto (3, 0, 0): the length stays with "Update
    // Magnitude also", else the unit direction.
    CTabDial* window = CreatePaneSingleton();
    window->pickedDirection[0] = 0, window->pickedDirection[1] = 0, window->pickedDirection[2] = 2;
    pane.pickButton = 2008;
    pane.vector[0] = 3, pane.vector[1] = 0, pane.vector[2] = 0;
    pane.updateMagnitude = 1;
    pane.OnPickPoint(false);
    expectVector(pane.vector, 0, 0, 3);
    pane.updateMagnitude = 0;
    pane.OnPickPoint(false);
    expectVector(pane.vector, 0, 0, 1);
    pane.OnPickPoint(true); // a cancelled pick changes nothing
    expectVector(pane.vector, 0, 0, 1);
}

TEST(SubPanes, AdvancedDataDefaults) {
    CFvsAdvanced pane;
    EXPECT_EQ(pane.data.time.values, (std::vector<double>{1, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(pane.data.activeTimes.empty());
    // The list starts empty and is filled only by this call, with factor 1 at times 0 and 1,
    // unlike the ramp from 0 to 1 above.
    pane.data.activeTimes.EnsureActiveDefault();
    EXPECT_EQ(pane.data.activeTimes.values, (std::vector<double>{2, 0, 0, 1, 1, 1}));
}

// Boundary-condition symbols drawn into a clean graphics database: the placed shapes are read
// back as (shape, matrix) pairs and checked against the geometry they must have, and a few
// symbols are rendered and checked by their pixels.
#include "addin/viewer/bc_symbols.h"

#include "addin/host/addin_support.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/event_sinks.h"
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Without a host view the view scale is 1, so s = 1 x 0.05 x 100 x 0.8 / 100.
constexpr double kS = 0.04;

struct Placed {
    gfx::Key shape = 0;
    gfx::Matrix m{};
    gfx::Point Map(double x, double y, double z) const { return gfx::TransformPoint(m, {x, y, z}); }
};

// The shapes placed directly in `segment` (its unnamed subsegments), in order.
std::vector<Placed> PlacedIn(gfx::Key segment) {
    std::vector<Placed> out;
    for (gfx::Key sub : gfx::Subsegments(segment)) {
        if (!gfx::SegmentName(sub).empty())
            continue;
        auto includes = gfx::IncludesOf(sub);
        if (includes.size() != 1)
            continue;
        out.push_back({gfx::IncludedSegment(includes[0]), gfx::ModellingMatrixOf(sub)});
    }
    return out;
}

std::vector<std::string> TextsIn(gfx::Key segment) {
    std::vector<std::string> texts;
    for (gfx::Key g : gfx::GeometryOf(segment)) {
        std::string t;
        gfx::Point at;
        if (gfx::ShowText(g, &at, &t))
            texts.push_back(t);
    }
    return texts;
}

void ExpectPoint(const gfx::Point& got, double x, double y, double z, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-6) << what;
    EXPECT_NEAR(got.y, y, 1e-6) << what;
    EXPECT_NEAR(got.z, z, 1e-6) << what;
}

EntitySample Sample(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1) {
    EntitySample s;
    s.x = x, s.y = y, s.z = z, s.nx = nx, s.ny = ny, s.nz = nz;
    return s;
}

BcFrame Frame(int type) {
    BcFrame f;
    f.type = type;
    return f;
}

class BcSymbols : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx::ResetDatabase();
        DeleteBcSymbolLibrary();
        feature = gfx::OpenSegment("/scene/BC 1");
    }
    void TearDown() override {
        while (gfx::CurrentSegment() != -1)
            gfx::CloseSegment();
    }
    gfx::Key feature = 0;
};

// ---------------------------------------------------------------------------------------------
// Labels and frames

TEST(BcAxisLabel, NamesTheUsedAxesOfTheFrameTypeWithTheValueSigns) {
    struct Case {
        int type;
        float values[3];
        int flags[3];
        const char* expected;
    } cases[] = {
        {-1, {0, 0, 0}, {1, 1, 1}, "X0Y0Z0"}, {-1, {0, 0, 2}, {0, 0, 1}, "Z+"},
        {-1, {-1, 5, 0}, {1, 1, 0}, "X-Y+"},  {0, {1, -1, 0}, {1, 1, 1}, "Na+Nb-Nc0"},
        {1, {0, 3, -3}, {1, 0, 1}, "Fa0Fc-"}, {2, {1, -2, 0}, {1, 1, 1}, "R+Th-H0"},
        {3, {0, 0, 4}, {0, 1, 1}, "Th0Az+"},  {2, {1, 1, 1}, {0, 0, 0}, ""},
        {-10, {1, 0, 0}, {1, 0, 0}, "X+"}, // a frame without a type reads as global
    };
    for (const Case& c : cases) {
        std::string text = "old";
        BuildBcAxisLabel(Frame(c.type), text, c.values, c.flags);
        EXPECT_EQ(text, c.expected) << "type " << c.type;
    }
}

TEST(BcDirection, WithoutCompleteOnlyTheAxisIsNormalisedAndJudged) {
    BcFrame f = Frame(2);
    f.axis[0] = 0, f.axis[1] = 0, f.axis[2] = 4;
    f.a[0] = 3; // left alone
    EXPECT_TRUE(BcDirectionIsValid(f, false));
    EXPECT_FLOAT_EQ(f.axis[2], 1);
    EXPECT_FLOAT_EQ(f.a[0], 3);
    f.axis[2] = 0;
    EXPECT_FALSE(BcDirectionIsValid(f, false));
}

TEST(BcDirection, CompleteMakesARightHandedOrthonormalFrame) {
    BcFrame f = Frame(1);
    const float a[3] = {2, 0, 0}, b[3] = {1, 1, 0};
    std::copy(a, a + 3, f.a);
    std::copy(b, b + 3, f.b);
    f.c[0] = 9; // replaced by a x b
    EXPECT_TRUE(BcDirectionIsValid(f, true));
    const float expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(f.a[i], expected[0][i], 1e-7);
        EXPECT_NEAR(f.b[i], expected[1][i], 1e-7);
        EXPECT_NEAR(f.c[i], expected[2][i], 1e-7);
    }
    // Collinear first and second directions, or a zero axis: false.
    BcFrame collinear = Frame(1);
    collinear.b[0] = 1, collinear.b[1] = 0;
    EXPECT_FALSE(BcDirectionIsValid(collinear, true));
    BcFrame noAxis = Frame(1);
    noAxis.axis[2] = 0;
    EXPECT_FALSE(BcDirectionIsValid(noAxis, true));
}

// ---------------------------------------------------------------------------------------------
// Shapes and their placement

TEST_F(BcSymbols, PlaceShapeMapsTheYAxisOntoTheVectorWithUniformScale) {
    const float p[3] = {1, 2, 3};
    const float vectors[][3] = {{0, 2, 0},  {0, -2, 0}, {3, 0, 0},
                                {0, 0, -1}, {1, 2, 2},  {-1, -1, 1}};
    for (const auto& d : vectors)
        PlaceShape(p, d, BcShapeKey(kBcArrow));
    auto placed = PlacedIn(feature);
    ASSERT_EQ(placed.size(), std::size(vectors));
    for (size_t k = 0; k < placed.size(); k++) {
        const float* d = vectors[k];
        double f = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
        ExpectPoint(placed[k].Map(0, 0, 0), 1, 2, 3, "origin");
        ExpectPoint(placed[k].Map(0, 1, 0), 1 + d[0], 2 + d[1], 3 + d[2], "tip");
        // The images of x and z are orthogonal to y and to each other, each of length |d|, and
        // the frame keeps its handedness (no mirrored arrows).
        const gfx::Matrix& m = placed[k].m;
        double x[3] = {m[0], m[1], m[2]}, y[3] = {m[4], m[5], m[6]}, z[3] = {m[8], m[9], m[10]};
        auto dotp = [](const double* a, const double* b) {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        };
        EXPECT_NEAR(dotp(x, x), f * f, 1e-9);
        EXPECT_NEAR(dotp(z, z), f * f, 1e-9);
        EXPECT_NEAR(dotp(x, y), 0, 1e-9);
        EXPECT_NEAR(dotp(y, z), 0, 1e-9);
        EXPECT_NEAR(dotp(x, z), 0, 1e-9);
        double det = x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) +
                     x[2] * (y[0] * z[1] - y[1] * z[0]);
        EXPECT_NEAR(det, f * f * f, 1e-9);
    }
    // A zero vector places nothing.
    const float zero[3] = {0, 0, 0};
    PlaceShape(p, zero, BcShapeKey(kBcArrow));
    EXPECT_EQ(PlacedIn(feature).size(), std::size(vectors));
}

TEST_F(BcSymbols, LibraryShapesHaveTheirUnitSizes) {
    struct Case {
        BcShape shape;
        const char* path;
        gfx::Point min, max;
    } cases[] = {
        {kBcArrow, "?Include Library/VeskArrow", {-1.0 / 6, 0, -1.0 / 6}, {1.0 / 6, 1, 1.0 / 6}},
        {kBcArrowHead,
         "?Include Library/VeskArrowHead",
         {-1.0 / 6, 0, -1.0 / 6},
         {1.0 / 6, 1.0 / 3, 1.0 / 6}},
        {kBcDoubleCyl, "?Include Library/VeskDoubleCyl", {-0.05, 0, -0.05}, {0.05, 2, 0.05}},
        {kBcUnitCube, "?Include Library/VeskUnitCube", {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        gfx::Key key = BcShapeKey(c.shape);
        EXPECT_EQ(gfx::FindSegment(c.path), key) << c.path;
        gfx::Point lo, hi;
        ASSERT_TRUE(gfx::ComputeCircumscribingBox(key, &lo, &hi)) << c.path;
        // Six-sided sections: the extreme x is the radius, z reaches radius x cos 30 degrees.
        EXPECT_NEAR(lo.x, c.min.x, 1e-6) << c.path;
        EXPECT_NEAR(hi.x, c.max.x, 1e-6) << c.path;
        EXPECT_NEAR(lo.y, c.min.y, 1e-6) << c.path;
        EXPECT_NEAR(hi.y, c.max.y, 1e-6) << c.path;
        double zScale = c.shape == kBcUnitCube ? 1 : std::cos(M_PI / 6);
        EXPECT_NEAR(hi.z, c.max.z * zScale, 1e-6) << c.path;
    }
}

TEST_F(BcSymbols, TheLibraryIsBuiltOnceAndRebuiltAfterItsDeletion) {
    gfx::Key first = BcShapeKey(kBcArrow);
    EXPECT_EQ(BcShapeKey(kBcArrow), first);
    DeleteBcSymbolLibrary();
    EXPECT_EQ(gfx::FindSegment("?Include Library/VeskArrow"), -1);
    gfx::Key second = BcShapeKey(kBcArrow);
    EXPECT_NE(second, first);
    EXPECT_EQ(gfx::FindSegment("?Include Library/VeskArrow"), second);
    // A reset database forgets the shapes; the next use builds them again.
    gfx::ResetDatabase();
    gfx::Key third = BcShapeKey(kBcArrow);
    EXPECT_EQ(gfx::FindSegment("?Include Library/VeskArrow"), third);
    EXPECT_EQ(gfx::GeometryOf(third).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Drawing routines

TEST_F(BcSymbols, PointArrowAndDoubleArrowSizes) {
    std::vector<EntitySample> points = {Sample(1, 0, 0), Sample(0, 1, 0)};
    DrawBcPointSymbols(points);
    auto cubes = PlacedIn(feature);
    ASSERT_EQ(cubes.size(), 2u);
    EXPECT_EQ(cubes[0].shape, BcShapeKey(kBcUnitCube));
    ExpectPoint(cubes[1].Map(0.5, 0.5, 0.5), 0.1 * kS, 1 + 0.1 * kS, 0.1 * kS, "cube corner");

    gfx::Key arrows = gfx::OpenSegment("arrows");
    const float p[3] = {0, 0, 0}, d[3] = {0, 0, 2};
    DrawBcArrow(p, d); // length 2 s / 0.8
    DrawBcArrows(p, d);
    gfx::CloseSegment();
    auto placed = PlacedIn(arrows);
    ASSERT_EQ(placed.size(), 3u);
    ExpectPoint(placed[0].Map(0, 1, 0), 0, 0, 2 * kS / 0.8, "single arrow tip");
    ExpectPoint(placed[1].Map(0, 0, 0), 0, 0, 0, "first of two");
    ExpectPoint(placed[1].Map(0, 1, 0), 0, 0, 2 * kS, "first tip");
    ExpectPoint(placed[2].Map(0, 0, 0), 0, 0, 0.4 * kS, "second starts 0.2 D along");
    ExpectPoint(placed[2].Map(0, 1, 0), 0, 0, 2.4 * kS, "second tip");
}

TEST_F(BcSymbols, DirectionArrowsFollowNormalsValueSignAndFrame) {
    const float origin[3] = {0, 0, 0};
    struct Case {
        const char* what;
        int type;
        float first[3];
        float value;
        bool keepSide;
        EntitySample point;
        double tip[3];  // where the arrow's tip ends
        double base[3]; // where its base is
    } cases[] = {
        // Normal frame: outward arrow for a positive value, into the surface for a negative one.
        {"normal +", 0, {1, 0, 0}, 5, true, Sample(0, 0, 1, 0, 0, 1), {0, 0, 1 + kS}, {0, 0, 1}},
        {"normal -", 0, {1, 0, 0}, -5, true, Sample(0, 0, 1, 0, 0, 1), {0, 0, 1}, {0, 0, 1 + kS}},
        // A normal pointing towards the reference point is turned away from it...
        {"turned", 0, {1, 0, 0}, 1, false, Sample(0, 0, 1, 0, 0, -1), {0, 0, 1 + kS}, {0, 0, 1}},
        // ...unless the side is kept.
        {"kept", 0, {1, 0, 0}, 1, true, Sample(0, 0, 1, 0, 0, -1), {0, 0, 1 - kS}, {0, 0, 1}},
        // User frame: along the first direction, normalised.
        {"fixed", 1, {0, 3, 0}, 1, false, Sample(0, 0, 0), {0, kS, 0}, {0, 0, 0}},
        // Kept side: an arrow against the normal is turned and its inward sense flips.
        {"fixed against normal",
         1,
         {0, 0, -2},
         1,
         true,
         Sample(0, 0, 0, 0, 0, 1),
         {0, 0, 0},
         {0, 0, kS}},
        // Cylindrical: radial component at a point on the y axis points along +y.
        {"radial", 2, {1, 0, 0}, 1, false, Sample(0, 3, 0), {0, 3 + kS, 0}, {0, 3, 0}},
        // Tangential at (2, 0, 0) about +z is +y.
        {"tangential", 2, {0, 1, 0}, 1, false, Sample(2, 0, 0), {2, kS, 0}, {2, 0, 0}},
        // Spherical radial at (5, 0, 0) (a point on the axis has no frame).
        {"spherical", 3, {1, 0, 0}, 1, false, Sample(5, 0, 0), {5 + kS, 0, 0}, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        gfx::Key seg = gfx::OpenSegment(c.what);
        BcFrame frame = Frame(c.type);
        std::copy(c.first, c.first + 3, frame.a);
        DrawBcDirectionArrows(frame, {c.point}, c.value, origin, c.keepSide, false);
        gfx::CloseSegment();
        auto placed = PlacedIn(seg);
        ASSERT_EQ(placed.size(), 1u) << c.what;
        ExpectPoint(placed[0].Map(0, 0, 0), c.base[0], c.base[1], c.base[2], c.what);
        ExpectPoint(placed[0].Map(0, 1, 0), c.tip[0], c.tip[1], c.tip[2], c.what);
    }
}

TEST_F(BcSymbols, DirectionArrowsSkipDegenerateInput) {
    const float origin[3] = {0, 0, 0};
    BcFrame zero = Frame(1);
    zero.a[0] = 0;
    DrawBcDirectionArrows(zero, {Sample(0, 0, 0)}, 1, origin, false, false);
    EXPECT_TRUE(PlacedIn(feature).empty()); // zero direction: nothing
    BcFrame cyl = Frame(2);
    DrawBcDirectionArrows(cyl, {Sample(0, 0, 7)}, 1, origin, false, false);
    EXPECT_TRUE(PlacedIn(feature).empty()); // a point on the axis is skipped
    // The double flag adds a second arrow 0.2 along, not reversed by a negative value.
    BcFrame fixed = Frame(1);
    DrawBcDirectionArrows(fixed, {Sample(0, 0, 0)}, -1, origin, false, true);
    auto placed = PlacedIn(feature);
    ASSERT_EQ(placed.size(), 2u);
    ExpectPoint(placed[0].Map(0, 1, 0), 0, 0, 0, "inward tip at the point");
    ExpectPoint(placed[1].Map(0, 0, 0), 0.2 * kS, 0, 0, "second arrow base");
    ExpectPoint(placed[1].Map(0, 1, 0), 1.2 * kS, 0, 0, "second arrow tip");
}

// Heads (placed shapes) per axis colour segment.
int Heads(gfx::Key feature, const char* axis) {
    gfx::OpenSegmentByKey(feature);
    gfx::Key seg = gfx::FindSegment(axis);
    gfx::CloseSegment();
    return seg == -1 ? 0 : int(PlacedIn(seg).size());
}

TEST_F(BcSymbols, ConstraintHeadsCountTranslationsAndRotations) {
    struct Case {
        int translation[3], rotation[3];
        bool rotations;
        int heads[3];
    } cases[] = {
        {{1, 0, 0}, {0, 0, 0}, true, {1, 0, 0}},  // one head: a fixed translation
        {{1, 0, 0}, {1, 0, 0}, true, {3, 0, 0}},  // three: translation and rotation
        {{1, 0, 0}, {1, 0, 0}, false, {1, 0, 0}}, // rotations not shown
        {{0, 1, 0}, {0, 1, 1}, true, {0, 3, 2}},  // two: a fixed rotation only
        {{0, 0, 0}, {1, 1, 1}, false, {0, 0, 0}}, // nothing shown at all
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "case" + std::to_string(n++);
        gfx::Key seg = gfx::OpenSegment(name);
        DrawBcConstraintSymbols(Frame(-1), {Sample(0, 0, 0)}, c.translation, c.rotation,
                                c.rotations);
        gfx::CloseSegment();
        EXPECT_EQ(Heads(seg, "cX"), c.heads[0]) << name;
        EXPECT_EQ(Heads(seg, "cY"), c.heads[1]) << name;
        EXPECT_EQ(Heads(seg, "cZ"), c.heads[2]) << name;
        // One rod per drawn axis, in the feature's own segment.
        int rods = (c.heads[0] > 0) + (c.heads[1] > 0) + (c.heads[2] > 0);
        EXPECT_EQ(int(PlacedIn(seg).size()), rods) << name;
    }
}

TEST_F(BcSymbols, ConstraintRodHeadsAndLabelsSitAlongTheLocalAxes) {
    const int x[3] = {1, 0, 0}, rx[3] = {1, 0, 0};
    // Global frame at (1, 1, 1): rod 0.8 s long, heads based at 2r, 0.82 x 2r, 0.5 x 2r; no labels.
    DrawBcConstraintSymbols(Frame(-1), {Sample(1, 1, 1)}, x, rx, true);
    auto rods = PlacedIn(feature);
    ASSERT_EQ(rods.size(), 1u);
    EXPECT_EQ(rods[0].shape, BcShapeKey(kBcDoubleCyl));
    ExpectPoint(rods[0].Map(0, 2, 0), 1 + 0.8 * kS, 1, 1, "rod end");
    ExpectPoint(rods[0].Map(0, 0, 0), 1, 1, 1, "rod base");
    gfx::OpenSegmentByKey(feature);
    gfx::Key cx = gfx::FindSegment("cX");
    gfx::CloseSegment();
    auto heads = PlacedIn(cx);
    ASSERT_EQ(heads.size(), 3u);
    const double bases[3] = {0.8, 0.82 * 0.8, 0.5 * 0.8};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(heads[i].shape, BcShapeKey(kBcArrowHead));
        ExpectPoint(heads[i].Map(0, 0, 0), 1 + bases[i] * kS, 1, 1, "head base");
        ExpectPoint(heads[i].Map(0, 1.0 / 3, 0), 1 + (bases[i] + 0.8 / 3) * kS, 1, 1, "head tip");
    }
    EXPECT_TRUE(TextsIn(cx).empty());
    EXPECT_EQ(gfx::ShowNetColorAlong(gfx::PathOf(cx), "faces"), (gfx::Rgb{1, 0, 0}));

    // A user frame: the first axis is (0, 1, 0), labelled "a" at P + 1.7 x 2r.
    gfx::OpenSegment("/scene/BC 2");
    BcFrame frame = Frame(1);
    frame.a[0] = 0, frame.a[1] = 1;
    frame.b[0] = -1, frame.b[1] = 0;
    DrawBcConstraintSymbols(frame, {Sample(0, 0, 0)}, x, rx, false);
    gfx::Key ux = gfx::FindSegment("cX");
    gfx::CloseSegment();
    auto userHeads = PlacedIn(ux);
    ASSERT_EQ(userHeads.size(), 1u);
    ExpectPoint(userHeads[0].Map(0, 0, 0), 0, 0.8 * kS, 0, "user head");
    auto geometry = gfx::GeometryOf(ux);
    ASSERT_EQ(geometry.size(), 1u);
    std::string label;
    gfx::Point at;
    ASSERT_TRUE(gfx::ShowText(geometry[0], &at, &label));
    EXPECT_EQ(label, "a");
    ExpectPoint(at, 0, 1.7 * 0.8 * kS, 0, "label");
}

TEST_F(BcSymbols, ConstraintFramesSkipPointsWithoutALocalFrame) {
    const int all[3] = {1, 1, 1}, none[3] = {0, 0, 0};
    // Cylindrical about z through the origin: radial, tangential, axial at (2, 0, 0).
    BcFrame cyl = Frame(2);
    DrawBcConstraintSymbols(cyl, {Sample(2, 0, 0), Sample(0, 0, 3)}, all, none, false);
    auto rods = PlacedIn(feature);
    ASSERT_EQ(rods.size(), 3u); // the point on the axis has no frame
    ExpectPoint(rods[0].Map(0, 2, 0), 2 + 0.8 * kS, 0, 0, "radial");
    ExpectPoint(rods[1].Map(0, 2, 0), 2, 0.8 * kS, 0, "tangential");
    ExpectPoint(rods[2].Map(0, 2, 0), 2, 0, 0.8 * kS, "axial");
    // Normal frame at a vertex-like point whose normal is parallel to both directions: skipped.
    gfx::Key seg = gfx::OpenSegment("normal");
    BcFrame normal = Frame(0);
    normal.b[0] = 1, normal.b[1] = 0; // a and b both along x
    DrawBcConstraintSymbols(normal, {Sample(0, 0, 0, 1, 0, 0), Sample(0, 0, 0, 0, 0, 1)}, all, none,
                            false);
    gfx::CloseSegment();
    EXPECT_EQ(PlacedIn(seg).size(), 3u);
}

TEST_F(BcSymbols, VelocitySymbolsUseBothFlagSetsAndOptionalCubes) {
    BcVelocityFlags flags;
    flags.first[0] = 1;
    flags.second[1] = 1;
    flags.markers = true;
    DrawBcVelocitySymbols(Frame(-1), {Sample(0, 0, 0)}, flags);
    auto placed = PlacedIn(feature);
    ASSERT_EQ(placed.size(), 3u); // cube, X rod, Y rod
    EXPECT_EQ(placed[0].shape, BcShapeKey(kBcUnitCube));
    EXPECT_EQ(Heads(feature, "cX"), 1);
    EXPECT_EQ(Heads(feature, "cY"), 2);
    EXPECT_EQ(Heads(feature, "cZ"), 0);
}

TEST_F(BcSymbols, FlowArrowsPointAlongTheNormalOrIntoTheBodyAndVerticesGetCubes) {
    BcFlowFlags flags;
    flags.velocity = flags.pressure = true;
    flags.inward = true;
    DrawBcFlowSymbols({Sample(0, 0, 0, 0, 0, 1), Sample(5, 0, 0, 0, 0, 0)}, flags);
    auto placed = PlacedIn(feature);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].shape, BcShapeKey(kBcArrow));
    ExpectPoint(placed[0].Map(0, 1, 0), 0, 0, 0, "inward tip on the surface");
    ExpectPoint(placed[0].Map(0, 0, 0), 0, 0, kS, "base outside");
    EXPECT_EQ(placed[1].shape, BcShapeKey(kBcUnitCube));
    auto geometry = gfx::GeometryOf(feature);
    ASSERT_EQ(geometry.size(), 1u);
    std::string label;
    gfx::Point at;
    ASSERT_TRUE(gfx::ShowText(geometry[0], &at, &label));
    EXPECT_EQ(label, "vp");
    ExpectPoint(at, 0, 0, 1.25 * kS, "label");
}

TEST_F(BcSymbols, ContactPlaneSquareThroughOrOffsetFromItsPoint) {
    DrawContactPlaneSymbol({}, -1, 0);
    EXPECT_EQ(gfx::Subsegments(feature).size(), 0u); // nothing without planes

    const ContactPlane a = {1, 2, 3, 0, 0, 2, 0}; // a normal not of unit length: normalised
    const ContactPlane b = {0, 0, 0, 1, 0, 0, 1}; // flipped
    struct Case {
        int index;
        float offset;
        int squares;
    } cases[] = {{-1, 0, 2}, {5, 0, 2}, {0, 0, 1}, {0, 0.5f, 1}, {1, 0, 1}};
    int n = 0;
    for (const Case& c : cases) {
        gfx::OpenSegment("plane" + std::to_string(n++));
        DrawContactPlaneSymbol({a, b}, c.index, c.offset);
        gfx::Key geo = gfx::FindSegment("GeoPlane");
        gfx::Key faces = gfx::FindSegment("GeoPlane/P");
        gfx::CloseSegment();
        ASSERT_NE(geo, -1);
        EXPECT_EQ(int(gfx::GeometryOf(faces).size()), c.squares) << n;
        if (c.index != 0 || c.squares != 1)
            continue;
        // Plane a: a square of side 12 s in the plane z = 3 + offset, centred over the point.
        std::vector<float> pts;
        std::vector<int> list;
        ASSERT_TRUE(gfx::ShowShell(gfx::GeometryOf(faces)[0], &pts, &list));
        ASSERT_EQ(pts.size(), 12u);
        double cx = 0, cy = 0;
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(pts[3 * i + 2], 3 + c.offset, 1e-6);
            cx += pts[3 * i] / 4, cy += pts[3 * i + 1] / 4;
        }
        EXPECT_NEAR(cx, 1, 1e-6);
        EXPECT_NEAR(cy, 2, 1e-6);
        double side = std::hypot(pts[3] - pts[0], pts[4] - pts[1]);
        EXPECT_NEAR(side, 12 * kS, 1e-6);
        // Marker at the point; four outline sides, plus a line back to the point when offset.
        int lines = 0, markers = 0;
        for (gfx::Key g : gfx::GeometryOf(geo)) {
            lines += gfx::KeyType(g) == "line";
            markers += gfx::KeyType(g) == "marker";
        }
        EXPECT_EQ(markers, 1);
        EXPECT_EQ(lines, c.offset != 0 ? 5 : 4);
        auto arrows = PlacedIn(geo);
        ASSERT_EQ(arrows.size(), 1u);
        ExpectPoint(arrows[0].Map(0, 1, 0), 1, 2, 3 + c.offset + kS, "normal arrow");
    }
    // The flipped plane b points its arrow along -x.
    gfx::OpenSegment("flipped");
    DrawContactPlaneSymbol({a, b}, 1, 0);
    gfx::Key geo = gfx::FindSegment("GeoPlane");
    gfx::CloseSegment();
    auto arrows = PlacedIn(geo);
    ASSERT_EQ(arrows.size(), 1u);
    ExpectPoint(arrows[0].Map(0, 1, 0), -kS, 0, 0, "flipped normal arrow");
}

// ---------------------------------------------------------------------------------------------
// Pixels

TEST_F(BcSymbols, AFixedXTranslationShowsARedHeadOnThePositiveXSideOnly) {
    gfx::CloseSegment();
    // A 200 x 200 image looking down -z at a field of 4 s around the origin.
    gfx::Key driver = gfx::OpenSegment("?driver/image/bc");
    gfx::SetDriverSize(driver, 200, 200);
    gfx::Camera camera;
    camera.position = {0, 0, 1};
    camera.width = camera.height = 4 * kS;
    gfx::SetCamera(camera);
    gfx::SetVisibility("lights = off");
    gfx::SetColor("windows = white");
    gfx::SetColor("faces = black"); // the rod in the feature's colour
    gfx::OpenSegment("BC 1");
    const int tx[3] = {1, 0, 0}, none[3] = {0, 0, 0};
    DrawBcConstraintSymbols(Frame(-1), {Sample(0, 0, 0)}, tx, none, false);
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::Image image;
    ASSERT_TRUE(gfx::RenderSegment(driver, 200, 200, &image));
    auto isRed = [](gfx::Rgb c) { return c.r > 0.5f && c.g < 0.3f && c.b < 0.3f; };
    auto isGreenOrBlue = [](gfx::Rgb c) {
        return (c.g > 0.5f && c.r < 0.3f) || (c.b > 0.5f && c.r < 0.3f);
    };
    int redRight = 0, redLeft = 0, others = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 200; x++) {
            gfx::Rgb c = image.At(x, y);
            if (isRed(c))
                (x > 100 ? redRight : redLeft)++;
            if (isGreenOrBlue(c))
                others++;
        }
    // The head spans 0.8 s to 1.067 s along x, i.e. pixels 140 to 153, 1/6 x 0.8 s high.
    EXPECT_GT(redRight, 20);
    EXPECT_EQ(redLeft, 0);
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(isRed(image.At(145, 100)));
    EXPECT_FALSE(isRed(image.At(160, 100))); // beyond the tip
    gfx::Rgb rod = image.At(120, 100);       // the rod, in the feature colour
    EXPECT_LT(rod.r + rod.g + rod.b, 0.3f);
}

// ---------------------------------------------------------------------------------------------
// The symbol size follows the host view

TEST(BcSymbolSize, IsTheModelLengthOf20Point8PixelsAtFullScale) {
    support::AddinSession s("unit m\n" + support::PartLine(1, support::BlockBrep()),
                            "bcsize.scene");
    ASSERT_NE(s.NewAnalysis(), nullptr);
    // Eye (0.3, 0.2, 0.4), target 0, field 0.35 rad, 800 x 600: the view shows 2 |e| tan(0.175)
    // across its 600 pixels.
    ASSERT_TRUE(s.session
                    .Edit({"view", "position", "0.3", "0.2", "0.4", "target", "0", "0", "0",
                           "field", "0.35", "window", "800", "600"})
                    .Ok());
    s.Pump();
    const double perPixel = 2 * std::sqrt(0.29) * std::tan(0.175) / 600;
    EXPECT_NEAR(BcSymbolSize(), 20.8 * perPixel, 1e-7);
    CFeaManager::Instance().current->symbolScalePercent = 200;
    EXPECT_NEAR(BcSymbolSize(), 41.6 * perPixel, 1e-7);
    CFeaManager::Instance().current->symbolScalePercent = 100;
}

} // namespace

// Geometry of parts as the add-in reads it through the host's objects: topology without seams,
// areas and volumes against closed forms, curves, face points and normals, placements.
#include "host_support.h"

using host::Query;
using host::Vec3;
using support::OpenScene;

namespace {

constexpr double kPi = M_PI;

// The holed box of the fixture, in metres: inside the box and outside the hole.
bool insideHoledBox(const Vec3& p) {
    // All bounds are strict, so a point lying exactly on a wall counts as outside; a caller has to
    // step off the surface before asking. The hole runs through the whole height, which is why its
    // test needs no z range.
    bool inBox = p.x > 0 && p.x < 0.04 && p.y > 0 && p.y < 0.02 && p.z > 0 && p.z < 0.01;
    double r = std::hypot(p.x - 0.02, p.y - 0.01);
    return inBox && r > 0.005;
}

std::string holedBoxScene() {
    // The fixture writes its STEP file in millimetres and the scene declares the same unit, while
    // the tests expect metres: the 40 mm side is 0.04.
    return "unit mm\npart 1 file " + support::HoledBoxStep() + " name Block\n";
}

} // namespace

TEST(HostGeometry, HoledBoxTopologyAreasAndVolume) {
    OpenScene s(holedBoxScene());
    auto shape = s.ShapeOf(1);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->Kind(), host::kShapeSolid);
    auto faces = *shape->FaceIds();
    // Seven faces are the six sides and the hole wall. Fourteen edges are the box's twelve and the
    // two rims, and ten vertices are the eight corners and one on each closed rim.
    EXPECT_EQ(faces.size(), 7u);
    EXPECT_EQ(shape->EdgeIds()->size(), 14u); // the hole's seam is not an edge
    EXPECT_EQ(shape->VertexIds()->size(), 10u);

    // Face areas against the closed forms (m^2): ends 20 x 10 mm, sides 40 x 10 mm, the two
    // holed faces 800 - 25 pi mm^2, the hole 2 pi 5 x 10 mm^2.
    std::multiset<long> found, expected;
    // Areas become whole multiples of 1e-10 m^2 so that rounding noise does not break the
    // comparison: 2e-4 gives 2000000 and the hole wall 3141593. The multiset keeps equal areas
    // apart, so a missing twin face is noticed, and the order of the faces does not matter.
    auto key = [](double area) { return std::lround(area * 1e10); };
    for (int f : faces)
        found.insert(key(shape->Cad()->FaceArea(f)));
    for (double a : {2e-4, 2e-4, 4e-4, 4e-4, (800 - 25 * kPi) * 1e-6, (800 - 25 * kPi) * 1e-6,
                     100 * kPi * 1e-6})
        expected.insert(key(a));
    EXPECT_EQ(found, expected);

    auto mass = Query<host::MassProperties>(s.Item(1));
    ASSERT_TRUE(mass);
    double achieved = 0;
    // The 0.1 passed in is checked below as an upper limit on the value handed back in `achieved`;
    // the area and volume themselves are held to a relative 1e-9.
    double area = *mass->Area(0.1, &achieved);
    double volume = *mass->Volume(0.1, nullptr);
    // In mm^2 the six full sides give 2 * (200 + 400 + 800) = 2800; the two openings take away 50
    // pi and the hole wall adds 100 pi, leaving + 50 pi. The volume is 40 * 20 * 10 less pi * 25 *
    // 10 mm^3.
    EXPECT_NEAR(area, (2800 + 50 * kPi) * 1e-6, 1e-9 * area);
    EXPECT_NEAR(volume, (8000 - 250 * kPi) * 1e-9, 1e-9 * volume);
    EXPECT_LE(achieved, 0.1);
}

TEST(HostGeometry, HoledBoxCirclesHaveTheHoleAxis) {
    OpenScene s(holedBoxScene());
    auto shape = s.ShapeOf(1);
    auto edges = Query<host::EdgeSet>(shape);
    ASSERT_TRUE(edges);
    std::vector<double> heights;
    int lines = 0;
    auto edgeIds = *shape->EdgeIds();
    // Straight edges are counted and leave the loop body early; whatever remains must be a circle,
    // whose centre height is collected. The totals after the loop then account for all fourteen
    // edges.
    for (int e : edgeIds) {
        int type = *edges->CurveType(e);
        if (type == host::kCurveLine) {
            lines++;
            std::shared_ptr<host::Point> a, b;
            std::shared_ptr<host::Direction> d;
            ASSERT_EQ(edges->Line(e, a, b, d), host::S_OK);
            Vec3 along = b->value - a->value;
            // The dot product is compared with +1 and not by its absolute value, so the direction
            // must run from the first end point to the second; a reversed one would give -1.
            EXPECT_NEAR(host::Dot(host::Normalized(along), d->value), 1, 1e-12);
            continue;
        }
        ASSERT_EQ(type, host::kCurveCircle) << "edge " << e;
        double radius;
        std::shared_ptr<host::Point> centre;
        std::shared_ptr<host::Direction> axis;
        ASSERT_EQ(edges->Circle(e, radius, centre, axis), host::S_OK);
        EXPECT_NEAR(radius, 0.005, 1e-12);
        EXPECT_NEAR(centre->value.x, 0.02, 1e-12);
        EXPECT_NEAR(centre->value.y, 0.01, 1e-12);
        heights.push_back(centre->value.z);
        // The axis may point up or down the hole, so only its alignment with z is checked.
        EXPECT_NEAR(std::abs(axis->value.z), 1, 1e-12);
        // A full circle is closed; its curve runs a whole turn.
        auto curve = Query<host::Curve>(edges->GetEdge(e));
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->Closed(), true);
        double t0, t1;
        ASSERT_EQ(curve->Range(t0, t1), host::S_OK);
        EXPECT_NEAR(t1 - t0, 2 * kPi, 1e-9);
        std::shared_ptr<host::Point> p;
        // With a range from 0 to 2 pi this parameter is a third of a turn, away from the point
        // where the circle closes.
        ASSERT_EQ(curve->Evaluate((t0 + t1) / 3, p), host::S_OK);
        EXPECT_NEAR(std::hypot(p->value.x - 0.02, p->value.y - 0.01), 0.005, 1e-12);
        // Circles are no ellipses.
        EXPECT_NE(edges->Ellipse(e, radius, centre, axis), host::S_OK);
    }
    EXPECT_EQ(lines, 12);
    // Sorting makes the check independent of the order in which the edges are listed, and the size
    // is asserted before the elements are indexed.
    std::sort(heights.begin(), heights.end());
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0], 0, 1e-12);
    EXPECT_NEAR(heights[1], 0.01, 1e-12);
}

TEST(HostGeometry, FacePointsLieOnTheirFacesWithNormalsOutOfTheSolid) {
    OpenScene s(holedBoxScene());
    auto shape = s.ShapeOf(1);
    auto faceSet = Query<host::FaceSet>(shape);
    ASSERT_TRUE(faceSet);
    auto faces = *shape->FaceIds();
    auto edgeIds = *shape->EdgeIds();
    for (int f : faces) {
        std::shared_ptr<host::Point> point;
        std::shared_ptr<host::Direction> normal;
        ASSERT_EQ(faceSet->PointAndNormal(f, point, normal), host::S_OK) << f;
        Vec3 p = point->value, n = normal->value;
        EXPECT_NEAR(host::Length(n), 1, 1e-12);
        // On the surface of the solid: a step inwards is inside, a step outwards is not. (The
        // two holed faces' parameter midpoint lies in the hole: their point must not.)
        EXPECT_TRUE(insideHoledBox(p - n * 1e-5)) << "face " << f;
        // The step is 0.01 mm, small against the part yet far above rounding. On the hole wall the
        // outward normal points to the axis: a step along it gives a radius of 4.99 mm, in the
        // hole, and a step against it 5.01 mm, in the material.
        EXPECT_FALSE(insideHoledBox(p + n * 1e-5)) << "face " << f;
        auto box = shape->Cad()->FaceBox(f);
        // The box holds the three minima first, then the three maxima. A flat face has no
        // thickness along its normal, so the comparison needs the small slack.
        EXPECT_TRUE(p.x >= box[0] - 1e-9 && p.x <= box[3] + 1e-9 && p.y >= box[1] - 1e-9 &&
                    p.y <= box[4] + 1e-9 && p.z >= box[2] - 1e-9 && p.z <= box[5] + 1e-9);
        // The surface's own normal at the point's parameters agrees; faces are outward.
        auto face = faceSet->GetFace(f);
        EXPECT_EQ(face->Orientation(), true);
        auto surface = Query<host::Surface>(face);
        double u, v;
        ASSERT_EQ(surface->Parameters(point, u, v), host::S_OK);
        EXPECT_NEAR(host::Dot(surface->Normal(u, v)->value, n), 1, 1e-9);
        // Every face edge is one of the part's edges.
        auto faceEdges = *faceSet->FaceEdges(f);
        // The part's edge list leaves out the hole's seam, so this also fails if the hole wall
        // names its seam among its edges.
        for (int e : faceEdges)
            EXPECT_NE(std::find(edgeIds.begin(), edgeIds.end(), e), edgeIds.end());
    }
}

TEST(HostGeometry, BallIsOneSphericalFaceWithoutEdges) {
    OpenScene s("unit m\npart 3 file " + support::BallBrep() + "\n");
    auto shape = s.ShapeOf(3);
    ASSERT_TRUE(shape);
    auto faces = *shape->FaceIds();
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(shape->EdgeIds()->size(), 0u); // the seam and the poles are not shown
    EXPECT_EQ(shape->VertexIds()->size(), 0u);
    auto faceSet = Query<host::FaceSet>(shape);
    EXPECT_EQ(faceSet->SurfaceType(faces[0]), host::kSurfaceSphere);
    // The call must still deliver a list, only an empty one: a face without edges is not an error.
    EXPECT_TRUE(faceSet->FaceEdges(faces[0])->empty());
    std::shared_ptr<host::Point> centre;
    double radius = 0;
    ASSERT_EQ(faceSet->Sphere(faces[0], centre, radius), host::S_OK);
    EXPECT_NEAR(radius, 1, 1e-9);
    EXPECT_NEAR(host::Length(centre->value), 0, 1e-9);
    auto mass = Query<host::MassProperties>(s.Item(3));
    EXPECT_NEAR(*mass->Area(0.1, nullptr), 4 * kPi, 1e-9 * 4 * kPi);
    EXPECT_NEAR(*mass->Volume(0.1, nullptr), 4 * kPi / 3, 1e-9 * 4 * kPi / 3);
}

TEST(HostGeometry, EllipticSheetIsAKindThreeShapeWithOneEllipse) {
    OpenScene s("unit m\npart 4 type 20 file " + support::EllipseBrep() + "\n");
    auto item = s.Item(4);
    EXPECT_EQ(item->Type(), host::kItemSheetPart);
    auto shape = s.ShapeOf(4);
    EXPECT_EQ(shape->Kind(), host::kShapeSheet);
    auto edgeIds = *shape->EdgeIds();
    ASSERT_EQ(edgeIds.size(), 1u); // a sheet's free edge stays
    auto edges = Query<host::EdgeSet>(shape);
    EXPECT_EQ(edges->CurveType(edgeIds[0]), host::kCurveEllipse);
    double major;
    std::shared_ptr<host::Point> centre;
    std::shared_ptr<host::Direction> axis;
    ASSERT_EQ(edges->Ellipse(edgeIds[0], major, centre, axis), host::S_OK);
    // This is the half axis, 2 m, not the full length of 4 m. The area below is pi * 2 * 1.
    EXPECT_NEAR(major, 2, 1e-9);
    EXPECT_NEAR(host::Length(centre->value), 0, 1e-9);
    EXPECT_NEAR(std::abs(axis->value.z), 1, 1e-12);
    auto mass = Query<host::MassProperties>(item);
    EXPECT_NEAR(*mass->Area(0.1, nullptr), 2 * kPi, 1e-9 * 2 * kPi);
    // A sheet encloses nothing, so the volume is compared with exactly 0.
    EXPECT_EQ(mass->Volume(0.1, nullptr), 0);
}

TEST(HostGeometry, TurnedAndMovedPartThroughAnAssembly) {
    // The block 1 x 2 x 3 m turned a quarter about z, moved by (1, 0, 0), inside an assembly
    // moved by (0, 0, 10).
    OpenScene s("unit m\nassembly 9 move 0 0 10\npart 2 parent 9 file " + support::BlockBrep() +
                " turn 0 0 1 90 move 1 0 0\n");
    auto item = s.Item(2);
    auto placement = Query<host::Placement>(item);
    ASSERT_TRUE(placement);
    // This one transform must carry the part's own turn and move as well as the move of its
    // assembly; the expected corners below contain all three.
    auto transform = placement->GetTransform();
    auto shape = s.ShapeOf(2);
    auto vertices = Query<host::VertexSet>(shape);
    auto factory = Query<host::GeometryFactory>(s.session.App());
    ASSERT_TRUE(factory);
    std::set<std::tuple<long, long, long>> found, expected;
    // Coordinates are rounded to whole micrometres so that the tiny errors left by the turn do not
    // make equal corners differ in the set.
    auto key = [](Vec3 p) {
        return std::tuple{std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)};
    };
    auto vertexIds = *shape->VertexIds();
    for (int v : vertexIds) {
        // Vertex positions come in the part's own coordinates; the transform then changes the
        // point in place.
        auto point = factory->CreatePoint(*vertices->Position(v));
        ASSERT_EQ(point->ApplyTransform(transform), host::S_OK);
        found.insert(key(point->value));
    }
    // The quarter turn takes (x, y) to (-y, x), and only then is the part moved: corner (1, 2, 3)
    // becomes (-2, 1, 3), then (-1, 1, 3), and the assembly lifts it to (-1, 1, 13). Moving before
    // turning would give other corners.
    for (double x : {0.0, 1.0})
        for (double y : {0.0, 2.0})
            for (double z : {0.0, 3.0})
                expected.insert(key({1 - y, x, 10 + z}));
    EXPECT_EQ(found, expected);

    // The box's eight corners, transformed, give the scene box.
    auto box = *shape->Box();
    Vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (int c = 0; c < 8; c++) {
        // Each bit of c picks the low or high bound of one axis: c = 5 has bits 0 and 2 set and
        // takes the high x, the low y and the high z.
        auto p = factory->CreatePoint({box[c & 1 ? 3 : 0], box[c & 2 ? 4 : 1], box[c & 4 ? 5 : 2]});
        p->ApplyTransform(transform);
        // The extremes are gathered anew because the turn swaps them: the low corner (0, 0, 0)
        // lands at x = 1 and the high corner at x = -1.
        lo = {std::min(lo.x, p->value.x), std::min(lo.y, p->value.y), std::min(lo.z, p->value.z)};
        hi = {std::max(hi.x, p->value.x), std::max(hi.y, p->value.y), std::max(hi.z, p->value.z)};
    }
    EXPECT_NEAR(lo.x, -1, 1e-6);
    EXPECT_NEAR(hi.x, 1, 1e-6);
    EXPECT_NEAR(lo.y, 0, 1e-6);
    EXPECT_NEAR(hi.y, 1, 1e-6);
    EXPECT_NEAR(lo.z, 10, 1e-6);
    EXPECT_NEAR(hi.z, 13, 1e-6);

    // Directions turn without moving.
    auto direction = std::make_shared<host::Direction>(s.session.Context(), Vec3{1, 0, 0});
    direction->ApplyTransform(transform);
    EXPECT_NEAR(direction->value.y, 1, 1e-12);
    EXPECT_NEAR(direction->value.x, 0, 1e-12);
}

TEST(HostGeometry, AssembliesOfferChildrenAndPartsOfferShapes) {
    OpenScene s("unit m\nassembly 9 name Frame suppressed\nassembly 8 parent 9\n"
                "part 2 parent 8 file " + support::CubeBrep() + " excluded\n"
                "part 3 file " + support::BallBrep() + "\n");
    auto scene = Query<host::Scene>(s.doc);
    // Four items are declared, but only the two without a parent, 9 and 3, are counted here.
    EXPECT_EQ(scene->ItemCount(), 2);
    auto frame = s.Item(9);
    EXPECT_EQ(frame->Type(), host::kItemAssembly);
    // A query for an interface the item does not offer gives null, which is how assemblies and
    // parts are told apart.
    EXPECT_FALSE(Query<host::Entity>(frame));
    auto assembly = Query<host::Assembly>(frame);
    ASSERT_TRUE(assembly);
    EXPECT_EQ(assembly->Suppressed(), true);
    // Only direct children are listed: assembly 8, not the part beneath it.
    ASSERT_EQ(assembly->Children()->size(), 1u);
    auto part = s.Item(2);
    EXPECT_FALSE(Query<host::Assembly>(part));
    // Two steps up from the part must lead to the same object that the lookup by id returned.
    EXPECT_EQ(part->Parent()->Parent(), frame);
    EXPECT_EQ(part->Excluded(0), true);
    // The part reports its own flag; the suppressed frame two levels above does not change it.
    EXPECT_EQ(Query<host::Entity>(part)->Suppressed(), false);
    EXPECT_FALSE(Query<host::Entity>(part)->GetShape(0)); // only the whole shape (-1)
    EXPECT_EQ(s.Item(3)->Parent(), nullptr);
    EXPECT_EQ(s.Item(77), nullptr);
}

TEST(HostGeometry, GmshRestartReadsThePartsAgainWithTheSameIds) {
    OpenScene s(holedBoxScene());
    auto shape = s.ShapeOf(1);
    auto before = *shape->FaceIds();
    // The area is read before the restart, and the geometry is fetched through the shape again at
    // each use, not kept in a variable across the restart.
    double area = shape->Cad()->FaceArea(before.back());
    host::GmshRestart();
    EXPECT_TRUE(shape->Cad());
    EXPECT_EQ(*shape->FaceIds(), before);
    // Exact equality on purpose of comparison: reading the same file again must reproduce the area
    // without a tolerance.
    EXPECT_EQ(shape->Cad()->FaceArea(before.back()), area);
    std::shared_ptr<host::Point> point;
    std::shared_ptr<host::Direction> normal;
    EXPECT_EQ(Query<host::FaceSet>(shape)->PointAndNormal(before.back(), point, normal),
              host::S_OK);
}

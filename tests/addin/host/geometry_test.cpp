// Entity geometry: sample points of parts, faces, edges and vertices (sparse and full), the
// extreme-direction choice, facets of mesh groups and a part's face ids.
#include "addin_support.h"

#include "addin/host/entity_geometry.h"
#include "host/kernel.h"

#include <cmath>

using support::AddinSession;

namespace {

// A session with the scene open, an analysis current (its model size gives the coincidence
// tolerance) and the sampling state as at start.
struct GeometrySession : AddinSession {
    // The sampling state is shared by the whole process and several tests change SparseSymbols or
    // the count, so it is reset before each session; otherwise results would depend on the order
    // of the tests.
    GeometrySession(const std::string& text, const std::string& name) : AddinSession(text, name) {
        ResetSampling();
        NewAnalysis();
    }
    host::CadPart& Cad(int id) { return *Item(id)->state.cad; }
};

// Runs one extraction and checks its return value against what the caller expects, naming the
// reference on failure. The flag is dropped here; the test that needs it calls
// ExtractEntityGeometry itself.
std::vector<EntitySample> extract(const GeoRef& ref, bool expected = true) {
    std::vector<EntitySample> samples;
    int flag = 0;
    EXPECT_EQ(ExtractEntityGeometry(ref, samples, flag), expected)
        << ref.kind << " " << ref.id << " " << ref.third;
    return samples;
}

host::Vec3 pos(const EntitySample& s) {
    return {s.x, s.y, s.z};
}
host::Vec3 normal(const EntitySample& s) {
    return {s.nx, s.ny, s.nz};
}

// A tolerance of 0 asks for exact equality, which the callers use for values that must be copied
// or negated and not computed anew.
void expectNear(const host::Vec3& a, const host::Vec3& b, double tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

std::string blockScene(const std::string& extra = "") {
    return "unit m\n" + support::PartLine(1, support::BlockBrep(), extra);
}
std::string holedBoxScene() {
    return "unit mm\n" + support::PartLine(1, support::HoledBoxStep());
}

} // namespace

TEST(AddinGeometry, APartWithEightVerticesGivesThemAllInOrder) {
    GeometrySession s(blockScene(), "geo_part.scene");
    auto& cad = s.Cad(1);
    // Eight is the most that sparse mode returns for a part, so this block lies right at the limit
    // and must come through without any choice being made.
    ASSERT_EQ(cad.Vertices().size(), 8u);
    std::vector<EntitySample> samples;
    int flag = 0;
    ASSERT_TRUE(ExtractEntityGeometry({0, 1, 0}, samples, flag));
    EXPECT_EQ(flag, 1); // a solid
    ASSERT_EQ(samples.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        expectNear(pos(samples[i]), *cad.VertexPosition(cad.Vertices()[i]), 1e-6, "vertex");
        // A vertex of a part has no direction of its own; the samples carry the z axis as a fixed
        // normal.
        expectNear(normal(samples[i]), {0, 0, 1}, 0, "normal");
    }
    // Both counters began at 0 through the reset in the session's constructor, so they show the
    // samples of this single call.
    EXPECT_EQ(Sampling().SymbolSampleCount, 8);
    EXPECT_EQ(Sampling().SymbolSampleTotal, 8);
}

TEST(AddinGeometry, MoreThanEightVerticesGiveAtMostEightInSparseMode) {
    GeometrySession s(holedBoxScene(), "geo_many.scene");
    auto& cad = s.Cad(1);
    // Without more than eight vertices nothing would have to be left out and the limit below would
    // hold trivially.
    ASSERT_GT(cad.Vertices().size(), 8u);
    auto sparse = extract({0, 1, 0});
    EXPECT_LE(sparse.size(), 8u);
    EXPECT_GE(sparse.size(), 2u);
    // Sparse mode off gives every vertex, the reference set against which the sparse samples are
    // looked up.
    Sampling().SparseSymbols = 0;
    auto all = extract({0, 1, 0});
    EXPECT_EQ(all.size(), cad.Vertices().size());
    // The sparse ones are vertices, each once.
    for (size_t i = 0; i < sparse.size(); i++) {
        // Exact comparison is right here: sparse mode picks among the vertices and must not shift
        // or average them.
        bool found = false;
        for (const auto& a : all)
            found = found || (a.x == sparse[i].x && a.y == sparse[i].y && a.z == sparse[i].z);
        EXPECT_TRUE(found);
        for (size_t j = 0; j < i; j++)
            EXPECT_FALSE(sparse[i].x == sparse[j].x && sparse[i].y == sparse[j].y &&
                         sparse[i].z == sparse[j].z);
    }
}

TEST(AddinGeometry, AFullCircleIsSampledAtFourQuarterTurnsWithoutItsStartTwice) {
    GeometrySession s(holedBoxScene(), "geo_circle.scene");
    int circle = support::EdgeOfType(s.Cad(1), host::kCurveCircle);
    ASSERT_NE(circle, 0);
    ASSERT_TRUE(s.Cad(1).EdgeClosed(circle));
    Sampling().SparseSymbols = 0;
    auto samples = extract({4, 1, circle});
    ASSERT_EQ(samples.size(), 4u);
    // The part is given in millimetres and samples come in metres, so the hole of radius 5 about
    // (20, 10) is checked as 0.005 about (0.020, 0.010).
    const double r = 0.005; // metres
    for (size_t i = 0; i < 4; i++) {
        const auto& a = samples[i];
        EXPECT_NEAR(std::hypot(a.x - 0.020, a.y - 0.010), r, 1e-7);
        // The index wraps round, so the last sample is also compared with the first. Neighbours a
        // quarter turn apart are r * sqrt(2), about 0.00707, from each other; a start point
        // repeated at the end would give 0 here.
        const auto& b = samples[(i + 1) % 4];
        EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), r * std::sqrt(2.0), 1e-7) << i;
    }
}

TEST(AddinGeometry, AnEdgeInSparseModeGivesItsMidpoint) {
    GeometrySession s(blockScene("move 1 2 3"), "geo_edge.scene");
    auto& cad = s.Cad(1);
    int line = support::EdgeOfType(cad, host::kCurveLine);
    auto ends = cad.Line(line);
    ASSERT_TRUE(ends);
    auto samples = extract({4, 1, line});
    ASSERT_EQ(samples.size(), 1u);
    // The kernel gives the end points in the part's own coordinates, whereas samples are in the
    // scene, so the part's move by (1, 2, 3) has to be added.
    host::Vec3 middle = ((*ends)[0] + (*ends)[1]) * 0.5 + host::Vec3{1, 2, 3};
    expectNear(pos(samples[0]), middle, 1e-6, "midpoint");
    Sampling().SparseSymbols = 0;
    // The same line sampled on its own in full mode gives four samples instead of the one
    // midpoint.
    EXPECT_EQ(extract({4, 1, line}).size(), 4u);
}

TEST(AddinGeometry, AnEdgelessSphereGivesItsPointAndSixPoles) {
    GeometrySession s("unit m\n" + support::PartLine(1, support::BallBrep(), "move 1 0 0"),
                      "geo_ball.scene");
    auto& cad = s.Cad(1);
    ASSERT_EQ(cad.Faces().size(), 1u);
    auto samples = extract({2, 1, cad.Faces()[0]});
    ASSERT_EQ(samples.size(), 7u);
    // Where on the sphere the face point lies is left open. Its distance from the centre (1, 0, 0)
    // is put into the x of a vector and compared with the radius 1.
    expectNear({std::hypot(samples[0].x - 1, std::hypot(samples[0].y, samples[0].z)), 0, 0},
               {1, 0, 0}, 1e-6, "face point on the sphere");
    const host::Vec3 poles[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                 {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int i = 0; i < 6; i++) {
        // Sample 0 is the face point, so the poles start at index 1, in the order +x, -x, +y, -y,
        // +z, -z about the moved centre.
        expectNear(pos(samples[i + 1]), host::Vec3{1, 0, 0} + poles[i], 1e-6, "pole");
        expectNear(normal(samples[i + 1]), poles[i], 0, "pole normal");
    }
}

TEST(AddinGeometry, FaceSamplesShareVerticesOnceAndStopAfterTwentyFive) {
    GeometrySession s(blockScene(), "geo_face.scene");
    auto& cad = s.Cad(1);
    int face = cad.Faces()[0];
    ASSERT_EQ(cad.FaceEdges(face).size(), 4u);
    Sampling().SparseSymbols = 0;
    // Four edges of three samples each: corners shared, so 4 corners + 4 midpoints.
    auto full = extract({2, 1, face});
    // Four edges of three samples are 12, less the 4 corners that neighbouring edges share, makes
    // 8; the face point in front makes 9.
    EXPECT_EQ(full.size(), 9u);
    // Sparse: the face point and the extreme edge samples.
    Sampling().SparseSymbols = 1;
    // The full extraction has already raised this count, and the count decides when edge samples
    // stop, so the sparse run starts again from 0.
    Sampling().SymbolSampleCount = 0;
    auto sparse = extract({2, 1, face});
    EXPECT_GT(sparse.size(), 1u);
    EXPECT_LE(sparse.size(), 9u);
    // Once 25 samples were made for the symbol: the face point only.
    Sampling().SymbolSampleCount = 25;
    // The limit of 25 stops the edge samples but not the face point, so a symbol on many faces
    // still gets one sample for each further face.
    auto late = extract({2, 1, face});
    ASSERT_EQ(late.size(), 1u);
    expectNear(pos(late[0]), pos(full[0]), 0, "face point");
}

TEST(AddinGeometry, AReversedFaceReversesItsEdgeNormalsNotItsPoint) {
    GeometrySession s(blockScene(), "geo_reversed.scene");
    int face = s.Cad(1).Faces()[0];
    Sampling().SparseSymbols = 0;
    auto forward = extract({2, 1, face});
    s.Records().SetFailing("Face.Orientation", true); // no orientation: taken as reversed
    // The same face is extracted again in the same session, so the failed orientation is the one
    // difference between the two sets.
    auto reversed = extract({2, 1, face});
    ASSERT_EQ(forward.size(), reversed.size());
    ASSERT_GT(forward.size(), 1u);
    expectNear(normal(reversed[0]), normal(forward[0]), 0, "face point normal");
    // Starts at 1 because sample 0 is the face point, whose normal must stay as it was.
    for (size_t i = 1; i < forward.size(); i++) {
        expectNear(pos(reversed[i]), pos(forward[i]), 0, "position");
        expectNear(normal(reversed[i]), normal(forward[i]) * -1, 0, "reversed normal");
        // A planar face: the edge samples carry the face's normal.
        expectNear(normal(forward[i]), normal(forward[0]), 1e-6, "face normal");
    }
}

TEST(AddinGeometry, VerticesOfATurnedPartAreInSceneCoordinates) {
    GeometrySession s(blockScene("turn 0 0 1 90 move 5 0 0"), "geo_turned.scene");
    auto& cad = s.Cad(1);
    int v = cad.Vertices().back();
    host::Vec3 p = *cad.VertexPosition(v);
    auto samples = extract({6, 1, v});
    ASSERT_EQ(samples.size(), 1u);
    // A quarter turn about z takes (x, y) to (-y, x), and the move by 5 comes after it, giving (5
    // - y, x). For (1, 0) that is (5, 1); moving first would give (0, 6).
    expectNear(pos(samples[0]), host::Vec3{5 - p.y, p.x, p.z}, 1e-6, "turned vertex");
}

TEST(AddinGeometry, MissingGeometryGivesNoSamples) {
    GeometrySession s(blockScene(), "geo_missing.scene");
    extract({0, 99, 0}, false);
    extract({4, 1, 999}, false);
    extract({6, 1, 999}, false);
    extract({8, 1, 1}, false); // no such kind
    // Part 1 exists and was readable until now, but without its transform the points cannot be
    // brought into the scene, so the whole extraction fails.
    s.Records().SetFailing("Placement.GetTransform", true);
    extract({0, 1, 0}, false);
    // The failed calls must not use up the sample budget of the symbol, or later faces would lose
    // their edge samples.
    EXPECT_EQ(Sampling().SymbolSampleCount, 0);
}

TEST(AddinGeometry, ExtremeSamplesAreTheCornersOfTheSet) {
    std::vector<EntitySample> one(1);
    std::vector<int> indices;
    PickExtremeSamples(one, indices);
    EXPECT_EQ(indices, std::vector<int>{0});

    // The eight corners of a cube and its centre: each corner is extreme in one direction.
    std::vector<EntitySample> cube;
    EntitySample centre;
    cube.push_back(centre);
    // The bits of c choose the signs of x, y and z, and the centre takes index 0, so corner c is
    // found at index c + 1.
    for (int c = 0; c < 8; c++) {
        EntitySample s;
        s.x = c & 1 ? 1.f : -1.f;
        s.y = c & 2 ? 1.f : -1.f;
        s.z = c & 4 ? 1.f : -1.f;
        cube.push_back(s);
    }
    indices.clear();
    PickExtremeSamples(cube, indices);
    // Directions (1,1,1), (-1,1,-1), (-1,1,1), (-1,-1,1), (-1,-1,-1), (1,-1,1), (1,-1,-1),
    // (1,1,-1).
    EXPECT_EQ(indices, (std::vector<int>{8, 3, 7, 5, 1, 6, 2, 4}));
}

TEST(AddinGeometry, NormalizeLeavesAZeroVectorAlone) {
    float zero[3] = {0, 0, 0};
    EXPECT_FALSE(NormalizeVec3f(zero));
    EXPECT_EQ(zero[0], 0.0f);
    float v[3] = {3, 0, 4};
    EXPECT_TRUE(NormalizeVec3f(v));
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
}

TEST(AddinGeometry, FacetsOfAGroupAndThePartsFaceIds) {
    GeometrySession s("unit m\n" + support::PartLine(1, support::BlockBrep()) +
                          support::PartLine(2, support::BlockBrep(), "move 1 0 0"),
                      "geo_facets.scene");
    CTabDial& pane = *EnsurePaneWnd();
    const host::FacetSet* result = nullptr;
    FacetParams params{0.001, 30, 0.5, 1000};
    ASSERT_TRUE(GetPartFacets(pane, {1, 2}, params, result));
    ASSERT_NE(result, nullptr);
    EXPECT_GT(result->vertexCount, 0u);
    EXPECT_GT(result->faceCount, 0u);
    ASSERT_EQ(s.doc->state.facets.size(), 1u);
    FreePartFacets(pane, result);
    EXPECT_TRUE(s.doc->state.facets.empty());
    // A group naming a missing part fails whole.
    result = reinterpret_cast<const host::FacetSet*>(&params);
    EXPECT_FALSE(GetPartFacets(pane, {1, 99}, params, result));
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(GetPartFacets(pane, {}, params, result));

    std::vector<int32_t> ids{42};
    GetPartFaceIds(pane, ids, 2);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    GetPartFaceIds(pane, ids, 99);
    EXPECT_TRUE(ids.empty());
}

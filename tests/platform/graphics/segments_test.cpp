// The segment tree: paths, keys, includes, moving, copying, deleting and flushing.
#include "graphics/view.h"

#include "gfx_test_util.h"

namespace {

using gfxtest::GfxTest;

class GfxSegments : public GfxTest {};

TEST_F(GfxSegments, LibraryNamesDifferingInCaseAreOneSegment) {
    gfx::Key a = gfx::CreateSegment("?Include Library/A");
    EXPECT_EQ(gfx::CreateSegment("?include library/a"), a);
    EXPECT_EQ(gfx::FindSegment("?INCLUDE LIBRARY/ A "), a);
    EXPECT_EQ(gfx::SegmentPath(a), "/include library/a");
}

TEST_F(GfxSegments, OpeningCreatesAndTheStackNamesRelativePaths) {
    EXPECT_EQ(gfx::CurrentSegment(), -1);
    gfx::Key scene = gfx::OpenSegment("/scene");
    gfx::Key model = gfx::OpenSegment("model");
    EXPECT_EQ(gfx::OwnerOf(model), scene);
    EXPECT_EQ(gfx::FindSegment("."), model);
    EXPECT_EQ(gfx::FindSegment(".."), scene);
    EXPECT_EQ(gfx::FindSegment("../model"), model);
    gfx::CloseSegment();
    EXPECT_EQ(gfx::CurrentSegment(), scene);
    gfx::CloseSegment();
    EXPECT_EQ(gfx::FindSegment("/scene/model"), model);
    EXPECT_EQ(gfx::FindSegment("/scene/missing"), -1);
    EXPECT_EQ(gfx::FindSegment("/scene/missing"), -1); // looking does not create
}

TEST_F(GfxSegments, UnnamedSegmentsAreNewEachTimeAndCanBeNamed) {
    gfx::Key owner = gfx::OpenSegment("/owner");
    gfx::Key a = gfx::OpenSegment("");
    gfx::CloseSegment();
    gfx::Key b = gfx::OpenSegment("");
    gfx::CloseSegment();
    gfx::CloseSegment();
    EXPECT_NE(a, b);
    EXPECT_EQ(gfx::SegmentName(a), "");
    EXPECT_EQ(gfx::FindSegment(gfx::SegmentPath(a)), a);
    gfx::NameSegments(owner);
    EXPECT_FALSE(gfx::SegmentName(a).empty());
    EXPECT_NE(gfx::SegmentName(a), gfx::SegmentName(b));
}

TEST_F(GfxSegments, DeletedKeysFailQuietlyAndAreCounted) {
    gfx::OpenSegment("/a");
    gfx::Key marker = gfx::InsertMarker({0, 0, 0});
    gfx::Key child = gfx::OpenSegment("child");
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::DeleteSegment("/a");
    for (gfx::Key key : {marker, child}) {
        EXPECT_FALSE(gfx::IsValidKey(key));
        EXPECT_EQ(gfx::KeyStatus(key), "invalid");
        EXPECT_EQ(gfx::KeyType(key), "");
    }
    int before = gfx::GetDiagnostics().invalidKeys;
    EXPECT_FALSE(gfx::OpenSegmentByKey(child));
    gfx::DeleteByKey(marker);
    gfx::SetFaceColor(marker, 0, {1, 0, 0});
    gfx::SetVisibility("faces = off"); // nothing is open
    EXPECT_EQ(gfx::InsertMarker({0, 0, 0}), -1);
    EXPECT_EQ(gfx::GetDiagnostics().invalidKeys, before + 5);
}

TEST_F(GfxSegments, KeyTypesOfEveryKind) {
    gfx::OpenSegment("/kinds");
    float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    int face[4] = {3, 0, 1, 2};
    uint8_t pixels[12] = {};
    struct Case {
        gfx::Key key;
        const char* type;
    } cases[] = {
        {gfx::FindSegment("."), "segment"},
        {gfx::InsertShell(3, p, 4, face), "shell"},
        {gfx::InsertMesh(1, 3, p), "mesh"},
        {gfx::InsertPolyline(3, p), "polyline"},
        {gfx::InsertPolygon(3, p), "polygon"},
        {gfx::InsertLine({0, 0, 0}, {1, 1, 1}), "line"},
        {gfx::InsertMarker({0, 0, 0}), "marker"},
        {gfx::InsertText({0, 0, 0}, "t"), "text"},
        {gfx::InsertImageByRef({0, 0, 0}, 2, 2, pixels, sizeof pixels), "image"},
        {gfx::InsertCuttingPlane(0, 1, 0, 0), "cutting plane"},
        {gfx::IncludeSegment("/elsewhere"), "include"},
    };
    gfx::CloseSegment();
    for (const Case& c : cases)
        EXPECT_EQ(gfx::KeyType(c.key), c.type);
}

TEST_F(GfxSegments, FlushRemovesGeometryOfOneSegmentOrOfTheSubtree) {
    gfx::OpenSegment("/plane");
    gfx::InsertMarker({0, 0, 0});
    gfx::OpenSegment("cp");
    gfx::Key plane = gfx::InsertCuttingPlane(0, 1, 0, 0);
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::FlushContents("/plane", "geometry");
    EXPECT_TRUE(gfx::GeometryOf(gfx::FindSegment("/plane")).empty());
    EXPECT_TRUE(gfx::IsValidKey(plane)); // the subsegment kept its plane
    gfx::FlushContents("/plane/...", "geometry");
    EXPECT_FALSE(gfx::IsValidKey(plane));
    EXPECT_NE(gfx::FindSegment("/plane/cp"), -1); // segments stay

    gfx::OpenSegment("/plane");
    gfx::SetVisibility("faces = off");
    gfx::CloseSegment();
    gfx::FlushContents("/plane", "everything");
    EXPECT_EQ(gfx::FindSegment("/plane/cp"), -1);
    gfx::OpenSegment("/plane");
    EXPECT_FALSE(gfx::HasAttribute(gfx::Attribute::Visibility));
    gfx::CloseSegment();
}

TEST_F(GfxSegments, MovingKeepsKeysAndRefusesCycles) {
    gfx::OpenSegment("/scene/fe/mesh");
    float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    int face[4] = {3, 0, 1, 2};
    gfx::Key shell = gfx::InsertShellByRef(3, p, 4, face);
    gfx::CloseSegment();
    gfx::MoveByKey(shell, "?include library/image/temp");
    EXPECT_EQ(gfx::OwnerOf(shell), gfx::FindSegment("?include library/image/temp"));
    gfx::MoveByKey(shell, "/scene/fe/mesh");
    EXPECT_EQ(gfx::OwnerOf(shell), gfx::FindSegment("/scene/fe/mesh"));

    gfx::Key fe = gfx::FindSegment("/scene/fe");
    gfx::MoveByKey(fe, "/scene/fe/mesh"); // into its own subtree: refused
    EXPECT_EQ(gfx::OwnerOf(fe), gfx::FindSegment("/scene"));
    gfx::MoveSegment("/scene/fe", "/other/fe2");
    EXPECT_EQ(gfx::FindSegment("/other/fe2"), fe);
    EXPECT_EQ(gfx::OwnerOf(shell), gfx::FindSegment("/other/fe2/mesh"));
}

TEST_F(GfxSegments, CopiesAreDeepWithNewKeysAndSharedReferences) {
    gfx::OpenSegment("/src");
    gfx::SetVisibility("edges = off");
    float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    int face[4] = {3, 0, 1, 2};
    gfx::Key shell = gfx::InsertShellByRef(3, p, 4, face);
    gfx::OpenSegment("sub");
    gfx::InsertMarker({1, 2, 3});
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::Key copy = gfx::CopySegment("/src", "/dst/copy");
    ASSERT_NE(copy, -1);
    std::vector<gfx::Key> geometry = gfx::GeometryOf(copy);
    ASSERT_EQ(geometry.size(), 1u);
    EXPECT_NE(geometry[0], shell);
    p[0] = 5; // the copy reads the same referenced points
    std::vector<float> read;
    ASSERT_TRUE(gfx::ShowShell(geometry[0], &read, nullptr));
    EXPECT_EQ(read[0], 5);
    gfx::SetFaceColor(geometry[0], 0, {1, 0, 0}); // the copy's faces are its own
    EXPECT_EQ(gfx::FindSegment("/dst/copy/sub") != -1, true);
    gfx::OpenSegmentByKey(copy);
    EXPECT_EQ(gfx::ShowNetAttribute(gfx::Attribute::Visibility, "edges"), "off");
    gfx::CloseSegment();
}

TEST_F(GfxSegments, IncludesOfAnOwnerAreRefused) {
    gfx::OpenSegment("/a/b");
    EXPECT_EQ(gfx::IncludeSegment("/a"), -1);
    gfx::Key inc = gfx::IncludeSegment("?include library/shape");
    gfx::CloseSegment();
    EXPECT_EQ(gfx::IncludedSegment(inc), gfx::FindSegment("?include library/shape"));
    gfx::DeleteSegment("?include library/shape");
    EXPECT_EQ(gfx::IncludedSegment(inc), -1);
}

TEST_F(GfxSegments, InkBuildsOnePolylineUntilRestarted) {
    gfx::OpenSegment("/ink");
    gfx::Key first = gfx::InsertInk({0, 0, 0});
    EXPECT_EQ(gfx::InsertInk({1, 0, 0}), first);
    EXPECT_EQ(gfx::InsertInk({1, 1, 0}), first);
    gfx::RestartInk();
    gfx::Key second = gfx::InsertInk({5, 5, 5});
    gfx::CloseSegment();
    EXPECT_NE(second, first);
    gfx::Point lo, hi;
    ASSERT_TRUE(gfx::ComputeCircumscribingBox(first, &lo, &hi));
    EXPECT_EQ(hi.x, 1);
    EXPECT_EQ(hi.y, 1);
}

TEST_F(GfxSegments, BoxesFollowModellingMatricesAndIncludes) {
    gfx::OpenSegment("?include library/unit");
    gfx::InsertMarker({1, 1, 1});
    gfx::InsertMarker({-1, -1, -1});
    gfx::CloseSegment();
    gfx::OpenSegment("/model");
    gfx::OpenSegment("placed");
    gfx::TranslateObject(10, 0, 0);
    gfx::IncludeSegment("?include library/unit");
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::Point lo, hi;
    ASSERT_TRUE(gfx::ComputeCircumscribingBox(gfx::FindSegment("/model"), &lo, &hi));
    EXPECT_DOUBLE_EQ(lo.x, 9);
    EXPECT_DOUBLE_EQ(hi.x, 11);
    EXPECT_FALSE(gfx::ComputeCircumscribingBox(gfx::CreateSegment("/empty"), &lo, &hi));
}

} // namespace

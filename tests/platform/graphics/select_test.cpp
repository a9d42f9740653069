// Picking by point and area, and conversion between coordinate systems.
#include "gfx_test_util.h"

#include <algorithm>
#include <random>

namespace {

using gfxtest::GfxTest;

constexpr int kW = 160, kH = 120;

class GfxSelect : public GfxTest {};

struct Px {
    double x, y;
};

// Window point to pixel position (the same mapping the test helper rounds).
Px ToPixel(double x, double y) {
    return {(x + 1) / 2 * (kW - 1), (1 - y) / 2 * (kH - 1)};
}

double SegmentDistance(Px p, Px a, Px b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Right triangles over a 4 x 3 grid of cells on the whole window: cell (c, r) gives face
// 2 (4r + c) with its right angle at the lower left, and face 2 (4r + c) + 1 at the upper right.
struct Triangles {
    std::vector<float> points;
    std::vector<int> faces;
    Triangles() {
        for (int r = 0; r <= 3; ++r)
            for (int c = 0; c <= 4; ++c)
                points.insert(points.end(), {-1 + 0.5f * c, -0.9f + 0.6f * r, 0});
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                int p = r * 5 + c;
                faces.insert(faces.end(), {3, p, p + 1, p + 5});
                faces.insert(faces.end(), {3, p + 1, p + 6, p + 5});
            }
    }
    Px Vertex(int v) const { return ToPixel(points[size_t(3 * v)], points[size_t(3 * v + 1)]); }
};

TEST_F(GfxSelect, PointOnAFaceGivesTheFaceAndItsNearestEdge) {
    gfx::Key driver = gfxtest::FlatDriver("?driver/image/pick", kW, kH);
    Triangles t;
    gfx::OpenSegmentByKey(driver);
    gfx::OpenSegment("mesh");
    gfx::Key shell = gfx::InsertShellByRef(int(t.points.size() / 3), t.points.data(),
                                           int(t.faces.size()), t.faces.data());
    gfx::CloseSegment();
    gfx::CloseSegment();

    // Face 7: the upper right triangle of cell (3, 0), vertices 4, 9, 8.
    const int v[3] = {t.faces[7 * 4 + 1], t.faces[7 * 4 + 2], t.faces[7 * 4 + 3]};
    double cx = 0, cy = 0;
    for (int k : v) {
        cx += t.points[size_t(3 * k)] / 3.0;
        cy += t.points[size_t(3 * k + 1)] / 3.0;
    }
    std::vector<gfx::SelectionHit> hits = gfx::ComputeSelection(driver, "v", cx, cy);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].key, shell);
    EXPECT_EQ(hits[0].type, "shell");
    EXPECT_EQ(hits[0].face, 7);

    // The expected edge, worked out in pixels here.
    Px cursor = ToPixel(cx, cy);
    int bestA = -1, bestB = -1;
    double best = 1e9;
    for (int k = 0; k < 3; ++k) {
        int a = v[k], b = v[(k + 1) % 3];
        double d = SegmentDistance(cursor, t.Vertex(a), t.Vertex(b));
        if (d < best) {
            best = d;
            bool aNearer = std::hypot(t.Vertex(a).x - cursor.x, t.Vertex(a).y - cursor.y) <=
                           std::hypot(t.Vertex(b).x - cursor.x, t.Vertex(b).y - cursor.y);
            bestA = aNearer ? a : b;
            bestB = aNearer ? b : a;
        }
    }
    EXPECT_EQ(hits[0].vertexA, bestA);
    EXPECT_EQ(hits[0].vertexB, bestB);
    EXPECT_NEAR(hits[0].world.x, cx, 1e-9);
    EXPECT_NEAR(hits[0].world.y, cy, 1e-9);
    EXPECT_NEAR(hits[0].world.z, 0, 1e-9);
    ASSERT_FALSE(hits[0].path.empty());
    EXPECT_EQ(hits[0].path.back(), gfx::OwnerOf(shell));
}

TEST_F(GfxSelect, EmptySpaceGivesNothing) {
    gfx::Key driver = gfxtest::FlatDriver("?driver/image/pick", kW, kH);
    gfx::OpenSegmentByKey(driver);
    float p[9] = {-0.9f, -0.9f, 0, -0.5f, -0.9f, 0, -0.9f, -0.5f, 0};
    gfx::InsertPolygon(3, p);
    gfx::CloseSegment();
    EXPECT_TRUE(gfx::ComputeSelection(driver, "v", 0.5, 0.5).empty());
    EXPECT_EQ(gfx::ComputeSelection(driver, "v", -0.8, -0.8).size(), 1u);
}

TEST_F(GfxSelect, AreaFindsTheShellsItCovers) {
    gfx::Key driver = gfxtest::FlatDriver("?driver/image/area", kW, kH);
    gfxtest::Grid left(2, 2, -0.9, -0.4, -0.5, 0.5), middle(2, 2, -0.25, 0.25, -0.5, 0.5),
        right(2, 2, 0.4, 0.9, -0.5, 0.5);
    gfx::Key keys[3];
    gfx::OpenSegmentByKey(driver);
    gfxtest::Grid* grids[3] = {&left, &middle, &right};
    for (int i = 0; i < 3; ++i)
        keys[i] = gfx::InsertShellByRef(grids[i]->PointCount(), grids[i]->points.data(),
                                        grids[i]->FaceListLength(), grids[i]->faces.data());
    gfx::CloseSegment();
    std::vector<gfx::SelectionHit> hits =
        gfx::ComputeSelectionByArea(driver, "v, no related selection limit", -0.3, 1, -0.2, 0.2);
    std::vector<gfx::Key> found;
    for (const auto& h : hits)
        found.push_back(h.key);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<gfx::Key>{keys[1], keys[2]}));
    // Without a limit given, the start's heuristic says how many follow the first.
    gfx::OpenSegmentByKey(driver);
    gfx::SetHeuristics("related selection limit = 0");
    gfx::CloseSegment();
    EXPECT_EQ(gfx::ComputeSelectionByArea(driver, "v", -1, 1, -1, 1).size(), 1u);
}

TEST_F(GfxSelect, EdgesAndMarkersCountWithinTheProximity) {
    gfx::Key driver = gfxtest::FlatDriver("?driver/image/near", kW, kH);
    gfx::OpenSegmentByKey(driver);
    gfx::Key line = gfx::InsertLine({-1, 0, 0}, {1, 0, 0});
    gfx::Key marker = gfx::InsertMarker({0.5, 0.5, 0});
    gfx::CloseSegment();
    const double pixelY = 2.0 / (kH - 1); // one pixel in window units
    auto near = gfx::ComputeSelection(driver, "v", 0, 2 * pixelY);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].key, line);
    EXPECT_EQ(near[0].vertexA, 0);
    EXPECT_EQ(near[0].vertexB, 1);
    EXPECT_NEAR(near[0].world.y, 0, 1e-12);
    EXPECT_TRUE(gfx::ComputeSelection(driver, "v", 0, 6 * pixelY).empty());
    EXPECT_EQ(gfx::ComputeSelection(driver, "v, selection proximity = 0.8", 0, 6 * pixelY).size(),
              1u);
    auto m = gfx::ComputeSelection(driver, "v", 0.5, 0.5);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].key, marker);
    EXPECT_EQ(m[0].type, "marker");
}

TEST_F(GfxSelect, HiddenAndUnselectableGeometryIsNotPicked) {
    gfx::Key driver = gfxtest::FlatDriver("?driver/image/hidden", kW, kH);
    float back[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    float front[12] = {-0.5f, -0.5f, 1, 0.5f, -0.5f, 1, 0.5f, 0.5f, 1, -0.5f, 0.5f, 1};
    gfx::OpenSegmentByKey(driver);
    gfx::SetHeuristics("no related selection limit");
    gfx::Key b = gfx::InsertPolygon(4, back);
    gfx::OpenSegment("front");
    gfx::Key f = gfx::InsertPolygon(4, front);
    gfx::CloseSegment();
    gfx::CloseSegment();
    auto hits = gfx::ComputeSelection(driver, "v", 0, 0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].key, f);
    // Without visual selection what lies behind counts too, front first.
    hits = gfx::ComputeSelection(driver, "v, visual selection = off", 0, 0);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].key, f);
    EXPECT_EQ(hits[1].key, b);
    EXPECT_NEAR(hits[1].world.z, 0, 1e-12);
    // An unselectable front face lets the pick through to what is behind it.
    gfx::OpenSegment("?driver/image/hidden/front");
    gfx::SetSelectability("everything = off");
    gfx::CloseSegment();
    hits = gfx::ComputeSelection(driver, "v", 0, 0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].key, b);
    // Only geometry below the start segment counts.
    gfx::OpenSegment("?driver/image/hidden/front");
    gfx::SetSelectability("everything = on");
    gfx::CloseSegment();
    hits = gfx::ComputeSelection(gfx::FindSegment("?driver/image/hidden/front"), "v", 0.8, 0.8);
    EXPECT_TRUE(hits.empty());
}

TEST_F(GfxSelect, WorldToLocalPixelsAndBackIsExact) {
    gfx::Key driver = gfx::OpenSegment("?driver/image/coords");
    gfx::SetDriverSize(driver, 800, 600);
    gfx::Key scene = gfx::OpenSegment("scene");
    gfx::Camera camera;
    camera.position = {3, 4, 12};
    camera.target = {0.5, -0.25, 1};
    camera.up = {0, 1, 0.2};
    camera.width = 7;
    camera.height = 5;
    camera.projection = gfx::Projection::Perspective;
    gfx::SetCamera(camera);
    gfx::Key inset = gfx::OpenSegment("inset");
    gfx::SetWindow(-0.5, 0.9, -0.8, 0.3);
    gfx::RotateObject(10, 20, 30);
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::CloseSegment();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-3, 3);
    for (gfx::Key segment : {scene, inset})
        for (int i = 0; i < 50; ++i) {
            gfx::Point w{u(random), u(random), u(random)}, px, back, obj, world;
            ASSERT_TRUE(gfx::ConvertCoordinates(segment, "world", w, "local pixels", &px));
            ASSERT_TRUE(gfx::ConvertCoordinates(segment, "local pixels", px, "world", &back));
            double scale = std::max({std::fabs(w.x), std::fabs(w.y), std::fabs(w.z), 1.0});
            EXPECT_NEAR(back.x, w.x, 1e-9 * scale);
            EXPECT_NEAR(back.y, w.y, 1e-9 * scale);
            EXPECT_NEAR(back.z, w.z, 1e-9 * scale);
            ASSERT_TRUE(gfx::ConvertCoordinates(segment, "world", w, "object", &obj));
            ASSERT_TRUE(gfx::ConvertCoordinates(segment, "object", obj, "world", &world));
            EXPECT_NEAR(world.x, w.x, 1e-9 * scale);
        }
    // The camera's target lies at the centre of the window, on the target plane.
    gfx::Point centre;
    ASSERT_TRUE(gfx::ConvertCoordinates(scene, "world", camera.target, "local window", &centre));
    EXPECT_NEAR(centre.x, 0, 1e-12);
    EXPECT_NEAR(centre.y, 0, 1e-12);
    EXPECT_NEAR(centre.z, 0, 1e-12);
    ASSERT_TRUE(
        gfx::ConvertCoordinates(scene, "local window", {-1, 1, 0}, "local pixels", &centre));
    EXPECT_NEAR(centre.x, 0, 1e-9);
    EXPECT_NEAR(centre.y, 0, 1e-9);
    // Window units need a driver above the segment.
    gfx::Point out;
    EXPECT_FALSE(gfx::ConvertCoordinates(gfx::CreateSegment("/loose"), "world", {0, 0, 0},
                                         "local window", &out));
}

TEST_F(GfxSelect, DeviceSizesOfViewAndImageDrivers) {
    gfx::Key view = gfx::CreateSegment("?driver/opengl/view0");
    gfx::SetDriverSize(view, 320, 200);
    EXPECT_EQ(gfx::ShowDeviceInfo(gfx::CreateSegment("?driver/opengl/view0/scene/fe"), "pixels"),
              "320, 200");
    EXPECT_EQ(gfx::ShowDeviceInfo(view, "max pixels"), "1920, 1200");
    // Outside every driver: the current driver's device.
    gfx::SetCurrentDriver(view);
    EXPECT_EQ(gfx::ShowDeviceInfo(gfx::CreateSegment("/loose"), "pixels"), "320, 200");
    std::vector<uint8_t> buffer(64 * 48 * 3);
    gfx::OpenSegment("/images");
    gfx::Key image = gfx::InsertImageByRef({0, 0, 0}, 64, 48, buffer.data(), buffer.size());
    gfx::CloseSegment();
    gfx::OpenSegment("?driver/image/shot");
    gfx::SetDriverOptions("use window id = " + std::to_string(image));
    gfx::CloseSegment();
    EXPECT_EQ(gfx::ShowDeviceInfo(gfx::FindSegment("?driver/image/shot"), "max pixels"), "64, 48");
}

} // namespace

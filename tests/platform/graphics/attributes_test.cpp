// Attributes: setting, unsetting, net values down the tree, locks and malformed texts.
#include "gfx_test_util.h"

namespace {

using gfx::Attribute;
using gfxtest::GfxTest;

class GfxAttributes : public GfxTest {};

std::string NetVisibility(const std::string& path, const char* component) {
    gfx::OpenSegment(path);
    std::string v = gfx::ShowNetAttribute(Attribute::Visibility, component);
    gfx::CloseSegment();
    return v;
}

TEST_F(GfxAttributes, NetVisibilityThroughTheTree) {
    gfx::OpenSegment("/parent");
    gfx::SetVisibility("everything = off");
    gfx::OpenSegment("child");
    gfx::SetVisibility("faces = on");
    gfx::CloseSegment();
    gfx::CloseSegment();
    struct Row {
        const char* path;
        const char* component;
        const char* net;
    } rows[] = {
        {"/parent", "faces", "off"},      {"/parent", "edges", "off"},
        {"/parent/child", "faces", "on"}, {"/parent/child", "edges", "off"},
        {"/parent/child", "text", "off"}, {"/elsewhere", "faces", "on"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NetVisibility(r.path, r.component), r.net) << r.path << " " << r.component;

    // Unset: the child inherits again.
    gfx::OpenSegment("/parent/child");
    gfx::UnsetAttribute(Attribute::Visibility);
    gfx::CloseSegment();
    EXPECT_EQ(NetVisibility("/parent/child", "faces"), "off");
}

TEST_F(GfxAttributes, MarkersOnlyAndVerticesAreTheTwoHalvesOfMarkers) {
    gfx::OpenSegment("/fe");
    gfx::SetVisibility("markers = on");
    gfx::OpenSegment("mesh");
    gfx::SetVisibility("markers only = off");
    gfx::CloseSegment();
    gfx::CloseSegment();
    EXPECT_EQ(NetVisibility("/fe", "markers only"), "on");
    EXPECT_EQ(NetVisibility("/fe", "vertices"), "on");
    EXPECT_EQ(NetVisibility("/fe/mesh", "markers only"), "off");
    EXPECT_EQ(NetVisibility("/fe/mesh", "vertices"), "on");
    EXPECT_EQ(NetVisibility("/fe/mesh", "markers"), "off"); // not all of markers is on
    // Lights: only the faces are lit by default.
    EXPECT_EQ(NetVisibility("/fe", "lights"), "off");
    gfx::OpenSegment("/fe");
    gfx::SetVisibility("lights = (faces = off)");
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Visibility, "faces"), "on");
    gfx::CloseSegment();
}

TEST_F(GfxAttributes, ColourIndexResolvesThroughTheNetColourMap) {
    gfx::OpenSegment("/a");
    gfx::SetColorMap("red, green, blue");
    gfx::SetColorByIndex("faces", 1);
    gfx::OpenSegment("b");
    EXPECT_EQ(gfx::ShowNetColor("faces"), (gfx::Rgb{0, 1, 0}));
    gfx::SetColorMap("white, black");
    EXPECT_EQ(gfx::ShowNetColor("faces"), (gfx::Rgb{0, 0, 0})); // the map where it is drawn
    gfx::SetColor("faces = red");
    EXPECT_EQ(gfx::ShowNetColor("faces"), (gfx::Rgb{1, 0, 0}));
    EXPECT_EQ(gfx::ShowNetColor("edges"), (gfx::Rgb{0, 0, 0})); // untouched channel
    gfx::CloseSegment();
    gfx::CloseSegment();
}

TEST_F(GfxAttributes, ColourTextsSetTheirChannels) {
    gfx::OpenSegment("/c");
    gfx::SetColor("lines = markers = text = red, faces=(specular=(r=0.6 g=0.6 b=0.6))");
    gfx::SetColor("ambient light = (r=0.38 g=0.38 b=0.38), everything = (transmission = grey)");
    EXPECT_EQ(gfx::ShowNetColor("lines"), (gfx::Rgb{1, 0, 0}));
    EXPECT_EQ(gfx::ShowNetColor("markers"), (gfx::Rgb{1, 0, 0}));
    EXPECT_EQ(gfx::ShowNetColor("text"), (gfx::Rgb{1, 0, 0}));
    EXPECT_EQ(gfx::ShowNetColor("specular"), (gfx::Rgb{0.6f, 0.6f, 0.6f}));
    EXPECT_EQ(gfx::ShowNetColor("ambient light"), (gfx::Rgb{0.38f, 0.38f, 0.38f}));
    EXPECT_EQ(gfx::ShowNetColor("transmission"), (gfx::Rgb{0.5f, 0.5f, 0.5f}));
    gfx::SetColorByValue("edges, lines, markers, faces", {0.2f, 0.4f, 0.6f});
    EXPECT_EQ(gfx::ShowNetColor("faces"), (gfx::Rgb{0.2f, 0.4f, 0.6f}));
    gfx::SetColor("black");
    EXPECT_EQ(gfx::ShowNetColor("faces"), (gfx::Rgb{0, 0, 0}));
    EXPECT_EQ(gfx::ShowNetColor("windows"), (gfx::Rgb{0, 0, 0}));
    gfx::CloseSegment();
}

TEST_F(GfxAttributes, ShownSettingsSetBackToTheSameState) {
    gfx::OpenSegment("/scene");
    gfx::SetColor("edges = (r=0.6 g=0.6 b=0.6), faces = blue");
    gfx::SetColorByIndex("text", 3);
    gfx::SetSelectability("everything = off, faces = on");
    const std::string color = gfx::ShowAttribute(Attribute::Color);
    const std::string select = gfx::ShowAttribute(Attribute::Selectability);
    gfx::UnsetAttribute(Attribute::Color);
    gfx::UnsetAttribute(Attribute::Selectability);
    EXPECT_FALSE(gfx::HasAttribute(Attribute::Color));
    gfx::SetColor(color);
    gfx::SetSelectability(select);
    EXPECT_EQ(gfx::ShowAttribute(Attribute::Color), color);
    EXPECT_EQ(gfx::ShowAttribute(Attribute::Selectability), select);
    EXPECT_EQ(gfx::ShowNetColor("text"), gfxtest::Named("red")); // entry 3 of the default map
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Selectability, "edges"), "off");
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Selectability, "faces"), "on");
    gfx::CloseSegment();
}

TEST_F(GfxAttributes, MalformedTextLeavesTheAttributeAndCounts) {
    gfx::OpenSegment("/m");
    gfx::SetVisibility("faces = off");
    gfx::SetVisibility("faces = (on");
    gfx::SetColor("faces = (r=1 g=");
    gfx::SetHeuristics("= quick moves");
    EXPECT_EQ(gfx::GetDiagnostics().malformedOptions, 3);
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Visibility, "faces"), "off");
    EXPECT_FALSE(gfx::HasAttribute(Attribute::Color));
    // Unknown names are kept, not refused.
    gfx::SetVisibility("shadows = on, faces = on");
    EXPECT_EQ(gfx::GetDiagnostics().malformedOptions, 3);
    EXPECT_NE(gfx::ShowAttribute(Attribute::Visibility).find("shadows = on"), std::string::npos);
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Visibility, "faces"), "on");
    gfx::CloseSegment();
}

TEST_F(GfxAttributes, OneHeuristicOrVisibilityComponentCanBeRemoved) {
    gfx::OpenSegment("/overlay");
    gfx::SetHeuristics("quick moves, no hidden surfaces");
    gfx::SetVisibility("markers = on, lines = off");
    gfx::UnsetOneHeuristic("quick moves");
    gfx::UnsetOneVisibility("markers");
    EXPECT_EQ(gfx::ShowAttribute(Attribute::Heuristics), "no hidden surfaces");
    EXPECT_EQ(gfx::ShowAttribute(Attribute::Visibility), "lines = off");
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Heuristics, "hidden surfaces"), "off");
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Heuristics, "quick moves"), "");
    gfx::CloseSegment();
}

TEST_F(GfxAttributes, LockedAttributesWinOverTheSubtree) {
    gfx::OpenSegment("/lock");
    gfx::SetColor("black");
    gfx::SetVisibility("lights = off");
    gfx::SetRenderingOptions("attribute lock = (color, visibility = (lights))");
    gfx::OpenSegment("scene");
    gfx::SetColor("faces = red");
    gfx::SetVisibility("lights = (faces = on), edges = off");
    EXPECT_EQ(gfx::ShowNetColor("faces"), (gfx::Rgb{0, 0, 0}));
    EXPECT_EQ(gfx::ShowNetAttribute(Attribute::Visibility, "edges"), "off");
    gfx::CloseSegment();
    gfx::CloseSegment();
    // A path through an include inherits from the including segment, not from the owner.
    gfx::OpenSegment("?include library/part");
    gfx::SetColor("edges = green");
    gfx::CloseSegment();
    gfx::OpenSegment("/lock/scene");
    gfx::IncludeSegment("?include library/part");
    gfx::CloseSegment();
    gfx::Path path{gfx::FindSegment("/lock/scene"), gfx::FindSegment("?include library/part")};
    EXPECT_EQ(gfx::ShowNetColorAlong(path, "edges"), (gfx::Rgb{0, 0, 0}));
    EXPECT_EQ(gfx::ShowNetColorAlong({gfx::FindSegment("?include library/part")}, "edges"),
              (gfx::Rgb{0, 1, 0}));
}

TEST_F(GfxAttributes, ModellingMatricesRotateInDegreesAndCompose) {
    gfx::OpenSegment("/plane1");
    gfx::RotateObject(0, 0, 270); // +y turns to +x
    gfx::OpenSegment("cp");
    gfx::TranslateObject(0, 2, 0);
    gfx::Matrix net = gfx::ShowNetModellingMatrix();
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::Point p = gfx::TransformPoint(net, {0, 0, 0});
    EXPECT_NEAR(p.x, 2, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    // Row 1 of the product is the image of the y axis: the plane's normal.
    EXPECT_NEAR(net[4], 1, 1e-12);
    EXPECT_NEAR(net[5], 0, 1e-12);

    gfx::Matrix r = gfx::RotationMatrix(90, 0, 0), inverse;
    ASSERT_TRUE(gfx::InvertMatrix(r, &inverse));
    gfx::Matrix id = gfx::MatrixProduct(r, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(id[size_t(i)], i % 5 == 0 ? 1 : 0, 1e-15);
    gfx::Point z = gfx::TransformPoint(r, {0, 1, 0});
    EXPECT_NEAR(z.z, 1, 1e-15);
}

TEST_F(GfxAttributes, PartialCamerasStartFromTheDefault) {
    gfx::OpenSegment("/legend");
    gfx::SetCameraTarget({0, 0, 0});
    gfx::SetCameraProjection("stretched");
    gfx::Camera c;
    ASSERT_TRUE(gfx::ShowCamera(&c));
    EXPECT_EQ(c.position.z, 5);
    EXPECT_EQ(c.width, 2);
    EXPECT_EQ(c.projection, gfx::Projection::Stretched);
    gfx::SetCameraProjection("fisheye");
    EXPECT_EQ(gfx::GetDiagnostics().malformedOptions, 1);
    gfx::CloseSegment();
}

} // namespace

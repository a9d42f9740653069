// Updates: activity call-backs once per update, image drivers drawn at once, update controls.
#include "graphics/view.h"

#include "gfx_test_util.h"

namespace {

using gfxtest::GfxTest;

class GfxUpdate : public GfxTest {};

struct Call {
    gfx::Key segment;
    unsigned flags;
};

TEST_F(GfxUpdate, MovingACuttingPlaneCallsTheActivityCallbackOnceAtTheNextUpdate) {
    gfx::View view("opengl", 160, 120);
    gfx::OpenSegmentByKey(view.GetModelKey());
    float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    gfx::InsertPolygon(3, p);
    gfx::CloseSegment();
    gfx::Key plane = gfx::CreateCuttingPlane(&view, "plane1", true);
    std::vector<Call> calls;
    gfx::DefineCallbackName("activity_change", [&](gfx::Key s, unsigned flags) {
        calls.push_back({s, flags});
    });
    gfx::OpenSegmentByKey(view.GetSceneKey());
    gfx::SetCallback("segment activity change = activity_change");
    gfx::CloseSegment();
    gfx::UpdateDisplay(); // hands over what happened while the scene was built
    calls.clear();

    gfx::UpdateDisplay();
    EXPECT_TRUE(calls.empty()); // nothing changed

    gfx::OpenSegmentByKey(plane);
    gfx::RotateObject(0, 0, 30);
    gfx::CloseSegment();
    gfx::OpenSegmentByKey(plane);
    gfx::TranslateObject(0, 0.1, 0);
    gfx::CloseSegment();
    EXPECT_TRUE(calls.empty()); // not before the update
    view.Update();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].segment, view.GetSceneKey());
    EXPECT_TRUE(calls[0].flags & 0x200000);
    view.Update();
    EXPECT_EQ(calls.size(), 1u);

    // An attribute change alone is reported without the placement bit.
    gfx::OpenSegmentByKey(plane);
    gfx::SetColor("edges = red");
    gfx::CloseSegment();
    gfx::UpdateDisplay();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[1].flags & 0x200000);

    // Unsetting the call-back stops the calls.
    gfx::OpenSegmentByKey(view.GetSceneKey());
    gfx::UnsetAttribute(gfx::Attribute::Callback);
    gfx::CloseSegment();
    gfx::OpenSegmentByKey(plane);
    gfx::RotateObject(0, 0, 30);
    gfx::CloseSegment();
    gfx::UpdateDisplay();
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(GfxUpdate, ACallbackMayChangeTheTreeWithoutLooping) {
    gfx::OpenSegment("/watched");
    gfx::SetCallback("segment activity change = rebuild");
    gfx::CloseSegment();
    int calls = 0;
    gfx::DefineCallbackName("rebuild", [&](gfx::Key, unsigned) {
        ++calls;
        gfx::OpenSegment("/watched/section");
        gfx::FlushContents(".", "geometry");
        gfx::InsertMarker({0, 0, 0});
        gfx::CloseSegment();
    });
    gfx::UpdateDisplay();
    EXPECT_EQ(calls, 1);
    gfx::UpdateDisplay(); // what the call-back did is the next update's news
    EXPECT_EQ(calls, 2);
}

TEST_F(GfxUpdate, ImageDriversAreDrawnAtEveryUpdate) {
    std::vector<uint8_t> buffer(8 * 6 * 3, 0);
    gfx::OpenSegment("?include library/image/target");
    gfx::Key image = gfx::InsertImageByRef({0, 0, 0}, 8, 6, buffer.data(), buffer.size());
    gfx::CloseSegment();
    gfx::OpenSegment("?driver/image/shot");
    gfx::SetDriverOptions("use window id = " + std::to_string(image));
    gfx::SetColor("windows = (r=1 g=0 b=0)");
    gfx::CloseSegment();
    EXPECT_EQ(buffer[0], 0);
    gfx::UpdateDisplay();
    for (size_t i = 0; i < buffer.size(); i += 3)
        ASSERT_EQ((std::array<int, 3>{buffer[i], buffer[i + 1], buffer[i + 2]}),
                  (std::array<int, 3>{255, 0, 0}));
    gfx::DeleteByKey(image); // a driver whose image is gone draws nothing and fails nothing
    gfx::UpdateDisplay();
}

TEST_F(GfxUpdate, UpdateControlsAreRecorded) {
    gfx::CreateSegment("?driver/direct3d/view0/scene");
    gfx::ControlUpdate("?driver/direct3d/view0/scene", "unset redraw");
    gfx::OpenSegment("?driver/direct3d/view0");
    gfx::ControlUpdate(".", "redraw everything");
    gfx::CloseSegment();
    ASSERT_EQ(gfx::ControlUpdateLog().size(), 2u);
    EXPECT_EQ(gfx::ControlUpdateLog()[0], "/driver/direct3d/view0/scene: unset redraw");
    EXPECT_EQ(gfx::ControlUpdateLog()[1], "/driver/direct3d/view0: redraw everything");
}

} // namespace

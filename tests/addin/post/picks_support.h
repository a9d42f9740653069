// The conduction bar (four hexa8 elements along x, nodes 1 to 20) open in a case's result
// document, seen along -z in the host view; the user's mouse reaches the add-in through the
// host session as hostsim sends it.
#pragma once

#include "addin/viewer/case_fixture.h"

#include "addin/post/shell_select.h"
#include "core/mdb.h"

#include <algorithm>
#include <set>

namespace picks_test {

// Windows mouse flags as the host passes them.
constexpr int kLeft = 0x1, kShift = 0x4, kControl = 0x8;

class BarTest : public viewer_test::CaseViewTest {
  protected:
    void SetUp() override {
        CaseViewTest::SetUp();
        ASSERT_TRUE(Open(Model()));
        host = GetSceneObject25();
        ASSERT_NE(host, nullptr);
        gfx::Camera camera;
        camera.target = {2, 0.5, 0.5};
        camera.position = {2, 0.5, 10};
        camera.up = {0, 1, 0};
        camera.width = camera.height = 6;
        host->SetCamera(camera);
    }
    // The host view's pixel of a world point.
    gfx::Point Pixel(double x, double y, double z) {
        gfx::Point out;
        EXPECT_TRUE(gfx::ConvertCoordinates(host->GetSceneKey(), "world", {x, y, z},
                                            "local pixels", &out));
        return out;
    }
    void Mouse(const char* event, const gfx::Point& p, int flags) {
        auto done = session->session.Mouse(event, int(std::lround(p.x)), int(std::lround(p.y)),
                                           flags);
        ASSERT_TRUE(done.Ok()) << done.message;
        support::AddinSession::Pump();
    }
    void Click(const gfx::Point& p, int flags = 0) {
        Mouse("ldown", p, kLeft | flags);
        Mouse("lup", p, flags);
    }
    // A left-button drag from a to b in a few moves.
    void Drag(const gfx::Point& a, const gfx::Point& b, int flags = 0) {
        Mouse("ldown", a, kLeft | flags);
        for (int k = 1; k <= 4; ++k)
            Mouse("move", {a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4, 0}, kLeft | flags);
        Mouse("lup", b, flags);
    }
    CShellSelectionSet* Picks() { return view->Wrapper()->ShellSelection(1); }
    // The picked indices, in order.
    std::vector<int> Indices() {
        std::vector<int> out;
        for (const ShellPick& p : Picks()->Items())
            out.push_back(int(p.index));
        return out;
    }
    // The main-shell faces whose every vertex has coordinate `axis` equal to `value`.
    std::vector<int> FacesOnPlane(int axis, float value) {
        std::vector<int> out;
        for (int f = 0; f < doc->mesh.FaceCount(); ++f) {
            const std::vector<int> face = Face(f);
            bool on = true;
            for (size_t k = 1; k < face.size(); ++k)
                on = on && doc->mesh.current[size_t(3 * face[k] + axis)] == value;
            if (on)
                out.push_back(f);
        }
        return out;
    }
    // The face of `element` on the top (z = 1).
    int TopFace(int element) {
        for (int f : FacesOnPlane(2, 1))
            if (doc->mesh.faceElement[size_t(f)] == element)
                return f;
        return -1;
    }

    gfx::View* host = nullptr;
};

} // namespace picks_test

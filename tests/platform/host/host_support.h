// Shared set-up of the host's tests: CAD files written once per test binary, scene files, and a
// session with a scene open.
#pragma once

#include "gmsh_fixtures.h"
#include "host/kernel.h"
#include "host/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace support {

// The folder of the files shared by all tests of the binary.
inline const fixtures::TempFolder& Shared() {
    static fixtures::TempFolder folder("shared");
    return folder;
}

#define QX_SHARED_FILE(function, file, write)                                                   \
    inline const std::string& function() {                                                     \
        static const std::string path = [] {                                                   \
            std::string p = Shared() / file;                                                   \
            write;                                                                             \
            return p;                                                                          \
        }();                                                                                   \
        return path;                                                                           \
    }
QX_SHARED_FILE(HoledBoxStep, "holed_box.step", fixtures::HoledBox(p))
QX_SHARED_FILE(BallBrep, "ball.brep", fixtures::Ball(p))
QX_SHARED_FILE(EllipseBrep, "ellipse.brep", fixtures::EllipticSheet(p))
QX_SHARED_FILE(BlockBrep, "block.brep", fixtures::Block(p, 0, 0, 0, 1, 2, 3))
QX_SHARED_FILE(CubeBrep, "cube.brep", fixtures::Block(p, 0, 0, 0, 1, 1, 1))
QX_SHARED_FILE(SlabBrep, "slab.brep", fixtures::Block(p, 1, 0, 0, 1, 0.5, 0.5))
#undef QX_SHARED_FILE

// Writes a scene file `name` in the shared folder; returns its path.
inline std::string Scene(const std::string& name, const std::string& text) {
    std::string path = Shared() / name;
    fixtures::WriteText(path, text);
    return path;
}

// A session with one scene open (the test fails when it cannot be opened).
struct OpenScene {
    host::Session session;
    std::shared_ptr<host::Document> doc;
    explicit OpenScene(const std::string& text, const std::string& name = "scene.scene") {
        auto outcome = session.Open(Scene(name, text));
        EXPECT_TRUE(outcome.Ok()) << outcome.message;
        doc = session.ActiveDocument();
    }
    std::shared_ptr<host::SceneItem> Item(int id) {
        auto scene = host::Query<host::Scene>(doc);
        auto utility = host::Query<host::SceneUtility>(scene);
        return utility ? utility->Item(id) : nullptr;
    }
    std::shared_ptr<host::Shape> ShapeOf(int id) {
        auto entity = host::Query<host::Entity>(Item(id));
        return entity ? entity->GetShape(-1) : nullptr;
    }
};

inline host::Vec3 PointOf(const std::shared_ptr<host::Point>& p) { return p->value; }

} // namespace support

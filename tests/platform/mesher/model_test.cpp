// Discrete models from tagged triangles: entities per tag, regions of bodies and cavities,
// open surfaces, joined parts, the crossing check and the merge of coincident vertices.
#include "box_meshes.h"

#include "mesher/model.h"

#include <gtest/gtest.h>

using mesher::DiscreteModel;
using mesher::ImportMesh;

namespace {

std::unique_ptr<DiscreteModel> Build(const ImportMesh& mesh) {
    std::string error;
    auto model = DiscreteModel::FromMesh(mesh, &error);
    EXPECT_TRUE(model) << error;
    return model;
}

} // namespace

TEST(MesherModel, OneBoxIsOneRegionBehindItsFaces) {
    ImportMesh mesh;
    int tag = 1;
    boxes::AddBox(mesh, 0, 0, 0, 4, 2, 1, tag);
    auto model = Build(mesh);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->faces.size(), 6u);
    EXPECT_EQ(model->edges.size(), 12u);
    EXPECT_EQ(model->vertices.size(), 8u);
    ASSERT_EQ(model->regions.size(), 1u);
    EXPECT_NEAR(model->regions[0].volume, 8, 1e-12);
    EXPECT_EQ(model->regions[0].shells.size(), 1u);
    for (const auto& f : model->faces) {
        EXPECT_EQ(f.regions[0], 0);
        EXPECT_EQ(f.regions[1], -1);
    }
    // Lookup by kind and tag; attributes.
    mesher::Entity* face = model->EntityByTag(mesher::kFace, 3);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->tag, 3);
    EXPECT_EQ(model->EntityByTag(mesher::kEdge, 3), nullptr);
    EXPECT_NE(model->EntityByTag(mesher::kEdge, 7), nullptr);
    EXPECT_NE(model->EntityByTag(mesher::kVertex, 26), nullptr);
    face->SetAttribute("size", 0.5);
    EXPECT_TRUE(model->EntityByTag(mesher::kFace, 3)->HasAttribute("size"));
    EXPECT_EQ(face->Attribute("size", -1), 0.5);
    EXPECT_EQ(face->Attribute("other", -1), -1);
}

TEST(MesherModel, RegionsOfBodiesCavitiesAndOpenSurfaces) {
    struct Case {
        const char* name;
        bool cavity, second, open;
        std::vector<double> volumes;
    };
    const Case cases[] = {
        {"box with a cavity", true, false, false, {64 - 8, 8}},
        {"two separate boxes", false, true, false, {64, 8}},
        {"box with one side missing", false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportMesh mesh;
        int tag = 1;
        boxes::AddBox(mesh, 0, 0, 0, 4, 4, 4, tag);
        if (c.cavity)
            boxes::AddBox(mesh, 1, 1, 1, 2, 2, 2, tag, true);
        if (c.second)
            boxes::AddBox(mesh, 10, 0, 0, 2, 2, 2, tag);
        if (c.open) {
            mesh.triangles.resize(mesh.triangles.size() - 6);
            mesh.triangleTags.resize(mesh.triangleTags.size() - 2);
        }
        auto model = Build(mesh);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->regions.size(), c.volumes.size());
        for (size_t r = 0; r < c.volumes.size(); r++)
            EXPECT_NEAR(model->regions[r].volume, c.volumes[r], 1e-9) << r;
        if (c.cavity) {
            // The solid: outer shell and the cavity's shell; the cavity behind no face.
            EXPECT_EQ(model->regions[0].shells.size(), 2u);
            const auto& cavityFace = model->faces[6];
            EXPECT_EQ(cavityFace.regions[0], 0);
            EXPECT_EQ(cavityFace.regions[1], 1);
        }
    }
}

TEST(MesherModel, BadMeshesAreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(DiscreteModel::FromMesh(ImportMesh{}, &error));
    EXPECT_NE(error.find("no triangle"), std::string::npos);
    ImportMesh mesh;
    int tag = 1;
    boxes::AddBox(mesh, 0, 0, 0, 1, 1, 1, tag);
    mesh.triangleTags[0] = 0;
    EXPECT_FALSE(DiscreteModel::FromMesh(mesh, &error));
    mesh.triangleTags[0] = 1;
    mesh.triangles[0] = 99;
    EXPECT_FALSE(DiscreteModel::FromMesh(mesh, &error));
    EXPECT_NE(error.find("missing vertex"), std::string::npos);
}

TEST(MesherModel, PartsJoinWithTheirTagsAndOwnPoints) {
    ImportMesh a, b;
    int tag = 1;
    boxes::AddBox(a, 0, 0, 0, 1, 1, 1, tag);
    boxes::AddBox(b, 0, 0, 0, 2, 1, 1, tag); // the same place: parts never share points
    auto model = Build(a);
    auto second = Build(b);
    model->AddAsPart(*second);
    EXPECT_EQ(model->PartCount(), 2);
    EXPECT_EQ(model->points.size(), 48u);
    ASSERT_EQ(model->regions.size(), 2u);
    EXPECT_EQ(model->regions[1].part, 1);
    EXPECT_EQ(model->regions[1].tag, 2);
    EXPECT_NEAR(model->regions[1].volume, 2, 1e-12);
    const auto* face = static_cast<const mesher::ModelFace*>(model->EntityByTag(mesher::kFace, 27));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->part, 1);
    EXPECT_EQ(face->regions[0], 1);
    EXPECT_GE(face->triangles[0], 8);
    EXPECT_EQ(model->regions[1].shells[0][0].face, 6);
}

TEST(MesherModel, CrossingTrianglesAreCounted) {
    ImportMesh apart, crossing, touching;
    int tag = 1;
    boxes::AddBox(apart, 0, 0, 0, 1, 1, 1, tag);
    boxes::AddBox(apart, 2, 0, 0, 1, 1, 1, tag);
    EXPECT_EQ(mesher::CountIntersections(apart), 0);
    boxes::AddBox(crossing, 0, 0, 0, 1, 1, 1, tag);
    boxes::AddBox(crossing, 0.5, 0.25, 0.25, 1, 0.5, 0.5, tag);
    EXPECT_GT(mesher::CountIntersections(crossing), 0);
    // Boxes that only touch along a side do not cross.
    boxes::AddBox(touching, 0, 0, 0, 1, 1, 1, tag);
    boxes::AddBox(touching, 1, 0, 0, 1, 1, 1, tag);
    EXPECT_EQ(mesher::CountIntersections(touching), 0);
}

TEST(MesherModel, MergeCoincidentJoinsCloseVerticesAndKeepsTags) {
    ImportMesh mesh;
    int tag = 1;
    boxes::AddBox(mesh, 0, 0, 0, 1, 1, 1, tag);
    // A copy of corner 0 a hair away, used by one triangle instead of corner 0.
    mesh.coords.insert(mesh.coords.end(), {1e-9, 0, 0});
    mesh.vertexTags.push_back(0);
    mesh.triangles[0] = 8;
    // And a degenerate sliver triangle that collapses.
    mesh.triangles.insert(mesh.triangles.end(), {0, 8, 1});
    mesh.triangleTags.push_back(1);
    EXPECT_EQ(mesher::MergeCoincident(mesh, 1e-6), 1);
    EXPECT_EQ(mesh.VertexCount(), 8);
    EXPECT_EQ(mesh.TriangleCount(), 12);
    EXPECT_GT(mesh.vertexTags[0], 0);
    auto model = Build(mesh);
    ASSERT_EQ(model->regions.size(), 1u);
    EXPECT_NEAR(model->regions[0].volume, 1, 1e-12);
}

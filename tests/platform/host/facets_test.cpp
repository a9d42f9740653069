// Facet sets: one part meshed closed with its ids, several parts glued with touching faces as one
// record, requests that fail whole, sets handed back once.
#include "host_support.h"

#include <map>
#include <set>

using host::Query;
using host::Vec3;
using support::OpenScene;

namespace {

struct Facets {
    std::shared_ptr<host::SceneUtility> utility;
    const host::FacetSet* set = nullptr;
    host::HResult hr = host::E_FAIL;
    ~Facets() {
        if (set)
            utility->ReleaseFacets(set);
    }
};

// Requests the facets of the parts `ids` of the open scene.
void request(OpenScene& s, const std::vector<int>& ids, const host::FacetRequest& r, Facets& out) {
    out.utility = Query<host::SceneUtility>(s.doc);
    std::vector<std::shared_ptr<host::SceneItem>> items;
    std::vector<std::shared_ptr<host::Shape>> shapes;
    for (int id : ids) {
        items.push_back(s.Item(id));
        shapes.push_back(s.ShapeOf(id));
    }
    out.hr = out.utility->RequestFacets(items, shapes, r, out.set);
}

Vec3 vertexAt(const host::FacetSet& set, uint32_t i) {
    return {set.coords[3 * i], set.coords[3 * i + 1], set.coords[3 * i + 2]};
}

double recordArea(const host::FacetSet& set, const host::FacetFace& face) {
    double area = 0;
    for (uint32_t t = 0; t < face.triangleCount; t++) {
        const uint32_t* v = face.triangles + 3 * t;
        Vec3 a = vertexAt(set, v[0]), b = vertexAt(set, v[1]), c = vertexAt(set, v[2]);
        area += host::Length(host::Cross(b - a, c - a)) / 2;
    }
    return area;
}

} // namespace

TEST(HostFacets, OnePartComesBackClosedWithItsIds) {
    // Moved by 1 m along x: facets are in scene coordinates.
    OpenScene s("unit mm\npart 1 file " + support::HoledBoxStep() + " move 1 0 0\n");
    Facets f;
    request(s, {1}, {2e-6, 20, 0.0025, 1000}, f);
    ASSERT_EQ(f.hr, host::S_OK);
    const host::FacetSet& set = *f.set;
    auto cad = s.ShapeOf(1)->Cad();

    // Every face once, each with one reference to itself; all triangles wound outwards, every
    // directed edge of the triangulation once: the surface is closed and oriented.
    std::set<int> faces;
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    double area = 0;
    for (uint32_t i = 0; i < set.faceCount; i++) {
        const auto& face = set.faces[i];
        ASSERT_EQ(face.refCount, 1u);
        EXPECT_EQ(face.refs[0].part, 1);
        faces.insert(face.refs[0].local);
        double a = recordArea(set, face);
        EXPECT_NEAR(a, cad->FaceArea(face.refs[0].local), 0.01 * a);
        area += a;
        for (uint32_t t = 0; t < face.triangleCount; t++) {
            const uint32_t* v = face.triangles + 3 * t;
            for (int k = 0; k < 3; k++) {
                ASSERT_LT(v[k], set.vertexCount);
                directed[{v[k], v[(k + 1) % 3]}]++;
            }
        }
    }
    EXPECT_EQ(faces, std::set<int>(cad->Faces().begin(), cad->Faces().end()));
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
    }
    EXPECT_NEAR(area, (2800 + 50 * M_PI) * 1e-6, 0.01 * area);

    // Edge and vertex records name the part's edges and vertices; coordinates moved by 1 m.
    std::set<int> edges, vertices;
    for (uint32_t i = 0; i < set.edgeCount; i++) {
        ASSERT_EQ(set.edges[i].refCount, 1u);
        EXPECT_GT(set.edges[i].segmentCount, 0u);
        edges.insert(set.edges[i].refs[0].local);
    }
    EXPECT_EQ(edges, std::set<int>(cad->Edges().begin(), cad->Edges().end()));
    for (uint32_t i = 0; i < set.vertexEntityCount; i++) {
        const auto& v = set.vertexEntities[i];
        ASSERT_EQ(v.refCount, 1u);
        vertices.insert(v.refs[0].local);
        Vec3 at = vertexAt(set, v.vertex);
        Vec3 want = *cad->VertexPosition(v.refs[0].local) + Vec3{1, 0, 0};
        EXPECT_NEAR(host::Length(at - want), 0, 1e-6);
    }
    EXPECT_EQ(vertices.size(), 10u);
}

TEST(HostFacets, CurvatureSizingMakesMoreTrianglesOnTheHole) {
    OpenScene s("unit mm\npart 1 file " + support::HoledBoxStep() + "\n");
    auto triangles = [&](double angle) {
        Facets f;
        request(s, {1}, {0, angle, 0.02, 1000}, f);
        EXPECT_EQ(f.hr, host::S_OK);
        uint32_t n = 0;
        for (uint32_t i = 0; i < f.set->faceCount; i++)
            n += f.set->faces[i].triangleCount;
        return n;
    };
    EXPECT_GT(triangles(10), triangles(0));
}

TEST(HostFacets, TouchingPartsShareOneFaceRecord) {
    // A unit cube and a slab 1 x 0.5 x 0.5 against its face x = 1.
    OpenScene s("unit m\npart 1 file " + support::CubeBrep() + "\npart 2 file " +
                support::SlabBrep() + "\n");
    Facets f;
    request(s, {1, 2}, {0, 20, 0.1, 1000}, f);
    ASSERT_EQ(f.hr, host::S_OK);
    const host::FacetSet& set = *f.set;
    auto cube = s.ShapeOf(1)->Cad(), slab = s.ShapeOf(2)->Cad();
    int shared = 0;
    double cubeArea = 0, slabArea = 0;
    for (uint32_t i = 0; i < set.faceCount; i++) {
        const auto& face = set.faces[i];
        double area = recordArea(set, face);
        ASSERT_GE(face.refCount, 1u);
        for (uint32_t r = 0; r < face.refCount; r++) {
            const auto& ref = face.refs[r];
            auto cad = ref.part == 1 ? cube : slab;
            ASSERT_TRUE(cad->HasFace(ref.local));
            (ref.part == 1 ? cubeArea : slabArea) += area;
        }
        if (face.refCount == 2) {
            shared++;
            EXPECT_NEAR(area, 0.25, 0.0025);
            // Both references name the faces in the plane x = 1.
            for (uint32_t r = 0; r < 2; r++) {
                auto cad = face.refs[r].part == 1 ? cube : slab;
                auto box = cad->FaceBox(face.refs[r].local);
                EXPECT_NEAR(box[0], 1, 1e-6);
                EXPECT_NEAR(box[3], 1, 1e-6);
            }
            EXPECT_NE(face.refs[0].part, face.refs[1].part);
        }
    }
    EXPECT_EQ(shared, 1);
    // Each part's records cover its own surface.
    EXPECT_NEAR(cubeArea, 6, 0.06);
    EXPECT_NEAR(slabArea, 2 * 0.25 + 4 * 0.5, 0.025);
    // The slab's eight corners and the cube's eight are all vertex records; the four shared
    // corners of the contact face's edges carry the slab's vertices only where the cube has none.
    std::set<std::pair<int, int>> vertexRefs;
    for (uint32_t i = 0; i < set.vertexEntityCount; i++)
        for (uint32_t r = 0; r < set.vertexEntities[i].refCount; r++)
            vertexRefs.insert({set.vertexEntities[i].refs[r].part,
                               set.vertexEntities[i].refs[r].local});
    EXPECT_EQ(vertexRefs.size(), 16u);
}

TEST(HostFacets, RequestsNamingForeignOrMissingPartsFailWhole) {
    OpenScene s("unit mm\npart 1 file " + support::HoledBoxStep() + "\n");
    OpenScene other("unit m\npart 1 file " + support::CubeBrep() + "\n", "other.scene");
    auto utility = Query<host::SceneUtility>(s.doc);
    const host::FacetSet* set = nullptr;
    host::FacetRequest r{0, 20, 0.005, 1000};
    // An item of another document.
    EXPECT_EQ(utility->RequestFacets({s.Item(1), other.Item(1)}, {s.ShapeOf(1), other.ShapeOf(1)},
                                     r, set),
              host::E_INVALIDARG);
    EXPECT_EQ(set, nullptr);
    // A missing item, a shape of another item, lists of different lengths.
    EXPECT_NE(utility->RequestFacets({nullptr}, {s.ShapeOf(1)}, r, set), host::S_OK);
    EXPECT_NE(utility->RequestFacets({s.Item(1)}, {other.ShapeOf(1)}, r, set), host::S_OK);
    EXPECT_NE(utility->RequestFacets({s.Item(1)}, {}, r, set), host::S_OK);
    EXPECT_EQ(set, nullptr);

    // A set is handed back once; an unknown one is refused.
    ASSERT_EQ(utility->RequestFacets({s.Item(1)}, {s.ShapeOf(1)}, r, set), host::S_OK);
    EXPECT_EQ(utility->ReleaseFacets(set), host::S_OK);
    EXPECT_EQ(utility->ReleaseFacets(set), host::E_INVALIDARG);
    host::FacetSet foreign{};
    EXPECT_EQ(utility->ReleaseFacets(&foreign), host::E_INVALIDARG);
}

TEST(HostFacets, AFailedGenerationFailsTheRequestAndTheNextOneWorks) {
    // After an error inside generation Gmsh is started again and the parts read again; the
    // request fails, the next one gets the same entities.
    OpenScene s("unit mm\npart 1 file " + support::HoledBoxStep() + "\n");
    Facets first;
    host::GmshFailNextGeneration();
    request(s, {1}, {0, 20, 0.005, 1000}, first);
    EXPECT_EQ(first.hr, host::E_FAIL);
    EXPECT_EQ(first.set, nullptr);
    EXPECT_NE(s.session.Records().Calls().back().find("failed: surface meshing failed"),
              std::string::npos);
    Facets second;
    request(s, {1}, {0, 20, 0.005, 1000}, second);
    ASSERT_EQ(second.hr, host::S_OK);
    EXPECT_EQ(second.set->faceCount, 7u);
    EXPECT_EQ(s.ShapeOf(1)->FaceIds()->size(), 7u);
}

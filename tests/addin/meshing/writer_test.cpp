// The mesh file and the geometry association file from small meshes built in code: element
// lines and node numbering (linear and quadratic), coordinates in metres, the association
// records of a sheet, the stub model data file, and a failed write that keeps the old files.
#include "addin/meshing/mesh_context.h"
#include "addin/meshing/mesh_text.h"
#include "platform/mesher/box_meshes.h"

#include "ui/messages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace mesher;

namespace {

// A host that names entities by their local index: face f of part 1 has the host id 100 + f,
// edge e 200 + e, vertex v 300 + v.
struct FakeHost : MeshHost {
    std::vector<std::string> log, status, boxes;
    int answer = ui::IDOK;
    bool GetFacets(const std::vector<int32_t>&, const host::FacetRequest&,
                   const host::FacetSet*&) override {
        return false;
    }
    void FreeFacets(const host::FacetSet*) override {}
    int ResolveBodyId(const GeoRef& r) override { return 50 * (r.kind & ~1) + r.third; }
    void ListPartFaceIds(std::vector<int32_t>& out, const GeoRef&) override { out.clear(); }
    std::string FormatEntityId(int id) override { return std::to_string(id) + "_part"; }
    void AppendLog(const std::string& t) override { log.push_back(t); }
    void SetStatus(const std::string& t) override { status.push_back(t); }
    int MessageBox(const std::string& t, unsigned) override {
        boxes.push_back(t);
        return answer;
    }
};

struct Folder {
    std::filesystem::path path;
    Folder() {
        path = std::filesystem::temp_directory_path() /
               ("qx_meshwriter_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of `text` that start with `word`.
std::vector<std::string> Lines(const std::string& text, const std::string& word) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(word + " ", 0) == 0)
            out.push_back(line);
    return out;
}

// A run over a model and mesh given by the test (no kit run): tags 1.. with host references.
struct MeshRun {
    Folder folder;
    MeshParams params;
    MeshRunState state;
    MeshRunner runner;
    FakeHost host;
    std::unique_ptr<MeshContext> cx;
    MeshRun(int geometry, int secondOrder, double unitLength) {
        InitMeshParams(params);
        params.geometry = geometry;
        params.secondOrder = secondOrder;
        state.params = &params;
        state.basePath = (folder.path / "model.case1").string();
        state.unitLength = unitLength;
        state.meshgenPath = "/nonexistent";
        runner.state = &state;
        cx = std::make_unique<MeshContext>(runner, host);
        cx->solid = geometry == 2;
    }
    // Tags: references[tag] = {part 1, host id}.
    void Reference(int tag, int hostId) {
        if (tag >= static_cast<int>(cx->references.size()))
            cx->references.resize(tag + 1);
        cx->references[tag].push_back({1, hostId});
    }
    std::string Fe() { return Read(state.basePath + ".fe"); }
    std::string Geo() { return Read(state.basePath + ".geo"); }
};

// The unit square as a model (face 1, edges 2-5 along its sides, vertices 6-9 at its corners)
// and as a mesh of one quadrilateral whose corners follow the boundary.
void UnitSquare(MeshRun& run) {
    ImportMesh import;
    import.coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    import.vertexTags = {6, 7, 8, 9};
    import.triangles = {0, 1, 2, 0, 2, 3};
    import.triangleTags = {1, 1};
    import.segments = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, { 3, 0, 5 }};
    run.cx->model = DiscreteModel::FromMesh(import, nullptr);
    run.cx->faceTags = {1};
    run.cx->edgeTags = {2, 3, 4, 5};
    run.cx->vertexTags = {6, 7, 8, 9};
    run.Reference(1, 101);
    for (int e = 0; e < 4; e++)
        run.Reference(2 + e, 201 + e);
    for (int v = 0; v < 4; v++)
        run.Reference(6 + v, 301 + v);
    auto mesh = std::make_unique<MeshResult>();
    mesh->nodes = import.coords;
    mesh->nodeEntities = {{kVertex, 6}, {kVertex, 7}, {kVertex, 8}, {kVertex, 9}};
    mesh->faces.push_back({4, {0, 1, 2, 3}, 1});
    run.cx->mesh = std::move(mesh);
}

} // namespace

TEST(MeshWriter, QuadrilateralLinesAndSheetAssociations) {
    struct Case {
        int geometry;
        const char* line;
    };
    for (const Case& c : {Case{0, "quad4 1 0 1 2 4 3"}, Case{1, "shell4 1 0 1 2 4 3"}}) {
        SCOPED_TRACE(c.line);
        MeshRun run(c.geometry, 0, 1);
        UnitSquare(run);
        ASSERT_TRUE(run.cx->WriteSurfaceMesh());
        std::string fe = run.Fe();
        EXPECT_EQ(fe.rfind("/*Mesh generated by Dravel Redavidudizi Ver 2, Total Nodes = 4, "
                           "Total Element = 1 */\n",
                           0),
                  0u)
            << fe;
        EXPECT_EQ(Lines(fe, "node").size(), 4u);
        EXPECT_EQ(Lines(fe, c.line[0] == 'q' ? "quad4" : "shell4"),
                  std::vector<std::string>{c.line});
        std::string geo = run.Geo();
        EXPECT_EQ(Lines(geo, "FaceElement"), std::vector<std::string>{"FaceElement 101 1"});
        EXPECT_EQ(Lines(geo, "FaceNode"), std::vector<std::string>{"FaceNode 101 1 2 3 4"});
        EXPECT_EQ(Lines(geo, "EdgeNode").size(), 4u);
        EXPECT_EQ(Lines(geo, "EdgeNode")[0], "EdgeNode 201 1 2");
        // Each side once, with the quadrilateral's side numbers 2, 1, 3, 0.
        std::vector<std::string> sides = Lines(geo, "EdgeElSide");
        EXPECT_EQ(sides,
                  (std::vector<std::string>{"EdgeElSide 201 1 1 2 2", "EdgeElSide 202 1 2 3 1",
                                            "EdgeElSide 203 1 3 4 3", "EdgeElSide 204 1 4 1 0"}));
        EXPECT_EQ(Lines(geo, "VertexNode"),
                  (std::vector<std::string>{"VertexNode 301 1", "VertexNode 302 2",
                                            "VertexNode 303 3", "VertexNode 304 4"}));
        EXPECT_EQ(run.state.nodeCount, 4);
        EXPECT_EQ(run.state.elementCount, 1);
    }
}

TEST(MeshWriter, QuadraticQuadrilateralNumbersNodesByFirstUse) {
    MeshRun run(0, 1, 1);
    UnitSquare(run);
    ASSERT_TRUE(run.cx->WriteSurfaceMesh());
    std::string fe = run.Fe();
    // Corner 0, edge 0-1, centre, corner 1, edge 1-2, corner 2, edge 2-3, corner 3, edge 3-0 are
    // 1 to 9; the line lists them row by row.
    EXPECT_EQ(Lines(fe, "quad9"), std::vector<std::string>{"quad9 1 0 1 2 4 9 3 5 8 7 6"});
    EXPECT_NE(fe.find("Total Nodes = 9"), std::string::npos);
    EXPECT_EQ(Lines(fe, "node").size(), 9u);
    // Node 3 is the centre, placed on the diagonal's midpoint; node 2 the midpoint of side 0-1.
    EXPECT_NE(fe.find("node 3        0.5        0.5          0\n"), std::string::npos) << fe;
    EXPECT_NE(fe.find("node 2        0.5          0          0\n"), std::string::npos) << fe;
    // The face lists its corners, then its edge and centre nodes; an edge its two corners and
    // its mid-node.
    std::string geo = run.Geo();
    EXPECT_EQ(Lines(geo, "FaceNode"), std::vector<std::string>{"FaceNode 101 1 4 6 8 2 3 5 7 9"});
    EXPECT_EQ(Lines(geo, "EdgeNode")[0], "EdgeNode 201 1 4 2");
}

TEST(MeshWriter, TwoTetrahedraShareTheirMidNodesInMetres) {
    MeshRun run(2, 1, 0.001); // millimetres
    ImportMesh import;
    // A double pyramid: base 0, 1, 2; apex 3 above and 4 below (mm).
    import.coords = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, -10};
    import.vertexTags = {0, 0, 0, 0, 0};
    import.triangles = {0, 1, 3, 1, 2, 3, 2, 0, 3, 1, 0, 4, 2, 1, 4, 0, 2, 4};
    import.triangleTags = {1, 1, 1, 1, 1, 1};
    run.cx->model = DiscreteModel::FromMesh(import, nullptr);
    ASSERT_EQ(run.cx->model->regions.size(), 1u);
    run.cx->faceTags = {1};
    run.Reference(1, 101);
    run.cx->regionPart = {1};
    auto mesh = std::make_unique<MeshResult>();
    mesh->nodes = import.coords;
    mesh->nodeEntities.assign(5, {kFace, 1});
    for (int t = 0; t < 6; t++)
        mesh->faces.push_back(
            {3,
             {import.triangles[3 * t], import.triangles[3 * t + 1], import.triangles[3 * t + 2], 0},
             1});
    mesh->volumes.push_back({4, {0, 1, 2, 3, 0, 0, 0, 0}, 0});
    mesh->volumes.push_back({4, {0, 2, 1, 4, 0, 0, 0, 0}, 0});
    run.cx->mesh = std::move(mesh);
    ASSERT_TRUE(run.cx->WriteMeshFiles());
    std::string fe = run.Fe();
    // 5 corners and 9 edges (12 element edges, 3 shared).
    EXPECT_NE(fe.find("/* 2nd Order Mesh generated by Dravel Redavidudizi Ver 2, Total Nodes = "
                      "14, Total Element = 2 */"),
              std::string::npos)
        << fe;
    auto tets = Lines(fe, "tetra10");
    ASSERT_EQ(tets.size(), 2u);
    // Corners first (1 to 4), then the edges in table order (5 to 10).
    EXPECT_EQ(tets[0], "tetra10 1 0 1 5 2 6 7 3 8 9 10 4");
    // The second reuses corners 1, 3, 2 and the mid-nodes of the shared edges 0-1 (5), 0-2 (6)
    // and 1-2 (7).
    EXPECT_EQ(tets[1], "tetra10 2 0 1 6 3 5 7 2 12 13 14 11");
    EXPECT_NE(fe.find("node 6          0      0.005          0\n"), std::string::npos) << fe;
    EXPECT_NE(fe.find("node 2       0.01          0          0\n"), std::string::npos) << fe;
    std::string geo = run.Geo();
    EXPECT_EQ(Lines(geo, "bodyelement"), std::vector<std::string>{"bodyelement 1 1 2"});
    EXPECT_EQ(Lines(geo, "FaceElFace"),
              std::vector<std::string>{"FaceElFace 101 1 1 1 2 1 3 2 1 2 2 2 3"});
    EXPECT_EQ(run.state.nodeCount, 14);
    EXPECT_EQ(run.state.elementCount, 2);
}

TEST(MeshWriter, StubModelFileOnlyWhenNoneExists) {
    MeshRun run(1, 0, 1);
    UnitSquare(run);
    ASSERT_TRUE(run.cx->WriteMeshFiles());
    const std::string vmd = run.state.basePath + ".vmd";
    EXPECT_EQ(Read(vmd), "data_version 6 6.0.2\ndata_title Model Data generated by Dravel "
                         "Redavidudizi Ver 2\nfield_dimension 3\n");
    std::ofstream(vmd) << "mine\n";
    ASSERT_TRUE(run.cx->WriteMeshFiles());
    EXPECT_EQ(Read(vmd), "mine\n");
}

TEST(MeshWriter, AFailedWriteKeepsThePreviousFiles) {
    MeshRun run(1, 0, 1);
    UnitSquare(run);
    const std::string fe = run.state.basePath + ".fe", geo = run.state.basePath + ".geo";
    std::ofstream(fe) << "old mesh\n";
    std::ofstream(geo) << "old geo\n";
    // The geometry file cannot be made (a folder stands where it would go).
    std::filesystem::create_directories(geo + ".new");
    EXPECT_FALSE(run.cx->WriteMeshFiles());
    EXPECT_EQ(Read(fe), "old mesh\n");
    EXPECT_EQ(Read(geo), "old geo\n");
    EXPECT_FALSE(std::filesystem::exists(fe + ".new"));
    EXPECT_EQ(run.state.elementCount, 0);
}

// A unit cube meshed as one hexahedron (from the tetrahedra split): hexa8 corners in lattice
// order; hexa27 with its edge, face and body nodes; the six faces' element faces.
TEST(MeshWriter, HexahedronLinearAndQuadratic) {
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        MeshRun run(2, order, 1);
        ImportMesh import;
        int tag = 1;
        boxes::AddBox(import, 0, 0, 0, 1, 1, 1, tag);
        run.cx->model = DiscreteModel::FromMesh(import, nullptr);
        for (int t = 1; t < tag; t++)
            run.Reference(t, t <= 6 ? 100 + t : t <= 18 ? 200 + t : 300 + t);
        run.cx->regionPart = {1};
        // Hexahedron corner i is box corner kBox[i] (box corners: x bit 1, y bit 2, z bit 4).
        const int kBox[8] = {0, 1, 3, 2, 4, 5, 7, 6};
        int hexOfBox[8];
        auto mesh = std::make_unique<MeshResult>();
        for (int i = 0; i < 8; i++) {
            hexOfBox[kBox[i]] = i;
            for (int a = 0; a < 3; a++)
                mesh->nodes.push_back(import.coords[3 * kBox[i] + a]);
            mesh->nodeEntities.push_back({kVertex, import.vertexTags[kBox[i]]});
        }
        for (int s = 0; s < 6; s++) {
            // Each side's two triangles (a, b, c), (a, c, d) give its quadrilateral a, b, c, d.
            const int32_t* t = &import.triangles[6 * s];
            mesh->faces.push_back({4,
                                   {hexOfBox[t[0]], hexOfBox[t[1]], hexOfBox[t[2]], hexOfBox[t[5]]},
                                   import.triangleTags[2 * s]});
        }
        mesh->volumes.push_back({8, {0, 1, 2, 3, 4, 5, 6, 7}, 0});
        run.cx->mesh = std::move(mesh);
        ASSERT_TRUE(run.cx->WriteMeshFiles());
        std::string fe = run.Fe(), geo = run.Geo();
        if (order == 0) {
            EXPECT_EQ(Lines(fe, "hexa8"), std::vector<std::string>{"hexa8 1 0 1 2 4 3 5 6 8 7"});
        } else {
            EXPECT_NE(fe.find("Total Nodes = 27"), std::string::npos) << fe;
            auto lines = Lines(fe, "hexa27");
            ASSERT_EQ(lines.size(), 1u);
            std::istringstream s(lines[0]);
            std::string word;
            int id, material;
            s >> word >> id >> material;
            std::vector<int> n;
            for (int v; s >> v;)
                n.push_back(v);
            ASSERT_EQ(n.size(), 27u);
            EXPECT_EQ(std::set<int>(n.begin(), n.end()).size(), 27u);
            // Lattice order: corners at 0, 2, 6, 8, 18, 20, 24, 26 are nodes 1 to 8; the body
            // node sits in the middle.
            const int corners[8] = {0, 2, 8, 6, 18, 20, 26, 24};
            for (int c = 0; c < 8; c++)
                EXPECT_EQ(n[corners[c]], c + 1) << c;
            EXPECT_NE(fe.find(Format("node %d        0.5        0.5        0.5\n", n[13])),
                      std::string::npos)
                << fe;
        }
        EXPECT_EQ(Lines(geo, "bodyelement"), std::vector<std::string>{"bodyelement 1 1"});
        auto faces = Lines(geo, "FaceElFace");
        ASSERT_EQ(faces.size(), 6u);
        std::set<int> local;
        for (const std::string& line : faces) {
            std::istringstream s(line);
            std::string word;
            int host, element, f;
            s >> word >> host >> element >> f;
            local.insert(f);
        }
        EXPECT_EQ(local, (std::set<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(Lines(geo, "EdgeElSide").size(), 12u);
        EXPECT_EQ(Lines(geo, "VertexNode").size(), 8u);
    }
}

// With a decimal comma in the user's number format both files still write ".".
TEST(MeshWriter, DecimalCommaLocaleStillWritesPoints) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool set = false;
    for (const char* name : names)
        if (!set && std::setlocale(LC_NUMERIC, name))
            set = true;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 1.5);
    if (!set || probe[1] != ',') {
        std::setlocale(LC_NUMERIC, previous.c_str());
        GTEST_SKIP() << "no decimal-comma locale installed";
    }
    MeshRun run(1, 1, 1);
    UnitSquare(run);
    bool ok = run.cx->WriteMeshFiles();
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(ok);
    std::string fe = run.Fe();
    EXPECT_NE(fe.find("0.5"), std::string::npos) << fe;
    EXPECT_EQ(fe.find("0,5"), std::string::npos) << fe;
}

// The mesh display of a case's result document, as the host view shows it: a host session with
// the add-in and one analysis case opens a model of tests/models into the case's document; the
// checks read the shells below the document's "FE" segment and the host view's picture.
#include "case_fixture.h"

#include "core/mdb.h"

namespace {

using MeshDisplayTest = viewer_test::CaseViewTest;

TEST_F(MeshDisplayTest, TheBarShowsEveryNodeAndFaceAndHidesSharedFacesInExteriorMode) {
    ASSERT_TRUE(Open(Model()));
    const gfx::Key shell = doc->mesh.meshShell;
    ASSERT_GT(shell, 0);
    EXPECT_EQ(gfx::SegmentName(gfx::OwnerOf(shell)), "femesh"); // names are kept in lower case
    EXPECT_EQ(gfx::SegmentName(gfx::OwnerOf(gfx::OwnerOf(shell))), "fe");
    int points = 0, listLength = 0;
    ASSERT_TRUE(gfx::ShowShellSize(shell, &points, &listLength));
    EXPECT_EQ(points, 21); // nodes 1..20 and the unused number 0
    EXPECT_EQ(gfx::ShellFaceCount(shell), 24);
    EXPECT_EQ(listLength, 24 * 5);
    EXPECT_EQ(VisibleFaces(), 24);
    // Node 0 has no coordinates: it keeps its place but shows no marker.
    EXPECT_TRUE(doc->mesh.nodeFlags[0] & kNodeNoCoordinates);
    EXPECT_FALSE(gfx::ShowNetVertexVisibility(shell, 0, "markers only"));
    EXPECT_TRUE(gfx::ShowNetVertexVisibility(shell, 1, "markers only"));
    // Bounding box and size of the 4 x 1 x 1 bar; edges of length 1.
    const float box[6] = {0, 0, 0, 4, 1, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(doc->mesh.box[k], box[k]) << k;
    EXPECT_FLOAT_EQ(doc->mesh.modelSize, 4.0f);
    EXPECT_DOUBLE_EQ(doc->mesh.averageEdgeLength, 1.0);
    // The three shared pairs are interior: 18 faces stay in exterior-only mode.
    view->OnViewCommand(kViewToggleInnerFaces, 0);
    EXPECT_TRUE(view->HidesInnerFaces());
    EXPECT_EQ(VisibleFaces(), 18);
    int interior = 0;
    for (const FaceState& s : doc->mesh.faceStates) {
        interior += s.kind == 2;
        if (s.partner >= 0) {
            EXPECT_EQ(doc->mesh.faceStates[size_t(s.partner)].partner,
                      &s - doc->mesh.faceStates.data());
        }
    }
    EXPECT_EQ(interior, 6);
    view->OnViewCommand(kViewToggleInnerFaces, 0);
    EXPECT_EQ(VisibleFaces(), 24);
}

TEST_F(MeshDisplayTest, FacesBetweenTwoBodiesStayInExteriorMode) {
    ASSERT_TRUE(Open(Model("", "", "bodyelement 0 1 2\nbodyelement 1 3 4\nbodymaterial 1 1\n")));
    ExteriorFacesOnlySetting() = 1;
    doc->ShowOuterFacesOnly(false);
    EXPECT_EQ(VisibleFaces(), 20);
}

TEST_F(MeshDisplayTest, AWedgeKeepsSixFacesWithThePlaceholderTriangleFourth) {
    // Element 1 with nodes 3 = 2 and 7 = 6 of its own numbering.
    ASSERT_TRUE(Open(Model("hexa8 1 1 1 2 6 7 11 12 16 17", "hexa8 1 1 1 2 6 6 11 12 16 16")));
    const int first = doc->mesh.elementFaces[2], end = doc->mesh.elementFaces[3];
    ASSERT_EQ(end - first, 6);
    EXPECT_EQ(Face(first + 3), (std::vector<int>{3, 0, 0, 0}));
    EXPECT_EQ(Face(first + 0), (std::vector<int>{4, 6, 1, 11, 16}));
    EXPECT_EQ(Face(first + 5), (std::vector<int>{4, 11, 12, 16, 16}));
    EXPECT_EQ(gfx::ShellFaceCount(doc->mesh.meshShell), 24);
}

TEST(MaterialColorTable, IndicesAbove60CycleFromColour1) {
    struct Case {
        int index;
        int r, g, b;
    } cases[] = {{0, 115, 115, 115}, {1, 0, 255, 0},     {2, 50, 200, 255}, {60, 130, 53, 0},
                 {61, 0, 255, 0},    {62, 50, 200, 255}, {120, 130, 53, 0}, {121, 0, 255, 0}};
    for (const Case& c : cases) {
        const gfx::Rgb rgb = MaterialColor(c.index);
        EXPECT_FLOAT_EQ(rgb.r, c.r / 255.0f) << c.index;
        EXPECT_FLOAT_EQ(rgb.g, c.g / 255.0f) << c.index;
        EXPECT_FLOAT_EQ(rgb.b, c.b / 255.0f) << c.index;
    }
}

// The dominant channel of the mesh's pixels in the middle of the picture.
char Dominant(const gfx::Image& image) {
    long sum[3] = {0, 0, 0};
    for (int y = 90; y < 110; ++y)
        for (int x = 90; x < 110; ++x)
            for (int k = 0; k < 3; ++k)
                sum[k] += image.PixelAt(x, y)[k];
    if (sum[1] > sum[0] && sum[1] > sum[2])
        return 'g';
    if (sum[2] > sum[0] && sum[2] > sum[1])
        return 'b';
    return 'r';
}

TEST_F(MeshDisplayTest, MaterialsColourTheirFacesAndHiddenFacesGetTheirColourBack) {
    // Material 60 takes colour 1 (0,255,0), material 61 colour 2 (50,200,255).
    const std::string bodies = "material_type 60 = Sixty\nmaterial_type 61 = SixtyOne\n"
                               "bodyelement 0 1 2 3 4\nbodymaterial 0 60\n";
    ASSERT_TRUE(Open(Model("", "", bodies)));
    EXPECT_EQ(doc->mesh.materialColors[1], 61);
    EXPECT_EQ(Dominant(Picture()), 'g');
    // Faces hidden and shown again come back in their material colour.
    view->ToggleFaces();
    EXPECT_FALSE(doc->mesh.colorByMaterial);
    view->ToggleFaces();
    EXPECT_TRUE(doc->mesh.colorByMaterial);
    EXPECT_EQ(Dominant(Picture()), 'g');

    doc->ClearResults(0);
    ASSERT_TRUE(Open(Model("", "",
                           "material_type 61 = SixtyOne\nbodyelement 0 1 2 3 4\n"
                           "bodymaterial 0 61\n")));
    EXPECT_EQ(doc->mesh.materialColors[1], 62);
    EXPECT_EQ(Dominant(Picture()), 'b');
}

TEST_F(MeshDisplayTest, HiddenElementsComeBackWithUnhideAll) {
    ASSERT_TRUE(Open(Model()));
    doc->HideEntityParts(1);
    EXPECT_EQ(VisibleFaces(), 18);
    doc->HideEntityParts(2);
    EXPECT_EQ(VisibleFaces(), 12);
    view->OnViewCommand(43106, 0); // "FE Unhide All"
    EXPECT_EQ(VisibleFaces(), 24);
    for (const FaceState& s : doc->mesh.faceStates)
        EXPECT_EQ(s.hidden, 0);
}

TEST_F(MeshDisplayTest, TheMeshIsDrawnInTheHostViewWhereTheModelLies) {
    ASSERT_TRUE(Open(Model()));
    // Looking down the z axis at the bar from x = -1 to 5: the mesh covers x 0..4, y 0..1.
    gfx::View* host = GetSceneObject25();
    ASSERT_NE(host, nullptr);
    // The host part would cover the bar: only the result display is drawn here.
    gfx::Camera camera;
    camera.target = {2, 0.5, 0};
    camera.position = {2, 0.5, 50};
    camera.width = camera.height = 6;
    host->SetCamera(camera);
    gfx::Image before, after;
    ASSERT_TRUE(host->RenderImage(&before, 300, 300));
    doc->ShowResultDisplay(false);
    ASSERT_TRUE(host->RenderImage(&after, 300, 300));
    // 6 model units over 300 pixels: the bar spans x pixels 50..250 and y pixels 125..175.
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool differs =
                !std::equal(before.PixelAt(x, y), before.PixelAt(x, y) + 3, after.PixelAt(x, y));
            const bool inside = x >= 52 && x <= 248 && y >= 127 && y <= 173;
            const bool outside = x < 48 || x > 252 || y < 123 || y > 177;
            changedInside += differs && inside;
            changedOutside += differs && outside;
        }
    EXPECT_GT(changedInside, 197 * 47 * 9 / 10);
    EXPECT_EQ(changedOutside, 0);
}

TEST_F(MeshDisplayTest, ShellElementsGetAHiddenShellMeshOfTheirOwn) {
    // 16 x 16 shell4 elements over a 10 x 10 plate, nodes 1 + i + 17 j at (10 i / 16, 10 j / 16).
    ASSERT_TRUE(Open(Model("", "", "", "shell_plate4")));
    const MeshDisplay& m = doc->mesh;
    EXPECT_EQ(m.shells, 256);
    ASSERT_GT(m.shellShell, 0);
    EXPECT_EQ(gfx::ShellFaceCount(m.shellShell), 256);
    int points = 0, listLength = 0;
    ASSERT_TRUE(gfx::ShowShellSize(m.shellShell, &points, &listLength));
    EXPECT_EQ(points, 1024); // four vertices of its own per element
    EXPECT_EQ(listLength, 256 * 5);
    // Element 1 (nodes 1, 2, 18, 19) shows the corners 0, 1, 3, 2 in that order.
    std::vector<float> first(12);
    ASSERT_TRUE(gfx::ShowShellPoints(m.shellShell, 0, 4, first.data()));
    EXPECT_EQ(first, (std::vector<float>{0, 0, 0, 0.625f, 0, 0, 0.625f, 0.625f, 0, 0, 0.625f, 0}));
    const gfx::Path shellPath = gfx::PathOf(m.shellShell), meshPath = gfx::PathOf(m.meshShell);
    auto faces = [](const gfx::Path& path) {
        return gfx::ShowNetAttributeAlong(path, gfx::Attribute::Visibility, "faces");
    };
    EXPECT_EQ(faces(shellPath), "off");
    EXPECT_EQ(faces(meshPath), "on");
    doc->SetMeshDisplayType(1, 2);
    EXPECT_EQ(faces(shellPath), "on");
    EXPECT_EQ(faces(meshPath), "off");
    doc->SetMeshDisplayType(0, 0);
    EXPECT_EQ(faces(shellPath), "off");
    EXPECT_EQ(faces(meshPath), "on");
    // One-face elements all stay in exterior-only mode, although neighbours share edges.
    ExteriorFacesOnlySetting() = 1;
    doc->ShowOuterFacesOnly(false);
    EXPECT_EQ(VisibleFaces(), 256);
    // Moved node coordinates reach the shell mesh's own vertices.
    std::vector<float> moved = m.undeformed;
    for (size_t k = 2; k < moved.size(); k += 3)
        moved[k] = 1.5f;
    doc->CopyToShellMesh(moved.data());
    ASSERT_TRUE(gfx::ShowShellPoints(m.shellShell, 1023, 1, first.data()));
    EXPECT_EQ(first[2], 1.5f);
}

TEST_F(MeshDisplayTest, RodsGetTwoPolygonsEachInTheRodMesh) {
    ASSERT_TRUE(Open(Model("", "", "", "constraint_rods")));
    const MeshDisplay& m = doc->mesh;
    EXPECT_EQ(m.rods, 2);
    ASSERT_GT(m.rodShell, 0);
    EXPECT_EQ(gfx::ShellFaceCount(m.rodShell), 4);
    ASSERT_EQ(m.rodMesh.vertexNode,
              (std::vector<int>{1, 2, 2, 1, 1, 2, 2, 1, 3, 4, 4, 3, 3, 4, 4, 3}));
    EXPECT_EQ(gfx::ShellFaceCount(m.meshShell), 2); // one (0, 1, 1, 0) face per rod
    EXPECT_EQ(Face(0), (std::vector<int>{4, 1, 2, 2, 1}));
    ASSERT_TRUE(gfx::OpenSegmentByKey(gfx::OwnerOf(m.rodShell)));
    EXPECT_DOUBLE_EQ(std::stod(gfx::ShowAttribute(gfx::Attribute::EdgeWeight)), 0.5);
    gfx::CloseSegment();
}

} // namespace

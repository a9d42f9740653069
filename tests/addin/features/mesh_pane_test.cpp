// The mesh folder's panes: the mesh text, the add commands, glued and independent groups that
// never share a body, refinements shown in the case's unit, and the material body list.
#include "features_support.h"

#include "addin/features/fv_mesh.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/unit_convert.h"

#include <cmath>

using support::AddinSession;

namespace {

class MeshPane : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name =
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session = std::make_unique<AddinSession>(featuretest::TwoBlocks(), name + ".scene");
        tree = featuretest::NewCase(*session);
        ASSERT_NE(tree, nullptr);
        mesh = dynamic_cast<CFvMesh*>(tree->meshPane);
        ASSERT_NE(mesh, nullptr);
        ui::TheDriver().Reset();
    }
    std::string Text(CFvBase* pane) { return tree->LeafText(tree->FindLeafOfPane(pane)); }
    // A case whose last mesh is current.
    void MeshCurrent(int nodes, int elements, double sizeMetres) {
        tree->sync.meshNodes = nodes;
        tree->sync.meshElements = elements;
        tree->sync.meshSize = sizeMetres;
        tree->sync.meshSync = tree->settings.meshCounter;
        tree->sync.geometrySync = tree->settings.geometryCounter;
    }

    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CFvMesh* mesh = nullptr;
};

} // namespace

TEST_F(MeshPane, TheMeshTextNamesTheLastMeshInTheCasesUnit) {
    ASSERT_EQ(GetUnitName(tree->settings.lengthUnit), "mm");
    mesh->UpdateDisplay();
    EXPECT_EQ(Text(mesh), "?* Mesh"); // never meshed
    MeshCurrent(1234, 5678, 0.002);
    mesh->UpdateDisplay();
    EXPECT_EQ(Text(mesh), "Mesh (N:1234 E:5678 S:2 mm)");
    mesh->saved.params.secondOrder = 1;
    mesh->UpdateDisplay();
    EXPECT_EQ(Text(mesh), "Mesh (N:1234 E:5678 S:2 mm) 2nd");
    // Saving the pane's settings makes the mesh not current.
    mesh->SaveData();
    EXPECT_EQ(mesh->meshCurrent, 0);
    EXPECT_EQ(Text(mesh), "?* Mesh (N:1234 E:5678 S:2 mm)"); // the edited copy was first order
    // " 2nd" only with nodes.
    MeshCurrent(0, 0, 0);
    mesh->saved.params.secondOrder = 1;
    mesh->UpdateDisplay();
    EXPECT_EQ(Text(mesh), "Mesh");
}

TEST_F(MeshPane, AddRefinementTakesAFifthOfTheLastMesh) {
    struct Row {
        int nodes;
        double size;
        float expected;
    } rows[] = {{0, 2.0, 0.1f}, {10, 2.0, 0.4f}, {10, 0.005, 0.001f}};
    for (const Row& row : rows) {
        MeshCurrent(row.nodes, row.nodes, row.size);
        mesh->OnAddRefinement();
        std::vector<CFvMeshRefine*> refines;
        tree->CollectMeshRefines(refines);
        ASSERT_FALSE(refines.empty());
        EXPECT_FLOAT_EQ(refines.back()->size, row.expected) << row.nodes << " " << row.size;
        EXPECT_FLOAT_EQ(refines.back()->editSize, row.expected);
    }
}

TEST_F(MeshPane, RefinementsShowMetresInTheCasesUnit) {
    MeshCurrent(0, 0, 0);
    mesh->OnAddRefinement(); // 0.1 m
    std::vector<CFvMeshRefine*> refines;
    tree->CollectMeshRefines(refines);
    ASSERT_EQ(refines.size(), 1u);
    CFvMeshRefine* refine = refines[0];
    refine->UpdateDisplay();
    EXPECT_EQ(Text(refine), "?0 Refine S = 100 mm");
    // The controls show millimetres and store metres.
    tree->SelectLeafOfPane(refine);
    AddinSession::Pump();
    ASSERT_TRUE(refine->IsWindow());
    EXPECT_EQ(refine->GetDlgItemText(CFvMeshRefine::kSize), "100");
    EXPECT_EQ(refine->GetDlgItemText(CFvMeshRefine::kUnitName), "mm");
    refine->SetDlgItemText(CFvMeshRefine::kSize, "25");
    refine->SetDlgItemText(CFvMeshRefine::kMinimumSize, "2");
    const int counter = tree->settings.meshCounter;
    refine->SaveData();
    EXPECT_FLOAT_EQ(refine->size, 0.025f);
    EXPECT_FLOAT_EQ(refine->minimumSize, 0.002f);
    EXPECT_EQ(tree->settings.meshCounter, counter + 1);
    // A change of the case's unit changes only how the size shows.
    tree->settings.lengthUnit = 8; // inch
    tree->ScaleFeatureLengths(1.0 / 25.4);
    EXPECT_FLOAT_EQ(refine->size, 0.025f);
    EXPECT_NEAR(std::stod(Text(refine).substr(Text(refine).find("= ") + 2)), 0.984252, 1e-5);
}

TEST_F(MeshPane, SavingAGroupTakesItsBodiesFromEveryOtherGroup) {
    auto* independent = dynamic_cast<CFvMeshGroup*>(tree->AddMeshSeparate());
    auto* glued = dynamic_cast<CFvMeshGroup*>(tree->AddMeshGlue());
    auto* other = dynamic_cast<CFvMeshGroup*>(tree->AddMeshSeparate());
    ASSERT_TRUE(independent && glued && other);
    const GeoRef a{0, 1, 0}, b{0, 2, 0}, c{0, 3, 0};
    independent->geometry = independent->edit = {a, b, a, c};
    other->geometry = other->edit = {c};
    independent->UpdateDisplay();
    EXPECT_EQ(Text(independent), "Independent Group (4)");
    // The glued group lists body 1 twice and body 2: two 1s and one 2 go from the independent
    // group, nothing from the group without them.
    AddinSession::Pump();
    CFvBase::CancelRunningPick(glued); // no host pick changes the list meanwhile
    glued->edit = {a, b, a};
    glued->SaveData();
    EXPECT_EQ(independent->geometry, std::vector<GeoRef>{c});
    EXPECT_EQ(independent->edit, std::vector<GeoRef>{c});
    EXPECT_EQ(other->geometry, std::vector<GeoRef>{c});
    EXPECT_EQ(glued->geometry, (std::vector<GeoRef>{a, b, a}));
    EXPECT_EQ(Text(glued), "Glued Group (3)");
    EXPECT_EQ(Text(independent), "Independent Group (1)");
    // Saving the independent group now takes body 3 from the other one.
    independent->SaveData();
    EXPECT_TRUE(other->geometry.empty());
    EXPECT_EQ(glued->geometry.size(), 3u);
}

TEST(MeshLists, RemoveCommonGeoRefs) {
    const GeoRef a{2, 1, 5}, a2{2, 1, 6}, b{0, 2, 0};
    struct Row {
        std::vector<GeoRef> a, b, left;
        bool removed;
    } rows[] = {
        {{a}, {a2, a, b}, {a2, b}, true},
        {{a, a}, {a, b, a, a}, {b, a}, true},
        {{b}, {a, a2}, {a, a2}, false},
        {{}, {a}, {a}, false},
    };
    for (Row& row : rows) {
        EXPECT_EQ(RemoveCommonGeoRefs(row.a, row.b), row.removed);
        EXPECT_EQ(row.b, row.left);
    }
    std::vector<GeoRef> same = {a, b};
    EXPECT_FALSE(RemoveCommonGeoRefs(same, same));
    EXPECT_EQ(same.size(), 2u);
}

TEST_F(MeshPane, ABodyUnderTwoMaterialsIsListedOnceAndRepaired) {
    std::vector<std::pair<int, int>> bodies;
    tree->RemoveDuplicateMaterialBodies(bodies);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    // A second material lists both bodies again and is disabled.
    CFvMaterial* second = tree->AddMaterial();
    ASSERT_NE(second, nullptr);
    second->saved.bodies = {{0, bodies[1].first, 0}, {0, bodies[0].first, 0}};
    second->disabled = 1;
    tree->RemoveDuplicateMaterialBodies(bodies);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].second, 0); // the first listing decides
    EXPECT_EQ(bodies[1].second, 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              std::vector<std::string>{"Duplicate parts removed from materials."});
    // The rebuild left each body with one material.
    ui::TheDriver().Reset();
    tree->RemoveDuplicateMaterialBodies(bodies);
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    EXPECT_EQ(bodies.size(), 2u);
}

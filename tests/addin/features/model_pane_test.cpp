// The model pane: the unit system chosen and applied (leaf text, unit family, length unit),
// "Mesh Solid as Shell" making the mesh out of date, and "Enable Visible Only" against the
// host's suppressed parts.
#include "features_support.h"

#include "addin/features/fv_model.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/unit_convert.h"
#include "ui/controls.h"

using support::AddinSession;

namespace {

// Fixture for a session whose scene is named after the running test, holding a new case with its
// model pane selected, so that the pane's controls exist before a test touches them. The driver is
// reset last, so that message boxes recorded during the set-up cannot appear in a test's list of
// box texts.
class ModelPane : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name =
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session = std::make_unique<AddinSession>(featuretest::TwoBlocks(), name + ".scene");
        tree = featuretest::NewCase(*session);
        ASSERT_NE(tree, nullptr);
        model = dynamic_cast<CFvModel*>(tree->modelPane);
        ASSERT_NE(model, nullptr);
        tree->SelectLeafOfPane(model);
        AddinSession::Pump();
        ASSERT_TRUE(model->IsWindow());
        ui::TheDriver().Reset();
    }
    std::string Text(ui::Window* pane) { return tree->LeafText(tree->FindLeafOfPane(pane)); }
    // The user picks an entry of "Unit System".
    void Choose(int index) {
        auto* combo = dynamic_cast<ui::ComboBox*>(model->GetDlgItem(CFvModel::kUnitSystem));
        ASSERT_NE(combo, nullptr);
        combo->SetCurSel(index);
        // In Win32 SetCurSel does not notify the parent, so the selection change is sent by hand;
        // without it the pane would not learn of the choice.
        model->SendMessage(ui::WM_COMMAND,
                           ui::MakeWParam(CFvModel::kUnitSystem, ui::CBN_SELCHANGE), 0);
    }

    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CFvModel* model = nullptr;
};

} // namespace

TEST_F(ModelPane, TheChosenUnitSystemIsAppliedToTheCase) {
    struct Row {
        int index;
        const char* text;
        int metric;
        int type;
    } rows[] = {{0, "Model - US", 0, kUsUnits},
                {1, "Model - MKS", 1, kMetricMks},
                {2, "Model - CGS", 1, kMetricCgs},
                {3, "Model - mMKS", 1, kMetricMmks}};
    for (const Row& row : rows) {
        Choose(row.index);
        // The choice is an edit until SaveData runs; the leaf text and the settings are compared
        // only after it.
        model->SaveData();
        EXPECT_EQ(Text(model), row.text);
        EXPECT_EQ(tree->settings.metric, row.metric) << row.text;
        EXPECT_EQ(tree->settings.unitSystem.type, row.type);
        // The length unit is derived from the applied system, so it is compared with NearestUnit
        // and not listed in the rows.
        EXPECT_EQ(tree->settings.lengthUnit, tree->settings.unitSystem.NearestUnit());
    }
    // A customised record is named so.
    Choose(1);
    // The scale is altered directly in the edit record while the type stays MKS, hence the base
    // name followed by "Custom". A foot is 0.3048 m, about 0.195 away from 0.5, while a metre is
    // 0.5 away.
    model->edit.scale[kSlotLength] = 0.5;
    model->SaveData();
    EXPECT_EQ(Text(model), "Model - MKS - Custom");
    EXPECT_EQ(tree->settings.lengthUnit, 9); // feet lie nearest 0.5 m
}

TEST_F(ModelPane, ALengthUnitChangeLeavesRefinementSizesInMetres) {
    Choose(3); // mMKS: millimetres
    model->SaveData();
    ASSERT_EQ(GetUnitName(tree->settings.lengthUnit), "mm");
    auto* refine = dynamic_cast<CFvMeshRefine*>(tree->AddMeshRefine());
    ASSERT_NE(refine, nullptr);
    // This is 10 mm held in metres. Going from millimetres to inches must leave the stored number
    // alone, which the last check proves.
    refine->size = 0.01f;
    tree->SelectLeafOfPane(model);
    AddinSession::Pump();
    Choose(0); // US: inches
    model->SaveData();
    EXPECT_EQ(tree->settings.lengthUnit, 8);
    EXPECT_FLOAT_EQ(refine->size, 0.01f);
}

TEST_F(ModelPane, MeshSolidAsShellMakesTheMeshOutOfDate) {
    // Equal counters make the mesh count as up to date. The plain "Mesh" text is asserted first,
    // so that the later prefix can only come from the shell option.
    tree->sync.meshSync = tree->settings.meshCounter;
    tree->sync.geometrySync = tree->settings.geometryCounter;
    dynamic_cast<CFvBase*>(tree->meshPane)->UpdateDisplay();
    ASSERT_EQ(Text(tree->meshPane), "Mesh");
    model->CheckDlgButton(CFvModel::kShell, 1);
    model->SaveData();
    EXPECT_EQ(tree->settings.shellOption, 1);
    // The test does not refresh the mesh pane itself here, so the new prefix shows that SaveData
    // did.
    EXPECT_EQ(Text(tree->meshPane), "?* Mesh");
}

TEST_F(ModelPane, EnableVisibleOnlyCountsTheSuppressedParts) {
    // The zero in the high word is BN_CLICKED, so this message is a press of the button.
    model->SendMessage(ui::WM_COMMAND, ui::MakeWParam(CFvModel::kEnableVisible, 0), 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Of 2 parts 0 are disabled."});
    ASSERT_TRUE(session->session.Edit({"part", "2", "suppressed"}).Ok());
    AddinSession::Pump();
    // The whole list of box texts is compared below, so the first message has to be dropped.
    ui::TheDriver().Reset();
    model->SendMessage(ui::WM_COMMAND, ui::MakeWParam(CFvModel::kEnableVisible, 0), 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Of 2 parts 1 are disabled."});
    std::vector<CFvBody*> bodies;
    // The leaves hold panes of other kinds too; the cast keeps the body panes, in leaf order, so
    // index 1 is part 2.
    for (FeaLeaf* leaf : tree->leaves)
        if (auto* body = dynamic_cast<CFvBody*>(leaf->pane))
            bodies.push_back(body);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]->disabled, 0);
    EXPECT_EQ(bodies[1]->disabled, 1);
    // Searching backwards from position 0 makes this a test of the prefix alone; the rest of the
    // label is left open.
    EXPECT_EQ(Text(bodies[1]).rfind("*D* ", 0), 0u) << Text(bodies[1]);
    // Shown again: enabled again.
    ASSERT_TRUE(session->session.Edit({"part", "2", "unsuppressed"}).Ok());
    AddinSession::Pump();
    ui::TheDriver().Reset();
    model->SendMessage(ui::WM_COMMAND, ui::MakeWParam(CFvModel::kEnableVisible, 0), 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Of 2 parts 0 are disabled."});
    // The pointer was collected before part 2 was shown again, so the same pane object has to
    // survive the change.
    EXPECT_EQ(bodies[1]->disabled, 0);
}

// The feature pane base as a case drives it: tree-text prefixes, the pick mask, geometry picks
// started by the case's timer and fed by host selections, symbols and their visibility, the
// mixed-vertices question, the advanced-data captions and the keyboard hand-over.
#include "features_support.h"

#include "addin/features/fv_subpanes.h"
#include "addin/host/addin_profile.h"
#include "addin/host/host_access.h"
#include "graphics/graphics.h"
#include "host/objects.h"
#include "host/session.h"
#include "win/timer.h"

#include <cstdio>

using featuretest::Ui;
using support::AddinSession;

TEST(FeatureBase, TreeTextPrefixes) {
    AddinSession s(featuretest::TwoBlocks(), "prefixes.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* force = dynamic_cast<CFvForce*>(tree->AddForce());
    ASSERT_NE(force, nullptr);
    force->disabled = 1;
    force->edit.advanced.time.values = {0, 0, 2};
    force->UpdateDisplay();
    EXPECT_EQ(featuretest::ChildTexts(tree, {" Load-Source"}),
              (std::vector<std::string>{"*D* (Ini) ?0 " + force->ComposeText()}));
    // A starred entity label: "?- "; the mesh pane never takes a geometry prefix.
    std::string text = "X";
    force->geometryState = kGeometryStarred;
    force->PrefixItemText(text);
    EXPECT_EQ(text, "?- X");
    CFvMesh mesh;
    mesh.geometryState = kGeometryEmpty;
    text = "Mesh";
    mesh.PrefixItemText(text);
    EXPECT_EQ(text, "Mesh");
}

TEST(FeatureBase, PickMaskAndLevel) {
    struct Case {
        int flags, twoD;
        std::vector<GeoRef> refs;
        int mask, level;
    };
    const Case cases[] = {
        {15, 0, {}, 11, 7}, {15, 0, {{0, 1, 0}}, 11, 8},
        {7, 0, {}, 3, 7},   {2, 0, {}, 2, 2},
        {16, 0, {}, 8, 8},  {4, 0, {}, 1, 1},
        {4, 2, {}, 2, 2},   {6, 0, {}, 3, 7},
        {6, 2, {}, 2, 2},   {15, 0, {{2, 1, 3}}, 11, 7},
    };
    for (const Case& c : cases) {
        int mask = 0, level = 0;
        CFvBase::ComputePickMask(c.flags, c.twoD, c.refs, mask, level);
        EXPECT_EQ(mask, c.mask) << c.flags << " " << c.twoD;
        EXPECT_EQ(level, c.level) << c.flags << " " << c.twoD;
    }
}

TEST(FeatureBase, TheCaseTimerStartsAPickThatHostSelectionsFill) {
    // On the virtual clock: the case's 10 ms timer falls due at "advance 10" and not while a
    // slow build is still handling the pane selection.
    struct VirtualClock {
        VirtualClock() { win::UseVirtualClock(win::SystemClock().NowMs()); }
        ~VirtualClock() { win::UseSystemClock(); }
    } clock;
    AddinSession s(featuretest::TwoBlocks(), "pick.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* force = dynamic_cast<CFvForce*>(tree->AddForce());
    ASSERT_NE(force, nullptr);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"?0 " + force->ComposeText() + "\"");
    EXPECT_FALSE(CFvBase::IsPickRunning());
    Ui("advance 10");
    ASSERT_TRUE(CFvBase::IsPickRunning());
    EXPECT_EQ(GetPaneWnd()->requestingPane, force);
    EXPECT_EQ(GetHostApplication()->statusText, "Select Entities for Force");
    // Each host selection goes straight into the list (faces of part 1 under mask 11).
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    ASSERT_GE(faces.size(), 2u);
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 1, faces[0], host::PickModifier::None).Ok());
    AddinSession::Pump();
    EXPECT_EQ(force->edit.geometry, (std::vector<GeoRef>{GeoRef{2, 1, faces[0]}}));
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 1, faces[1], host::PickModifier::Shift).Ok());
    AddinSession::Pump();
    EXPECT_EQ(force->edit.geometry.size(), 2u);
    EXPECT_EQ(tree->currentLeaf->modified & 1, 1);
    EXPECT_EQ(featuretest::ChildTexts(tree, {" Load-Source"}),
              (std::vector<std::string>{force->ComposeText()}));
    // The pane's own display of its list does not come back as a selection change.
    force->ShowGeometryInHost();
    EXPECT_EQ(force->edit.geometry.size(), 2u);
    // Leaving the pane ends the pick cancelled; the list keeps what the selections put in.
    ui::TheDriver().QueueBoxAnswer(ui::IDNO); // the edits are not saved
    Ui("select pane 2005 / 2000 \" Load-Source\"");
    EXPECT_FALSE(CFvBase::IsPickRunning());
    EXPECT_NE(GetHostApplication()->statusText, "Select Entities for Force"); // the default again
}

TEST(FeatureBase, SymbolsFollowTheDisabledFlagAndThePreferenceMask) {
    AddinSession s(featuretest::TwoBlocks(), "symbols.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* force = dynamic_cast<CFvForce*>(tree->AddForce());
    ASSERT_NE(force, nullptr);
    force->edit.geometry = {{0, 1, 0}};
    force->disabled = 1;
    EXPECT_TRUE(force->ShowSymbol(true)); // drawn, then hidden: disabled
    EXPECT_NE(force->symbolKey, 0);
    // "BC%2d" in "Sim%2d" (segment names are kept in lower case).
    char name[32];
    std::snprintf(name, sizeof name, "bc%2d", force->leaf->id);
    EXPECT_EQ(gfx::SegmentName(force->symbolKey), name);
    std::snprintf(name, sizeof name, "sim%2d", tree->caseId);
    EXPECT_EQ(gfx::SegmentName(gfx::OwnerOf(force->symbolKey)), name);
    EXPECT_FALSE(force->ShowSymbol(true));
    force->disabled = 0;
    EXPECT_TRUE(force->ShowSymbol(true));
    EXPECT_FALSE(force->ShowSymbol(true));
    auto visibility = [](int64_t key) {
        EXPECT_TRUE(gfx::OpenSegmentByKey(key));
        std::string text = gfx::ShowAttribute(gfx::Attribute::Visibility);
        gfx::CloseSegment();
        return text;
    };
    EXPECT_NE(visibility(force->symbolKey).find("faces = on, edges = on, lines = on"),
              std::string::npos)
        << visibility(force->symbolKey);
    force->ShowSymbol(false);
    EXPECT_NE(visibility(force->symbolKey).find("faces = off, edges = off, lines = off"),
              std::string::npos)
        << visibility(force->symbolKey);
    // Category 4 is hidden while the mask lacks bit 4.
    auto* heat = dynamic_cast<CFvLConvection*>(tree->AddConvection());
    ASSERT_NE(heat, nullptr);
    ASSERT_EQ(heat->SymbolCategory(), 4);
    heat->edit.geometry = {{0, 2, 0}};
    int saved = GetViewerOptions().scalarBcDisplay;
    GetViewerOptions().scalarBcDisplay = 3;
    heat->ShowSymbol(true);
    EXPECT_EQ(heat->symbolVisible, 0);
    GetViewerOptions().scalarBcDisplay = 7;
    EXPECT_TRUE(heat->ShowSymbol(true));
    EXPECT_EQ(heat->symbolVisible, 1);
    GetViewerOptions().scalarBcDisplay = saved;
    force->DeleteSymbol();
    EXPECT_EQ(force->symbolKey, 0);
}

TEST(FeatureBase, MixedVerticesAskWhichToKeep) {
    CFvMesh pane;
    const std::vector<GeoRef> mixed = {{6, 1, 3}, {2, 1, 4}};
    ui::TheDriver().Reset();
    std::vector<GeoRef> refs = mixed;
    ui::TheDriver().QueueBoxAnswer(ui::IDYES);
    EXPECT_EQ(pane.CheckMixedVertices(refs), 0);
    EXPECT_EQ(refs, (std::vector<GeoRef>{{2, 1, 4}}));
    refs = mixed;
    ui::TheDriver().QueueBoxAnswer(ui::IDNO);
    EXPECT_EQ(pane.CheckMixedVertices(refs), 1);
    EXPECT_EQ(refs, (std::vector<GeoRef>{{6, 1, 3}}));
    ASSERT_EQ(ui::TheDriver().BoxTexts().size(), 2u);
    EXPECT_EQ(ui::TheDriver().BoxTexts()[0],
              "You cannot mix other geometry and vertices.\nDo you want to KEEP other geometry "
              "only?\nYes = keep faces, edges and parts.\nNo = keep only verticies.");
    std::vector<GeoRef> vertices = {{6, 1, 3}}, none;
    EXPECT_EQ(pane.CheckMixedVertices(vertices), 1);
    EXPECT_EQ(pane.CheckMixedVertices(none), 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), 2u);
}

TEST(FeatureBase, AdvancedCaptionsAndBaseDefaults) {
    AdvData data;
    std::string text;
    AdvancedDataCaption(text, data);
    EXPECT_EQ(text, "");
    data.arcLenSwitch = 1;
    AdvancedDataCaption(text, data);
    EXPECT_EQ(text, "Arc Len (Multiple Soln.)");
    data.arcLen[2] = 0.5f;
    AdvancedDataCaption(text, data);
    EXPECT_EQ(text, "Arc Len (Multiple Soln.) (Adv)");

    // A pane class without its own saving shows the fixed messages.
    ui::TheDriver().Reset();
    CFvBase bare(2010);
    bare.SaveData();
    bare.CancelChanges();
    bare.OnSemiModalOK(nullptr);
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"CFVxxx should save data", "CFVxxx should cancel changes",
                                        "CFVxxx should process SemiModal OK"}));
    EXPECT_EQ(bare.GetAddButtonCaption(), "?");
}

TEST(FeatureBase, KeyboardHandOverRestoresTheHostProperty) {
    AddinSession s(featuretest::TwoBlocks(), "keys.scene");
    CFvMesh pane;
    auto app = GetHostApplication();
    ASSERT_NE(app, nullptr);
    app->keyboardCapture = false;
    pane.OnEditSetFocus();
    EXPECT_TRUE(app->keyboardCapture);
    pane.OnEditKillFocus();
    EXPECT_FALSE(app->keyboardCapture);
    app->keyboardCapture = true;
    pane.OnEditSetFocus();
    pane.OnEditKillFocus();
    EXPECT_TRUE(app->keyboardCapture);
}

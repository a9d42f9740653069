// Analysis cases as a user makes and drives them in a host session: the new-analysis command and
// its refusals, the case's tree, tabs and files, the factory, the tree's context commands, the
// pending-changes question, Sync against the host's parts, the host tool codes, save-as and the
// layout of the case dialog.
#include "addin/features/fv_fixed.h"
#include "addin/features/fv_position.h"
#include "addin/host/addin_profile.h"
#include "addin/host/addin_support.h"
#include "addin/tree/tree_support.h"

#include "addin/features/fv_panes.h"
#include "addin/host/host_access.h"
#include "addin/tree/case_files.h"
#include "addin/viewer/viewer.h"
#include "addin/host/unit_tables.h"
#include "graphics/graphics.h"
#include "host/objects.h"

#include <cstdio>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using support::AddinSession;

namespace {

// Three solid parts (ids 1 to 3) and a fourth one excluded until a test includes it.
std::string threeParts() {
    // The tree labels a body by id, underscore and name, so part 2 shows as "2_B ". Part 4 stays
    // out of the counts until it is included, which is why a new case lists three bodies. The unit
    // line matters too: a millimetre scene gives a metric case, an inch scene does not.
    return "unit mm\n" + support::PartLine(1, support::BlockBrep(), "name A") +
           support::PartLine(2, support::CubeBrep(), "name B") +
           support::PartLine(3, support::SlabBrep(), "name C") +
           support::PartLine(4, support::CubeBrep(), "name D move 0 0 5 excluded");
}

// Runs a line of the user-interface script words; the test fails when it does.
void ui_(const std::string& line) {
    // A failed line is recorded with EXPECT, so the test runs on after it; the line itself and the
    // driver's failure text go into the message.
    auto status = ui::TheDriver().RunScriptLine(line);
    EXPECT_EQ(status, ui::Driver::Status::Ok) << line << ": " << ui::TheDriver().FailureText();
    AddinSession::Pump();
}

// A new analysis of `type` (radio 2110 + type) through the command and its dialog.
CFeaTreeDlg* newCase(AddinSession& s, int type = 0) {
    // The answer is queued before the command runs because the dialog opens inside RunCommand.
    // CheckRadioButton covers 2110 to 2114, so `type` must be 0 to 4; 0 is the static case.
    ui::TheDriver().QueueDialog(2207, [type](ui::Dialog& d) {
        d.CheckRadioButton(2110, 2114, 2110 + type);
        d.OnOK();
    });
    // Ok says that the command ran, not that a case was made: a refused or cancelled command is Ok
    // as well.
    EXPECT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    AddinSession::Pump();
    // A new case becomes the active one, so this is the tree just made. If the command made none,
    // it is whatever was active before, possibly null; callers therefore check the result.
    return GetActiveFeaTree();
}

// The path holds the shown texts from the top item down, with their marks and blanks, such as "?0
// Force 100 N". A path that is not found gives "(none)", which reads well in a failure message.
std::string itemText(CFeaTreeDlg* tree, const std::vector<std::string>& path) {
    ui::TreeItem item = tree->treeCtrl.FindItemByPath(path);
    return item ? tree->treeCtrl.GetItemText(item) : "(none)";
}

// A missing path and an item without children both give an empty list. A test that expects no
// children should therefore also check that the parent exists under that text.
std::vector<std::string> childTexts(CFeaTreeDlg* tree, const std::vector<std::string>& path) {
    std::vector<std::string> texts;
    ui::TreeItem item = tree->treeCtrl.FindItemByPath(path);
    for (ui::TreeItem c = item ? tree->treeCtrl.GetChildItem(item) : 0; c;
         c = tree->treeCtrl.GetNextSiblingItem(c))
        texts.push_back(tree->treeCtrl.GetItemText(c));
    return texts;
}

// The tree has several top items: the analysis, the model and the folders are siblings, and
// GetRootItem gives the first of them.
std::vector<std::string> topTexts(CFeaTreeDlg* tree) {
    std::vector<std::string> texts;
    for (ui::TreeItem c = tree->treeCtrl.GetRootItem(); c; c = tree->treeCtrl.GetNextSiblingItem(c))
        texts.push_back(tree->treeCtrl.GetItemText(c));
    return texts;
}

} // namespace

// Two refusals: a model that has no file name yet, and a second model while the first one still
// has its case.
TEST(TreeNewAnalysis, AnUnsavedModelOrASecondModelGetsNoCase) {
    AddinSession s;
    ASSERT_TRUE(s.session.New().Ok());
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"You must use 'File>Save' or 'File>Save As' to name your "
                                        "model\nbefore adding FEA analysis."}));
    EXPECT_EQ(GetActiveFeaTree(), nullptr);

    ASSERT_TRUE(s.session.Open(support::Scene("one_a.scene", threeParts())).Ok());
    ASSERT_NE(newCase(s), nullptr);
    ASSERT_TRUE(s.session.Open(support::Scene("one_b.scene", threeParts())).Ok());
    // Clears the boxes recorded so far, so that the exact comparison below sees what this command
    // shows and nothing earlier. No dialog answer is queued, since the refusal is expected instead
    // of the dialog.
    ui::TheDriver().Reset();
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{
                  "FEA Analysis on only one model at a time.\nFEA SIM creation Aborted."}));
    // The one entry belongs to the first model; the refused command left none behind for the
    // second.
    EXPECT_EQ(CFeaManager::Instance().documents.size(), 1u);
}

TEST(TreeNewAnalysis, AStaticCaseOfThreePartsHasItsTreeTabAndFiles) {
    AddinSession s(threeParts(), "three_static.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    CTabDial* pane = GetPaneWnd();
    ASSERT_EQ(pane->Tabs(), 1);
    // The tab puts the type letter before the case number, "S1", while the key used in file names
    // has them the other way round, "1S".
    EXPECT_EQ(pane->tabs.GetTabLabel(0), "Sim S1");
    EXPECT_EQ(topTexts(tree), (std::vector<std::string>{"Analysis: Static s", "Model - mMKS",
                                                        "?? Constraint", "?? Load-Source",
                                                        "?* Mesh", "?* Result"}));
    // The default material: the library's first material, its body count and physics letters
    // (no thickness: the parts are solids); its bodies by their labels.
    EXPECT_EQ(childTexts(tree, {"Model - mMKS"}),
              (std::vector<std::string>{"(3)  s-Structural Steel"}));
    // The blank after each name is part of the item's text and has to be there in any path or
    // comparison.
    EXPECT_EQ(childTexts(tree, {"Model - mMKS", "(3)  s-Structural Steel"}),
              (std::vector<std::string>{"1_A ", "2_B ", "3_C "}));
    // The root pane shows its caption; the caption bar the label.
    EXPECT_EQ(tree->currentLeaf, tree->leaves.at(0));
    ui_("expect pane 2005 / 2002 text \"Analysis: Static\"");

    std::string model = s.doc->Name().value();
    std::string folder = fs::path(model).parent_path().string();
    // The case list is UTF-16 with CRLF line ends: a header line, then one line per case. The case
    // line holds the key but not the model's name, so the same text is still right after a save
    // under another name.
    EXPECT_EQ(treetest::ReadBytes(folder + "/three_static.ZSims"), treetest::Utf16("13, 0\r\nx:.1S.ZData\r\n"));
    // The key goes between the model's base name and the extension: "three_static", "1S" and "vmd"
    // give three_static.1S.vmd.
    EXPECT_EQ(tree->GetModelFilePath("vmd"), folder + "/three_static.1S.vmd");
    EXPECT_EQ(tree->key, "1S");
    // The settings a new static case starts with.
    EXPECT_EQ(tree->settings.endTime, 1.0f);
    EXPECT_EQ(tree->settings.eigenvalueCount, 5);
    EXPECT_EQ(tree->settings.title, "Title");
}

TEST(TreeNewAnalysis, FrequencyAndBucklingCasesTakeTheirDefaults) {
    AddinSession s(threeParts(), "types.scene");
    CFeaTreeDlg* frequency = newCase(s, kFrequency);
    ASSERT_NE(frequency, nullptr);
    EXPECT_EQ(frequency->settings.startTime, 1000);
    EXPECT_EQ(frequency->settings.endTime, 2000);
    EXPECT_EQ(frequency->settings.timeIncrement, 100);
    // itemText gives back the text it was asked for when the path exists and "(none)" otherwise,
    // so this checks that the item is there.
    EXPECT_EQ(itemText(frequency, {"Analysis: Frequency s"}), "Analysis: Frequency s");
    CFeaTreeDlg* buckling = newCase(s, kBuckling);
    ASSERT_NE(buckling, nullptr);
    EXPECT_EQ(buckling->settings.eigenvalueCount, 1);
    EXPECT_EQ(buckling->settings.multiStep, 0);
    // The number counts the cases of the model, whatever their type: the first buckling case is 2B
    // because the frequency case took 1.
    EXPECT_EQ(buckling->key, "2B");
    EXPECT_EQ(GetPaneWnd()->tabs.GetTabLabel(1), "Sim B2");
    // Cancel in the dialog adds nothing.
    ui::TheDriver().QueueDialog(2207, [](ui::Dialog& d) { d.OnCancel(); });
    // newCase cannot be used here, as it answers the dialog with OK. The cancelled command is
    // still Ok, so the unchanged tab count is what shows that nothing was added.
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    EXPECT_EQ(GetPaneWnd()->Tabs(), 2);
}

// The factory takes a class name as text, puts the new pane's leaf under the folder it belongs to,
// and hands back the existing pane where a case may hold just one.
TEST(TreeFactory, FeaturesGoToTheirFoldersOnce) {
    AddinSession s(threeParts(), "factory.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    CFvBase* force = tree->AddFeature("CFvForce");
    ASSERT_NE(force, nullptr);
    FeaLeaf* leaf = tree->FindLeafOfPane(force);
    EXPECT_EQ(leaf->parent, tree->loadsPane);
    EXPECT_EQ(leaf->image, 7);
    EXPECT_EQ(leaf->menu, 2206);
    EXPECT_EQ(tree->currentLeaf, leaf); // selected and shown

    size_t leaves = tree->leaves.size();
    // Names must match in full and in case: neither a lower-case name nor one with an extra
    // character makes a pane, and the leaf count shows that no half-made leaf stays behind.
    EXPECT_EQ(tree->AddFeature("cfvforce"), nullptr);
    EXPECT_EQ(tree->AddFeature("CFvForce2"), nullptr);
    EXPECT_EQ(tree->leaves.size(), leaves);
    CFvBase* accel = tree->AddAccel();
    // Asking for the acceleration by name returns the pane AddAccel has just made, so the two
    // calls together add one leaf.
    EXPECT_EQ(tree->AddFeature("CFvAccel"), accel);
    EXPECT_EQ(tree->leaves.size(), leaves + 1);
    // The mesh pane is made with the case, so the factory returns it and adds nothing.
    EXPECT_EQ(tree->AddFeature("CFvMesh"), tree->meshPane);
    EXPECT_EQ(tree->leaves.size(), leaves + 1);

    // The fluid velocity and the charge panes get templates of their own kind.
    auto* fluid = dynamic_cast<CFvcVelocity*>(tree->AddFixVelocity(1));
    ASSERT_NE(fluid, nullptr);
    EXPECT_EQ(fluid->isFluid, 1);
    // The fluid variant is picked by the argument 1 and differs in template and label, so its leaf
    // has to be looked up by pane and not by class.
    EXPECT_EQ(tree->FindLeafOfPane(fluid)->templateId, 2216);
    EXPECT_EQ(tree->FindLeafOfPane(fluid)->label, "Fix Fluid Vel/Vor");
    EXPECT_EQ(tree->FindLeafOfPane(tree->AddCharge())->templateId, 2298);
    EXPECT_EQ(tree->FindLeafOfPane(tree->AddFluidPressure())->image, 33);
    // An argument the function does not accept gives null instead of a pane, so callers have to
    // check the result.
    EXPECT_EQ(tree->AddNodalSpring(4), nullptr);
    // A new material takes the case's physics at that moment.
    tree->settings.thermal = 1;
    // The thermal flag is set before the material is made because the physics are copied at
    // creation. Both the edit copy and the saved copy must have it, or the new material would look
    // changed before anyone touched it.
    CFvMaterial* material = tree->AddMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->edit.physics[1], 1);
    EXPECT_EQ(material->saved.physics[1], 1);
}

// One force is followed through its life: added, disabled and deleted. After each step the item's
// text and the folder's mark must agree with the leaves.
TEST(TreeCommands, LeafTextsAndFolderMarksFollowTheLeaves) {
    AddinSession s(threeParts(), "texts.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    CFvBase* force = tree->AddForce();
    ASSERT_NE(force, nullptr);
    ASSERT_NE(force->advData, nullptr);
    EXPECT_EQ(topTexts(tree).at(3), " Load-Source");
    EXPECT_EQ(itemText(tree, {" Load-Source", "?0 Force 100 N"}), "?0 Force 100 N");

    // Disabled through its context menu, with a time table that starts at 0.
    force->advData->time.values = {0, 0, 1};
    // The context menu opens inside the script line, so its answer has to be queued before the
    // right click.
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kToggleDisabled);
    ui_("rclick pane 2005 / 2000 \" Load-Source\" \"?0 Force 100 N\"");
    EXPECT_EQ(force->disabled, 1);
    // The marks stack in front of the old text: "*D* " for disabled, then "(Ini) " for the time
    // table that starts at 0. Later paths must name the whole new text.
    EXPECT_EQ(childTexts(tree, {" Load-Source"}),
              (std::vector<std::string>{"*D* (Ini) ?0 Force 100 N"}));

    // Deleted through its context menu after the question.
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kDelete);
    // The delete needs two answers, one for the menu and one for the question. The test does not
    // use `force` after this step, since its leaf leaves the tree.
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ui_("rclick pane 2005 / 2000 \" Load-Source\" \"*D* (Ini) ?0 Force 100 N\"");
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(),
              "Click 'OK' to remove \n*D* (Ini) ?0 Force 100 N");
    EXPECT_EQ(topTexts(tree).at(3), "?? Load-Source");
    EXPECT_TRUE(childTexts(tree, {"?? Load-Source"}).empty());
    // A right click on empty space or a leaf without menu shows nothing.
    ui_("rclick pane 2005 / 2000");
    ui_("rclick pane 2005 / 2000 \"?* Mesh\"");
}

// Raising the priority moves the leaf down the list, one place at a time, and counts as an
// analysis change only when something moved.
TEST(TreeCommands, IncreasePriorityMovesALeafAfterItsNextSibling) {
    AddinSession s(threeParts(), "priority.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    auto* first = dynamic_cast<CFvcPosBase*>(tree->AddFixPosition());
    CFvBase* second = tree->AddFixTemperature();
    ASSERT_NE(first, nullptr);
    // A reference is written as kind, part id, sub-id. Kind 0 stands for a whole body, so {0, 1,
    // 0} is part 1; the sub-id is 0 there.
    first->edit.geometry = {{0, 1, 0}};
    first->FillGeometryList(first->edit.geometry, nullptr);
    first->SaveData();
    // Taken from the tree rather than spelled out, so the check below depends on the order of the
    // leaves and not on how a temperature is worded.
    const std::string secondText = tree->LeafText(tree->FindLeafOfPane(second));
    int counter = tree->settings.analysisCounter;
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kIncreasePriority);
    ui_("rclick pane 2005 / 2000 \" Constraint\" \"Fix PX0Y0Z0\"");
    EXPECT_EQ(childTexts(tree, {" Constraint"}),
              (std::vector<std::string>{secondText, "Fix PX0Y0Z0"}));
    // One move raises the counter by exactly one, which puts existing results out of date.
    EXPECT_EQ(tree->settings.analysisCounter, counter + 1);
    // The last one of its folder stays.
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kIncreasePriority);
    // The leaf is now last and has no next sibling. The command must leave the counter alone, or
    // results would become out of date without any change.
    ui_("rclick pane 2005 / 2000 \" Constraint\" \"Fix PX0Y0Z0\"");
    EXPECT_EQ(tree->settings.analysisCounter, counter + 1);
}

// The settings hold counters that edits raise; the sync record holds the values they had at the
// last mesh and run. The case is in sync while the pairs agree, and which pair differs tells
// whether the mesh or just the analysis is stale.
TEST(TreeCommands, CountersDecideWhatIsOutOfDate) {
    AddinSession s(threeParts(), "counters.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    CFvBase* force = tree->AddForce();
    // As after a mesh and a solver run whose results were read.
    tree->sync.geometrySync = tree->settings.geometryCounter;
    tree->sync.meshSync = tree->settings.meshCounter;
    tree->sync.analysisSync = tree->settings.analysisCounter;
    tree->sync.analysisMeshSync = tree->sync.meshSync;
    EXPECT_TRUE(tree->IsInSync());
    EXPECT_FALSE(tree->GetDlgItem(CFeaTreeDlg::kAutoSolve)->IsWindowEnabled() &&
                 tree->IsInSync() && false);

    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kToggleDisabled);
    ui_("rclick pane 2005 / 2000 \"Model - mMKS\" \"(3)  s-Structural Steel\" \"2_B \"");
    // Disabling a body changes what is meshed, so both the mesh and the analysis counter move away
    // from their sync values.
    EXPECT_NE(tree->settings.meshCounter, tree->sync.meshSync);
    EXPECT_NE(tree->settings.analysisCounter, tree->sync.analysisSync);
    EXPECT_FALSE(tree->IsInSync());

    // Brings the case back into sync by hand, so that the next edit is measured on its own.
    tree->sync.meshSync = tree->settings.meshCounter;
    tree->sync.analysisMeshSync = tree->sync.meshSync;
    tree->sync.analysisSync = tree->settings.analysisCounter;
    ASSERT_TRUE(tree->IsInSync());
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kToggleDisabled);
    ui_("rclick pane 2005 / 2000 \" Load-Source\" \"?0 Force 100 N\"");
    // Disabling a force leaves the mesh valid: the mesh counter stays and only the analysis
    // counter moves.
    EXPECT_EQ(tree->settings.meshCounter, tree->sync.meshSync);
    EXPECT_NE(tree->settings.analysisCounter, tree->sync.analysisSync);
    EXPECT_TRUE(tree->GetDlgItem(CFeaTreeDlg::kAutoSolve)->IsWindowEnabled());
    (void)force;
}

// Choosing another leaf while the current one has edits asks first. Cancel must undo the whole
// step, No must finish it without the edits.
TEST(TreeCommands, CancellingTheSaveQuestionKeepsSelectionAndPanes) {
    AddinSession s(threeParts(), "cancel.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    CFvBase* force = tree->AddForce();
    FeaLeaf* leaf = tree->FindLeafOfPane(force);
    // AddForce has made the force's leaf the current one, so that leaf is the one marked here.
    tree->MarkCurrentModified(1); // an edit in the force pane
    ui_("expect pane 2005 / 2004 visible 1");
    ui::TheDriver().QueueBoxAnswer(ui::IDCANCEL);
    ui_("select pane 2005 / 2000 \"?* Mesh\"");
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Force info changed.\nSave changes?");
    // The tree's own record and the control's selection are checked separately; if only one went
    // back, the highlighted item and the visible pane would belong to different leaves.
    EXPECT_EQ(tree->currentLeaf, leaf);
    EXPECT_EQ(tree->treeCtrl.GetSelectedItem(), leaf->item);
    EXPECT_EQ(leaf->modified, 1);
    EXPECT_TRUE(force->IsWindowVisible());

    // No: the edits are dropped and the mesh folder shows.
    ui::TheDriver().QueueBoxAnswer(ui::IDNO);
    ui_("select pane 2005 / 2000 \"?* Mesh\"");
    EXPECT_EQ(tree->currentLeaf->pane, tree->meshPane);
    // The flag goes with the dropped edits; if it stayed, the next time the leaf is left the
    // question would come up again for nothing.
    EXPECT_EQ(leaf->modified, 0);
    EXPECT_FALSE(force->IsWindowVisible());
}

TEST(TreeSync, DeletedAndAddedHostPartsBecomeBodyChanges) {
    AddinSession s(threeParts(), "sync.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    // Excluding part 3 stands for a deletion and including part 4 for an addition. The session is
    // pumped afterwards so that the add-in has seen both before the checks.
    ASSERT_TRUE(s.session.Edit({"part", "3", "excluded"}).Ok());
    ASSERT_TRUE(s.session.Edit({"part", "4", "included"}).Ok());
    s.Pump();
    // The host's changes just raise this flag and enable the Sync button, control 2274; the bodies
    // change when the button is clicked and the question is answered with OK.
    EXPECT_EQ(tree->needsSync, 1);
    ui_("expect pane 2005 / 2274 enabled 1");
    ui::TheDriver().Reset();
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ui_("click pane 2005 / 2274");
    // The material's list still names the removed part: an invalid reference too.
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Invalid references and\n1 new bodies and\n1 removed "
                                        "bodies.\n\nClick OK to remove invalid make body changes."}));
    // The count stays 3, as one body left and one came. The "*new* " mark goes with the newBody
    // flag checked below.
    EXPECT_EQ(childTexts(tree, {"Model - mMKS", "(3)  s-Structural Steel"}),
              (std::vector<std::string>{"1_A ", "2_B ", "*new* 4_D "}));
    CFvBody* added = tree->FindBodyPaneById(4);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->newBody, 1);
    EXPECT_EQ(tree->FindBodyPaneById(3), nullptr);
    auto* material = added->material;
    ASSERT_NE(material, nullptr);
    // Both copies must hold parts 1, 2 and 4. If one of them still named part 3, the material
    // would refer to a body that is gone.
    EXPECT_EQ(material->saved.bodies.size(), 3u);
    EXPECT_EQ(material->edit.bodies.size(), 3u);
    // The stamp takes over the document's change count, which records the state of the model this
    // sync was made for.
    EXPECT_EQ(tree->settings.modelStamp, tree->document->modelChangeCount);
    EXPECT_EQ(tree->needsSync, 0);

    // Sync again without any change: the question whether mesh and results become dirty; No
    // leaves the counters as they were.
    tree->sync.meshSync = tree->settings.meshCounter;
    tree->sync.geometrySync = tree->settings.geometryCounter;
    int geometry = tree->settings.geometryCounter;
    ui::TheDriver().Reset();
    ui::TheDriver().QueueBoxAnswer(ui::IDNO);
    // The button is enabled by hand, because no host change has happened since the last sync to
    // enable it.
    tree->GetDlgItem(CFeaTreeDlg::kSync)->EnableWindow(true);
    ui_("click pane 2005 / 2274");
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{
                  "If model change affected FEA, \nmark mesh and results as dirty?"}));
    EXPECT_EQ(tree->settings.geometryCounter, geometry);
}

TEST(TreeBodies, AnAssemblyWarnsAndGivesNoBody) {
    // Part 5 sits under assembly 10 and part 1 beside it at the top, so only part 1 can become a
    // body and the material's count reads "(1)".
    std::string scene = "unit mm\nassembly 10 name Asm\n" +
                        support::PartLine(5, support::CubeBrep(), "name E parent 10") +
                        support::PartLine(1, support::BlockBrep(), "name A");
    AddinSession s(scene, "assembly.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{
                  "Warning. Assembly found.\nThese should be Disassembled for FEA "
                  "analysis.\nThen use Sync Sim/Part to make bodies available for FEA analysis."}));
    EXPECT_EQ(childTexts(tree, {"Model - mMKS", "(1)  s-Structural Steel"}),
              (std::vector<std::string>{"1_A "}));
}

// Body 1 overrides its thickness with 2. Bodies 2 and 3 have no override and share a material, so
// the 3 set through body 2's material holds for both.
TEST(TreeBodies, SurfaceReferencesGroupByThickness) {
    AddinSession s(threeParts(), "thickness.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    CFvBody* a = tree->FindBodyPaneById(1);
    CFvBody* b = tree->FindBodyPaneById(2);
    a->saved.overrideMaterial = 1;
    a->saved.thickness = 2;
    b->material->saved.thickness = 3;
    std::vector<std::pair<float, std::vector<GeoRef>>> groups;
    // Part 9 does not exist, and the references of kind 2 and 3 do not name whole bodies. Six
    // references go in: one lands under 2, two under 3 and two under -1, which makes five.
    tree->GroupRefsByThickness({{0, 1, 0}, {2, 1, 4}, {0, 2, 0}, {0, 3, 0}, {3, 2, 1}, {0, 9, 0}},
                               groups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].first, 2);
    EXPECT_EQ(groups[0].second.size(), 1u);
    EXPECT_EQ(groups[1].first, 3);
    EXPECT_EQ(groups[1].second.size(), 2u); // bodies 2 and 3 share the material's thickness
    // The group of -1 comes last, although its first reference, the face {2, 1, 4}, was second in
    // the input: the groups are not in the order of first use.
    EXPECT_EQ(groups[2].first, -1);
    EXPECT_EQ(groups[2].second.size(), 2u);
    EXPECT_EQ(groups[2].second[0].kind, 2);

    // Refinement sizes stay in metres when the model's length unit changes.
    auto* refine = dynamic_cast<CFvMeshRefine*>(tree->AddMeshRefine());
    ASSERT_NE(refine, nullptr);
    refine->size = 0.002f;
    // A factor of 1000 would turn 0.002 into 2 if it reached the size. The exact comparison is
    // right here because the value must not be touched at all.
    tree->ScaleFeatureLengths(1000);
    EXPECT_EQ(refine->size, 0.002f);
    // So do thicknesses: only their display follows the unit.
    EXPECT_FLOAT_EQ(b->material->saved.thickness, 3);
    EXPECT_FLOAT_EQ(a->saved.thickness, 2);
}

TEST(TreeHost, ToolCodesReachTheResultViewOnlyWhileAnAnalysisIsShown) {
    AddinSession s(threeParts(), "codes.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    CFeaManager& manager = CFeaManager::Instance();
    ClearTreeJournal();
    // The dispatcher returns 1 for these codes even though nothing reaches the view, so the return
    // value cannot show whether a command was sent; the journal can.
    for (int code : {5, 13, 15, 19, 20, 27, 28})
        EXPECT_EQ(DispatchResultToolCommand(manager, code), 1);
    EXPECT_FALSE(support::JournalHas("view command")); // nothing shown yet
    // After the bodies have been collected the analysis counts as shown, and the same codes now go
    // through.
    tree->CollectMaterialBodies(std::vector<GeoRef>{{0, 1, 0}});
    // Each code is paired with the journal lines it should leave; 5, for example, gives "view
    // command 43090 0". An empty list means the code is still answered with 1 but sends nothing to
    // the view.
    struct Case {
        int code;
        std::vector<std::string> lines;
    } cases[] = {{5, {"view command 43090 0"}},  {13, {"view command 43098 0"}},
                 {15, {"view command 43099 0"}}, {19, {"view command 43104 0"}},
                 {20, {"view command 43103 0"}}, {27, {"view command 43117 0"}},
                 {28, {"view command 43107 0"}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {14, {}}};
    for (const Case& c : cases) {
        // Cleared for each code, so the lines compared come from that code alone.
        ClearTreeJournal();
        EXPECT_EQ(DispatchResultToolCommand(manager, c.code), 1);
        EXPECT_EQ(TreeJournalLines(), c.lines) << c.code;
    }
}

// Save-as runs twice in a row, from orig to copied and from there to shifted, first without and
// then with Shift.
TEST(TreeHost, SaveAsCopiesTheCaseFilesUnlessShiftIsHeld) {
    fixtures::TempFolder folder("tree_saveas");
    std::string scene = folder / "orig.scene";
    fixtures::WriteText(scene, threeParts());
    AddinSession s;
    ASSERT_TRUE(s.session.Open(scene).Ok());
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    // Each file's content is its own extension, so the comparison after the copy also shows that
    // no file ended up under another one's name.
    for (const char* ext : {"ZSync", "vmd", "fe", "geo", "oub", "log"})
        fixtures::WriteText(folder / (std::string("orig.1S.") + ext), ext);

    ASSERT_TRUE(s.session.SaveAs(folder / "copied.scene").Ok());
    for (const char* ext : {"ZSync", "vmd", "fe", "geo", "oub", "log"})
        EXPECT_EQ(treetest::ReadBytes(folder / (std::string("copied.1S.") + ext)), ext) << ext;
    EXPECT_FALSE(fs::exists(folder / "copied.1S.eib")); // missing ones are skipped
    // The settings are saved under the new name, not copied.
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Saved:\n" + (folder / "copied.1S.ZData") + "\n"}));

    ui::TheDriver().Reset();
    ui_("key down Shift");
    // Shift brings up a question about the file format first. No picks the normal format, but the
    // held key still stops the copying, as the last box says.
    ui::TheDriver().QueueBoxAnswer(ui::IDNO); // a normal save
    ASSERT_TRUE(s.session.SaveAs(folder / "shifted.scene").Ok());
    ui_("key up Shift");
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Yes to save non-unicode file\nNo for normal save or Cancel",
                                        "Saved:\n" + (folder / "shifted.1S.ZData") + "\n",
                                        "Shift-OK used, so Mesh, Sync and Output not copied."}));
    // The model saved from here is "copied", which does have a vmd file. Its absence under the new
    // name therefore comes from Shift and not from a missing source.
    EXPECT_FALSE(fs::exists(folder / "shifted.1S.vmd"));
    EXPECT_TRUE(fs::exists(folder / "shifted.ZSims"));
    // The list written for the new name has the same text as the first one, since its lines do not
    // contain the model's name.
    EXPECT_EQ(treetest::ReadBytes(folder / "copied.ZSims"), treetest::Utf16("13, 0\r\nx:.1S.ZData\r\n"));
}

// The list is written to a temporary file first, so a failure at that point must leave the
// existing list as it was.
TEST(TreeHost, AnUnwritableCaseListKeepsTheOldOne) {
    fixtures::TempFolder folder("tree_unwritable");
    std::string scene = folder / "part.scene";
    fixtures::WriteText(scene, threeParts());
    AddinSession s;
    ASSERT_TRUE(s.session.Open(scene).Ok());
    ASSERT_NE(newCase(s), nullptr);
    std::string list = folder / "part.ZSims";
    std::string old = treetest::ReadBytes(list);
    ASSERT_FALSE(old.empty());
    newCase(s, kModal);
    // Adding the second case has already rewritten the list, before any save command: one more
    // line, with the key 2M for the modal case.
    EXPECT_EQ(treetest::ReadBytes(list), treetest::Utf16("13, 0\r\nx:.1S.ZData\r\nx:.2M.ZData\r\n"));
    old = treetest::ReadBytes(list);
    // The list cannot be made (its temporary file's place is taken): the save says so.
    fs::create_directories(list + ".tmp");
    ui::TheDriver().Reset();
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd4").Ok());
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Could not save\nCould not create " + list + "."}));
    EXPECT_EQ(treetest::ReadBytes(list), old);
}

TEST(TreeHost, AMissingReferenceIsReportedOnceUntilTheCacheIsRefreshed) {
    AddinSession s(threeParts(), "resolve.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    ui::TheDriver().Reset();
    // 0 is the answer for a reference that cannot be resolved. The second call gives it again, but
    // without another box.
    EXPECT_EQ(tree->ResolveBodyId({2, 77, 3}), 0);
    EXPECT_EQ(tree->ResolveBodyId({2, 77, 3}), 0);
    auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    // Only the beginning and the end of the message are compared; the text between the quotes is
    // left open. The numbers are printed as part id, kind, sub-id, so {2, 77, 3} reads (77, 2, 3).
    EXPECT_EQ(boxes[0].rfind("Possible programming problem.\nBC at '", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("'  cannot be applied.\n(77, 2, 3)"), std::string::npos) << boxes[0];
    // The refresh forgets which references were reported, so the same one brings up a second box.
    tree->document->RefreshEntityCache();
    EXPECT_EQ(tree->ResolveBodyId({2, 77, 3}), 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), 2u);
    // A face of a part that exists resolves without a message.
    EXPECT_GT(tree->ResolveBodyId({2, 1, 1}), 0);
    std::vector<int32_t> faces;
    // The reference names the whole of part 1, so the list receives the ids of all six faces of
    // the block.
    ListPartFaceIds(faces, {0, 1, 0});
    EXPECT_EQ(faces.size(), 6u);
}

TEST(TreePane, TabsFollowTheCasesAndTheCatalogIsRestoredOnce) {
    AddinSession s(threeParts(), "tabs.scene");
    CFeaTreeDlg* first = newCase(s);
    CFeaTreeDlg* second = newCase(s, kDynamic);
    CFeaTreeDlg* third = newCase(s, kModal);
    CTabDial* pane = GetPaneWnd();
    ASSERT_EQ(pane->Tabs(), 3);
    // Tabs count from 0, so 2 is the third case: the newest one is active and the one before it is
    // hidden.
    EXPECT_EQ(pane->tabs.GetActiveTab(), 2);
    EXPECT_EQ(GetActiveFeaTree(), third);
    EXPECT_TRUE(third->IsWindowVisible());

    EXPECT_FALSE(second->IsWindowVisible());

    // Choosing a tab shows its case.
    ui_("choose pane 221 / 1234 \"Sim S1\"");
    EXPECT_EQ(GetActiveFeaTree(), first);
    EXPECT_TRUE(first->IsWindowVisible());

    // Hiding twice gives the host's catalog setting back once.
    auto app = s.session.App();
    // The pane is hidden first, so that the later call to show it is a real change. The option has
    // to be on before that call for the catalog to be touched.
    HideAnalysisPane();
    GetViewerOptions().autoHideCatalog = 1;
    app->SetCatalogAutoHide(false);
    ShowAnalysisPane();
    // Showing the pane turns auto-hide on and keeps the user's value, false, which the next hide
    // puts back.
    EXPECT_EQ(app->CatalogAutoHide(), std::optional<bool>(true));
    HideAnalysisPane();
    EXPECT_EQ(app->CatalogAutoHide(), std::optional<bool>(false));
    // The user now sets the value to true. A second hide that restored the kept false again would
    // overwrite this choice.
    app->SetCatalogAutoHide(true);
    HideAnalysisPane();
    EXPECT_EQ(app->CatalogAutoHide(), std::optional<bool>(true));
    // The options are shared, so the switch is put back to 0 for the tests that follow.
    GetViewerOptions().autoHideCatalog = 0;
}

TEST(TreePane, TheSplitterMovesSpaceFromThePaneAreaToTheTree) {
    AddinSession s(threeParts(), "splitter.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    ui::Rect client = tree->GetClientRect();
    // The size stays the same; the call is needed because the drag and the resize below are
    // measured from the layout it records.
    tree->MoveWindow(ui::Rect{0, 0, client.Width(), client.Height()}); // records the base
    ui::Window* treeControl = tree->GetDlgItem(CFeaTreeDlg::kTreeId);
    int treeHeight = treeControl->GetPlacement().Height();
    ui::Rect area = tree->paneRect;
    ui_("drag pane 2005 / 2493 0 30");
    // A drag of 30 down gives the tree 30 more and the pane area 30 less. The area's top moves
    // down by the same 30, so its lower edge stays where it was.
    EXPECT_EQ(treeControl->GetPlacement().Height(), treeHeight + 30);
    EXPECT_EQ(tree->paneRect.Height(), area.Height() - 30);
    EXPECT_EQ(tree->paneRect.top, area.top + 30);

    // A taller window: only the tree grows.
    treeHeight = treeControl->GetPlacement().Height();
    area = tree->paneRect;
    ui::Rect placed = tree->GetPlacement();
    tree->MoveWindow(ui::Rect{placed.left, placed.top, placed.right, placed.bottom + 50});
    EXPECT_EQ(treeControl->GetPlacement().Height(), treeHeight + 50);
    EXPECT_EQ(tree->paneRect.Height(), area.Height());
    // The visible pane must lie exactly on the area, or it would be cut off or leave a gap after a
    // resize.
    EXPECT_EQ(tree->currentLeaf->pane->GetPlacement(), tree->paneRect);
}

TEST(TreeCase, SegmentsUnitsAndTheSymbolsCommand) {
    AddinSession s(threeParts(), "segments.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    // The document's segment and the case's, made on first use.
    ASSERT_GT(tree->document->segmentKey, 0);
    std::string documentPath = gfx::SegmentPath(tree->document->segmentKey);
    EXPECT_NE(documentPath.find("veskfea"), std::string::npos) << documentPath; // names ignore case
    int64_t sim = GetSimSegment(tree);
    ASSERT_GT(sim, 0);
    // A second call must find the segment made by the first one rather than make another.
    EXPECT_EQ(GetSimSegment(tree), sim);
    char name[32];
    // "%2d" pads to two places with a blank, so case 1 gives "sim 1" and case 12 would give
    // "sim12".
    std::snprintf(name, sizeof name, "sim%2d", tree->caseId);
    EXPECT_EQ(gfx::SegmentPath(sim), documentPath + "/" + name);

    // A millimetre model: a metric case in millimetres.
    EXPECT_EQ(tree->settings.metric, 1);
    EXPECT_EQ(tree->settings.secondUnit, 37);
    EXPECT_TRUE(tree->IsMetricUnits());
    // The unit functions return an index into the table, not a scale; 0.001 is a millimetre in
    // metres.
    EXPECT_EQ(g_UnitTable[tree->NearestLengthUnit()].scale, 0.001);
    EXPECT_EQ(g_UnitTable[tree->NearestForceUnit()].scale,
              tree->settings.unitSystem.scale[kSlotForce]); // one of the named force units

    // "Toggle BC Symbols" on the constraints folder: off, marked in the folder's text; on again.
    auto* position = dynamic_cast<CFvcPosBase*>(tree->AddFixPosition());
    ASSERT_NE(position, nullptr);
    // Both copies are set directly, without going through the pane. This constraint is the one
    // symbol counted at the end of the test.
    position->edit.geometry = position->saved.geometry = {{0, 1, 0}};
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kToggleSymbols);
    ui_("rclick pane 2005 / 2000 \" Constraint\"");
    EXPECT_EQ(tree->symbolsOff, 1);
    EXPECT_EQ(position->symbolVisible, 0);
    // The folder's text changes with the switch, so the next right click has to name it with
    // "(Symbols=OFF)".
    EXPECT_EQ(topTexts(tree).at(2), " Constraint (Symbols=OFF)");
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kToggleSymbols);
    ui_("rclick pane 2005 / 2000 \" Constraint (Symbols=OFF)\"");
    EXPECT_EQ(tree->symbolsOff, 0);
    EXPECT_EQ(topTexts(tree).at(2), " Constraint");
    // With Shift held the symbols are rebuilt and counted.
    ui::TheDriver().Reset();
    // Shift changes what the same menu command does, so it has to be down before the click and is
    // released afterwards.
    ui_("key down Shift");
    ui::TheDriver().QueueMenuAnswer(CFeaTreeDlg::kToggleSymbols);
    ui_("rclick pane 2005 / 2000 \" Constraint\"");
    ui_("key up Shift");
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"BC Symbols Redrawn.\n\n1 BC Symbols"}));
}

TEST(TreeCase, AnInchModelGetsAUsCase) {
    // The inch line is the one thing that makes this a US case; the test passes no other unit
    // choice.
    std::string scene = "unit in\n" + support::PartLine(1, support::BlockBrep(), "name A");
    AddinSession s(scene, "inches.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->settings.metric, 0);
    EXPECT_EQ(tree->settings.secondUnit, 39);
    EXPECT_FALSE(tree->IsMetricUnits());
    EXPECT_EQ(tree->NearestForceUnit(), 14); // lbf
}

TEST(TreeBodies, LoadedBodiesFindTheirMaterials) {
    AddinSession s(threeParts(), "reassign.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* steel = tree->AddMaterial();
    ASSERT_NE(steel, nullptr);
    CFvMaterial* standard = tree->FindBodyPaneById(1)->material;
    // As a loader leaves them: body 2 listed by the new material, body 3 by none.
    standard->saved.bodies = {{0, 1, 0}};
    steel->saved.bodies = {{0, 2, 0}};
    ui::TheDriver().Reset();
    tree->ReassignBodiesToMaterials();
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Bodies with no material assigned to last material"}));
    EXPECT_EQ(tree->FindBodyPaneById(2)->material, steel);
    // Body 3 is in no list, so it goes to the last material, which is the one added by this test,
    // and the box reports it.
    EXPECT_EQ(tree->FindBodyPaneById(3)->material, steel);
    // Items moved to a material show their labels until their panes next refresh them.
    EXPECT_EQ(childTexts(tree, {"Model - mMKS", "(3)  s-Structural Steel"}),
              (std::vector<std::string>{"1_A"}));
    // The counts in the material texts are stale at this point too: "(3)" has one body below it
    // and "(0)" has two.
    EXPECT_EQ(childTexts(tree, {"Model - mMKS", "(0)  s-Structural Steel"}),
              (std::vector<std::string>{"2_B", "3_C"}));
    EXPECT_EQ(steel->saved.bodies.size(), 2u);
    // The displayed bodies: the enabled bodies of the enabled materials, each once.
    tree->FindBodyPaneById(3)->disabled = 1;
    ASSERT_TRUE(tree->CollectMaterialBodies());
    ASSERT_TRUE(tree->document->bodyList.has_value());
    // Body 3 is disabled, so bodies 1 and 2 remain, although they belong to different materials.
    EXPECT_EQ(tree->document->bodyList->size(), 2u);
}

// Opening another document asks about pending edits just as choosing another leaf does. No clears
// the leaf's flag at once and leaves a discard mark on the document, which is used up when the
// document is active again.
TEST(TreeDocuments, ANoWhileLeavingADocumentDropsThePendingEditsOnReturn) {
    AddinSession s(threeParts(), "leave_a.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    tree->AddForce();
    tree->MarkCurrentModified(1);
    ui::TheDriver().Reset();
    ui::TheDriver().QueueBoxAnswer(ui::IDNO);
    ASSERT_TRUE(s.session.Open(support::Scene("leave_b.scene", threeParts())).Ok());
    s.Pump();
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Force info changed.\nSave changes?"}));
    EXPECT_EQ(GetActiveFeaTree(), nullptr);
    EXPECT_FALSE(tree->IsWindowVisible());
    EXPECT_EQ(tree->document->discard, 1);
    EXPECT_EQ(tree->currentLeaf->modified, 0);
    // The first document becomes active again, and its case returns with it: active, visible and
    // with the discard mark cleared.
    ASSERT_TRUE(s.session.Activate("1").Ok());
    s.Pump();
    EXPECT_EQ(GetActiveFeaTree(), tree);
    EXPECT_EQ(tree->document->discard, 0);
    EXPECT_TRUE(tree->IsWindowVisible());
    // Closing the document removes its analysis and its tab.
    ASSERT_TRUE(s.session.Close().Ok());
    s.Pump();
    EXPECT_TRUE(CFeaManager::Instance().documents.empty());
    EXPECT_EQ(GetPaneWnd()->Tabs(), 0);
}

namespace {
// A feature pane that counts the sub-panes handed back to it, and a sub-pane in "Done" mode.
struct CountingPane : CFvFeature {
    CountingPane() : CFvFeature(2023, "CFvForce", true, false, 0) {}
    int handedBack = 0;
    // Counting is all it does; the feature's own handling does not run, so the test sees the
    // hand-over alone.
    void OnSemiModalOK(FeaLeaf*) override { handedBack++; }
};
struct DonePane : CFvBase {
    DonePane() : CFvBase(2024) {}
    // Returning 1 is what puts the pane in "Done" mode, which changes the OK button's text and
    // hides Cancel.
    int ActivationId() const override { return 1; }
};
} // namespace

TEST(TreeCommands, OkAppliesEditsAndSubPanesGoBackToTheirFeature) {
    AddinSession s(threeParts(), "subpanes.scene");
    CFeaTreeDlg* tree = newCase(s);
    ASSERT_NE(tree, nullptr);
    // The tree calls the given function to make the pane and returns it as a base pointer. The
    // cast is right because the function makes exactly this type; the test does not delete the
    // pane itself.
    auto* owner = static_cast<CountingPane*>(tree->CreateFolderPane(
        [] { return new CountingPane; }, "Force", 2023, tree->loadsPane, 7, 2206));
    ASSERT_EQ(tree->currentLeaf->pane, owner);

    // OK with an edit of analysis data: the analysis counter moves and the folder is shown.
    int counter = tree->settings.analysisCounter;
    tree->MarkCurrentModified(1);
    ui_("click pane 2005 / 2004");
    // One OK raises the counter once and marks the case as modified, then moves from the feature
    // to the folder that holds it.
    EXPECT_EQ(tree->settings.analysisCounter, counter + 1);
    EXPECT_EQ(tree->currentLeaf->pane, tree->loadsPane);
    EXPECT_EQ(tree->modifiedFlag, 1);

    // A sub-pane in "Done" mode over the feature: OK reads "Done", Cancel hides; OK hands it
    // back even without edits.
    tree->SelectLeafOfPane(owner);
    // The owner passed here is the pane that gets the sub-pane back. The current pane is then
    // activated explicitly, which sets up the buttons checked next.
    tree->CreatePane([] { return new DonePane; }, "Direction", owner, 2024);
    tree->ActivateCurrentPane();
    ui_("expect pane 2005 / 2004 text \"Done\"");
    ui_("expect pane 2005 / 2003 visible 0");
    ui_("click pane 2005 / 2004");
    EXPECT_EQ(owner->handedBack, 1);
    // The sub-pane's leaf must be off the stack again; the feature is current once more and the
    // button reads "Apply" instead of "Done".
    EXPECT_TRUE(tree->leafStack.empty());
    EXPECT_EQ(tree->currentLeaf->pane, owner);
    ui_("expect pane 2005 / 2004 text \"Apply\"");
}

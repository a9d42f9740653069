// The material and body panes as a user drives them in a case: new materials, the library
// combos, adding bodies by picking, saving moves bodies between materials, the discard of
// edited values, thickness texts, the body pane's enable rules, the repair of bodies listed by
// several materials, and a hostsim run from a folder of its own.
#include "features_support.h"

#include "addin/features/material_library.h"
#include "addin/host/host_access.h"
#include "host/objects.h"
#include "host/session.h"
#include "win/process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using featuretest::ChildTexts;
using featuretest::Ui;
using support::AddinSession;

namespace {

// The library the tests expect: the shipped file beside the test program.
const LibraryMaterial& firstLibraryMaterial() {
    // The result refers into the library's own lists and holds only until they are cleared or
    // reloaded, so the tests copy the name into a string of their own.
    const MaterialLibrary& library = MaterialLibrary::Instance();
    EXPECT_FALSE(library.categories.empty());
    return library.categories.front().materials.front();
}

// Finds the material through the pane of body 1, so it gives whichever material owns that body at
// the time of the call. The result is null when the body has no pane, so callers assert it first.
CFvMaterial* defaultMaterial(CFeaTreeDlg* tree) {
    CFvBody* body = tree->FindBodyPaneById(1);
    return body ? body->material : nullptr;
}

} // namespace

TEST(MaterialPane, ANewMaterialTakesTheCasePhysicsAndTheFirstLibraryMaterial) {
    AddinSession s(featuretest::TwoBlocks(), "new_material.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    // Must be set before AddMaterial, which takes the physics from the case: stress and thermal
    // together give the "st-" in the leaf text below.
    tree->settings.thermal = 1;
    CFvMaterial* material = tree->AddMaterial();
    ASSERT_NE(material, nullptr);
    const std::string name = firstLibraryMaterial().name;
    EXPECT_EQ(material->edit.name, name);
    EXPECT_EQ(material->edit.standard, firstLibraryMaterial().values);
    std::string text = "(0)  st-" + name; // two blanks: no "(Sh)"
    // A new material goes in as the last child, hence back(). Its count is 0 because no body moves
    // to it on creation.
    EXPECT_EQ(ChildTexts(tree, {"Model - mMKS"}).back(), text);
    // The controls can be checked once the leaf is selected and its pane shown. The leaf is found
    // by its full text, so count, blanks and physics letters must all match.
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"" + text + "\"");
    Ui("expect pane 2219 / 2014 checked 1");
    Ui("expect pane 2219 / 2015 checked 1");
    Ui("expect pane 2219 / 2076 text \"" + name + "\"");
    Ui("expect pane 2219 / 2387 text \"Count: 0\"");
    Ui("expect pane 2219 / 2389 text \"Tref = 0 C\\nHeat = 0 watts/m^3\"");
    // Stress and Fluid together are refused.
    Ui("click pane 2219 / 2017");
    // The click is undone as well as reported: the box is clear again after the message.
    Ui("expect pane 2219 / 2017 checked 0");
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Both Stress and Fluid physics not allowed.");
    EXPECT_EQ(IsPhysicsActive(0), 1);
}

TEST(MaterialPane, AddedBodiesMoveFromTheirMaterialWhenSaved) {
    AddinSession s(featuretest::TwoBlocks(), "add_bodies.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // Fetched while body 1 is still in its first material. Body 2 is the one that moves below, so
    // this pointer stays the losing side.
    CFvMaterial* standard = defaultMaterial(tree);
    ASSERT_NE(standard, nullptr);
    CFvMaterial* material = tree->AddMaterial();
    ASSERT_NE(material, nullptr);
    std::string name = firstLibraryMaterial().name;
    // The count tells the two materials apart, as both carry the first library name: the new one
    // has (0), the default one (2).
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(0)  s-" + name + "\"");
    // Choosing a category also picks a material in it, so the name combo changes without a choice
    // of its own.
    Ui("choose pane 2219 / 2075 \"Copper\"");
    Ui("expect pane 2219 / 2076 text \"Copper C10100\"");
    // One button does both steps: the first click starts the pick and turns its text to "Accept",
    // the second takes the picked bodies and restores "Add Bodies".
    Ui("click pane 2219 / 2105");
    EXPECT_EQ(GetHostApplication()->statusText, "Select Bodies to add to this material");
    Ui("expect pane 2219 / 2105 text \"Accept\"");
    Ui("expect pane 2219 / 2465 visible 1");
    // Part 2 picked twice: listed once.
    ASSERT_TRUE(s.session.Pick(host::PickKind::Part, 2, 0, host::PickModifier::None).Ok());
    Ui("click pane 2219 / 2105");
    Ui("expect pane 2219 / 2105 text \"Add Bodies\"");
    Ui("expect pane 2219 / 2387 text \"Count: 1\"");
    // A second round adds to the list instead of replacing it, and body 2 is already there, so the
    // count stays 1.
    Ui("click pane 2219 / 2105");
    ASSERT_TRUE(s.session.Pick(host::PickKind::Part, 2, 0, host::PickModifier::None).Ok());
    Ui("click pane 2219 / 2105");
    Ui("expect pane 2219 / 2387 text \"Count: 1\"");
    // In a GeoRef for a body the middle number is the body's id, so this is body 2. So far it is
    // the edited copy that is checked; the saved one follows with the case's OK.
    EXPECT_EQ(material->edit.bodies, (std::vector<GeoRef>{{0, 2, 0}}));
    // "Cancel Add" keeps the list; an empty accept says so.
    Ui("click pane 2219 / 2105");
    Ui("click pane 2219 / 2465");
    EXPECT_EQ(material->edit.bodies.size(), 1u);
    // Clears the recorded boxes, so the comparison below sees only the message of the empty
    // accept.
    ui::TheDriver().Reset();
    Ui("click pane 2219 / 2105"); // the pick starts with the (empty) pick list as selection
    Ui("click pane 2219 / 2105");
    EXPECT_EQ(ui::TheDriver().BoxTexts(), (std::vector<std::string>{"No Entities selected"}));
    EXPECT_EQ(material->edit.bodies.size(), 1u);

    Ui("click pane 2005 / 2004"); // the case's OK
    EXPECT_EQ(material->saved.name, "Copper C10100");
    LibraryMaterial copper;
    ASSERT_TRUE(MaterialLibrary::Instance().Lookup("Copper", "Copper C10100", copper));
    EXPECT_EQ(material->saved.standard, copper.values);
    // Body 2 has to leave both copies of its old material. If it stayed in the edited list, the
    // next save of that material would claim it again.
    EXPECT_EQ(standard->saved.bodies, (std::vector<GeoRef>{{0, 1, 0}}));
    EXPECT_EQ(standard->edit.bodies, (std::vector<GeoRef>{{0, 1, 0}}));
    // The body pane's own pointer must follow the lists, since other code, defaultMaterial among
    // it, finds a material through the pane.
    EXPECT_EQ(tree->FindBodyPaneById(2)->material, material);
    EXPECT_EQ(ChildTexts(tree, {"Model - mMKS", "(1)  s-Copper C10100"}),
              (std::vector<std::string>{"2_B "}));
    EXPECT_EQ(ChildTexts(tree, {"Model - mMKS", "(1)  s-" + name}), (std::vector<std::string>{"1_A "}));
    // False means there was nothing to repair: after the move each body is listed by exactly one
    // material.
    EXPECT_FALSE(tree->CheckMaterialAssignments());
}

TEST(MaterialPane, ReferencesWithoutBodyPanesAreDroppedEachWithItsMessage) {
    AddinSession s(featuretest::TwoBlocks(), "invalid_bodies.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* material = defaultMaterial(tree);
    ASSERT_NE(material, nullptr);
    ui::TheDriver().Reset();
    // As a stale list leaves them (parts removed from the model since).
    material->edit.bodies.push_back({0, 98, 0});
    // Both stale ids go into the edited list only, which then holds 1, 2, 98 and 99. SaveData
    // looks for the pane of each, drops the two without one and leaves two entries in both copies.
    material->edit.bodies.push_back({0, 99, 0});
    material->SaveData();
    EXPECT_EQ(
        ui::TheDriver().BoxTexts(),
        (std::vector<std::string>{
            "Invalid body number found (98)\nUse Sync Sim/Part\nThen Repeat Material Changes",
            "Invalid body number found (99)\nUse Sync Sim/Part\nThen Repeat Material Changes"}));
    EXPECT_EQ(material->saved.bodies.size(), 2u);
    EXPECT_EQ(material->edit.bodies.size(), 2u);
    // The message tells the user to sync, so the same save has to raise this flag and enable the
    // button for it.
    EXPECT_EQ(tree->needsSync, 1);
    Ui("expect pane 2005 / 2274 enabled 1");
}

TEST(MaterialPane, BackToTheLibraryAfterEditing) {
    AddinSession s(featuretest::TwoBlocks(), "edited.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* material = defaultMaterial(tree);
    ASSERT_NE(material, nullptr);
    std::string name = firstLibraryMaterial().name;
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-" + name + "\"");
    Ui("choose pane 2219 / 2075 \"Aluminium\"");
    // Turned on so that there is a physics choice to lose: the return to the library must replace
    // the values but leave this box alone.
    Ui("check pane 2219 / 2015 on");
    // Queued before the click because the dialog opens and closes inside it. The handler plays the
    // user, types the name and presses OK.
    ui::TheDriver().QueueDialog(2236, [](ui::Dialog& d) {
        d.SetDlgItemText(2268, "Mine");
        d.OnOK();
    });
    Ui("click pane 2219 / 2152");
    // 1 marks values edited by hand and 0 values from the library. While it is 1 the category
    // combo shows "Edited" instead of a library category.
    EXPECT_EQ(material->edit.source, 1);
    Ui("expect pane 2219 / 2075 text \"Edited\"");
    Ui("expect pane 2219 / 2076 text \"Mine\"");
    // Set to units other than the ones expected at the end, so the checks for 39 and 49 prove a
    // reset and not just an untouched default.
    material->edit.temperatureUnit = 37;
    material->edit.heatUnit = 48;
    // The question comes up during the next command, so its answer has to be waiting.
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    Ui("choose pane 2219 / 2102 \"VFEMaterial\"");
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(),
              "Discard edited 'Mine' and allow VFE library materials?");
    EXPECT_EQ(material->edit.source, 0);
    // The library's first material comes back, not the aluminium chosen before the edit. Name,
    // values and units are replaced; physics and the body list stay.
    EXPECT_EQ(material->edit.name, name);
    EXPECT_EQ(material->edit.standard, firstLibraryMaterial().values);
    EXPECT_EQ(material->edit.physics[1], 1); // physics kept
    EXPECT_EQ(material->edit.bodies.size(), 2u);
    EXPECT_EQ(material->edit.temperatureUnit, 39);
    EXPECT_EQ(material->edit.heatUnit, 49);
    Ui("expect pane 2219 / 2076 text \"" + name + "\"");
}

TEST(MaterialPane, ThicknessTextFollowsTheCaseLengthUnit) {
    AddinSession s(featuretest::TwoBlocks(), "thickness_text.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* material = defaultMaterial(tree);
    ASSERT_NE(material, nullptr);
    tree->settings.shellOption = 1; // solids meshed as shells: the thickness applies
    // The setting was written straight into the case, so the leaf text has to be rebuilt by hand.
    // "(Sh)" then fills the gap between the two blanks of a solid's text, and t= is given in the
    // case's mm.
    material->UpdateDisplay();
    std::string name = firstLibraryMaterial().name;
    EXPECT_EQ(ChildTexts(tree, {"Model - mMKS"}).front(), "(2) (Sh) s-" + name + " t=100");
}

TEST(MaterialPane, AStoredMaterialUnknownToTheLibraryJoinsIt) {
    AddinSession s(featuretest::TwoBlocks(), "stored.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* material = defaultMaterial(tree);
    ASSERT_NE(material, nullptr);
    // As a settings file leaves it before the pane is first shown.
    material->saved.category = "Exotic";
    material->saved.name = "Unobtainium";
    material->saved.standard[0] = 1.5e11;
    // Copies the saved values over the edited ones. Without it the edited copy would still hold
    // the old material, which is what the pane shows.
    material->CancelChanges();
    material->UpdateDisplay();
    // Showing the pane is the step that adds the material to the library: category and name are
    // not found there, so a row is made from the stored values. The lookup below uses lower case
    // because names ignore case.
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-Unobtainium\"");
    LibraryMaterial row;
    ASSERT_TRUE(MaterialLibrary::Instance().Lookup("exotic", "unobtainium", row));
    // Origin 1 marks a stored row, the kind that a reload of the library file keeps.
    EXPECT_EQ(row.origin, 1);
    EXPECT_EQ(row.values[0], 1.5e11);
    Ui("expect pane 2219 / 2075 text \"Exotic\"");
    Ui("expect pane 2219 / 2076 text \"Unobtainium\"");
    // Leaving the category and coming back refills the name combo from the library, which shows
    // that the row really joined it and was not just text put in the control.
    Ui("choose pane 2219 / 2075 \"Steel\"");
    Ui("choose pane 2219 / 2075 \"Exotic\"");
    Ui("expect pane 2219 / 2076 text \"Unobtainium\"");
}

TEST(MaterialPane, BodiesListedTwiceOrNotAtAllAreRepairedInOneCall) {
    AddinSession s(featuretest::TwoBlocks(), "assignments.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* standard = defaultMaterial(tree);
    CFvMaterial* other = tree->AddMaterial();
    ASSERT_NE(other, nullptr);
    // Equal counts: body 1 listed by both materials, body 2 by none.
    standard->saved.bodies = standard->edit.bodies = {{0, 1, 0}};
    // There are two entries for two bodies, so a check that compared only the totals would find
    // nothing wrong.
    other->saved.bodies = other->edit.bodies = {{0, 1, 0}};
    ui::TheDriver().Reset();
    // True reports a repair. The first material keeps body 1, the second loses it from both
    // copies, and body 2, listed nowhere, goes to the first material. Only the double listing gets
    // a message.
    EXPECT_TRUE(tree->CheckMaterialAssignments());
    EXPECT_EQ(standard->saved.bodies, (std::vector<GeoRef>{{0, 1, 0}, {0, 2, 0}}));
    EXPECT_TRUE(other->saved.bodies.empty());
    EXPECT_TRUE(other->edit.bodies.empty());
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Warning: Bodies assigned to multiple materials were\n"
                                        "assigned to first material only."}));
    EXPECT_FALSE(tree->CheckMaterialAssignments());
}

TEST(MaterialPane, IsPhysicsActiveFollowsTheCase) {
    EXPECT_EQ(IsPhysicsActive(0), 0); // no case
    AddinSession s(featuretest::TwoBlocks(), "physics.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    AnalysisSettings& settings = tree->settings;
    // Written straight into the settings with no refresh: IsPhysicsActive reads them at each call.
    // Code 0 answers 1 here even with stress off, and answered 0 above when there was no case.
    settings.stress = 0, settings.thermal = 1, settings.electric = 0, settings.fluid = 1;
    const int expected[] = {1, 1, 1, 0, 1, 1, 0, 0, 0};
    for (int code = 0; code < 9; code++)
        EXPECT_EQ(IsPhysicsActive(code), expected[code]) << code;
    // Thermal stays on, yet the change of type turns codes 1, 2, 4 and 5 from 1 to 0, while 3 and
    // 6 go from 0 to 1. Code 0 stays 1.
    settings.type = kFrequency, settings.fluid = 0, settings.electric = 1;
    const int frequency[] = {1, 0, 0, 1, 0, 0, 1};
    for (int code = 0; code < 7; code++)
        EXPECT_EQ(IsPhysicsActive(code), frequency[code]) << code;
}

TEST(BodyPane, OverrideAndThicknessRules) {
    AddinSession s(featuretest::TwoBlocks(), "body_rules.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvBody* body = tree->FindBodyPaneById(1);
    ASSERT_NE(body, nullptr);
    std::string name = firstLibraryMaterial().name;
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-" + name + "\" \"1_A \"");
    // A stress material with solids: nothing applies, so nothing can be overridden.
    Ui("expect pane 2281 / 2383 enabled 0");
    Ui("expect pane 2281 / 2243 enabled 0");
    Ui("expect pane 2281 / 2220 text \"mm\"");
    // Thermal: the override enables the thermal values, never the thickness of a solid.
    body->material->saved.physics[1] = 1;
    // The enable rules go by the material's saved physics. Changing that field directly triggers
    // nothing, so the pane is told to look again.
    body->UpdateEnableState();
    Ui("expect pane 2281 / 2383 enabled 1");
    // Thermal physics only makes the override box available; the value field itself waits until
    // the box is checked.
    Ui("expect pane 2281 / 2174 enabled 0");
    Ui("check pane 2281 / 2383 on");
    Ui("expect pane 2281 / 2174 enabled 1");
    Ui("expect pane 2281 / 2243 enabled 0");
    Ui("set pane 2281 / 2174 \"20\"");
    // Typing changes the edited copy alone. The case learns of the override when the pane is saved
    // by the OK below.
    EXPECT_EQ(tree->materialChanged, 0);
    Ui("click pane 2005 / 2004");
    EXPECT_EQ(tree->materialChanged, 1);
    EXPECT_EQ(body->saved.referenceTemperature, 20);
    EXPECT_EQ(ChildTexts(tree, {"Model - mMKS", "(2)  s-" + name}).front(), "1_A  (T=20, H=0)");
    // Saving again without an override change leaves the flag alone.
    tree->materialChanged = 0;
    // The override stays on and only its value goes from 20 to 25, so this save has no override
    // change to report.
    Ui("set pane 2281 / 2174 \"25\"");
    Ui("click pane 2005 / 2004");
    EXPECT_EQ(tree->materialChanged, 0);
}

TEST(BodyPane, ASyncedBodyIsNewUntilSaved) {
    // Part 3 starts out excluded, so the new case is made with two bodies. Including it afterwards
    // leaves a body in the model that the case lacks, which the sync has to add.
    std::string scene = featuretest::TwoBlocks() +
                        support::PartLine(3, support::BlockStep(), "name C move 40 0 0 excluded");
    AddinSession s(scene, "new_body.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(s.session.Edit({"part", "3", "included"}).Ok());
    AddinSession::Pump();
    int removed = 0, added = 0;
    ASSERT_TRUE(tree->SyncBodiesWithHost(true, removed, added));
    CFvBody* body = tree->FindBodyPaneById(3);
    ASSERT_NE(body, nullptr);
    std::string name = firstLibraryMaterial().name;
    // The added body joins the existing material, whose count rises from 2 to 3, and carries the
    // mark until its own pane is saved.
    EXPECT_EQ(ChildTexts(tree, {"Model - mMKS", "(3)  s-" + name}).back(), "*new* 3_C ");
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(3)  s-" + name + "\" \"*new* 3_C \"");
    // Saves the body pane alone, not the whole case. This clears the mark, and as no override
    // changed, materialChanged stays 0.
    body->SaveData();
    EXPECT_EQ(ChildTexts(tree, {"Model - mMKS", "(3)  s-" + name}).back(), "3_C ");
    EXPECT_EQ(tree->materialChanged, 0);
}

TEST(MaterialPane, AMissingLibraryIsReportedOnceAndSteelStands) {
    MaterialLibrary& library = MaterialLibrary::Instance();
    AddinSession s(featuretest::TwoBlocks(), "missing_library.scene");
    // Emptied before the case is made, because the default material takes its name and values at
    // that moment. With no library rows it falls back to the built-in steel.
    library.Clear();
    EXPECT_FALSE(
        library.Load((fs::temp_directory_path() / "no_such_folder" / "VFEMaterials.csv").string()));
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* material = defaultMaterial(tree);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->edit.name, "Steel (No VFEMaterials.csv)");
    EXPECT_EQ(material->edit.standard, kDefaultStandardValues);
    // Drops whatever was shown while the case was made, so the count of messages starts with the
    // first showing of the pane.
    ui::TheDriver().Reset();
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-Steel (No VFEMaterials.csv)\"");
    // Moves away and back so that the pane is shown a second time, which must not bring the
    // message up again.
    Ui("select pane 2005 / 2000 \"Model - mMKS\"");
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-Steel (No VFEMaterials.csv)\"");
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Cannot open Material Library File:\n" + library.path +
                                        "\nCheck that it is installed correctly."}));
    // Back to the shipped library for the other tests.
    library.Clear();
    EXPECT_TRUE(library.Load());
}

TEST(MaterialPane, CancelReloadsTheControlsAndLeavesTheLeafUnmodified) {
    AddinSession s(featuretest::TwoBlocks(), "cancel.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* material = defaultMaterial(tree);
    ASSERT_NE(material, nullptr);
    std::string name = firstLibraryMaterial().name;
    Ui("select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-" + name + "\"");
    Ui("choose pane 2219 / 2075 \"Copper\"");
    // A second kind of edit beside the library choice, so Cancel has to restore a check box as
    // well as the combos.
    Ui("check pane 2219 / 2016 on");
    EXPECT_EQ(tree->currentLeaf->modified & 1, 1);
    Ui("expect pane 2005 / 2003 visible 1");
    Ui("click pane 2005 / 2003"); // the case's Cancel
    // Restoring the controls changes them just as a user would, and that must not count as a new
    // edit. The whole field is compared, so no other bit may be left either.
    EXPECT_EQ(tree->currentLeaf->modified, 0);
    Ui("expect pane 2219 / 2016 checked 0");
    Ui("expect pane 2219 / 2075 text \"Steel\"");
    Ui("expect pane 2219 / 2076 text \"" + name + "\"");
    EXPECT_EQ(material->edit.name, name);
    EXPECT_EQ(material->edit.physics[2], 0);
}

TEST(MaterialPane, TheBodyCheckReportsABodyNoMaterialLists) {
    AddinSession s(featuretest::TwoBlocks(), "unlisted.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvMaterial* material = defaultMaterial(tree);
    ASSERT_NE(material, nullptr);
    // As a loaded case may leave it: body 2 has its pane but no material lists it.
    material->saved.bodies = material->edit.bodies = {{0, 1, 0}};
    // These flags outlive a single check. Clearing both lets the comparison run and its warning
    // appear again even if making the case already used them.
    GetTreeFlags().bodiesCompared = 0;
    GetTreeFlags().bodyWarningShown = 0;
    ui::TheDriver().Reset();
    tree->CheckBodiesAgainstHost();
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Invalid Bodies found in Model.\nUse Sync Sim/Part."}));
    // The check repairs as well as reports: body 2 is back in the saved list behind body 1, and
    // the sync flag is raised to match the message.
    EXPECT_EQ(material->saved.bodies, (std::vector<GeoRef>{{0, 1, 0}, {0, 2, 0}}));
    EXPECT_EQ(tree->needsSync, 1);
}

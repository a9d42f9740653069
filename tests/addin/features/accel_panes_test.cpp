// The acceleration and rotating-frame loads as a user drives them: defaults and tree texts, the
// unit lists with the "/Sec^2" label, the rate words, the time controls by analysis type, the
// reversed direction, the direction sub-pane with "Update Magnitude also", and the centre
// read-out in the case's length unit.
#include "features_support.h"

#include "addin/features/fv_accel.h"
#include "addin/features/fv_subpanes.h"
#include "addin/host/resource_dll.h"

using featuretest::ChildTexts;
using featuretest::Ui;
using support::AddinSession;

namespace {

// An id the pane lacks gives false, not a crash, so an expectation that a control is hidden also
// holds for a mistyped id. Control 2168 is therefore checked both ways below: hidden under
// gravity, shown once a length unit is chosen.
bool shown(ui::Window& pane, int id) {
    ui::Window* control = pane.GetDlgItem(id);
    return control && (control->GetStyle() & ui::WS_VISIBLE) != 0;
}

// An id that is missing or belongs to another kind of control gives an empty list, so the
// comparison fails with a readable difference instead of a null access.
std::vector<std::string> comboItems(ui::Window& pane, int id) {
    std::vector<std::string> items;
    if (auto* combo = dynamic_cast<ui::ComboBox*>(pane.GetDlgItem(id)))
        for (int i = 0; i < combo->GetCount(); i++)
            items.push_back(combo->GetLBText(i));
    return items;
}

} // namespace

TEST(AccelPane, DefaultsUnitsAndTreeText) {
    AddinSession s(featuretest::TwoBlocks(), "accel.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* accel = dynamic_cast<CFvAccel*>(tree->AddAccel());
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(ChildTexts(tree, {" Load-Source"}), (std::vector<std::string>{"Accel = 1 gravity"}));
    Ui("select pane 2005 / 2000 \" Load-Source\" \"Accel = 1 gravity\"");
    ASSERT_TRUE(accel->IsWindow());
    EXPECT_EQ(accel->edit.direction[2], -1.0f);
    EXPECT_FALSE(shown(*accel, 2168));
    EXPECT_EQ(comboItems(*accel, 2075), (std::vector<std::string>{"gravity", "meter", "nm", "μm",
                                                                  "mm", "cm", "meter", "km"}));
    Ui("expect pane 2217 / 2025 text \"x=  0.0000  y=  0.0000  z= -1.0000 \"");
    // Static without multi-step: no time controls.
    for (int id : {2073, 2072, 2139})
        EXPECT_FALSE(shown(*accel, id)) << id;
    Ui("choose pane 2217 / 2075 #1");
    EXPECT_TRUE(shown(*accel, 2168));
    Ui("click pane 2005 / 2004");
    // The saved unit is not the list position: entry 1 is stored as 5, the same code that the
    // centre read-out test below uses for meter as a length unit (3 is mm there).
    EXPECT_EQ(accel->saved.unit, 5);
    EXPECT_EQ(ChildTexts(tree, {" Load-Source"}),
              (std::vector<std::string>{"Accel = 1 meter /s^2"}));

    // A US case lists its lengths.
    tree->settings.unitSystem.type = kUsUnits;
    // The unit system is written straight into the case settings, so the pane has to be told
    // before its list is read again.
    tree->UpdateAllUnits();
    EXPECT_EQ(comboItems(*accel, 2075),
              (std::vector<std::string>{"gravity", "inch", "mils", "feet", "yard", "meter"}));
}

TEST(AccelPane, ReverseAndDirectionWithMagnitude) {
    AddinSession s(featuretest::TwoBlocks(), "accel_direction.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* accel = dynamic_cast<CFvAccel*>(tree->AddAccel());
    ASSERT_NE(accel, nullptr);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"Accel = 1 gravity\"");
    Ui("click pane 2217 / 2037");
    // Reversing negates every component; a resulting -0 still compares equal to 0, so only z shows
    // the change, from -1 to 1.
    EXPECT_EQ(accel->edit.direction[0], 0.0f);
    EXPECT_EQ(accel->edit.direction[2], 1.0f);
    EXPECT_EQ(tree->currentLeaf->modified & 1, 1);
    // The negative magnitude has to be in place before the direction sub-pane opens, because its
    // sign is what the last checks follow: length 5 comes back as -5.
    Ui("set pane 2217 / 2005 \"-2\"");
    Ui("click pane 2217 / 2017");
    ASSERT_FALSE(tree->leafStack.empty());
    auto* direction = dynamic_cast<CFvsDirection*>(tree->leafStack.back()->pane);
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->type, 1);
    direction->updateMagnitude = 1;
    direction->vector[0] = 0;
    direction->vector[1] = 3;
    direction->vector[2] = 4;
    // The members were set directly, so they are pushed into the controls first; false is the
    // members-to-controls direction of the MFC convention.
    direction->UpdateData(false);
    Ui("click pane 2005 / 2004"); // the sub-pane's OK
    EXPECT_TRUE(tree->leafStack.empty());
    // The vector is stored normalised: (0, 3, 4) has length 5, which gives 3/5 = 0.6 and 4/5 =
    // 0.8.
    EXPECT_FLOAT_EQ(accel->edit.direction[1], 0.6f);
    EXPECT_FLOAT_EQ(accel->edit.direction[2], 0.8f);
    EXPECT_FLOAT_EQ(accel->edit.value, -5.0f); // |(0,3,4)| with the present sign
    Ui("expect pane 2217 / 2005 text \"-5\"");
}

TEST(RotatePane, DefaultsWordsAndTimeControls) {
    AddinSession s(featuretest::TwoBlocks(), "rotate.scene");
    // A dynamic case is needed here: the time controls expected below are the ones a static case
    // without multi-step hides in the acceleration pane.
    CFeaTreeDlg* tree = featuretest::NewCase(s, kDynamic);
    ASSERT_NE(tree, nullptr);
    auto* rotate = dynamic_cast<CFvRotate*>(tree->AddRotate());
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(ChildTexts(tree, {" Load-Source"}), (std::vector<std::string>{"Rotate 60 rpm"}));
    EXPECT_EQ(rotate->edit.coriolis, 1);
    EXPECT_EQ(rotate->edit.axis[2], 1.0f);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"Rotate 60 rpm\"");
    Ui("expect pane 2220 / 2014 checked 1");
    for (int id : {2073, 2072, 2139})
        EXPECT_TRUE(shown(*rotate, id)) << id;
    const char* const words[] = {"rpm", "rps", "Rad/s", "Deg/s"};
    std::string current = "Rotate 60 rpm";
    // Starts at 1 because word 0 is the default already seen in the tree. Each OK renames the
    // item, so the next round has to select it by the text just built in `current`.
    for (int k = 1; k < 4; k++) {
        Ui("choose pane 2220 / 2075 #" + std::to_string(k));
        Ui("click pane 2005 / 2004");
        current = std::string("Rotate 60 ") + words[k];
        EXPECT_EQ(ChildTexts(tree, {" Load-Source"}), (std::vector<std::string>{current}));
        Ui("select pane 2005 / 2000 \" Load-Source\" \"" + current + "\"");
    }
    // A dynamic case draws the time table: the empty one became the ramp when it was painted.
    EXPECT_EQ(rotate->edit.time.values, (std::vector<double>{1, 0, 0, 0, 1, 1}));
}

TEST(RotatePane, TheCentreReadoutFollowsTheLengthUnit) {
    AddinSession s(featuretest::TwoBlocks(), "rotate_centre.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* rotate = dynamic_cast<CFvRotate*>(tree->AddRotate());
    ASSERT_NE(rotate, nullptr);
    tree->settings.lengthUnit = 3; // mm
    rotate->saved.centre[0] = 0.01f; // metres, as a settings file gives it
    Ui("select pane 2005 / 2000 \" Load-Source\" \"Rotate 60 rpm\"");
    // The centre was put into the saved values only; cancelling copies these back over the pane's
    // edit values and refreshes the read-out. 0.01 m at 1000 mm per metre reads 1.000e+01.
    rotate->CancelChanges();
    Ui("expect pane 2220 / 2026 text \"X=1.000e+01 Y=0.000e+00 Z=0.000e+00\\nmm\"");
    Ui("expect pane 2220 / 2025 text \"dX=  0.0000 dY=  0.0000 dZ=  1.0000\"");
    tree->settings.lengthUnit = 5; // meter
    // A new length unit alone does not redraw the read-out; showing the symbol does, and the same
    // 0.01 m now reads 1.000e-02.
    rotate->ShowSymbol(true);
    Ui("expect pane 2220 / 2026 text \"X=1.000e-02 Y=0.000e+00 Z=0.000e+00\\nmeter\"");
}

// The force, force-per-length and pressure panes driven in a case as a user does: defaults and
// unit lists per unit system, tree texts, direction read-outs, the direction and coordinate
// sub-panes, reversing, the live sign flip, torque refusals, prompts, symbols and records.
#include "features_support.h"

#include "addin/features/fv_loads.h"
#include "addin/host/host_access.h"
#include "addin/host/unit_system.h"
#include "addin/tree/settings_file.h"
#include "addin/viewer/bc_symbols.h"
#include "graphics/graphics.h"
#include "host/objects.h"
#include "host/session.h"
#include "ui/controls.h"

#include <array>
#include <cmath>
#include <cstdio>

using featuretest::Ui;
using support::AddinSession;

namespace {

std::vector<std::string> ComboItems(ui::Window* pane, int id) {
    std::vector<std::string> items;
    auto* combo = pane ? dynamic_cast<ui::ComboBox*>(pane->GetDlgItem(id)) : nullptr;
    for (int i = 0; combo && i < combo->GetCount(); i++)
        items.push_back(combo->GetLBText(i));
    return items;
}

std::string ComboText(ui::Window* pane, int id) {
    auto* combo = pane ? dynamic_cast<ui::ComboBox*>(pane->GetDlgItem(id)) : nullptr;
    return combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()) : "(none)";
}

// Makes the case a US one (inch) or a metric one in millimetres with force scale 1.
void SetUnits(CFeaTreeDlg* tree, bool us) {
    tree->settings.unitSystem.type = us ? kUsUnits : 0;
    tree->settings.unitSystem.scale[kSlotForce] = us ? 4.4482216152605 : 1;
    tree->settings.lengthUnit = us ? 8 : 3;
}

std::string LeafText(CFeaTreeDlg* tree, CFvBase* pane) {
    FeaLeaf* leaf = tree->FindLeafOfPane(pane);
    return leaf ? tree->LeafText(leaf) : "(none)";
}

int CountShapes(gfx::Key segment, gfx::Key shape) {
    int n = 0;
    for (gfx::Key sub : gfx::Subsegments(segment)) {
        for (gfx::Key include : gfx::IncludesOf(sub))
            n += gfx::IncludedSegment(include) == shape;
        n += CountShapes(sub, shape);
    }
    return n;
}

// A float as an edit control shows it.
std::string ShownValue(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(v));
    return text;
}

CFvDirectedLoad* Add(CFeaTreeDlg* tree, const std::string& name) {
    return dynamic_cast<CFvDirectedLoad*>(tree->AddFeature(name.c_str()));
}

// Opens the direction sub-pane of `pane`, puts `vector` and the flag in it and closes it with OK.
void ReturnDirection(CFeaTreeDlg* tree, CFvDirectedLoad* pane, std::array<float, 3> vector,
                     int updateMagnitude) {
    pane->OnSetDirection();
    ASSERT_FALSE(tree->leafStack.empty());
    auto* sub = dynamic_cast<CFvsDirection*>(tree->leafStack.back()->pane);
    ASSERT_NE(sub, nullptr);
    for (int i = 0; i < 3; i++)
        sub->vector[i] = vector[static_cast<size_t>(i)];
    sub->updateMagnitude = updateMagnitude;
    sub->UpdateData(false);
    tree->PopSubPane(true);
    AddinSession::Pump();
}

} // namespace

TEST(DirectedLoads, WithoutACaseTheUsDefaultsApply) {
    CFvForce force;
    EXPECT_EQ(force.edit.unit, 14);
    EXPECT_EQ(force.edit.unit2, 46);
    EXPECT_EQ(force.edit.coordinates.type, 1);
    CFvForcePerLen perLength;
    EXPECT_EQ(perLength.edit.unit, 14);
    EXPECT_EQ(perLength.edit.unit2, 5);
    CFvPressure pressure;
    EXPECT_EQ(pressure.edit.unit, 24);
    EXPECT_EQ(pressure.edit.coordinates.type, 0);
    // The sign memo before any drawing is +1, so the first typed negative value turns arrows.
    EXPECT_EQ(pressure.signMemo, 1);
    EXPECT_EQ(pressure.saved.value, 100);
}

TEST(DirectedLoads, DefaultsUnitListsTextsAndReadoutsPerUnitSystem) {
    AddinSession s(featuretest::TwoBlocks(), "dirdefaults.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    struct Case {
        bool us;
        const char* name;
        const char* text;
        std::vector<std::string> units, lengths, types;
        const char* type;
        const char* readout;
    } cases[] = {
        {true, "CFvForce", "Force 100 lbf", {"lbf", "N"}, {}, {"Fixed", "Cylindrical", "Spherical"},
         "Fixed", "x=  1.0000  y=  0.0000  z=  0.0000 "},
        {false, "CFvForce", "Force 100 N", {"N", "kgf", "dyne", "lbf"}, {},
         {"Fixed", "Cylindrical", "Spherical"}, "Fixed", "x=  1.0000  y=  0.0000  z=  0.0000 "},
        {false, "CFvForcePerLen", "Force/Len 100 N/mm", {"N", "kgf", "dyne", "μN", "lbf"},
         {"inch", "feet", "meter", "cm", "mm", "μm", "nm"}, {"Fixed", "Cylindrical", "Spherical"},
         "Fixed", "x=  1.0000  y=  0.0000  z=  0.0000 "},
        {true, "CFvForcePerLen", "Force/Len 100 lbf/inch", {"lbf", "N"},
         {"inch", "feet", "meter", "cm", "mm", "μm", "nm"}, {"Fixed", "Cylindrical", "Spherical"},
         "Fixed", "x=  1.0000  y=  0.0000  z=  0.0000 "},
        {false, "CFvPressure", "Pressure 100 Pa(N/m^2)",
         {"Pa(N/m^2)", "N/cm^2", "MPa(N/mm^2)", "kgf/m^2", "at(kgf/cm^2)", "psi", "bar", "atm",
          "torr(mmHg)"},
         {}, {"Normal", "Fixed", "Cylindrical", "Spherical"}, "Normal", nullptr},
        {true, "CFvPressure", "Pressure 100 psi", {"psi", "bar", "atm", "torr(mmHg)"}, {},
         {"Normal", "Fixed", "Cylindrical", "Spherical"}, "Normal", nullptr},
        {true, "CFvPressureF", "F_Pressure 100 psi", {"psi", "bar", "atm", "torr(mmHg)"}, {},
         {"Normal", "Fixed", "Cylindrical", "Spherical"}, "Normal", nullptr},
    };
    for (const Case& c : cases) {
        SetUnits(tree, c.us);
        CFvDirectedLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr) << c.name;
        std::string what = std::string(c.us ? "US " : "metric ") + c.name;
        EXPECT_EQ(LeafText(tree, pane), std::string("?0 ") + c.text) << what;
        EXPECT_EQ(ComboItems(pane, 2169), c.units) << what;
        EXPECT_EQ(ComboItems(pane, 2170), c.lengths) << what;
        EXPECT_EQ(ComboItems(pane, 2034), c.types) << what;
        EXPECT_EQ(ComboText(pane, 2034), c.type) << what;
        if (c.readout) {
            EXPECT_EQ(pane->GetDlgItemText(2025), c.readout) << what;
        }
        // "Set Coordinate" shows only for cylindrical and spherical directions.
        EXPECT_FALSE(pane->GetDlgItem(2035)->IsWindowVisible()) << what;
    }
}

// The force per length of a metric case starts with the force unit whose size lies nearest
// the unit system's force scale (1 kgf = 9.80665 N, 1 dyne = 1e-5 N).
TEST(DirectedLoads, ForcePerLengthTakesTheNearestForceUnitOfTheCase) {
    AddinSession s(featuretest::TwoBlocks(), "dirnearest.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    struct Case {
        double scale;
        int unit;
    } cases[] = {{1, 11}, {9.80665, 12}, {9, 12}, {1e-5, 13}, {1.2e-6, 73}, {4.4482216, 14}};
    SetUnits(tree, false);
    for (const Case& c : cases) {
        tree->settings.unitSystem.scale[kSlotForce] = c.scale;
        tree->settings.lengthUnit = 4;
        CFvDirectedLoad* pane = Add(tree, "CFvForcePerLen");
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->saved.unit, c.unit) << c.scale;
        EXPECT_EQ(pane->saved.unit2, 4) << c.scale;
    }
}

TEST(DirectedLoads, ReadoutsFollowTheDirectionType) {
    AddinSession s(featuretest::TwoBlocks(), "dirreadout.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    tree->hasKind2 = 1;
    tree->settings.shellOption = 1; // solids meshed as shells: the source point matters
    CFvDirectedLoad* pressure = Add(tree, "CFvPressure");
    ASSERT_NE(pressure, nullptr);
    // A source point of 2 mm (model lengths in metres) reads in the case's millimetres.
    pressure->edit.point[0] = 0.002f;
    pressure->edit.point[2] = -0.0005f;
    pressure->UpdateControls();
    EXPECT_EQ(pressure->GetDlgItemText(2025),
              "Shell Point\nX=2.000e+00 Y=0.000e+00 Z=-5.000e-01\nmm");
    EXPECT_EQ(pressure->GetDlgItemText(2017), "Set Shell Source");
    // Solids meshed as solids: no source point and no button.
    tree->settings.shellOption = 0;
    pressure->UpdateControls();
    EXPECT_EQ(pressure->GetDlgItemText(2025), "");
    EXPECT_FALSE(pressure->GetDlgItem(2017)->IsWindowVisible());
    struct Case {
        const char* choice;
        float a[3];
        const char* readout;
        bool coordinate;
    } cases[] = {
        {"Fixed", {0, 0.6f, -0.8f}, "x=  0.0000  y=  0.6000  z= -0.8000 ", false},
        {"Cylindrical", {0.6f, 0, 0.8f}, "R=  0.6000  Th=  0.0000  H=  0.8000 ", true},
        {"Spherical", {1, 0, 0}, "R=  1.0000  Th=  0.0000  Az=  0.0000 ", true},
    };
    Ui("select pane 2005 / 2000 \" Load-Source\" \"" + LeafText(tree, pressure) + "\"");
    for (const Case& c : cases) {
        Ui(std::string("choose pane 2008 / 2034 \"") + c.choice + "\"");
        for (int i = 0; i < 3; i++)
            pressure->edit.coordinates.a[i] = c.a[i];
        pressure->UpdateControls();
        EXPECT_EQ(pressure->GetDlgItemText(2025), std::string("Direction\n") + c.readout);
        EXPECT_EQ(pressure->GetDlgItemText(2017), "Set Direction");
        EXPECT_TRUE(pressure->GetDlgItem(2017)->IsWindowVisible());
        EXPECT_EQ(pressure->GetDlgItem(2035)->IsWindowVisible(), c.coordinate) << c.choice;
    }
}

// "Reverse Dir": a normal pressure negates its magnitude, a fixed direction its non-zero
// components (zero components stay a plain zero).
TEST(DirectedLoads, ReverseNegatesTheMagnitudeOrTheDirection) {
    AddinSession s(featuretest::TwoBlocks(), "dirreverse.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    struct Case {
        const char* name;
        int type;
        float value;
        float a[3];
        float valueAfter;
        float aAfter[3];
    } cases[] = {
        {"CFvPressure", 0, 100, {1, 0, 0}, -100, {1, 0, 0}},
        {"CFvPressure", 0, 0, {1, 0, 0}, 0, {1, 0, 0}},
        {"CFvPressure", 1, 100, {1, 0, 0}, 100, {-1, 0, 0}},
        {"CFvForce", 1, 5, {0, -0.6f, 0.8f}, 5, {0, 0.6f, -0.8f}},
        {"CFvForcePerLen", 2, -3, {0, 0, 1}, -3, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        CFvDirectedLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr);
        pane->edit.coordinates.type = c.type;
        pane->edit.value = c.value;
        for (int i = 0; i < 3; i++)
            pane->edit.coordinates.a[i] = c.a[i];
        pane->UpdateData(false);
        pane->SendMessage(ui::WM_COMMAND, ui::MakeWParam(2037, 0), 0);
        EXPECT_FLOAT_EQ(pane->edit.value, c.valueAfter) << c.name << " " << c.type;
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(pane->edit.coordinates.a[i], c.aAfter[i]) << c.name << " " << i;
            if (c.aAfter[i] == 0) {
                EXPECT_FALSE(std::signbit(pane->edit.coordinates.a[i])) << c.name << " " << i;
            }
        }
        EXPECT_EQ(pane->GetDlgItemText(2005), ShownValue(c.valueAfter));
        // The saved copy waits for OK.
        EXPECT_FLOAT_EQ(pane->saved.value, 100);
    }
}

TEST(DirectedLoads, DirectionSubPaneNormalisesAndCanSetTheMagnitude) {
    AddinSession s(featuretest::TwoBlocks(), "dirsub.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    struct Case {
        std::array<float, 3> vector;
        int flag;
        float value;
        float direction[3];
        float valueAfter;
    } cases[] = {
        // |(0, 3, 4)| = 5, with the sign of the present magnitude.
        {{0, 3, 4}, 1, -2, {0, 0.6f, 0.8f}, -5},
        {{0, 3, 4}, 0, -2, {0, 0.6f, 0.8f}, -2},
        {{6, 0, 8}, 1, 7, {0.6f, 0, 0.8f}, 10},
        // A zero vector is stored as it is.
        {{0, 0, 0}, 0, 4, {0, 0, 0}, 4},
        {{0, 0, 0}, 1, 4, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        CFvDirectedLoad* force = Add(tree, "CFvForce");
        ASSERT_NE(force, nullptr);
        force->edit.value = c.value;
        force->UpdateData(false);
        ReturnDirection(tree, force, c.vector, c.flag);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(force->edit.coordinates.a[i], c.direction[i], 1e-6) << i;
        EXPECT_NEAR(force->edit.value, c.valueAfter, 1e-6);
        EXPECT_EQ(force->edit.updateMagnitude, c.flag);
        EXPECT_EQ(force->GetDlgItemText(2005), ShownValue(force->edit.value));
    }
    // The sub-pane opens with the direction scaled by |magnitude| when the flag is set.
    CFvDirectedLoad* force = Add(tree, "CFvForce");
    force->edit.value = -2;
    force->edit.updateMagnitude = 1;
    force->edit.coordinates.a[0] = 0;
    force->edit.coordinates.a[2] = 1;
    force->UpdateData(false);
    force->OnSetDirection();
    auto* sub = dynamic_cast<CFvsDirection*>(tree->leafStack.back()->pane);
    ASSERT_NE(sub, nullptr);
    EXPECT_FLOAT_EQ(sub->vector[2], 2);
    EXPECT_EQ(sub->updateMagnitude, 1);
    tree->PopSubPane(false);
}

// A zero direction draws no arrows; a non-zero one does.
TEST(DirectedLoads, ZeroDirectionDrawsNoArrows) {
    AddinSession s(featuretest::TwoBlocks(), "dirzero.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    CFvDirectedLoad* force = Add(tree, "CFvForce");
    ASSERT_NE(force, nullptr);
    force->edit.geometry = {GeoRef{2, 1, faces[0]}};
    force->RedrawSymbol();
    EXPECT_GT(CountShapes(force->symbolKey, BcShapeKey(kBcArrow)), 0);
    ReturnDirection(tree, force, {0, 0, 0}, 0);
    force->RedrawSymbol();
    EXPECT_EQ(CountShapes(force->symbolKey, BcShapeKey(kBcArrow)), 0);
}

TEST(DirectedLoads, TypingAValueOfTheOtherSignTurnsTheArrowsAtOnce) {
    AddinSession s(featuretest::TwoBlocks(), "dirsign.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvDirectedLoad* force = Add(tree, "CFvForce");
    ASSERT_NE(force, nullptr);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"" + LeafText(tree, force) + "\"");
    Ui("set pane 2023 / 2005 \"-5\"");
    EXPECT_FLOAT_EQ(force->edit.value, -5);
    EXPECT_EQ(force->signMemo, -1);
    EXPECT_FLOAT_EQ(force->saved.value, 100);
    // A value of the drawn sign changes nothing until the next drawing or OK.
    Ui("set pane 2023 / 2005 \"-7\"");
    EXPECT_FLOAT_EQ(force->edit.value, -5);
    Ui("set pane 2023 / 2005 \"3\"");
    EXPECT_FLOAT_EQ(force->edit.value, 3);
    EXPECT_EQ(force->signMemo, 1);
    // Text that is not a number (yet) is left alone.
    Ui("set pane 2023 / 2005 \"-\"");
    EXPECT_FLOAT_EQ(force->edit.value, 3);
}

TEST(DirectedLoads, TorqueIsRefusedOnSolidsAndWarnedOnceForBodies) {
    AddinSession s(featuretest::TwoBlocks(), "dirtorque.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    CFvDirectedLoad* force = Add(tree, "CFvForce");
    ASSERT_NE(force, nullptr);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"" + LeafText(tree, force) + "\"");
    // Solids meshed as solids: refused, back to "Force".
    tree->hasKind2 = 1;
    tree->settings.shellOption = 0;
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    Ui("choose pane 2023 / 2076 \"Torque\"");
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Torque can only be applied to beam and shell elements"}));
    EXPECT_EQ(ComboText(force, 2076), "Force");
    EXPECT_EQ(force->edit.torque, 0);
    EXPECT_EQ(ComboItems(force, 2169), (std::vector<std::string>{"N", "kgf", "dyne", "lbf"}));
    // Meshed as shells with two whole bodies listed: one warning, torque kept, torque units.
    tree->settings.shellOption = 1;
    force->edit.geometry = {GeoRef{0, 1, 0}, GeoRef{0, 2, 0}};
    force->FillGeometryList(force->edit.geometry, force->GeometryListBox());
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    Ui("choose pane 2023 / 2076 \"Torque\"");
    auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Warning.. Torque cannot be applied to solids.");
    EXPECT_EQ(force->edit.torque, 1);
    EXPECT_EQ(ComboItems(force, 2169),
              (std::vector<std::string>{"ft-lb", "inch-lb", "N-meter", "dyne-cm"}));
    EXPECT_EQ(ComboText(force, 2169), "N-meter");
    force->SaveData();
    EXPECT_EQ(LeafText(tree, force), "Torque 100 N-meter");
    EXPECT_EQ(force->saved.unit, 11); // the force unit stays for a switch back
}

TEST(DirectedLoads, PromptsPerPaneAndPlanarPressurePicksEdges) {
    AddinSession s(featuretest::TwoBlocks(), "dirprompt.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    struct Case {
        const char* name;
        int subType;
        const char* prompt;
    } cases[] = {{"CFvForce", 0, "Select Entities for Force"},
                 {"CFvForcePerLen", 0, "Select Entities for Force"},
                 {"CFvPressure", 0, "Select Face for Pressure"},
                 {"CFvPressure", 1, "Select Edge for 2D Pressure"}};
    for (const Case& c : cases) {
        tree->settings.subType = c.subType;
        CFvDirectedLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr);
        Ui("select pane 2005 / 2000 \" Load-Source\" \"" + LeafText(tree, pane) + "\"");
        Ui("advance 10");
        ASSERT_TRUE(CFvBase::IsPickRunning()) << c.name;
        EXPECT_EQ(GetHostApplication()->statusText, c.prompt);
        pane->EndPick(true);
    }
}

// "Set Coordinate" opens the coordinate sub-pane only for cylindrical and spherical directions;
// a system the sub-pane refuses keeps the previous one.
TEST(DirectedLoads, SetCoordinateOnlyForLocalSystemsAndARefusedSystemIsNotTaken) {
    AddinSession s(featuretest::TwoBlocks(), "dircoord.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvDirectedLoad* pressure = Add(tree, "CFvPressure");
    ASSERT_NE(pressure, nullptr);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"" + LeafText(tree, pressure) + "\"");
    for (const char* inert : {"Normal", "Fixed"}) {
        Ui(std::string("choose pane 2008 / 2034 \"") + inert + "\"");
        pressure->OnSetCoordinate();
        EXPECT_TRUE(tree->leafStack.empty()) << inert;
    }
    Ui("choose pane 2008 / 2034 \"Cylindrical\"");
    EXPECT_EQ(pressure->edit.coordinates.type, 2);
    pressure->edit.coordinates.origin[0] = 7;
    Ui("click pane 2008 / 2035");
    ASSERT_EQ(tree->leafStack.size(), 1u);
    auto* sub = dynamic_cast<CFvsCylSph*>(tree->leafStack.back()->pane);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->coord.type, 2);
    for (int id : {2009, 2010, 2011})
        Ui("set pane 2015 / " + std::to_string(id) + " 0");
    Ui("set pane 2015 / 2005 99");
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    tree->PopSubPane(true);
    AddinSession::Pump();
    EXPECT_FLOAT_EQ(pressure->edit.coordinates.origin[0], 7);
    EXPECT_FLOAT_EQ(pressure->edit.coordinates.axis[2], 1);
    EXPECT_EQ(pressure->edit.coordinates.type, 2);
}

TEST(DirectedLoads, SymbolColoursAndTheFluidRecord) {
    AddinSession s(featuretest::TwoBlocks(), "dircolour.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    struct Case {
        const char* name;
        gfx::Rgb colour;
        const char* record;
    } cases[] = {{"CFvForce", {1, 0, 0}, "{CFvForce:"},
                 {"CFvForcePerLen", {0.7843f, 0, 0.3922f}, "{CFvForcePerLen:"},
                 {"CFvPressure", {0.7f, 0.5f, 1.0f}, "{CFvPressure:"},
                 {"CFvPressureF", {0, 0.63f, 0.91f}, "{CFvPressureF:"}};
    for (const Case& c : cases) {
        CFvDirectedLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr);
        pane->edit.geometry = {GeoRef{2, 1, faces[0]}};
        pane->RedrawSymbol();
        ASSERT_GT(pane->symbolKey, 0);
        EXPECT_EQ(gfx::ShowNetColorAlong(gfx::PathOf(pane->symbolKey), "faces"), c.colour)
            << c.name;
        EXPECT_EQ(pane->SymbolCategory(), 0);
        SettingsWriter writer;
        pane->WriteSettings(writer);
        EXPECT_EQ(writer.Text().rfind(c.record, 0), 0u) << writer.Text();
    }
}

// The settings record holds the saved copy in the record's order and reads back into both
// copies.
TEST(DirectedLoads, SettingsRecordsRoundTrip) {
    AddinSession s(featuretest::TwoBlocks(), "dirrecord.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    for (const char* name : {"CFvForce", "CFvForcePerLen", "CFvPressure"}) {
        CFvDirectedLoad* pane = Add(tree, name);
        ASSERT_NE(pane, nullptr);
        DirectedLoadData& d = pane->saved;
        d.value = -12.5f;
        d.point[0] = 0.25f;
        d.torque = pane->kind == kLoadForce;
        d.unit = 12;
        d.unit2 = 45;
        d.updateMagnitude = 1;
        d.coordinates.type = 3;
        d.coordinates.a[0] = 0.6f;
        d.coordinates.a[1] = 0.8f;
        d.coordinates.a[2] = 0;
        d.geometry = {GeoRef{2, 1, 3}, GeoRef{4, 2, 5}};
        d.advanced.activeTime = 1;
        SettingsWriter writer;
        pane->WriteSettings(writer);
        CFvDirectedLoad* copy = Add(tree, name);
        SettingsReader reader;
        reader.OpenText(writer.Text());
        std::string found;
        ASSERT_TRUE(reader.FindFeatureRecord(found));
        ReadFeatureBase(reader, copy->disabled);
        copy->ReadSettings(reader);
        const DirectedLoadData& r = copy->edit;
        EXPECT_FLOAT_EQ(r.value, -12.5f) << name;
        EXPECT_FLOAT_EQ(r.point[0], 0.25f) << name;
        EXPECT_EQ(r.torque, pane->kind == kLoadForce ? 1 : 0) << name;
        EXPECT_EQ(r.unit, 12) << name;
        EXPECT_EQ(r.unit2, pane->kind == kLoadPressure ? 0 : 45) << name;
        EXPECT_EQ(r.updateMagnitude, 1) << name;
        EXPECT_EQ(r.coordinates.type, 3) << name;
        EXPECT_FLOAT_EQ(r.coordinates.a[1], 0.8f) << name;
        EXPECT_EQ(r.geometry, d.geometry) << name;
        EXPECT_EQ(r.advanced.activeTime, 1) << name;
        EXPECT_EQ(copy->saved.value, r.value) << name;
    }
}

// OK and Cancel: OK keeps what was typed and picked, Cancel brings back the saved copy.
TEST(DirectedLoads, CancelRestoresTheSavedCopy) {
    AddinSession s(featuretest::TwoBlocks(), "dircancel.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    CFvDirectedLoad* pressure = Add(tree, "CFvPressure");
    ASSERT_NE(pressure, nullptr);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"" + LeafText(tree, pressure) + "\"");
    Ui("set pane 2008 / 2005 \"3.5\"");
    Ui("choose pane 2008 / 2169 \"MPa(N/mm^2)\"");
    pressure->SaveData();
    EXPECT_EQ(LeafText(tree, pressure), "?0 Pressure 3.5 MPa(N/mm^2)");
    Ui("set pane 2008 / 2005 \"9\"");
    Ui("choose pane 2008 / 2169 \"psi\"");
    pressure->CancelChanges();
    EXPECT_EQ(pressure->GetDlgItemText(2005), "3.5");
    EXPECT_EQ(ComboText(pressure, 2169), "MPa(N/mm^2)");
    EXPECT_FLOAT_EQ(pressure->edit.value, 3.5f);
}

// OK with a value that is not a number is refused with the data exchange's message; the saved
// copy and the tree text stay.
TEST(DirectedLoads, OkRefusesAValueThatIsNotANumber) {
    AddinSession s(featuretest::TwoBlocks(), "dirnan.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    CFvDirectedLoad* force = Add(tree, "CFvForce");
    ASSERT_NE(force, nullptr);
    std::string before = LeafText(tree, force);
    Ui("select pane 2005 / 2000 \" Load-Source\" \"" + before + "\"");
    Ui("set pane 2023 / 2005 \"12x\"");
    ui::TheDriver().Reset();
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    Ui("click pane 2005 / 2004");
    EXPECT_EQ(ui::TheDriver().BoxTexts(), (std::vector<std::string>{"Please enter a number."}));
    EXPECT_FLOAT_EQ(force->saved.value, 100);
    EXPECT_EQ(LeafText(tree, force), before);
    EXPECT_EQ(tree->currentLeaf, tree->FindLeafOfPane(force)); // the pane stays open
}

// The position family and the fixed temperature, voltage and velocity panes, driven in a case
// as a user does: defaults per unit system, unit lists, tree texts, controls, symbols, settings
// records.
#include "features_support.h"

#include "addin/features/fv_fixed.h"
#include "addin/features/fv_position.h"
#include "addin/host/host_access.h"
#include "addin/host/unit_system.h"
#include "addin/tree/settings_file.h"
#include "addin/viewer/bc_symbols.h"
#include "graphics/graphics.h"
#include "host/objects.h"
#include "host/session.h"
#include "ui/controls.h"

using featuretest::Ui;
using support::AddinSession;

namespace {

// Gives the combo's entries in display order. The cast yields null for a missing pane, a missing
// control or a control of another type, and the loop condition tests it, so all of these return an
// empty list. An absent combo and an empty one therefore look the same here, and a caller that
// cares has to check GetDlgItem itself.
std::vector<std::string> ComboItems(ui::Window* pane, int id) {
    std::vector<std::string> items;
    auto* combo = pane ? dynamic_cast<ui::ComboBox*>(pane->GetDlgItem(id)) : nullptr;
    for (int i = 0; combo && i < combo->GetCount(); i++)
        items.push_back(combo->GetLBText(i));
    return items;
}

// Makes the case a US one (inch) or a metric one in millimetres.
void SetUnits(CFeaTreeDlg* tree, bool us) {
    // Changes the case settings and nothing else. The tests call this before adding a pane,
    // because the unit defaults they then check belong to a pane created under these settings.
    tree->settings.unitSystem.type = us ? kUsUnits : 0;
    tree->settings.lengthUnit = us ? 8 : 3;
}

// Reads the text through the leaf that owns the pane. A pane without a leaf gives "(none)", so a
// comparison fails with a readable text and no null pointer is followed.
std::string LeafText(CFeaTreeDlg* tree, CFvBase* pane) {
    FeaLeaf* leaf = tree->FindLeafOfPane(pane);
    return leaf ? tree->LeafText(leaf) : "(none)";
}

// The placed library shapes anywhere below `segment`, counted by shape.
int CountShapes(gfx::Key segment, gfx::Key shape) {
    // Includes placed directly in the starting segment are not counted, since the loop begins with
    // its subsegments. For every subsegment its own includes are added first and the recursion
    // then adds what lies below it, so no include is counted twice. One match in a child and two
    // in a grandchild give 1 + 2 = 3.
    int n = 0;
    for (gfx::Key sub : gfx::Subsegments(segment)) {
        for (gfx::Key include : gfx::IncludesOf(sub))
            n += gfx::IncludedSegment(include) == shape;
        n += CountShapes(sub, shape);
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Position family

TEST(PositionPanes, DefaultUnitsPerKindAndUnitSystem) {
    {
        // No case: inch and degrees.
        CFvcPosition position;
        // The inner scope destroys this pane before the session below exists, so these values are
        // the defaults that apply when there is no case to ask.
        EXPECT_EQ(position.edit.unit, 8);
        EXPECT_EQ(position.edit.unit2, 1);
        EXPECT_EQ(position.saved.unit, 8);
    }
    AddinSession s(featuretest::TwoBlocks(), "posunits.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The unit fields hold codes and not positions in the lists: code 14 goes with a list of two
    // entries. The order of a list follows the unit system as well, so metric stiffness starts
    // with "N" and US stiffness with "lbf". An empty second list belongs to the mass rows.
    struct Case {
        bool us;
        int kind;
        int unit, unit2;
        std::vector<std::string> units, second;
    } cases[] = {
        {true, kPosStiffness, 14, 8, {"lbf", "N"}, {"inch", "feet", "yard", "mils"}},
        {false,
         kPosStiffness,
         11,
         3,
         {"N", "kgf", "dyne", "lbf"},
         {"meter", "cm", "mm", "μm", "nm", "km"}},
        {true, kPosDamping, 14, 8, {"lbf", "N"}, {"inch", "feet", "yard", "mils"}},
        {false, kPosMass, 15, 1, {"kg", "gm", "lbm", "oz"}, {}},
        {true, kPosMass, 17, 1, {"lbm", "oz", "kg", "gm"}, {}},
        {false, kPosFixed, 3, 1, {"meter", "cm", "mm", "μm", "nm", "km"}, {"Radian", "Degrees"}},
        {true, kPosFixed, 8, 1, {"inch", "feet", "yard", "mils"}, {"Radian", "Degrees"}},
    };
    for (const Case& c : cases) {
        // The units have to be in place before the pane is added, because two rows of the same
        // kind differ in nothing but the unit system and still expect other codes, such as 15
        // against 17 for a mass.
        SetUnits(tree, c.us);
        // The fixed position has its own add method, while the other three kinds share
        // AddNodalSpring and are told apart by its argument. The common base class lets the checks
        // below treat them alike.
        auto* pane = dynamic_cast<CFvcPosBase*>(c.kind == kPosFixed ? tree->AddFixPosition()
                                                                    : tree->AddNodalSpring(c.kind));
        ASSERT_NE(pane, nullptr);
        std::string what = std::string(c.us ? "US " : "metric ") + std::to_string(c.kind);
        EXPECT_EQ(pane->edit.unit, c.unit) << what;
        EXPECT_EQ(pane->edit.unit2, c.unit2) << what;
        EXPECT_EQ(ComboItems(pane, 2169), c.units) << what;
        EXPECT_EQ(ComboItems(pane, 2076), c.second) << what;
        // The mass pane has no second combo at all.
        EXPECT_EQ(pane->GetDlgItem(2076) == nullptr, c.kind == kPosMass) << what;
    }
}

TEST(PositionPanes, TreeTextsNameTheUsedAxesAndTheDisplacement) {
    AddinSession s(featuretest::TwoBlocks(), "postext.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    // Each used axis adds its letters and then "0", "+" or "-" after the sign of its value; unused
    // axes add nothing. With type 2, values {-1, 0, 0} and the first two axes used, this gives
    // "R-" and "Th0". The fixed rows with a non-zero value also get "d=", the length of the whole
    // value vector, here 1; the stiffness row with a 5 gets no such part.
    struct Case {
        int kind;
        // The coordinate type decides the letters: -1 gives X, Y and Z, 0 gives "Nc" for the third
        // axis, 1 gives "Fa", "Fb" and "Fc", and 2 gives "R" and "Th" for the first two.
        int type;
        float value[3];
        int use[3];
        float rotation[3];
        int useRotation[3];
        const char* expected;
    } cases[] = {
        {kPosFixed, -1, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, "Fix PX0Y0Z0"},
        {kPosFixed, -1, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, "Fix PZ+ d=2 mm"},
        // The magnitude counts the unused values too.
        {kPosFixed, -1, {3, 4, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, "Fix PX+ d=5 mm"},
        {kPosFixed, -1, {0, 0, 0}, {0, 0, 0}, {1, 0, -1}, {1, 0, 1}, "Fix RX+Z-"},
        {kPosFixed, 2, {-1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, "Fix PR-Th0 d=1 mm"},
        {kPosFixed, -1, {1.234567f, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, "Fix PX+ d=1.2346 mm"},
        {kPosStiffness, -1, {5, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, "Stiffness PX+Y0"},
        {kPosDamping, 0, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, "Damping PNc0"},
        {kPosMass, 1, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, "Mass PFa+Fb+Fc+"},
    };
    for (const Case& c : cases) {
        auto* pane = dynamic_cast<CFvcPosBase*>(c.kind == kPosFixed ? tree->AddFixPosition()
                                                                    : tree->AddNodalSpring(c.kind));
        ASSERT_NE(pane, nullptr);
        for (int i = 0; i < 3; i++) {
            pane->edit.value[i] = c.value[i];
            pane->edit.use[i] = c.use[i];
            pane->edit.rotation[i] = c.rotation[i];
            pane->edit.useRotation[i] = c.useRotation[i];
        }
        pane->edit.coordinates.type = c.type;
        pane->UpdateData(false); // into the controls, as a user would type them
        // SaveData takes the values from the controls, as the tests that type with SetDlgItemText
        // and then save rely on. Had the controls not been filled just before, their old contents
        // would replace the values put into edit.
        pane->SaveData();
        // The leading "?0 " is there because no entity has been picked for these panes.
        EXPECT_EQ(LeafText(tree, pane), std::string("?0 ") + c.expected) << c.expected;
        EXPECT_EQ(pane->saved.coordinates.type, c.type);
    }
}

TEST(PositionPanes, RotationControlsOnlyWithRotationalFreedoms) {
    AddinSession s(featuretest::TwoBlocks(), "posrot.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The rotation rows are hidden in one combination, solids without shells. Adding shells or
    // having no solids at all shows them, so the expected value is "no solids, or shells".
    struct Case {
        int solids, shell;
        bool shown;
    } cases[] = {{1, 0, false}, {1, 1, true}, {0, 0, true}};
    for (const Case& c : cases) {
        // Both settings are changed before the pane is added, so a new pane is needed for each row
        // and the panes of earlier rows are not looked at again.
        tree->hasKind2 = c.solids;
        tree->settings.shellOption = c.shell;
        auto* pane = tree->AddFixPosition();
        ASSERT_NE(pane, nullptr);
        // These controls exist in every row and are just hidden, which is why GetDlgItem is used
        // here without a null check. The second combo 2076 is different in the mass pane, where it
        // is missing altogether.
        for (int id : {2112, 2076, 2113, 2094, 2095, 2096, 2097, 2098, 2099})
            EXPECT_EQ(pane->GetDlgItem(id)->IsWindowVisible(), c.shown)
                << id << " solids " << c.solids << " shell " << c.shell;
    }
}

TEST(PositionPanes, CoordinateTypeRelabelsRowsAndSetCoordinatesOpensOnlyForLocalFrames) {
    AddinSession s(featuretest::TwoBlocks(), "poscoord.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* pane = dynamic_cast<CFvcPosBase*>(tree->AddFixPosition());
    ASSERT_NE(pane, nullptr);
    // The leaf is addressed by its tree text, so this command depends on the text the default
    // values give. A change to those defaults means changing the string here too.
    Ui("select pane 2005 / 2000 \" Constraint\" \"?0 Fix PX0Y0Z0\"");
    Ui("expect pane 2024 / 2035 visible 0");
    EXPECT_EQ(ComboItems(pane, 2034), (std::vector<std::string>{"XYZ (world)", "Normal", "Fixed",
                                                                "Cylindrical", "Spherical"}));
    // The world row comes last on purpose of order: the loop leaves the pane in world axes, and
    // the call of the button handler after it needs exactly that state.
    struct Case {
        const char* choice;
        const char* captions[3];
    } cases[] = {{"Cylindrical", {"R", "Th", "H"}},
                 {"Spherical", {"R", "Th", "Az"}},
                 {"Normal", {"N", "ab", "c"}},
                 {"Fixed", {"a", "b", "c"}},
                 {"XYZ (world)", {"X", "Y", "Z"}}};
    for (const Case& c : cases) {
        Ui(std::string("choose pane 2024 / 2034 \"") + c.choice + "\"");
        for (int i = 0; i < 3; i++)
            Ui("expect pane 2024 / " + std::to_string(2102 + i) + " text \"" + c.captions[i] +
               "\"");
        Ui(std::string("expect pane 2024 / 2035 visible ") +
           (std::string(c.choice) == "XYZ (world)" ? "0" : "1"));
    }
    // World axes: the button does nothing.
    pane->OnSetCoordinates();
    // The handler is called directly because the button is hidden in world axes and a user could
    // not click it. An empty leafStack shows that no sub-pane was opened.
    EXPECT_TRUE(tree->leafStack.empty());
    // Cylindrical: the coordinate sub-pane opens on the pane's system.
    Ui("choose pane 2024 / 2034 \"Cylindrical\"");
    Ui("click pane 2024 / 2035");
    // This has to be an assertion that ends the test, since back() on an empty stack in the next
    // line would be undefined behaviour.
    ASSERT_EQ(tree->leafStack.size(), 1u);
    auto* sub = dynamic_cast<CFvsCylSph*>(tree->leafStack.back()->pane);
    ASSERT_NE(sub, nullptr);
    // The sub-pane starts with the type chosen in the parent, so the choice of "Cylindrical"
    // arrives here as 2.
    EXPECT_EQ(sub->coord.type, 2);
}

// A coordinate system the sub-pane refuses (zero axis) leaves the pane's previous system.
TEST(PositionPanes, ARefusedCoordinateSystemKeepsThePreviousOne) {
    AddinSession s(featuretest::TwoBlocks(), "poskeep.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* pane = dynamic_cast<CFvcPosBase*>(tree->AddFixPosition());
    ASSERT_NE(pane, nullptr);
    Ui("select pane 2005 / 2000 \" Constraint\" \"?0 Fix PX0Y0Z0\"");
    Ui("choose pane 2024 / 2034 \"Cylindrical\"");
    // A recognisable value for the previous system. It differs from the 99 typed into the sub-pane
    // below, so the final check can tell a kept origin from one that was taken over.
    pane->edit.coordinates.origin[0] = 7;
    Ui("click pane 2024 / 2035");
    ASSERT_EQ(tree->leafStack.size(), 1u);
    for (int id : {2009, 2010, 2011})
        Ui("set pane 2015 / " + std::to_string(id) + " 0");
    // Together with the zero axis this makes an input with a valid origin and an invalid axis. The
    // whole system has to be refused, not just the axis.
    Ui("set pane 2015 / 2005 99");
    // The answer must be queued before the sub-pane is closed, because the message box appears
    // while the input is being refused and would otherwise find no answer waiting.
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    tree->PopSubPane(true);
    AddinSession::Pump();
    EXPECT_FLOAT_EQ(pane->edit.coordinates.origin[0], 7);
    EXPECT_FLOAT_EQ(pane->edit.coordinates.axis[2], 1);
    EXPECT_EQ(pane->edit.coordinates.type, 2);
}

TEST(PositionPanes, SymbolColoursPerKindAndAxisHeadsOnThePickedFace) {
    AddinSession s(featuretest::TwoBlocks(), "possym.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The table is indexed by the kind itself, and the loop below runs from 0 to 3. The order of
    // the colours is therefore tied to the values of the kind constants, and a new kind needs a
    // new row and a larger loop bound.
    const gfx::Rgb colours[4] = {
        {0.2f, 0.2f, 0.2f}, {1, 0.5f, 0.15f}, {0.1f, 0.1f, 1}, {0.4f, 0.4f, 0.4f}};
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    for (int kind = 0; kind < 4; kind++) {
        auto* pane = dynamic_cast<CFvcPosBase*>(kind == kPosFixed ? tree->AddFixPosition()
                                                                  : tree->AddNodalSpring(kind));
        ASSERT_NE(pane, nullptr);
        pane->edit.geometry = {GeoRef{2, 1, faces[0]}};
        pane->edit.use[1] = 0; // X and Z fixed
        // The controls are brought in line with edit before the redraw, so the symbol is drawn
        // from the same values whichever of the two is read.
        pane->UpdateData(false);
        pane->RedrawSymbol();
        ASSERT_GT(pane->symbolKey, 0);
        EXPECT_EQ(gfx::ShowNetColorAlong(gfx::PathOf(pane->symbolKey), "faces"), colours[kind])
            << kind;
        char name[32];
        // The width in "%2d" pads a short id with a space: id 5 gives "bc 5" and id 12 gives
        // "bc12". The name is looked up by the leaf's id, so it differs from pane to pane.
        std::snprintf(name, sizeof name, "bc%2d", tree->FindLeafOfPane(pane)->id);
        EXPECT_EQ(gfx::SegmentName(pane->symbolKey), name); // names are kept in lower case
        // FindSegment searches within the open segment, so the symbol has to be opened first. The
        // close must follow before any other segment is opened, or later lookups would run in the
        // wrong place.
        gfx::OpenSegmentByKey(pane->symbolKey);
        gfx::Key cx = gfx::FindSegment("cX"), cy = gfx::FindSegment("cY");
        gfx::CloseSegment();
        ASSERT_NE(cx, -1);
        int heads = CountShapes(cx, BcShapeKey(kBcArrowHead));
        EXPECT_GT(heads, 0);
        // The unused axis may have no segment at all, reported as -1, or a segment without arrow
        // heads. Both are accepted, and the -1 must not be passed on to CountShapes.
        EXPECT_EQ(cy == -1 ? 0 : CountShapes(cy, BcShapeKey(kBcArrowHead)), 0);
        // One rod per fixed axis and point: as many rods as X and Z heads together.
        gfx::Key cz = -1;
        gfx::OpenSegmentByKey(pane->symbolKey);
        cz = gfx::FindSegment("cZ");
        gfx::CloseSegment();
        int rodsExpected = heads + CountShapes(cz, BcShapeKey(kBcArrowHead));
        // The rods are counted over the whole symbol and the heads per axis. With 4 heads under
        // "cX" and 4 under "cZ" this expects 8 rods, so a rod drawn for the unused Y axis would
        // break the equality.
        EXPECT_EQ(CountShapes(pane->symbolKey, BcShapeKey(kBcDoubleCyl)), rodsExpected);
    }
}

TEST(PositionPanes, SettingsRecordsFollowTheKind) {
    AddinSession s(featuretest::TwoBlocks(), "posrec.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    auto* mass = dynamic_cast<CFvcPosBase*>(tree->AddNodalSpring(kPosMass));
    auto* position = dynamic_cast<CFvcPosBase*>(tree->AddFixPosition());
    ASSERT_TRUE(mass && position);
    // The values go into saved alone. That they turn up in the record and later in the new pane
    // shows that WriteSettings takes them from saved and not from edit.
    position->saved.value[2] = 2;
    position->saved.useRotation[0] = 1;
    position->saved.rotation[0] = 0.5f;
    SettingsWriter writer;
    mass->WriteSettings(writer);
    position->WriteSettings(writer);
    const std::string& text = writer.Text();
    // The mass record stores only the mass unit on its second int line.
    size_t massAt = text.find("CFvcNodalMass");
    ASSERT_NE(massAt, std::string::npos);
    // The search starts at the mass record's name, so text before it cannot match. The newline
    // directly behind 15 is part of the pattern: a second number on that line would make the
    // search fail. 15 is the metric mass unit that the pane took as its default.
    EXPECT_NE(text.find("i2:15\n", massAt), std::string::npos) << text;
    // Read back into a fresh pane: both copies take the values.
    SettingsReader reader;
    reader.OpenText(text);
    auto* again = dynamic_cast<CFvcPosBase*>(tree->AddFixPosition());
    std::string name;
    // The reader moves forward with each call, so the records come back in the order they were
    // written. The first call lands on the mass record and the second on the position record.
    ASSERT_TRUE(reader.FindFeatureRecord(name));
    ASSERT_TRUE(reader.FindFeatureRecord(name)); // the second record
    ASSERT_EQ(name, "CFvcPosition");
    int disabled = 0;
    // The part common to all features comes first in a record and has to be consumed before the
    // pane's own ReadSettings, which continues from where the reader then stands.
    ReadFeatureBase(reader, disabled);
    again->ReadSettings(reader);
    EXPECT_FLOAT_EQ(again->saved.value[2], 2);
    // The rotation was written from saved and is checked here in edit, which shows that reading
    // fills both copies and the controls do not start from stale values.
    EXPECT_FLOAT_EQ(again->edit.rotation[0], 0.5f);
    EXPECT_EQ(again->edit.useRotation[0], 1);
    EXPECT_EQ(again->edit.unit, 3);
    EXPECT_EQ(again->edit.coordinates.type, -1);
}

// ---------------------------------------------------------------------------------------------
// Temperature, voltage, velocity

TEST(FixedPanes, TemperatureAndVoltageUnitsTextsAndCategories) {
    {
        CFvcTemperature temperature;
        EXPECT_EQ(temperature.edit.unit, 39); // "F" without a case
        CFvcVoltage voltage;
        EXPECT_EQ(voltage.edit.unit, 41);
    }
    AddinSession s(featuretest::TwoBlocks(), "scalar.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // All four temperature units are offered in both systems; what changes is their order, with
    // "F" first for a US case and "C" first for a metric one.
    struct Case {
        bool us;
        std::vector<std::string> units;
    } cases[] = {{true, {"F", "C", "K", "R"}}, {false, {"C", "K", "F", "R"}}};
    for (const Case& c : cases) {
        SetUnits(tree, c.us);
        auto* t = dynamic_cast<CFvcScalar*>(tree->AddFixTemperature());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(ComboItems(t, 2169), c.units);
        EXPECT_EQ(t->SymbolCategory(), 2);
    }
    // The case has its own temperature unit, and this has to be set before the pane is added. The
    // loop above ended with metric units, and 37 then appears as "C" in the tree text.
    tree->settings.secondUnit = 37;
    auto* t = dynamic_cast<CFvcScalar*>(tree->AddFixTemperature());
    auto* v = dynamic_cast<CFvcScalar*>(tree->AddFixVoltage());
    ASSERT_TRUE(t && v);
    EXPECT_EQ(t->edit.unit, 37); // the case's temperature unit
    t->SetDlgItemText(2089, "-12.5");
    t->SaveData();
    EXPECT_EQ(LeafText(tree, t), "?0 Fix T = -12.5 C");
    v->SetDlgItemText(2089, "5");
    v->SaveData();
    EXPECT_EQ(LeafText(tree, v), "?0 Fix Volts = 5 volt");
    EXPECT_EQ(v->SymbolCategory(), 2);
    // A non-number is refused: the value stays.
    v->SetDlgItemText(2089, "abc");
    // The refusal opens a message box during SaveData, so its answer is queued first.
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    v->SaveData();
    // The 5 saved earlier is still there, so text that is not a number is not read as 0.
    EXPECT_FLOAT_EQ(v->saved.value, 5);
}

TEST(FixedPanes, VelocityTextsAndUnits) {
    AddinSession s(featuretest::TwoBlocks(), "velocity.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    auto* v = dynamic_cast<CFvcVelocity*>(tree->AddFixVelocity(0));
    ASSERT_NE(v, nullptr);
    // The length part of the velocity unit follows the case: 3 here and 8 for the US pane below,
    // the same codes that SetUnits stores as the length unit. The tree text adds the "/s".
    EXPECT_EQ(v->edit.unit, 3);
    EXPECT_EQ(v->edit.pressureUnit, 19);
    EXPECT_EQ(v->SymbolCategory(), 0);
    EXPECT_FALSE(v->GetDlgItem(2101)->IsWindowVisible()); // fluid controls hidden
    v->SetDlgItemText(2089, "3");
    v->SetDlgItemText(2092, "4");
    v->SaveData();
    // The speed is the length of the vector, the root of 9 + 16, which is 5. The third component
    // was not typed and shows as "Z0", so all three components are in use by default.
    EXPECT_EQ(LeafText(tree, v), "?0 Vel VX+Y+Z0 v=5 mm/s");
    SetUnits(tree, true);
    auto* us = dynamic_cast<CFvcVelocity*>(tree->AddFixVelocity(0));
    EXPECT_EQ(us->edit.pressureUnit, 24);
    EXPECT_EQ(us->edit.unit, 8);
}

TEST(FixedPanes, FluidVelocityInPlaneStrainHidesTheOutOfPlaneRows) {
    AddinSession s(featuretest::TwoBlocks(), "fluid.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The planar setting must be there before the pane is added, because the rows to hide are
    // checked without any further update of the pane.
    tree->settings.subType = 1;
    auto* v = dynamic_cast<CFvcVelocity*>(tree->AddFixVelocity(1));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->isFluid, 1);
    for (int id : {2104, 2091, 2093, 2095, 2098, 2096, 2099})
        EXPECT_FALSE(v->GetDlgItem(id)->IsWindowVisible()) << id;
    for (int id : {2088, 2090, 2094, 2097, 2100, 2101})
        EXPECT_TRUE(v->GetDlgItem(id)->IsWindowVisible()) << id;
    v->edit.useVorticity[0] = 1;
    // A row that is hidden in this analysis is switched on here directly, which a user could not
    // do. Saving has to clear it again, as the last check confirms, so a hidden condition cannot
    // stay active.
    v->edit.useVorticity[1] = 1;
    v->edit.vorticity[0] = 2;
    v->UpdateData(false);
    v->SaveData();
    // The first vorticity entry is labelled Z in this analysis, because rotation within the plane
    // turns about the axis that leaves it. The value 2 gives the "+".
    EXPECT_EQ(LeafText(tree, v), "?0 FV VX0Y0 VorZ+");
    EXPECT_EQ(v->edit.use[2], 0);
    EXPECT_EQ(v->edit.useVorticity[1], 0);
}

TEST(FixedPanes, PlainVelocitySymbolsArrowsOrMarkers) {
    AddinSession s(featuretest::TwoBlocks(), "velsym.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* v = dynamic_cast<CFvcVelocity*>(tree->AddFixVelocity(0));
    ASSERT_NE(v, nullptr);
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    v->edit.geometry = {GeoRef{2, 1, faces[0]}};
    // All used components zero: markers, no arrows.
    v->edit.use[0] = 1;
    // The unused component is non-zero, so a choice of symbol that looked at every component would
    // draw arrows and fail the checks below. This differs from the position text, where the
    // magnitude includes unused values.
    v->edit.velocity[1] = 5; // not used
    v->edit.use[1] = 0;
    v->UpdateData(false);
    v->RedrawSymbol();
    ASSERT_GT(v->symbolKey, 0);
    EXPECT_GT(CountShapes(v->symbolKey, BcShapeKey(kBcUnitCube)), 0);
    EXPECT_EQ(CountShapes(v->symbolKey, BcShapeKey(kBcArrow)), 0);
    // The colour is read along the path of the symbol segment, so what is compared is the net
    // result after inheritance and not an attribute set on one particular segment.
    EXPECT_EQ(gfx::ShowNetColorAlong(gfx::PathOf(v->symbolKey), "faces"),
              (gfx::Rgb{0.8f, 0.8f, 1.0f}));
    // A used non-zero component: black arrows, no markers.
    v->edit.velocity[0] = -1;
    v->UpdateData(false);
    v->RedrawSymbol();
    // A count of zero also shows that the redraw removed the markers of the previous symbol. The
    // key is read from the pane again, since a redraw may have put the symbol under a new one.
    EXPECT_EQ(CountShapes(v->symbolKey, BcShapeKey(kBcUnitCube)), 0);
    EXPECT_GT(CountShapes(v->symbolKey, BcShapeKey(kBcArrow)), 0);
}

// ---------------------------------------------------------------------------------------------
// Tie/glue

#include "addin/features/fv_tieglue.h"

TEST(TieGluePane, SummaryAndTreeTexts) {
    AddinSession s(featuretest::TwoBlocks(), "tie.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* tie = dynamic_cast<CFvcTieGlue*>(tree->AddTieGlue());
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->SymbolCategory(), 1);
    EXPECT_EQ(tie->GetDlgItemText(2050), "Tie All Active Degrees of Freedom\n");
    EXPECT_EQ(LeafText(tree, tie), "?0 Tie/Glue ");
    const std::string first = "Tie All Active Degrees of Freedom\n";
    // Each row changes a fresh set of options and lists the two texts that result. With tieAll off
    // and no freedom chosen, both texts are the same as for tying everything, so the "nothing
    // chosen" row expects the default summary.
    struct Case {
        const char* what;
        // This is a plain function pointer, so the lambdas in the table can capture nothing and
        // have to work on their argument alone.
        void (*change)(TieGlueOptions&);
        const char* tree;
        std::string summary;
    } cases[] = {
        {"defaults", [](TieGlueOptions&) {}, "Tie/Glue ", first},
        {"D12 P",
         [](TieGlueOptions& o) {
             o.tieAll = 0;
             // Neighbouring freedoms share one letter: the first two entries print as "D12" and
             // not as "D1 D2".
             o.dof[0] = o.dof[1] = o.pressure = 1;
         },
         "Tie/Glue  D12 P", "DOF: D12 P\n"},
        {"rotations and fields",
         [](TieGlueOptions& o) {
             o.tieAll = 0;
             // The rotations follow the displacements in the same array and are numbered from 1
             // again, so index 5 prints as "R3".
             o.dof[5] = o.thermal = o.electro = o.fourth = 1;
         },
         "Tie/Glue  R3 T E M", "DOF: R3 T E M\n"},
        {"nothing chosen", [](TieGlueOptions& o) { o.tieAll = 0; }, "Tie/Glue ", first},
        {"tolerance", [](TieGlueOptions& o) { o.tolerance = 0.05f; }, "Tie/Glue ",
         first + "Geometric Tolerance = 0.05\n"},
        {"scale and transform",
         [](TieGlueOptions& o) {
             o.scaleSlaves = 1;
             o.slaveFactor = 2;
             o.transform = 1;
             // One component is enough for the translation to be listed with all three numbers.
             // The axis is not set here, so the "0, 0, 1" in the expected summary is the default
             // of the options.
             o.translate[0] = 1;
             o.angle = 90;
             o.origin[1] = 3;
             o.geometryBased = 1;
         },
         "Tie/Glue ",
         first + "Scale DOF value for Slaves by 2\nTransform Slaves using:\nTranslate 1, 0, 0\n"
                 "Rotate by 90 Degrees about\nOrig 0, 3, 0\nAxis 0, 0, 1\nGeometry Based.\n"},
    };
    for (const Case& c : cases) {
        // Starting from default options keeps the rows independent; otherwise a factor or
        // tolerance from one row would show up in the summary of the next.
        tie->edit.options = TieGlueOptions{};
        c.change(tie->edit.options);
        // The two calls serve different texts. UpdateInfoText rebuilds the summary in the pane
        // from edit, and SaveData is needed before the tree text, which is built from the saved
        // state.
        tie->UpdateInfoText();
        tie->SaveData();
        EXPECT_EQ(tie->GetDlgItemText(2050), c.summary) << c.what;
        EXPECT_EQ(LeafText(tree, tie), std::string("?0 ") + c.tree) << c.what;
    }
}

TEST(TieGluePane, MasterFollowsTheListAndLengthsScale) {
    AddinSession s(featuretest::TwoBlocks(), "tiemaster.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* tie = dynamic_cast<CFvcTieGlue*>(tree->AddTieGlue());
    ASSERT_NE(tie, nullptr);
    const GeoRef a{0, 1, 0}, b{0, 2, 0};
    tie->edit.geometry = {a, b};
    // The master has to be one of the listed entities. With no earlier master in the list the
    // first entity is taken, here a, and the same rule gives b once a has been removed.
    tie->UpdateMasterText();
    EXPECT_EQ(tie->edit.options.master, a);
    // A search backwards from position 0 can match at the start or not at all, so this tests for
    // the prefix and leaves open how the entity itself is named.
    EXPECT_EQ(tie->GetDlgItemText(2472).rfind("Master = ", 0), 0u);
    tie->edit.geometry = {b}; // the master removed: the first entity
    tie->UpdateMasterText();
    EXPECT_EQ(tie->edit.options.master, b);
    tie->edit.geometry.clear();
    tie->UpdateMasterText();
    // An empty list leaves no entity to point to, and the id -1 marks that state. The text has to
    // change with it, or it would go on naming an entity that was removed.
    EXPECT_EQ(tie->edit.options.master.id, -1);
    EXPECT_EQ(tie->GetDlgItemText(2472), "No Master Defined");

    // Values are put into saved alone, while two of the checks below read edit. They hold because
    // both copies agree after scaling.
    TieGlueOptions& o = tie->saved.options;
    o.translate[0] = 1, o.origin[2] = 2, o.tolerance = 0.03f, o.axis[2] = 1, o.angle = 10;
    // Lengths that place the transform are scaled: 1 becomes 25.4 and 2 becomes 50.8. The axis is
    // a direction and the angle is no length, so both stay as they are. The tolerance stays at
    // 0.03 too, although it is called geometric.
    tie->ScaleLengths(25.4);
    EXPECT_FLOAT_EQ(tie->edit.options.translate[0], 25.4f);
    EXPECT_FLOAT_EQ(tie->edit.options.origin[2], 50.8f);
    EXPECT_FLOAT_EQ(tie->saved.options.tolerance, 0.03f);
    EXPECT_FLOAT_EQ(tie->saved.options.axis[2], 1);
    EXPECT_FLOAT_EQ(tie->saved.options.angle, 10);
}

TEST(TieGluePane, AdvancedDialogNeedsEntitiesAndMendsAZeroAxis) {
    AddinSession s(featuretest::TwoBlocks(), "tieadv.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* tie = dynamic_cast<CFvcTieGlue*>(tree->AddTieGlue());
    ASSERT_NE(tie, nullptr);
    // Clears the boxes recorded so far, so that the list compared below holds just the messages of
    // the next step. The same is done again before the dialog is opened.
    ui::TheDriver().Reset();
    // No dialog has been queued at this point, because with an empty entity list the handler has
    // to stop after its message.
    tie->OnAdvancedSettings();
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"You must have items in the 'Update Entities' list to use "
                                        "Advanced Settings. So the master entity can be set."}));
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    const GeoRef f0{2, 1, faces[0]}, f1{2, 1, faces[1]};
    tie->edit.geometry = {f0, f1};
    // The dialog builds its master combo with the help of this list box, so the box has to be
    // filled after the geometry is assigned directly. Picking entities as a user would need no
    // such call.
    tie->FillGeometryList(tie->edit.geometry, tie->listBox());
    ui::TheDriver().Reset();
    std::vector<std::string> masters;
    // The function is stored now and runs when dialog 2019 opens, which happens at the click
    // further down. It holds references to local variables, so these have to live until then.
    ui::TheDriver().QueueDialog(2019, [&](ui::Dialog& d) {
        auto* combo = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2359));
        for (int i = 0; combo && i < combo->GetCount(); i++)
            masters.push_back(combo->GetLBText(i));
        // The fallback -2 differs from 0 and from the -1 of a combo without selection, so a
        // missing combo fails the check in a recognisable way.
        EXPECT_EQ(combo ? combo->GetCurSel() : -2, 0); // the first entity is the master
        d.CheckDlgButton(2355, 1);
        d.SetDlgItemText(2069, "30");
        d.SetDlgItemText(2066, "0");
        d.SetDlgItemText(2067, "0");
        d.SetDlgItemText(2068, "0");
        combo->SetCurSel(1);
        // The handler is called by hand so that the dialog takes over the entry selected in code.
        // The static cast is not checked at run time and relies on dialog 2019 being of this
        // class.
        static_cast<CFvcTieGlueAdv&>(d).OnMasterChanged();
        d.OnOK();
    });
    Ui("select pane 2005 / 2000 \" Constraint\" \"Tie/Glue \"");
    Ui("click pane 2022 / 2079");
    EXPECT_EQ(masters.size(), 2u);
    EXPECT_EQ(tie->edit.options.master, f1);
    EXPECT_FLOAT_EQ(tie->edit.options.angle, 30);
    // The three typed zeros give no direction to turn about. The dialog replaces them with (0, 0,
    // 1) and goes on, so the angle of 30 and the new master are kept.
    EXPECT_FLOAT_EQ(tie->edit.options.axis[2], 1);
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{
                  "Warning invalid Rotation Axis changed from (0,0,0)\nto (0,0,1)"}));
    // The flag is back at 0 once the dialog has closed; a value left behind would mean the pane
    // still counts as occupied.
    EXPECT_EQ(tie->busy, 0);
}

// With a list box that no longer matches the geometry list the master combo stays empty; the
// dialog then keeps the previous master instead of reading an entity that is not there.
TEST(TieGluePane, AMasterComboWithoutSelectionKeepsThePreviousMaster) {
    AddinSession s(featuretest::TwoBlocks(), "tiekeep.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* tie = dynamic_cast<CFvcTieGlue*>(tree->AddTieGlue());
    ASSERT_NE(tie, nullptr);
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    const GeoRef f0{2, 1, faces[0]}, f1{2, 1, faces[1]};
    tie->edit.geometry = {f0};
    tie->FillGeometryList(tie->edit.geometry, tie->listBox());
    tie->edit.geometry = {f1, f0}; // the list box still shows one entry
    // The master is the second entity of the list and not the first. If the dialog fell back to
    // the first entity, the result would be f1, so the final check separates keeping the master
    // from choosing a new one.
    tie->edit.options.master = f0;
    // Starts at a value that no combo can report. If the dialog did not open, the count would stay
    // at -1 and the comparison with 0 would fail.
    int count = -1;
    ui::TheDriver().QueueDialog(2019, [&](ui::Dialog& d) {
        count = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2359))->GetCount();
        static_cast<CFvcTieGlueAdv&>(d).OnMasterChanged();
        d.OnOK();
    });
    Ui("select pane 2005 / 2000 \" Constraint\" \"Tie/Glue \"");
    Ui("click pane 2022 / 2079");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tie->edit.options.master, f0);
}

TEST(TieGluePane, SettingsRecordKeepsTheToleranceDefault) {
    AddinSession s(featuretest::TwoBlocks(), "tierec.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* tie = dynamic_cast<CFvcTieGlue*>(tree->AddTieGlue());
    ASSERT_NE(tie, nullptr);
    tie->saved.options.tieAll = 0;
    tie->saved.options.dof[2] = 1;
    // The master is the second of the two entities saved below, so a reader that ignored the
    // stored master and took the first entity would be noticed.
    tie->saved.options.master = GeoRef{2, 1, 4};
    tie->saved.geometry = {GeoRef{2, 1, 3}, GeoRef{2, 1, 4}};
    tie->saved.options.tolerance = 0.07f;
    SettingsWriter writer;
    tie->WriteSettings(writer);
    // The record without its last "f1" value reads the default tolerance.
    std::string text = writer.Text();
    size_t f1 = text.find("f1:");
    ASSERT_NE(f1, std::string::npos);
    size_t end = text.find('\n', f1);
    // Searches backwards from the end of the line for its last comma. The cut keeps the text
    // before that comma and goes on with the newline, so a line such as "f1:1,2,0.07" becomes
    // "f1:1,2" and the lines after it are untouched.
    size_t lastComma = text.rfind(',', end);
    std::string cut = text.substr(0, lastComma) + text.substr(end);
    for (const std::string& input : {text, cut}) {
        SettingsReader reader;
        reader.OpenText(input);
        std::string name;
        ASSERT_TRUE(reader.FindFeatureRecord(name));
        int disabled = 0;
        ReadFeatureBase(reader, disabled);
        auto* again = dynamic_cast<CFvcTieGlue*>(tree->AddTieGlue());
        // Neither 0.07 nor 0.02 is 0.5, so the check below fails if ReadSettings leaves the field
        // alone. For the shortened record the default must be written actively.
        again->saved.options.tolerance = 0.5f;
        again->ReadSettings(reader);
        EXPECT_EQ(again->edit.options.master, (GeoRef{2, 1, 4}));
        EXPECT_EQ(again->edit.options.dof[2], 1);
        EXPECT_FLOAT_EQ(again->edit.options.tolerance, input == text ? 0.07f : 0.02f) << input;
    }
}

// ---------------------------------------------------------------------------------------------
// Rigid rotation and in/out flow

#include "addin/features/fv_rotflow.h"

TEST(RotationPane, TextsTargetsRateAndSign) {
    AddinSession s(featuretest::TwoBlocks(), "rotation.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* rot = dynamic_cast<CFvcFixRotate*>(tree->AddFixRotate());
    ASSERT_NE(rot, nullptr);
    // The default angle is a quarter of pi, which is 45 degrees.
    EXPECT_EQ(LeafText(tree, rot), "?0 Rigid Rotation 0.785398 Rad");
    Ui("select pane 2005 / 2000 \" Constraint\" \"?0 Rigid Rotation 0.785398 Rad\"");
    Ui("expect pane 2286 / 2427 text \"Rotation Angle\"");
    Ui("expect pane 2286 / 2426 visible 0");

    // A constant rate over the ramp: the unity table, with a warning; over unity: silent.
    ui::TheDriver().Reset();
    Ui("click pane 2286 / 2428");
    EXPECT_TRUE(rot->edit.advanced.time.IsUnity());
    EXPECT_EQ(
        ui::TheDriver().BoxTexts(),
        (std::vector<std::string>{"Warning: time factor forced to unity for Rotation Rate."}));
    Ui("expect pane 2286 / 2427 text \"Rotation Rate\"");
    Ui("expect pane 2286 / 2426 visible 1");
    // The first of these two clicks switches the constant rate off and the second switches it on
    // again. The time table is already unity by then, so nothing has to be forced and the number
    // of boxes stays at 1.
    Ui("click pane 2286 / 2428");
    Ui("click pane 2286 / 2428");
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), 1u);

    // The fluid target without Fluid physics: the warning, then a constant rate that cannot be
    // switched off.
    Ui("click pane 2286 / 2428"); // off again
    tree->settings.fluid = 0;
    ui::TheDriver().Reset();
    Ui("click pane 2286 / 2107");
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{
                  "Fluid should be enabled on the Analysis page for fluid velocity."}));
    EXPECT_EQ(rot->edit.target, 1);
    // The constant rate was off before this click. Choosing the fluid target switches it on and
    // disables its check box, and going back to the other target below enables the box again.
    EXPECT_EQ(rot->edit.constantRate, 1);
    Ui("expect pane 2286 / 2428 enabled 0");
    Ui("expect pane 2286 / 2428 checked 1");
    rot->SaveData();
    // The unit reads "Rad/s" because the same number is now a rate and no longer an angle.
    EXPECT_EQ(LeafText(tree, rot), "?0 Rigid Rotation 0.785398 Rad/s Fluid");
    Ui("click pane 2286 / 2106");
    Ui("expect pane 2286 / 2428 enabled 1");

    // Typing a minus turns the arrows at once, before the pane is saved.
    rot->RedrawSymbol();
    // Fixes the starting point: the arrows have been drawn for the positive angle, so the change
    // to -1 below has to come from the typing alone.
    EXPECT_EQ(rot->drawnSign, 1.0f);
    Ui("set pane 2286 / 2089 \"-0.785398\"");
    EXPECT_EQ(rot->drawnSign, -1.0f);
    EXPECT_FLOAT_EQ(rot->edit.angle, -0.785398f);
    // Typing reaches edit and the drawing, while saved keeps the positive angle until SaveData is
    // called.
    EXPECT_FLOAT_EQ(rot->saved.angle, 0.785398f);
}

TEST(RotationPane, OriginAndAxisComeFromTheSubPaneUnlessRefused) {
    AddinSession s(featuretest::TwoBlocks(), "rotaxis.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* rot = dynamic_cast<CFvcFixRotate*>(tree->AddFixRotate());
    ASSERT_NE(rot, nullptr);
    Ui("select pane 2005 / 2000 \" Constraint\" \"?0 Rigid Rotation 0.785398 Rad\"");
    Ui("click pane 2286 / 2035");
    ASSERT_EQ(tree->leafStack.size(), 1u);
    Ui("set pane 2015 / 2005 1");
    Ui("set pane 2015 / 2009 0");
    Ui("set pane 2015 / 2010 2");
    Ui("set pane 2015 / 2011 0");
    tree->PopSubPane(true);
    AddinSession::Pump();
    EXPECT_FLOAT_EQ(rot->edit.axis[1], 1); // (0, 2, 0) normalised
    // The origin is compared with 0 and not with the typed 1, and is then kept as the reference
    // for the refused input. What matters is that it moved away from its default, so that a later
    // reset to 0 would be noticed.
    float origin0 = rot->edit.origin[0];
    EXPECT_NE(origin0, 0);
    // A zero axis is refused: origin and axis stay.
    Ui("click pane 2286 / 2035");
    ASSERT_EQ(tree->leafStack.size(), 1u);
    // The origin typed here is valid and the axis is not. Origin and axis are taken together or
    // not at all, so the 99 must not appear in the pane.
    Ui("set pane 2015 / 2005 99");
    for (int id : {2009, 2010, 2011})
        Ui("set pane 2015 / " + std::to_string(id) + " 0");
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    tree->PopSubPane(true);
    AddinSession::Pump();
    EXPECT_FLOAT_EQ(rot->edit.origin[0], origin0);
    EXPECT_FLOAT_EQ(rot->edit.axis[1], 1);
}

TEST(FlowPane, TextsUnitsAndPlanarPicks) {
    AddinSession s(featuretest::TwoBlocks(), "flow.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    auto* flow = dynamic_cast<CFvcInOutFlow*>(tree->AddInOutFlow());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->SymbolCategory(), 4);
    EXPECT_EQ(LeafText(tree, flow), "?0 Inflow P=0 Pa(N/m^2)");
    // Pressure and velocity are set to 3 and 2 in every row, and the flags decide which of them
    // the text names. With neither flag set the tree shows an error text in place of a value. The
    // metric velocity reads in metres although the case's length unit is millimetres, so this pane
    // does not take over that unit.
    struct Case {
        int usePressure, useVelocity, direction;
        const char* text;
    } cases[] = {{0, 0, 0, "Inflow **Error:Nothing Used**"},
                 {0, 1, 1, "Outflow V=2 meter/s"},
                 {1, 1, 0, "Inflow P=3 Pa(N/m^2) V=2 meter/s"}};
    for (const Case& c : cases) {
        flow->edit.usePressure = c.usePressure;
        flow->edit.useVelocity = c.useVelocity;
        flow->edit.direction = c.direction;
        flow->edit.pressure = 3;
        flow->edit.velocity = 2;
        flow->UpdateData(false);
        flow->SaveData();
        EXPECT_EQ(LeafText(tree, flow), std::string("?0 ") + c.text);
    }
    // Solids meshed as solids: faces only for an inflow, faces and edges for an outflow.
    tree->hasKind2 = 1;
    flow->edit.direction = 0;
    EXPECT_EQ(flow->AllowedKinds(), 4);
    flow->edit.direction = 1;
    // The result is a set of bits: 4 stands for faces and 2 for edges, so 6 allows both.
    EXPECT_EQ(flow->AllowedKinds(), 6);

    SetUnits(tree, true);
    auto* us = dynamic_cast<CFvcInOutFlow*>(tree->AddInOutFlow());
    EXPECT_EQ(LeafText(tree, us), "?0 Inflow P=0 psi");
    EXPECT_EQ(us->edit.velocityUnit, 8);

    // A planar analysis: "Outflow" cannot be chosen and the pick asks for edges.
    tree->settings.subType = 1;
    auto* planar = dynamic_cast<CFvcInOutFlow*>(tree->AddInOutFlow());
    EXPECT_FALSE(planar->GetDlgItem(2107)->IsWindowEnabled());
    Ui("select pane 2005 / 2000 \" Constraint\" \"" + LeafText(tree, planar) + "\"");
    // Moves the simulated time on so that the pick begun by the selection is running when it is
    // checked.
    Ui("advance 10");
    ASSERT_TRUE(CFvBase::IsPickRunning());
    EXPECT_EQ(GetHostApplication()->statusText, "Select Edges for Fluid In/Out Flow");
}

TEST(FlowPane, SymbolArrowsIntoTheBodyWithLabels) {
    AddinSession s(featuretest::TwoBlocks(), "flowsym.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* flow = dynamic_cast<CFvcInOutFlow*>(tree->AddInOutFlow());
    ASSERT_NE(flow, nullptr);
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    flow->edit.geometry = {GeoRef{2, 1, faces[0]}};
    // Pressure is in use by default, so switching the velocity on gives a symbol with both. That
    // is why the labels checked below read "vp".
    flow->edit.useVelocity = 1;
    flow->UpdateData(false);
    flow->RedrawSymbol();
    ASSERT_GT(flow->symbolKey, 0);
    EXPECT_EQ(gfx::ShowNetColorAlong(gfx::PathOf(flow->symbolKey), "faces"),
              (gfx::Rgb{0, 0.63f, 0.91f}));
    int arrows = CountShapes(flow->symbolKey, BcShapeKey(kBcArrow));
    EXPECT_GT(arrows, 0);
    int labels = 0;
    for (gfx::Key g : gfx::GeometryOf(flow->symbolKey)) {
        std::string t;
        gfx::Point at;
        // ShowText also serves as the filter: geometry that is no text returns false and is
        // skipped, so the lines or shells of the symbol do not disturb the count.
        if (gfx::ShowText(g, &at, &t)) {
            EXPECT_EQ(t, "vp");
            labels++;
        }
    }
    // One label belongs to each arrow. The arrows were found to be more than zero above, so this
    // equality cannot hold just because both counts are empty.
    EXPECT_EQ(labels, arrows);
}

// ---------------------------------------------------------------------------------------------
// Contact

#include "addin/features/fv_contact.h"
#include "addin/features/time_entry.h"

TEST(ContactPane, TextsPrefixesPromptsAndHeatingControls) {
    AddinSession s(featuretest::TwoBlocks(), "contact.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    tree->settings.thermal = 0;
    auto* contact = dynamic_cast<CFvcContact*>(tree->AddContact());
    ASSERT_NE(contact, nullptr);
    // "All Except Selected" with no entities: no "?0 " mark.
    EXPECT_EQ(LeafText(tree, contact), "Contact All: S");
    EXPECT_EQ(contact->GetDlgItemText(2050), "Phy=S\n");
    EXPECT_EQ(contact->GetDlgItemText(2164), "0 Defined");
    EXPECT_FALSE(contact->GetDlgItem(2155)->IsWindowVisible());
    Ui("select pane 2005 / 2000 \" Constraint\" \"Contact All: S\"");
    Ui("advance 10");
    EXPECT_EQ(GetHostApplication()->statusText, "Select Entities EXCLUDED from Contact");
    // This switches from all entities except the selected ones to the selected ones alone. An
    // empty selection now means that nothing is in contact, so the "?0 " mark appears in the tree
    // text.
    Ui("click pane 2017 / 2107");
    contact->SaveData();
    EXPECT_EQ(LeafText(tree, contact), "?0 Contact : S");
    tree->settings.thermal = 1;
    // The thermal setting is changed while the pane exists, and UpdateControls has to be called
    // for the heating control to appear.
    contact->UpdateControls();
    EXPECT_TRUE(contact->GetDlgItem(2155)->IsWindowVisible());
    // The two options together add "T" and "M" to the "S" that is there in every text of this
    // test.
    contact->edit.options.ints[4] = contact->edit.options.ints[7] = 1;
    contact->SaveData();
    EXPECT_EQ(LeafText(tree, contact), "?0 Contact : STM");
    // A new pick asks for the included entities (typo kept).
    auto* second = dynamic_cast<CFvcContact*>(tree->AddContact());
    // Sets the mode through the data where the first pane was switched by a click. UpdateData then
    // has to carry it to the controls, or SaveData would read the old choice back.
    second->edit.options.ints[0] = 1;
    second->UpdateData(false);
    second->SaveData();
    Ui("select pane 2005 / 2000 \" Constraint\" \"" + LeafText(tree, second) + "\"");
    Ui("advance 10");
    EXPECT_EQ(GetHostApplication()->statusText, "Select Entities incluced in Contact");
}

TEST(ContactPane, PlaneDialogAddUpdateDeleteAndOk) {
    AddinSession s(featuretest::TwoBlocks(), "planes.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* contact = dynamic_cast<CFvcContact*>(tree->AddContact());
    ASSERT_NE(contact, nullptr);
    Ui("select pane 2005 / 2000 \" Constraint\" \"Contact All: S\"");
    ui::TheDriver().Reset();
    std::vector<std::string> texts;
    // Both start values would fail the checks below if the dialog did not open: true stands
    // against an expected false, and -2 is neither the plane index 0 nor the -1 of no preview.
    bool updateEnabledAfterDelete = true;
    int previewDuring = -2;
    ui::TheDriver().QueueDialog(2221, [&](ui::Dialog& d) {
        auto& dlg = static_cast<CDlgContactPlane&>(d);
        EXPECT_EQ(d.GetDlgItemText(2160), "0 Planes Defined    ");
        // A zero normal is refused.
        for (int id : {2009, 2010, 2011})
            d.SetDlgItemText(id, "0");
        // The refusal shows a message and leaves the list as it was. The planes added later have a
        // non-zero normal, so this message is expected once in the whole test.
        dlg.OnAdd();
        EXPECT_TRUE(dlg.planes.empty());
        // "Add" keeps the typed normal; "Update" makes it unit length.
        d.SetDlgItemText(2005, "1");
        d.SetDlgItemText(2006, "2");
        d.SetDlgItemText(2007, "12345");
        d.SetDlgItemText(2011, "2");
        dlg.OnAdd();
        // The entry is read once after "Add" and once after "Update", because the second call
        // overwrites it. The typed length 2 shows as 2.00 in the first text and as 1.00 in the
        // second.
        texts.push_back(dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2075))->GetLBText(0));
        dlg.OnUpdate();
        texts.push_back(dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2075))->GetLBText(0));
        previewDuring = contact->previewIndex;
        // Deleting the only plane disables "Update" and "Delete".
        dlg.OnDelete();
        updateEnabledAfterDelete =
            d.GetDlgItem(2158)->IsWindowEnabled() || d.GetDlgItem(2159)->IsWindowEnabled();
        // OK without planes asks; Cancel keeps the dialog, Yes adds the current values.
        ui::TheDriver().QueueBoxAnswer(ui::IDCANCEL);
        // The plane was deleted, so OK has to ask first. Cancel returns to the open dialog, which
        // the window check confirms, and the second OK asks again; this makes the two questions
        // counted below.
        d.OnOK();
        EXPECT_TRUE(d.IsWindow());
        ui::TheDriver().QueueBoxAnswer(ui::IDYES);
        d.OnOK();
    });
    Ui("click pane 2017 / 2018");
    ASSERT_EQ(texts.size(), 2u);
    // The point is printed with three significant digits, which turns 12345 into 1.23e+04. The
    // text is for display, and the stored plane is checked separately.
    EXPECT_EQ(texts[0], "P=(1,2,1.23e+04) N=(0.00,0.00,2.00)");
    EXPECT_EQ(texts[1], "P=(1,2,1.23e+04) N=(0.00,0.00,1.00)");
    EXPECT_EQ(previewDuring, 0);
    EXPECT_FALSE(updateEnabledAfterDelete);
    auto boxes = ui::TheDriver().BoxTexts();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Aborted\nNormal is 0,0,0"), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(),
                         "No planes are defined. Add current values as plane?"),
              2);
    ASSERT_EQ(contact->edit.planes.size(), 1u);
    // The first three numbers of a plane are the point and the next three the normal, so index 5
    // is the third component of the normal. It was typed as 2.
    EXPECT_FLOAT_EQ(contact->edit.planes[0][5], 1); // stored as by "Update": unit length
    EXPECT_EQ(contact->GetDlgItemText(2164), "1 Defined");
    EXPECT_EQ(contact->previewIndex, -1);

    // Cancel also ends the preview and restores the normal symbol.
    ui::TheDriver().QueueDialog(2221, [&](ui::Dialog& d) {
        previewDuring = contact->previewIndex;
        d.OnCancel();
    });
    Ui("click pane 2017 / 2018");
    // A plane exists this time, so the preview shows it as soon as the dialog opens, without any
    // action in it.
    EXPECT_EQ(previewDuring, 0);
    EXPECT_EQ(contact->previewIndex, -1);
    EXPECT_EQ(contact->edit.planes.size(), 1u);
}

// The movement table comes back from the time-entry dialog only on OK: a table replaced there
// (as a CSV load does) and then cancelled leaves the user's table.
TEST(ContactPane, MovementTableTakenBackOnlyOnOk) {
    AddinSession s(featuretest::TwoBlocks(), "movement.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* contact = dynamic_cast<CFvcContact*>(tree->AddContact());
    ASSERT_NE(contact, nullptr);
    contact->edit.movement.values = {1, 0, 0, 0, 1, 2};
    Ui("select pane 2005 / 2000 \" Constraint\" \"Contact All: S\"");
    const std::vector<double> loaded = {1, 0, 0, 0, 5, 7};
    // The order matters: the cancelled round comes first, while the pane still holds the user's
    // table. After the round with OK the loaded table would be there already and a later cancel
    // would prove nothing.
    for (bool ok : {false, true}) {
        ui::TheDriver().QueueDialog(2221, [&](ui::Dialog& d) {
            // Queued from inside the outer dialog, because the time-entry dialog opens from there.
            // The new table is put into that dialog's own member, so the pane sees it only if it
            // is copied back.
            ui::TheDriver().QueueDialog(2208, [&](ui::Dialog& t) {
                static_cast<CDlgTimeEntry&>(t).table.values = loaded;
                if (ok)
                    t.EndDialog(ui::IDOK);
                else
                    t.OnCancel();
            });
            static_cast<CDlgContactPlane&>(d).OnChangeMovementTime();
            // No plane is defined, so OK asks whether to add one. No lets the dialog close without
            // adding a plane, and the movement table is still taken over.
            ui::TheDriver().QueueBoxAnswer(ui::IDNO);
            d.OnOK();
        });
        Ui("click pane 2017 / 2018");
        EXPECT_EQ(contact->edit.movement.values,
                  ok ? loaded : (std::vector<double>{1, 0, 0, 0, 1, 2}))
            << ok;
    }
}

TEST(ContactPane, LengthScalingMovesPointsAndMovementNotNormals) {
    AddinSession s(featuretest::TwoBlocks(), "cscale.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    auto* contact = dynamic_cast<CFvcContact*>(tree->AddContact());
    ASSERT_NE(contact, nullptr);
    // A point, a normal of length 1 (0.36 + 0.64) and one more number. Scaling the normal would
    // give it a length of 25.4.
    contact->saved.planes = {{1, 2, 3, 0, 0.6f, 0.8f, 1}};
    contact->saved.movement.values = {1, 0, 0, 0, 1, 2};
    contact->edit = contact->saved;
    // The expected table is made by the table's own Scale on a copy, so this test does not repeat
    // which entries of a table are lengths.
    TimeTable scaled = contact->saved.movement;
    scaled.Scale(25.4);
    // Without this guard the comparison at the end would also pass if neither side had been
    // scaled.
    ASSERT_NE(scaled, contact->saved.movement);
    contact->ScaleLengths(25.4);
    // Both copies were equal before and each must be scaled exactly once: 3 becomes 76.2, while a
    // second scaling would give 1935.48.
    for (const ContactData* d : {&contact->saved, &contact->edit}) {
        const ContactPlane& p = d->planes.at(0);
        EXPECT_FLOAT_EQ(p[0], 25.4f);
        EXPECT_FLOAT_EQ(p[2], 76.2f);
        EXPECT_FLOAT_EQ(p[4], 0.6f);
        EXPECT_FLOAT_EQ(p[5], 0.8f);
        EXPECT_FLOAT_EQ(p[6], 1);
        EXPECT_EQ(d->movement, scaled);
    }
}

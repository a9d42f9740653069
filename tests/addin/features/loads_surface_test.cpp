// The heat, current, charge, convection and radiation panes driven in a case as a user does:
// defaults, unit lists and texts per unit system, the per-area and total modes with their
// geometry check, planar cases, symbol colours and categories, settings records.
#include "features_support.h"

#include "addin/features/fv_loads.h"
#include "addin/features/fv_surface_loads.h"
#include "addin/host/addin_profile.h"
#include "addin/host/host_access.h"
#include "addin/host/unit_system.h"
#include "addin/tree/settings_file.h"
#include "graphics/graphics.h"
#include "host/objects.h"
#include "host/session.h"
#include "ui/controls.h"

using featuretest::Ui;
using support::AddinSession;

namespace {

// A null pane, a missing control and a control of another type all give an empty list, so an
// expected {} is met by an absent combo box as well as by an empty one.
std::vector<std::string> ComboItems(ui::Window* pane, int id) {
    std::vector<std::string> items;
    auto* combo = pane ? dynamic_cast<ui::ComboBox*>(pane->GetDlgItem(id)) : nullptr;
    for (int i = 0; combo && i < combo->GetCount(); i++)
        items.push_back(combo->GetLBText(i));
    return items;
}

// Yields "(none)" for a null pane, a missing control or no selection, so that a wrong state shows
// up as a failed text comparison instead of a crash.
std::string ComboText(ui::Window* pane, int id) {
    auto* combo = pane ? dynamic_cast<ui::ComboBox*>(pane->GetDlgItem(id)) : nullptr;
    return combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()) : "(none)";
}

// A US case in inches and Fahrenheit, or a metric one in millimetres and Celsius.
void SetUnits(CFeaTreeDlg* tree, bool us) {
    // Call this before adding a pane: the tests look at the texts and unit lists a pane has right
    // after it is added.
    tree->settings.unitSystem.type = us ? kUsUnits : 0;
    tree->settings.lengthUnit = us ? 8 : 3;
    tree->settings.secondUnit = us ? 39 : 37;
}

// "(none)" stands for a pane that has no leaf in the tree, which keeps the comparison readable
// when it fails.
std::string LeafText(CFeaTreeDlg* tree, CFvBase* pane) {
    FeaLeaf* leaf = tree->FindLeafOfPane(pane);
    return leaf ? tree->LeafText(leaf) : "(none)";
}

// The result is null when the feature was not added or is not a surface load, so callers assert on
// it before use.
CFvSurfaceLoad* Add(CFeaTreeDlg* tree, const std::string& name) {
    return dynamic_cast<CFvSurfaceLoad*>(tree->AddFeature(name.c_str()));
}

// The leaf is addressed by its current text, read at the time of the call. A path kept from before
// a SaveData could name a text that the leaf no longer shows.
void Select(CFeaTreeDlg* tree, CFvBase* pane) {
    Ui("select pane 2005 / 2000 \" Load-Source\" \"" + LeafText(tree, pane) + "\"");
}

} // namespace

// The panes are built directly, with neither a session nor a tree, so the values can only come
// from the constructor and the kind passed to it. They match the US side of SetUnits: length unit
// 8, temperature unit 39.
TEST(SurfaceLoads, WithoutACaseTheUsDefaultsApply) {
    struct Case {
        int kind;
        float value, coefficient;
        int unit, lengthUnit, coefficientUnit;
    } cases[] = {{kSurfaceHeat, 100, 1, 59, 8, 50},       {kSurfaceCurrent, 100, 1, 56, 8, 50},
                 {kSurfaceCharge, 100, 1, 58, 8, 50},     {kSurfaceConvection, 0, 1, 39, 8, 50},
                 {kSurfaceRadiation, 0, 1, 39, 8, 0}};
    for (const Case& c : cases) {
        CFvSurfaceLoad pane(2225, c.kind);
        EXPECT_FLOAT_EQ(pane.saved.value, c.value) << c.kind;
        EXPECT_FLOAT_EQ(pane.saved.coefficient, c.coefficient) << c.kind;
        EXPECT_EQ(pane.saved.unit, c.unit) << c.kind;
        EXPECT_EQ(pane.saved.lengthUnit, c.lengthUnit) << c.kind;
        EXPECT_EQ(pane.saved.mode, 0) << c.kind;
        // The coefficient unit is compared for convection alone; the entries in the other rows
        // merely fill the column.
        if (c.kind == kSurfaceConvection) {
            EXPECT_EQ(pane.saved.coefficientUnit, c.coefficientUnit);
        }
    }
}

// All panes go into one case, and the unit system is switched between additions. This shows that a
// new pane takes its lists and texts from the settings in force when it is added.
TEST(SurfaceLoads, DefaultsUnitListsAndTextsPerUnitSystem) {
    AddinSession s(featuretest::TwoBlocks(), "surfdefaults.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The order counts, since whole vectors are compared. Both systems offer the same four
    // temperatures, but US starts with F and metric with C.
    const std::vector<std::string> usLengths = {"inch", "feet", "yard", "mils"};
    const std::vector<std::string> metricLengths = {"meter", "cm", "mm", "μm", "nm", "km"};
    const std::vector<std::string> usTemperatures = {"F", "C", "K", "R"};
    const std::vector<std::string> metricTemperatures = {"C", "K", "F", "R"};
    struct Case {
        bool us;
        const char* name;
        const char* text;
        std::vector<std::string> units, coefficients, areas;
        int category;
    } cases[] = {
        {false, "CFvLHeat", "Heat 100 watts /meter^2",
         {"watts", "erg/s", "BTU/s", "kcal/s", "cal/s"}, {}, metricLengths, 4},
        {true, "CFvLHeat", "Heat 100 BTU/s /inch^2", {"BTU/s", "kcal/s", "cal/s", "watts", "erg/s"},
         {}, usLengths, 4},
        {false, "CFvLCurrent", "Current 100 Amps /meter^2", {}, {}, metricLengths, 4},
        {true, "CFvLCharge", "Charge 100 Coulombs /inch^2", {}, {}, usLengths, 4},
        {true, "CFvLConvection", "Conv T=0 F C=1 BTU/(s in^2 F)", usTemperatures,
         {"BTU/(s in^2 F)"}, {}, 4},
        {false, "CFvLConvection", "Conv T=0 C C=1 watts/(m^2 K)", metricTemperatures,
         {"watts/(m^2 K)", "cal/(s cm^2 C)"}, {}, 4},
        {true, "CFvLRadiation", "Rad E=1.00 T=0 F", usTemperatures, {}, {}, 4},
        {false, "CFvLRadiation", "Rad E=1.00 T=0 C", metricTemperatures, {}, {}, 4},
    };
    // The metric heat and current rows expect "/meter^2" although SetUnits puts the case's length
    // unit at 3, millimetres: the area unit of a new metric pane does not follow that setting.
    for (const Case& c : cases) {
        SetUnits(tree, c.us);
        CFvSurfaceLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr) << c.name;
        std::string what = std::string(c.us ? "US " : "metric ") + c.name;
        EXPECT_EQ(LeafText(tree, pane), std::string("?0 ") + c.text) << what;
        EXPECT_EQ(ComboItems(pane, 2169), c.units) << what;
        // The coefficient list belongs to convection, so the empty coefficient entries of the
        // other rows are not compared.
        if (pane->kind == kSurfaceConvection) {
            EXPECT_EQ(ComboItems(pane, 2170), c.coefficients) << what;
        }
        EXPECT_EQ(ComboItems(pane, 2171), c.areas) << what;
        EXPECT_EQ(pane->SymbolCategory(), c.category) << what;
    }
}

// Mode 1 is the total and mode 0 is per area. The area unit has to survive a switch to total and
// back, although its controls are hidden and the leaf text leaves it out in between.
TEST(SurfaceLoads, TotalHidesTheAreaAndKeepsItsUnit) {
    AddinSession s(featuretest::TwoBlocks(), "surftotal.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    CFvSurfaceLoad* heat = Add(tree, "CFvLHeat");
    ASSERT_NE(heat, nullptr);
    Select(tree, heat);
    Ui("choose pane 2225 / 2171 \"mm\"");
    // The leaf text is checked after SaveData, which carries the choice made in the pane over into
    // the saved record.
    heat->SaveData();
    EXPECT_EQ(LeafText(tree, heat), "?0 Heat 100 watts /mm^2");
    Ui("click pane 2225 / 2107");
    EXPECT_EQ(heat->edit.mode, 1);
    for (int id : {2170, 2171, 2172})
        EXPECT_FALSE(heat->GetDlgItem(id)->IsWindowVisible()) << id;
    heat->SaveData();
    // The blank before the area part stays when that part is dropped, so the expected text ends in
    // a space.
    EXPECT_EQ(LeafText(tree, heat), "?0 Heat 100 watts ");
    // 3 is the code for mm, chosen above. Saving in total mode must not reset it, or the switch
    // back below would show another unit.
    EXPECT_EQ(heat->saved.lengthUnit, 3);
    Ui("click pane 2225 / 2106");
    EXPECT_EQ(heat->edit.mode, 0);
    EXPECT_TRUE(heat->GetDlgItem(2171)->IsWindowVisible());
    EXPECT_EQ(ComboText(heat, 2171), "mm");
    // The total heat input picks faces and edges.
    Ui("click pane 2225 / 2107");
    // Gives the pick time to start; the prompt and the flags are read while it runs.
    Ui("advance 10");
    ASSERT_TRUE(CFvBase::IsPickRunning());
    EXPECT_EQ(GetHostApplication()->statusText, "Select Surfaces or Edges for Total Heat Input");
    // 6 admits edges besides faces, in line with the prompt. A solid model in per-area mode gives
    // 4 instead, as the geometry check test shows.
    EXPECT_EQ(heat->PickFlags(), 6);
}

TEST(SurfaceLoads, PlanarCasesAreAlwaysPerArea) {
    AddinSession s(featuretest::TwoBlocks(), "surfplanar.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    SetUnits(tree, false);
    // Sub-type 3 makes the case planar. It is set before the pane is added because the total
    // button's greyed state is checked straight away.
    tree->settings.subType = 3;
    CFvSurfaceLoad* heat = Add(tree, "CFvLHeat");
    ASSERT_NE(heat, nullptr);
    EXPECT_FALSE(heat->GetDlgItem(2107)->IsWindowEnabled());
    // A stored total mode reads as per area.
    heat->saved.mode = 1;
    // CancelChanges reloads the edit record from the saved one, and this is where the stored mode
    // 1 turns into 0.
    heat->CancelChanges();
    EXPECT_EQ(heat->edit.mode, 0);
    EXPECT_EQ(static_cast<ui::Button*>(heat->GetDlgItem(2106))->GetCheck(), 1);
    // Saving writes the corrected mode back, so the stored total does not come up again the next
    // time the pane loads.
    heat->SaveData();
    EXPECT_EQ(heat->saved.mode, 0);
    EXPECT_EQ(LeafText(tree, heat), "?0 Heat 100 watts /meter^2");
    struct Case {
        const char* name;
        const char* prompt;
    } cases[] = {{"CFvLHeat", "Select Edge for Heat Input"},
                 {"CFvLCurrent", "Select Edge for Current Input"},
                 {"CFvLCharge", "Select Edge for Charge Input"},
                 {"CFvLConvection", "Select Edge for Convection"},
                 {"CFvLRadiation", "Select Edge for Radiation"}};
    // The prompts speak of an edge, not of surfaces, because in a planar case an edge is what
    // carries a per-area load.
    for (const Case& c : cases) {
        CFvSurfaceLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr);
        Select(tree, pane);
        Ui("advance 10");
        ASSERT_TRUE(CFvBase::IsPickRunning()) << c.name;
        EXPECT_EQ(GetHostApplication()->statusText, c.prompt);
        // Ends this pane's pick before the next one is selected, so that the running pick found in
        // the next round belongs to that round's pane.
        pane->EndPick(true);
    }
}

// Per area in a solid model holding an edge: OK removes the edge, Cancel stays total with the
// list untouched; a model of shells switches without asking.
TEST(SurfaceLoads, PerAreaOnASolidModelAsksToRemoveEdgesAndVertices) {
    AddinSession s(featuretest::TwoBlocks(), "surfperarea.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The first number of a reference is its kind: 2 is a face, 4 an edge. Removing the edge
    // therefore leaves two of the three entries.
    const std::vector<GeoRef> mixed = {{2, 1, 1}, {2, 1, 2}, {4, 1, 3}};
    const std::string question =
        "Edges and Vertices not supported for 'per Area'.\nRemove Edges and Verticies?";
    struct Case {
        int shellOption;
        int answer; // 0: no question expected
        int mode;
        size_t entries;
    } cases[] = {{0, ui::IDOK, 0, 2}, {0, ui::IDCANCEL, 1, 3}, {1, 0, 0, 3}};
    for (const Case& c : cases) {
        // The model state is set anew in each round; the shell option alone decides whether the
        // question is asked.
        tree->hasKind2 = 1;
        tree->settings.shellOption = c.shellOption;
        CFvSurfaceLoad* heat = Add(tree, "CFvLHeat");
        ASSERT_NE(heat, nullptr);
        // The total mode and the mixed list are put straight into the edit record.
        // UpdateData(false) and FillGeometryList then bring the buttons and the list box into
        // line, so the later checks on the controls start from a matching state.
        heat->edit.mode = 1;
        heat->edit.geometry = mixed;
        heat->UpdateData(false);
        heat->FillGeometryList(heat->edit.geometry, heat->GeometryListBox());
        Select(tree, heat);
        // The box texts are compared as a whole below, so texts from an earlier round must be
        // gone. The reset comes before the answer is queued, so that it cannot affect that answer.
        ui::TheDriver().Reset();
        if (c.answer)
            ui::TheDriver().QueueBoxAnswer(c.answer);
        Ui("click pane 2225 / 2106");
        auto boxes = ui::TheDriver().BoxTexts();
        EXPECT_EQ(boxes, c.answer ? std::vector<std::string>{question}
                                  : std::vector<std::string>{})
            << c.shellOption << " " << c.answer << " " << heat->edit.geometry.size();
        EXPECT_EQ(heat->edit.mode, c.mode);
        // After Cancel the click on "per area" has to be undone on screen too: the total button is
        // checked again, in step with edit.mode.
        EXPECT_EQ(static_cast<ui::Button*>(heat->GetDlgItem(2107))->GetCheck(), c.mode);
        EXPECT_EQ(heat->edit.geometry.size(), c.entries);
        auto* list = dynamic_cast<ui::ListBox*>(heat->GetDlgItem(2077));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetCount(), static_cast<int>(c.entries));
        // The condition groups as (total or shells) ? 6 : 4. OK on the solid model gives 4, Cancel
        // gives 6 because the mode is still total, and the shell model gives 6 in per-area mode.
        EXPECT_EQ(heat->PickFlags(), c.mode == 1 || c.shellOption ? 6 : 4);
        // Drops the unsaved geometry and mode of this round before the next pane is added.
        heat->CancelChanges();
    }
}

TEST(SurfaceLoads, SymbolColoursAndCategoryFourFollowsTheMask) {
    AddinSession s(featuretest::TwoBlocks(), "surfsym.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // Real face ids are taken from the first block, since a symbol is drawn on the geometry its
    // pane refers to.
    auto faces = s.doc->FindItem(1)->state.cad->Faces();
    struct Case {
        const char* name;
        gfx::Rgb colour;
    } cases[] = {{"CFvLHeat", {1, 0.95f, 0}},
                 {"CFvLCurrent", {1, 0, 1}},
                 {"CFvLCharge", {1, 0, 1}},
                 {"CFvLConvection", {0.1f, 0.1f, 0.1f}},
                 {"CFvLRadiation", {1, 0.5f, 0.15f}}};
    // The display mask is shared by the whole viewer, so its value is kept here and put back at
    // the end.
    int saved = GetViewerOptions().scalarBcDisplay;
    // 7 is 1 + 2 + 4, which includes the bit for category 4, so the symbols of this family are
    // shown.
    GetViewerOptions().scalarBcDisplay = 7;
    std::vector<CFvSurfaceLoad*> panes;
    for (const Case& c : cases) {
        CFvSurfaceLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr);
        pane->edit.geometry = {GeoRef{2, 1, faces[0]}};
        pane->UpdateData(false);
        pane->RefreshSymbol();
        // The key leads to the drawn symbol in the checks that follow, so there is no point in
        // going on without one.
        ASSERT_GT(pane->symbolKey, 0);
        EXPECT_EQ(gfx::ShowNetColorAlong(gfx::PathOf(pane->symbolKey), "faces"), c.colour)
            << c.name;
        EXPECT_EQ(pane->symbolVisible, 1) << c.name;
        // A symbol may consist of geometry of its own or of subsegments; it fails only when both
        // are empty.
        EXPECT_FALSE(gfx::GeometryOf(pane->symbolKey).empty() &&
                     gfx::Subsegments(pane->symbolKey).empty())
            << c.name;
        panes.push_back(pane);
    }
    // The force is the counterexample: its symbol must not react to the missing category 4 bit.
    auto* force = dynamic_cast<CFvForce*>(tree->AddForce());
    ASSERT_NE(force, nullptr);
    force->edit.geometry = {GeoRef{2, 1, faces[1]}};
    force->RefreshSymbol();
    EXPECT_EQ(force->symbolVisible, 1);
    // Mask 2 (no category 4): this family hides, the force stays.
    GetViewerOptions().scalarBcDisplay = 2;
    // The mask is read when a symbol is refreshed, hence the explicit RefreshSymbol on each pane.
    // 2 & 4 is 0, so the symbols go out.
    for (CFvSurfaceLoad* pane : panes) {
        pane->RefreshSymbol();
        EXPECT_EQ(pane->symbolVisible, 0);
    }
    force->RefreshSymbol();
    EXPECT_EQ(force->symbolVisible, 1);
    GetViewerOptions().scalarBcDisplay = saved;
}

TEST(SurfaceLoads, SettingsRecordsRoundTrip) {
    AddinSession s(featuretest::TwoBlocks(), "surfrecord.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // Each kind writes just the fields it uses. Heat, current and charge give unit, area unit and
    // mode, then the value; convection gives unit and coefficient unit, then value and
    // coefficient; radiation gives the unit, then value and coefficient.
    struct Case {
        const char* name;
        const char* lines; // "i1" and "f1" as written
    } cases[] = {{"CFvLHeat", "i1:68,4,1\nf1:-2.5\n"},
                 {"CFvLCurrent", "i1:68,4,1\nf1:-2.5\n"},
                 {"CFvLCharge", "i1:68,4,1\nf1:-2.5\n"},
                 {"CFvLConvection", "i1:68,51\nf1:-2.5,0.75\n"},
                 {"CFvLRadiation", "i1:68\nf1:-2.5,0.75\n"}};
    for (const Case& c : cases) {
        CFvSurfaceLoad* pane = Add(tree, c.name);
        ASSERT_NE(pane, nullptr);
        // Every field is set for every kind, including those the kind does not write. The line
        // breaks in the expected text make an extra number at the end of a line fail the search.
        SurfaceLoadData& d = pane->saved;
        d.value = -2.5f;
        d.coefficient = 0.75f;
        d.unit = 68;
        d.lengthUnit = 4;
        d.mode = 1;
        d.coefficientUnit = 51;
        d.geometry = {GeoRef{2, 1, 3}};
        SettingsWriter writer;
        pane->WriteSettings(writer);
        EXPECT_NE(writer.Text().find(c.lines), std::string::npos) << writer.Text();
        // A second pane of the same kind starts from defaults, 100 or 0 for the value, so finding
        // -2.5 in it proves that the record was read.
        CFvSurfaceLoad* copy = Add(tree, c.name);
        SettingsReader reader;
        reader.OpenText(writer.Text());
        std::string found;
        // The reading order matters: first the record with its feature name, then the base part
        // common to features, then the fields of the pane itself.
        ASSERT_TRUE(reader.FindFeatureRecord(found));
        EXPECT_EQ(found, c.name);
        ReadFeatureBase(reader, copy->disabled);
        copy->ReadSettings(reader);
        EXPECT_FLOAT_EQ(copy->edit.value, -2.5f) << c.name;
        EXPECT_EQ(copy->edit.unit, 68) << c.name;
        EXPECT_EQ(copy->edit.geometry, d.geometry) << c.name;
        // Kinds with a mode store the area unit and the mode but no coefficient; the others store
        // the coefficient. These fields are checked in the saved record and the ones above in the
        // edit record, so ReadSettings has to fill both.
        if (copy->HasMode()) {
            EXPECT_EQ(copy->saved.lengthUnit, 4);
            EXPECT_EQ(copy->saved.mode, 1);
        } else {
            EXPECT_FLOAT_EQ(copy->saved.coefficient, 0.75f);
        }
    }
}

// The material property dialogs as a user drives them from the material pane's "Edit
// Materials": unit systems and the change detection of the linear dialog, the stress models,
// model texts and enabling of the nonlinear dialog with its Mohr-Coulomb, foam and rubber
// dialogs, the multiplier buttons, and the orthotropic dialogs.
#include "features_support.h"

#include "addin/features/material_dialogs.h"
#include "addin/features/material_library.h"

#include <cmath>

using featuretest::Ui;
using support::AddinSession;

namespace {

// A script line inside a modal dialog; the test fails when it does.
void Do(const std::string& line) {
    // The check does not stop the test, so the lines after a failed one still run, among them the
    // one that closes the dialog.
    EXPECT_EQ(ui::TheDriver().RunScriptLine(line), ui::Driver::Status::Ok)
        << line << ": " << ui::TheDriver().FailureText();
}

// A missing control gives a text with its id, so the failed comparison says which one was not
// there.
std::string text(ui::Dialog& d, int id) {
    return d.GetDlgItem(id) ? d.GetDlgItemText(id) : "(missing " + std::to_string(id) + ")";
}

// A missing control counts as disabled. EXPECT_FALSE on this therefore does not prove that the
// control exists, while EXPECT_TRUE does.
bool enabled(ui::Dialog& d, int id) {
    return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowEnabled();
}

// A new case on two blocks; its default material's leaf selected. `thermal` sets the case's
// thermal physics before anything else.
struct MaterialCase {
    // The session is declared first because the tree and the material are taken from it, and
    // members are built in this order.
    AddinSession s;
    CFeaTreeDlg* tree = nullptr;
    CFvMaterial* material = nullptr;
    // A constructor cannot use the ASSERT macros, so failures leave material null and each test
    // asserts on it before doing anything else.
    explicit MaterialCase(const std::string& name, int type = 0)
        : s(featuretest::TwoBlocks(), name + ".scene") {
        tree = featuretest::NewCase(s, type);
        if (!tree)
            return;
        CFvBody* body = tree->FindBodyPaneById(1);
        material = body ? body->material : nullptr;
        // The leaf is picked by the first child text under the model node, so the name of the
        // default material need not be known here.
        Ui("select pane 2005 / 2000 \"Model - mMKS\" \"" +
           featuretest::ChildTexts(tree, {"Model - mMKS"}).front() + "\"");
    }
    // The built-in steel as an edited material (the library's first row differs from it).
    void UseBuiltInSteel() {
        // Source 1 marks the material as edited, the state the pane also reaches after OK in the
        // edit dialog.
        material->edit.source = 1;
        material->edit.standard = kDefaultStandardValues;
        // Brings the pane's controls into line with the record, so that the values set here are
        // what the pane shows.
        material->UpdateData(false);
    }
    // "Non-Linear/Anisotropic" ticked, then "Edit Materials" with `act` on dialog 2244.
    void EditNonlinear(std::function<void(ui::Dialog&)> act) {
        // The tick decides which dialog the button opens: 2244 with it, the linear dialog 2236
        // without it. The actions are queued before the click because the dialog is modal and the
        // click returns only after it has closed.
        Ui("check pane 2219 / 2361 on");
        ui::TheDriver().QueueDialog(2244, std::move(act));
        Ui("click pane 2219 / 2152");
    }
};

} // namespace

// A factor turns a value in the named unit into SI. The first index is the kind of quantity, the
// second the unit system: 0 for inch units, 1 for mks, 2 for cgs.
TEST(UnitKinds, FactorsMatchTheUnitDefinitions) {
    const double inch = 0.0254, lbf = 4.4482216152605, lbm = 0.45359237, btu = 1055.056;
    const double rankine = 5.0 / 9.0, hour = 3600;
    struct Case {
        int kind, system;
        const char* name;
        double expected;
    };
    // The expected factors are worked out from the base units. One psi is 4.4482216 N over 0.0254
    // m squared, about 6894.76 Pa; viscosity in system 0 is per square foot, hence the 12 * inch.
    const Case cases[] = {
        {1, 0, "psi", lbf / (inch * inch)},
        {2, 0, "lb/in^3", lbm / (inch * inch * inch)},
        {3, 0, "BTU/(in.h.F)", btu / (inch * hour * rankine)},
        {4, 0, "BTU/(lb.F)", btu / (lbm * rankine)},
        {5, 0, "1/F", 1 / rankine},
        {6, 0, "siemens/in", 1 / inch},
        {7, 0, "lbf.s/ft^2", lbf / (12 * inch * 12 * inch)},
        {7, 1, "mPa s", 0.001},
        {7, 2, "Poise", 0.1},
        {2, 2, "g/cm^3", 1000},
        {3, 2, "Cal/(m.h.C)", 4.1868 * 1000 / hour},
        {1, 2, "dyne/cm^2", 0.1},
        {8, 1, "Relative", 1},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(kUnitKinds[c.kind][c.system].name, c.name);
        // The tolerance is relative, two parts in ten thousand, because the factors run from 0.001
        // to more than 27000.
        EXPECT_NEAR(kUnitKinds[c.kind][c.system].factor, c.expected, 2e-4 * c.expected) << c.name;
    }
    // The table's own digits where the conversion is exact in binary terms of its makers.
    EXPECT_EQ(kUnitKinds[1][0].factor, 6894.757293178);
    EXPECT_EQ(kUnitKinds[2][0].factor, 27679.904710203125);
    EXPECT_EQ(kUnitKinds[4][0].factor, 4186.800584851107);
    // This is the double just below 1000. Tidying the entry to 1000 would pass the tolerance above
    // but fail here, and it would change converted densities in the last digit.
    EXPECT_EQ(kUnitKinds[2][2].factor, 999.9999999999999);
    // Each system also has a stress unit code. These codes are a numbering of their own and not
    // indexes into kUnitKinds.
    EXPECT_EQ(StressUnitOfSystem(0), 24);
    EXPECT_EQ(StressUnitOfSystem(1), 19);
    EXPECT_EQ(StressUnitOfSystem(2), 26);
}

// The shown texts have about six digits, so a value read back from them would lose precision. The
// test switches through all three systems and presses OK without typing, and the stored doubles
// must still be identical.
TEST(MaterialEdit, UnitSystemsShowTheValuesAndAnUneditedOkKeepsEveryBit) {
    MaterialCase c("mat_edit_units");
    ASSERT_NE(c.material, nullptr);
    // A copy and not a reference, since the dialog works on the record itself.
    const StandardValues before = c.material->edit.standard;
    // The actions run inside the click further down, while the dialog is open. They may refer to
    // local variables because the click ends before those go out of scope.
    ui::TheDriver().QueueDialog(2236, [&](ui::Dialog& d) {
        EXPECT_EQ(text(d, 2255), "2e+11");
        EXPECT_EQ(text(d, 2258), "N/m^2");
        EXPECT_EQ(text(d, 2075), "SI(mks)");
        EXPECT_EQ(text(d, 2268), c.material->edit.name);
        Do("choose dialog 2236 / 2075 \"USA(ips)\"");
        // 2e11 Pa divided by 6894.757 gives 2.90075e7 psi; in cgs below, dividing by 0.1 gives
        // 2e12 dyne/cm^2.
        EXPECT_EQ(text(d, 2255), "2.90075e+07");
        EXPECT_EQ(text(d, 2258), "psi");
        EXPECT_EQ(text(d, 2260), "lb/in^3");
        Do("choose dialog 2236 / 2075 \"SI(cgs)\"");
        EXPECT_EQ(text(d, 2255), "2e+12");
        EXPECT_EQ(text(d, 2266), "Poise");
        Do("key dialog 2236 F1");
        Do("click dialog 2236 / IDOK");
    });
    Ui("click pane 2219 / 2152");
    EXPECT_EQ(c.material->edit.standard, before);
    // OK alone marks the material as edited, even with no value changed.
    EXPECT_EQ(c.material->edit.source, 1);
    // The help number is 131072 (0x20000) plus the dialog's id: 131072 + 2236 = 133308.
    EXPECT_EQ(ui::TheDriver().HelpRequests(), (std::vector<unsigned>{133308}));
    Ui("expect pane 2219 / 2102 text \"Edited\"");
}

// Values are typed before and after a change of the unit system. Each must be converted with the
// system that was current when it was typed, and a change too small to be meant must leave the
// stored value alone.
TEST(MaterialEdit, TypedValuesCountInTheSystemTheyWereTypedInAndNoiseIsIgnored) {
    MaterialCase c("mat_edit_typed");
    ASSERT_NE(c.material, nullptr);
    const StandardValues before = c.material->edit.standard;
    ui::TheDriver().QueueDialog(2236, [&](ui::Dialog& d) {
        Do("set dialog 2236 / 2255 \"2.000001e11\""); // 5e-7 relative: noise
        Do("set dialog 2236 / 2257 \"8000\"");        // kg/m^3, then the system changes
        Do("choose dialog 2236 / 2075 \"USA(ips)\"");
        // 8000 divided by 27679.9047 is 0.289018 at the six digits shown.
        EXPECT_EQ(text(d, 2257), "0.289018");
        Do("set dialog 2236 / 2256 \"0.3\"");
        Do("set dialog 2236 / 2019 \"30\""); // BTU/(in.h.F)
        Do("set dialog 2236 / 2268 \"Typed\"");
        Do("click dialog 2236 / IDOK");
    });
    Ui("click pane 2219 / 2152");
    const StandardValues& after = c.material->edit.standard;
    EXPECT_EQ(after[0], before[0]);
    // Exactly 8000: the density was taken over in kg/m^3 before the switch. Read back from the
    // shown 0.289018 it would be about 7999.99.
    EXPECT_EQ(after[2], 8000.0);
    // Typed numbers go through a float, so the stored double is that of 0.3f, about 0.3000000119,
    // and not 0.3.
    EXPECT_EQ(after[1], static_cast<double>(0.3f));
    // 30 BTU/(in.h.F) times the factor 20.7688 is about 623 W/(m.K). The multiplication is done in
    // double after the float step, and the expectation repeats that order to match bit for bit.
    EXPECT_EQ(after[7], static_cast<double>(30.0f) * 20.768818897637793);
    // The remaining indexes, those no line above typed into, must keep their exact values through
    // the unit change.
    for (int i : {3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14})
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(c.material->edit.name, "Typed");
    // Cancel leaves the record alone.
    ui::TheDriver().QueueDialog(2236, [&](ui::Dialog&) {
        Do("set dialog 2236 / 2255 \"1\"");
        Do("click dialog 2236 / IDCANCEL");
    });
    Ui("click pane 2219 / 2152");
    EXPECT_EQ(c.material->edit.standard[0], before[0]);
}

TEST(MaterialEdit, AThermalOnlyMaterialGreysTheStressLabelsButTakesTheirValues) {
    MaterialCase c("mat_edit_thermal");
    ASSERT_NE(c.material, nullptr);
    // The physics are set in the pane before the dialog opens, because the dialog shows them
    // without letting them be changed.
    Ui("check pane 2219 / 2014 off");
    Ui("check pane 2219 / 2015 on");
    ui::TheDriver().QueueDialog(2236, [&](ui::Dialog& d) {
        EXPECT_FALSE(enabled(d, 2245)); // Young's modulus label
        EXPECT_FALSE(enabled(d, 2258));
        // The label is grey but the edit box is not, so the value typed below is accepted and
        // stored although stress is switched off.
        EXPECT_TRUE(enabled(d, 2255)); // its edit box
        EXPECT_TRUE(enabled(d, 2250)); // conductivity
        EXPECT_TRUE(enabled(d, 2247)); // density serves thermal too
        EXPECT_FALSE(enabled(d, 2254));
        EXPECT_FALSE(enabled(d, 2014)); // physics shown only
        EXPECT_EQ(text(d, 2015), "Thermal");
        Do("expect dialog 2236 / 2015 checked 1");
        Do("set dialog 2236 / 2255 \"1e11\"");
        Do("click dialog 2236 / IDOK");
    });
    Ui("click pane 2219 / 2152");
    // 1e11 has no exact float: 1e11f is 99999997952. Comparing with the plain double literal would
    // fail.
    EXPECT_EQ(c.material->edit.standard[0], static_cast<double>(1e11f));
}

// One dialog session walks through the stress models in turn, so each step starts from the state
// the last one left. Parameters of a model must survive the change to another one, which the
// checks on the record at the end confirm.
TEST(MaterialNonlinear, StressModelsSetTheirTextsAndTheRowsTheyUse) {
    MaterialCase c("mat_nl_models");
    ASSERT_NE(c.material, nullptr);
    c.EditNonlinear([&](ui::Dialog& d) {
        EXPECT_EQ(text(d, 2381), "");
        Do("expect dialog 2244 / 2106 checked 1");
        // A value the exchange refuses keeps the model dialogs shut.
        Do("set dialog 2244 / 2255 \"stiff\"");
        // The message box is modal as well, so its answer has to be waiting before the click that
        // brings it up.
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        Do("click dialog 2244 / 2379");
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Please enter a number.");
        // Dialog 2279 is the one button 2379 opens. Its number missing from the transcript shows
        // that the refusal came before the dialog was opened.
        for (const std::string& line : ui::TheDriver().Transcript())
            EXPECT_EQ(line.find("2279"), std::string::npos) << line;
        // A readable number is needed again, or the buttons further down would be refused in the
        // same way.
        Do("set dialog 2244 / 2255 \"2e11\"");
        EXPECT_TRUE(enabled(d, 2245));
        EXPECT_FALSE(enabled(d, 2269)); // yield: only for the plastic models
        // Von Mises without hardening: yield on, both hardening rows grey.
        Do("click dialog 2244 / 2107");
        EXPECT_TRUE(enabled(d, 2269));
        EXPECT_FALSE(enabled(d, 2271));
        EXPECT_FALSE(enabled(d, 2273));
        EXPECT_FALSE(enabled(d, 2275)); // plastic heat needs thermal physics
        // The tick switches on the first hardening row and its multiplier button; the second row,
        // 2273, stays grey.
        Do("check dialog 2244 / 2376 on");
        EXPECT_TRUE(enabled(d, 2271));
        EXPECT_TRUE(enabled(d, 2374)); // its multiplier button follows
        EXPECT_FALSE(enabled(d, 2273));
        // Rubber greys Young's modulus; the term count follows the coefficients.
        struct Step {
            const char* edit;
            const char* value;
            const char* shown;
        };
        // The steps add up, since each reopened dialog keeps the earlier coefficients. The highest
        // coefficient in use sets the name: the first two give MR2, the one in 2009 raises it to
        // MR5 and the one in 2066 to MR9. The text itself lists just C01 and C10.
        const Step steps[] = {
            {"2005", "3e5", "Rubber MR2 (Pa(N/m^2))\n C01=0\n C10=3e+05, ..."},
            {"2006", "1e5", "Rubber MR2 (Pa(N/m^2))\n C01=1e+05\n C10=3e+05, ..."},
            {"2009", "5", "Rubber MR5 (Pa(N/m^2))\n C01=1e+05\n C10=3e+05, ..."},
            {"2066", "1", "Rubber MR9 (Pa(N/m^2))\n C01=1e+05\n C10=3e+05, ..."}};
        for (const Step& step : steps) {
            // Queued anew in each round because every click on the button opens the dialog once
            // more. The step is captured by reference and used up before the round ends.
            ui::TheDriver().QueueDialog(2279, [&](ui::Dialog&) {
                Do(std::string("set dialog 2279 / ") + step.edit + " \"" + step.value + "\"");
                Do("click dialog 2279 / IDOK");
            });
            Do("click dialog 2244 / 2379");
            EXPECT_EQ(text(d, 2381), step.shown);
        }
        // The button of a model also selects that model, so its radio button is checked without
        // having been clicked.
        Do("expect dialog 2244 / 2109 checked 1");
        EXPECT_FALSE(enabled(d, 2245));
        EXPECT_FALSE(enabled(d, 2269));
        // Mohr-Coulomb: the angle outside 0..90 keeps the dialog open.
        ui::TheDriver().QueueDialog(2278, [&](ui::Dialog& m) {
            EXPECT_EQ(text(m, 2220), "Pa(N/m^2)");
            Do("set dialog 2278 / 2005 \"2e6\"");
            // 91 is just outside the range. After the message the dialog is still open, which is
            // why the corrected 30 can be typed into it.
            Do("set dialog 2278 / 2006 \"91\"");
            ui::TheDriver().QueueBoxAnswer(ui::IDOK);
            Do("click dialog 2278 / IDOK");
            EXPECT_NE(ui::TheDriver().BoxTexts().back().find("between 0 and 90"),
                      std::string::npos);
            Do("set dialog 2278 / 2006 \"30\"");
            Do("click dialog 2278 / IDOK");
        });
        Do("click dialog 2244 / 2378");
        EXPECT_EQ(text(d, 2381), "Mohr:\n Cohesion=2e+06 Pa(N/m^2)\n Friction Angle=30");
        EXPECT_TRUE(enabled(d, 2269));
        EXPECT_TRUE(enabled(d, 2245));
        // The model text follows the unit system.
        Do("choose dialog 2244 / 2075 \"USA(ips)\"");
        // 2e6 Pa divided by 6894.757 is about 290.08, shown with three digits as 290. The angle
        // has no unit to convert.
        EXPECT_EQ(text(d, 2381), "Mohr:\n Cohesion=290 psi\n Friction Angle=30");
        // Back to mks, so that the foam dialog shows Pa and its 4e5 is stored without conversion.
        Do("choose dialog 2244 / 2075 \"SI(mks)\"");
        ui::TheDriver().QueueDialog(2277, [&](ui::Dialog& f) {
            EXPECT_EQ(text(f, 2220), "Pa(N/m^2)");
            Do("set dialog 2277 / 2005 \"4e5\"");
            Do("click dialog 2277 / IDOK");
        });
        Do("click dialog 2244 / 2380");
        EXPECT_EQ(text(d, 2381), "Foam G= 4e+05 Pa(N/m^2)");
        Do("click dialog 2244 / IDOK");
    });
    const MaterialData& m = c.material->edit;
    // The foam model was selected last and is the one stored, though the values of the others stay
    // in the record beside it.
    EXPECT_EQ(m.nonlinear[2], 4);
    EXPECT_EQ(m.nonlinear[3], 1);
    // The Mohr-Coulomb values are at 0 and 1, the rubber coefficients start at 2 and the foam
    // modulus is at 11, so no model overwrites another. These numbers are exact in a float, hence
    // no cast as in the tests above.
    EXPECT_EQ(m.nonlinearValues[0], 2e6);
    EXPECT_EQ(m.nonlinearValues[1], 30);
    EXPECT_EQ(m.nonlinearValues[2], 3e5);
    EXPECT_EQ(m.nonlinearValues[3], 1e5);
    EXPECT_EQ(m.nonlinearValues[5], 5);
    EXPECT_EQ(m.nonlinearValues[10], 1);
    EXPECT_EQ(m.nonlinearValues[11], 4e5);
    EXPECT_EQ(m.source, 1);
    Ui("expect pane 2219 / 2382 text \"Hyperelastic Foam\"");
}

// The button text sums up the tables linked to a row: "Temp" for one that counts, "Temp+" for more
// than one. Tables that exist but do not count show dashes instead.
TEST(MaterialNonlinear, MultiplierButtonsNameTheTablesThatCount) {
    MaterialCase c("mat_nl_multipliers");
    ASSERT_NE(c.material, nullptr);
    // Temperature tables count only with thermal physics on, so it is set before the dialog opens
    // and the first text is read.
    c.tree->settings.thermal = 1;
    c.EditNonlinear([&](ui::Dialog& d) {
        EXPECT_EQ(text(d, 2363), "-");
        // A first table for Young's modulus: one new temperature record.
        ui::TheDriver().QueueDialog(352, [&](ui::Dialog& e) {
            EXPECT_EQ(text(e, 2036), "Factor for Young's Modulus:E: 2e+11 N/m^2");
            Do("expect dialog 352 / 2075 text \"Temperature\"");
            Do("set dialog 352 / 2005 \"100\"");
            Do("set dialog 352 / 2006 \"0.9\"");
            Do("click dialog 352 / 2008");
            Do("click dialog 352 / 2445");
        });
        Do("click dialog 2244 / 2363");
        EXPECT_EQ(text(d, 2363), "Temp");
        // A second record: two count.
        ui::TheDriver().QueueDialog(352, [&](ui::Dialog&) {
            // Moves on to a new second table; the counter then reads 2 of 2.
            Do("click dialog 352 / 2439");
            Do("expect dialog 352 / 2444 text \"Multiplier:  2  of 2\"");
            Do("click dialog 352 / 2445");
        });
        Do("click dialog 2244 / 2363");
        EXPECT_EQ(text(d, 2363), "Temp+");
        // Without thermal physics no temperature table counts.
        c.tree->settings.thermal = 0;
        // The setting was changed behind the open dialog, so nothing refreshes the buttons by
        // itself. The cast holds because the queued actions run on dialog 2244, which is a
        // CMatNLedit.
        static_cast<CMatNLedit&>(d).UpdateMultiplierButtons(d, CMatNLedit::Rows());
        EXPECT_EQ(text(d, 2363), "* ----");
        // Thermal physics must be on again, or the next steps would show dashes whatever happens
        // to the tables.
        c.tree->settings.thermal = 1;
        // Emptying the first table unlinks it; the second stays.
        ui::TheDriver().QueueDialog(352, [&](ui::Dialog&) {
            // Reopening starts at the first table again, so it is the first one that gets emptied.
            Do("expect dialog 352 / 2444 text \"Multiplier:  1  of 2\"");
            Do("click dialog 352 / 2159");
        });
        Do("click dialog 2244 / 2363");
        EXPECT_EQ(text(d, 2363), "Temp");
        // A disabled table is kept but does not count.
        ui::TheDriver().QueueDialog(352, [&](ui::Dialog&) {
            // Just the second table is still linked to the row, so this tick applies to that one.
            Do("check dialog 352 / 2446 on");
            Do("click dialog 352 / 2445");
        });
        Do("click dialog 2244 / 2363");
        EXPECT_EQ(text(d, 2363), "- ----");
        Do("click dialog 2244 / IDOK");
    });
    const MaterialData& m = c.material->edit;
    // The emptied table keeps its place in the vector, so the positions of the others, and with
    // them the links, stay valid.
    ASSERT_EQ(m.multipliers.size(), 2u);
    EXPECT_EQ(m.multipliers[0].flags & 1, 1);
    EXPECT_TRUE(m.multipliers[0].values.empty());
    EXPECT_EQ(m.multipliers[0].next, 0);
    // Links count from 1 and 0 means none: the head 2 stands for multipliers[1], while the table's
    // own index field counts from 0. The chain of the Young's modulus row now skips the emptied
    // first table.
    EXPECT_EQ(m.multiplierHeads[0], 2);
    EXPECT_EQ(m.multipliers[1].index, 1);
    EXPECT_EQ(m.multipliers[1].slot, 0);
    EXPECT_EQ(m.multipliers[1].disabled, 1);
    // Nothing was typed into the second table, so it still holds the pair it was created with,
    // factor 1 at temperature 0.
    EXPECT_EQ(m.multipliers[1].values, (std::vector<double>{0, 1}));
}

TEST(MaterialOrtho, StressDefaultsOnceAndAnEditedEaReachesTheYoungRow) {
    MaterialCase c("mat_ortho_stress");
    ASSERT_NE(c.material, nullptr);
    // The expected defaults below are worked out from the built-in steel, so the material is set
    // to it first.
    c.UseBuiltInSteel();
    c.EditNonlinear([&](ui::Dialog& d) {
        ui::TheDriver().QueueDialog(2304, [&](ui::Dialog& o) {
            // The defaults come from the isotropic values. With E = 2e11 and a ratio of 0.32 the
            // shear modulus is E / (2 * (1 + 0.32)) = 2e11 / 2.64 = 7.57576e10, the same for the
            // three directions.
            for (int id : {2064, 2065, 2066})
                EXPECT_EQ(text(o, id), "2e+11") << id;
            for (int id : {2067, 2068, 2069})
                EXPECT_EQ(text(o, id), "0.32") << id;
            for (int id : {2070, 2071, 2072})
                EXPECT_EQ(text(o, id), "7.57576e+10") << id;
            EXPECT_EQ(text(o, 2116), "Pa(N/m^2)");
            EXPECT_EQ(text(o, 2008), "-");
            Do("set dialog 2304 / 2064 \"2.1e11\"");
            // Zero is typed on purpose: if the defaults were filled in a second time, this box
            // would show 2e+11 when the dialog is reopened.
            Do("set dialog 2304 / 2065 \"0\"");
            // A Poisson's ratio of 0.5 is refused, while 0.49999 just below it is accepted.
            Do("set dialog 2304 / 2067 \"0.5\"");
            ui::TheDriver().QueueBoxAnswer(ui::IDOK);
            Do("click dialog 2304 / IDOK"); // refused: the dialog stays
            Do("set dialog 2304 / 2067 \"0.49999\"");
            Do("click dialog 2304 / IDOK");
        });
        // The tick itself opens dialog 2304, so its actions had to be queued beforehand.
        Do("check dialog 2244 / 2486 on"); // the first tick opens the dialog
        // On OK the first modulus and the first ratio are copied to the isotropic rows of the
        // parent dialog.
        EXPECT_EQ(text(d, 2255), "2.1e+11");
        EXPECT_EQ(text(d, 2256), "0.49999");
        Do("expect dialog 2244 / 2486 checked 1");
        // Reopened: no defaults again (Eb stays 0).
        ui::TheDriver().QueueDialog(2304, [&](ui::Dialog& o) {
            EXPECT_EQ(text(o, 2064), "2.1e+11");
            EXPECT_EQ(text(o, 2065), "0");
            Do("click dialog 2304 / IDCANCEL");
        });
        Do("click dialog 2244 / 2489");
        Do("click dialog 2244 / IDOK");
    });
    const MaterialData& m = c.material->edit;
    EXPECT_EQ(m.standard[0], static_cast<double>(2.1e11f));
    EXPECT_EQ(m.standard[1], static_cast<double>(0.49999f));
    EXPECT_EQ(m.ortho[0], 1);
    EXPECT_EQ(m.ortho[3], 1);
    // The three moduli are at 6 to 8. Eb keeps the typed 0, which is a value here and not a sign
    // that something is missing.
    EXPECT_EQ(m.orthoValues[6], static_cast<double>(2.1e11f));
    EXPECT_EQ(m.orthoValues[7], 0);
    EXPECT_EQ(m.orthoValues[8], static_cast<double>(2e11f)); // passed through the float edit
    EXPECT_EQ(m.orthoValues[0], 1);                          // axis a as it was
}

// Two dialogs are opened twice each. The second look shows whether a value typed the first time
// comes back in its own box, and whether the electric dialog has separate values for each
// formulation.
TEST(MaterialOrtho, ThermalKeepsEachValueAndElectricFollowsTheFormulation) {
    MaterialCase c("mat_ortho_thermal");
    ASSERT_NE(c.material, nullptr);
    c.UseBuiltInSteel();
    c.EditNonlinear([&](ui::Dialog&) {
        ui::TheDriver().QueueDialog(2308, [&](ui::Dialog& o) {
            EXPECT_EQ(text(o, 2116), "W/(m.K)");
            EXPECT_EQ(text(o, 2117), "1/K");
            // Two of the three expansion boxes are changed. The untouched one, 2067, must still
            // show the steel's 6.6e-06 next time and must not be overwritten by its neighbours.
            Do("set dialog 2308 / 2068 \"1e-05\"");
            Do("set dialog 2308 / 2069 \"2e-05\"");
            Do("click dialog 2308 / IDOK");
        });
        Do("click dialog 2244 / 2490");
        ui::TheDriver().QueueDialog(2308, [&](ui::Dialog& o) {
            EXPECT_EQ(text(o, 2067), "6.6e-06");
            EXPECT_EQ(text(o, 2068), "1e-05");
            EXPECT_EQ(text(o, 2069), "2e-05");
            Do("click dialog 2308 / IDCANCEL");
        });
        Do("click dialog 2244 / 2490");
        // Conduction, then the dielectric formulation: the other three values.
        ui::TheDriver().QueueDialog(2307, [&](ui::Dialog& o) {
            EXPECT_EQ(text(o, 2492), "Electrical Conductivity");
            EXPECT_EQ(text(o, 2116), "siemens/m");
            Do("set dialog 2307 / 2066 \"3\"");
            Do("click dialog 2307 / IDOK");
        });
        Do("click dialog 2244 / 2491");
        // Changed while dialog 2244 is open; the electric dialog picks it up the next time it is
        // opened.
        c.tree->settings.dielectric = 1;
        ui::TheDriver().QueueDialog(2307, [&](ui::Dialog& o) {
            EXPECT_EQ(text(o, 2492), "Dielectric Constant");
            EXPECT_EQ(text(o, 2116), "Relative");
            // The conductivity 3 typed into this same box must not appear here, because the
            // dielectric values are stored elsewhere.
            EXPECT_EQ(text(o, 2066), "0");
            Do("set dialog 2307 / 2066 \"4\"");
            Do("click dialog 2307 / IDOK");
        });
        Do("click dialog 2244 / 2491");
        Do("click dialog 2244 / IDOK");
    });
    const MaterialData& m = c.material->edit;
    // This box was never typed into, yet OK writes its value back through a float, so the stored
    // number is that of 6.6e-6f.
    EXPECT_EQ(m.orthoValues[24], static_cast<double>(6.6e-6f)); // through the float edit
    EXPECT_EQ(m.orthoValues[25], static_cast<double>(1e-5f));
    EXPECT_EQ(m.orthoValues[26], static_cast<double>(2e-5f));
    // The same box 2066 ends up at 35 for the conductivity and at 38 for the dielectric constant,
    // three places apart, one for each axis. Switching the formulation therefore loses neither
    // set.
    EXPECT_EQ(m.orthoValues[35], 3);
    EXPECT_EQ(m.orthoValues[38], 4);
    EXPECT_EQ(m.ortho[1], 1);
    EXPECT_EQ(m.ortho[2], 1);
}

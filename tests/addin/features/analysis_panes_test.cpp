// The analysis settings as a user drives them in a case: the analysis-type dialog with its
// flat-model warning, the advanced options with the output-interval table, the arc-length
// controls, the analysis root pane (controls by type, tree text, increments, advanced summary,
// saving and cancelling), and the constraint and load folders with their buttons.
#include "features_support.h"

#include "addin/features/fv_analysis.h"
#include "addin/features/fv_fixed.h"
#include "addin/features/fv_folders.h"
#include "addin/features/fv_subpanes.h"
#include "addin/host/resource_dll.h"
#include "host/session.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

using featuretest::ChildTexts;
using featuretest::ItemText;
using featuretest::Ui;
using support::AddinSession;

namespace {

// Box texts are compared whole, so both constants must match the add-in's wording to the letter,
// punctuation included.
const char* const kRange = "The specified time is either smaller than the start time or larger "
                           "than the end time!";
const char* const kPlanar = "Warning, 2D analysis requires surfaces in the XY plane.";

// An elliptic sheet 4 x 2 m in the XY plane. (The host's boxes carry the CAD kernel's gap of
// 1e-7 m, so a sheet of a few millimetres would not count as flat.)
std::string flatSheet() {
    return "unit m\n" + support::PartLine(1, support::EllipseBrep(), "name S");
}

bool shown(ui::Window& pane, int id) {
    ui::Window* control = pane.GetDlgItem(id);
    return control && (control->GetStyle() & ui::WS_VISIBLE) != 0;
}

// As with `shown`, a missing control counts as not enabled, so a negative check alone does not
// prove that the control exists.
bool enabled(ui::Window& pane, int id) {
    ui::Window* control = pane.GetDlgItem(id);
    return control && control->IsWindowEnabled();
}

// The ids of `all` that the pane shows.
std::set<int> shownOf(ui::Window& pane, const std::vector<int>& all) {
    std::set<int> out;
    for (int id : all)
        if (shown(pane, id))
            out.insert(id);
    return out;
}

// A new case answered in its analysis-type dialog with `type` and the dimension radio `dimension`
// (0: "3D").
CFeaTreeDlg* newCase(AddinSession& s, int type, int dimension = 0) {
    // The answer is queued before the command runs, because the dialog is modal and opens inside
    // RunCommand. The type is used as an offset from radio 2110, so the analysis type constants
    // must keep the order of the radios: buckling, for example, is 2113. Dimension 0 leaves the
    // dialog's own choice alone.
    ui::TheDriver().QueueDialog(2207, [type, dimension](ui::Dialog& d) {
        d.CheckRadioButton(2110, 2114, 2110 + type);
        if (dimension)
            Ui("click dialog 2207 / " + std::to_string(dimension));
        d.OnOK();
    });
    EXPECT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    // The messages the command left behind are handled before the active tree is asked for. The
    // result may be null, which is why callers assert on it.
    AddinSession::Pump();
    return GetActiveFeaTree();
}

// Shows the pane of a folder or the root by selecting its tree item.
void showPane(CFeaTreeDlg* tree, ui::Window* pane) {
    FeaLeaf* leaf = tree->FindLeafOfPane(pane);
    ASSERT_NE(leaf, nullptr);
    Ui("select pane 2005 / 2000 \"" + tree->treeCtrl.GetItemText(leaf->item) + "\"");
    ASSERT_TRUE(pane->IsWindow());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Analysis-type dialog.

TEST(AnalysisTypeDialog, CaptionsAndTheWarningForModelsThatAreNotFlat) {
    struct Case {
        std::string scene;
        size_t warnings; // after two 2-D clicks
    };
    // Each click on a 2-D radio checks the model anew: the two blocks bring the warning for 2108
    // and again for 2109, the flat sheet for neither.
    const Case cases[] = {{featuretest::TwoBlocks(), 2}, {flatSheet(), 0}};
    for (const Case& c : cases) {
        AddinSession s(c.scene, "type_dialog.scene");
        ui::TheDriver().QueueDialog(2207, [](ui::Dialog&) {
            const std::pair<int, const char*> captions[] = {
                {2110, "Static / Steady State"},
                {2111, "Dynamic / Transient"},
                {2112, "Modal / Vibration Modes"},
                {2113, "Instability Buckling"},
                {2114, "Frequency Domain"},
                {2461, "3D"},
                {2107, "2D Plane Strain (Z-Disp=0)"},
                {2108, "2D Plane Stress (Z-Stress = 0)"},
                {2109, "2D Axisymmetric (about Y-axis)"}};
            for (const auto& [id, text] : captions)
                Ui("expect dialog 2207 / " + std::to_string(id) + " text \"" + text + "\"");
            Ui("expect dialog 2207 / 2461 checked 1");
            Ui("click dialog 2207 / 2108");
            Ui("click dialog 2207 / 2109");
            Ui("expect dialog 2207 / 2109 checked 1"); // the choice stays
            Ui("key dialog 2207 F1");
            Ui("click dialog 2207 / IDOK");
        });
        ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
        AddinSession::Pump();
        CFeaTreeDlg* tree = GetActiveFeaTree();
        ASSERT_NE(tree, nullptr);
        // Radio 2109 is stored as sub-type 3; the next test has 2108 stored as 2.
        EXPECT_EQ(tree->settings.subType, 3);
        std::vector<std::string> boxes = ui::TheDriver().BoxTexts();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kPlanar),
                  static_cast<long>(c.warnings));
        const auto& help = ui::TheDriver().HelpRequests();
        EXPECT_NE(std::find(help.begin(), help.end(), 133279u), help.end());
    }
}

TEST(AnalysisTypeDialog, AChangedTypeKeepsTheDimension) {
    AddinSession s(flatSheet(), "type_change.scene");
    CFeaTreeDlg* tree = newCase(s, kStatic, 2108);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->settings.subType, 2);
    // The same dialog serves an existing case, but with its dimension radios disabled: they still
    // show the choice made at creation, and only the type can move. Static becomes buckling while
    // sub-type 2 stays.
    ui::TheDriver().QueueDialog(2207, [](ui::Dialog&) {
        for (int id : {2461, 2107, 2108, 2109})
            Ui("expect dialog 2207 / " + std::to_string(id) + " enabled 0");
        Ui("expect dialog 2207 / 2108 checked 1");
        Ui("expect dialog 2207 / 2110 checked 1");
        Ui("click dialog 2207 / 2113");
        Ui("click dialog 2207 / IDOK");
    });
    tree->ChangeAnalysisType();
    EXPECT_EQ(tree->settings.type, kBuckling);
    EXPECT_EQ(tree->settings.subType, 2);
}

// ---------------------------------------------------------------------------------------------
// Advanced options and arc length.

TEST(AdvancedOptions, IntervalSummary) {
    struct Case {
        std::vector<double> pairs;
        std::string text;
    };
    // The count is the number of pairs, not of values: {0, 1, 10, 5} is two entries, named by its
    // first and last pair. A single pair is both first and last and so appears twice.
    const Case cases[] = {{{}, "Default: Every Step"},
                          {{0, 1, 10, 5}, "2 Entries: 0:1 to 10:5"},
                          {{0.5, 2}, "1 Entries: 0.5:2 to 0.5:2"}};
    for (const Case& c : cases) {
        ui::TheDriver().Reset();
        std::string text = c.text;
        ui::TheDriver().QueueDialog(2283, [text](ui::Dialog&) {
            Ui("expect dialog 2283 / 2420 text \"" + text + "\"");
            Ui("click dialog 2283 / IDCANCEL");
        });
        // No add-in session runs in this test, so the resource scope is opened by hand. It is
        // declared before the dialog and therefore outlives it.
        ResourceScope scope;
        CDlgSysAdvanced dialog;
        dialog.outputIntervals = c.pairs;
        EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    }
}

TEST(AdvancedOptions, TheOutputIntervalTableShowsEveryPairAndRefusesTimesOutsideTheRange) {
    // The box list is compared by size at the end, so boxes of earlier tests must be gone first.
    ui::TheDriver().Reset();
    std::vector<double> seven;
    // Seven pairs of time i and interval i + 1: 0:1, 1:2, up to 6:7.
    for (int i = 0; i < 7; i++)
        seven.insert(seven.end(), {static_cast<double>(i), 1.0 + i});
    ui::TheDriver().QueueDialog(2283, [](ui::Dialog&) {
        // The table's answers are queued from inside the options dialog's handler, before the
        // click on 1989 that opens the table.
        ui::TheDriver().QueueDialog(2243, [](ui::Dialog&) {
            Ui("expect dialog 2243 / 2010 text \"Output Interval Control\"");
            Ui("expect dialog 2243 / 2007 text \"Time/Step\"");
            Ui("expect dialog 2243 / 2009 text \"Output Interval\"");
            Ui("expect dialog 2243 / 2077 count 7");
            Ui("expect dialog 2243 / 2005 text \"0\"");
            Ui("set dialog 2243 / 2005 \"20\"");
            Ui("click dialog 2243 / 2008"); // after the end: refused
            Ui("expect dialog 2243 / 2077 count 7");
            Ui("set dialog 2243 / 2005 \"6.5\"");
            Ui("set dialog 2243 / 2006 \"4\"");
            Ui("click dialog 2243 / 2008"); // inserted after 6
            Ui("set dialog 2243 / 2005 \"2\"");
            Ui("set dialog 2243 / 2006 \"9\"");
            Ui("click dialog 2243 / 2008"); // replaces 2's interval
            Ui("expect dialog 2243 / 2077 count 8");
            Ui("click dialog 2243 / IDOK");
        });
        Ui("click dialog 2283 / 1989");
        Ui("expect dialog 2283 / 2420 text \"8 Entries: 0:1 to 6.5:4\"");
        // Text where a number belongs keeps the dialog open.
        Ui("set dialog 2283 / 2037 \"many\"");
        Ui("click dialog 2283 / IDOK");
        Ui("expect dialog 2283 / 2037 exists 1");
        Ui("set dialog 2283 / 2037 \"2.5\"");
        Ui("click dialog 2283 / IDOK");
    });
    ResourceScope scope;
    CDlgSysAdvanced dialog;
    // With the end at 10, the time 20 lies outside the range while 6.5 is still accepted.
    dialog.timeEnd = 10;
    dialog.outputIntervals = seven;
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    // Eight pairs in order of time: 2 had interval 3 and now has 9, 6.5:4 follows 6:7, and the
    // refused 20 has left no trace.
    EXPECT_EQ(dialog.outputIntervals,
              (std::vector<double>{0, 1, 1, 2, 2, 9, 3, 4, 4, 5, 5, 6, 6, 7, 6.5, 4}));
    EXPECT_FLOAT_EQ(dialog.convergenceNorm, 2.5f);
    std::vector<std::string> boxes = ui::TheDriver().BoxTexts();
    // Exactly two boxes, in the order of the mistakes: the time outside the range, then the text
    // "many". An ASSERT, because the entries are indexed next.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], kRange);
    EXPECT_EQ(boxes[1], "Please enter a number.");
}

TEST(AdvancedOptions, SummaryNamesWhatDiffersFromTheDefaults) {
    struct Case {
        std::function<void(AnalysisSettings&)> change;
        std::string text;
    };
    // Each row changes a fresh set of defaults, so its text names just that difference. The
    // tolerance is shown in percent (0.01 gives "Cvg 1%"), several step settings share the one
    // word "Step", and either solver field gives "Solver". The last row fixes the order of the
    // parts and the ": " between them.
    const Case cases[] = {
        {[](AnalysisSettings&) {}, "Default"},
        {[](AnalysisSettings& s) {
             s.formulation = 0;
             s.tolerance = 0.01f;
         },
         "(TL): Cvg 1%"},
        {[](AnalysisSettings& s) { s.courant = 0.5f; }, "Step"},
        {[](AnalysisSettings& s) { s.stepFromEndTime = 0; }, "Step"},
        {[](AnalysisSettings& s) { s.iterationLimit = 20; }, "Step"},
        {[](AnalysisSettings& s) { s.outputIntervals = {0, 1}; }, "Out"},
        {[](AnalysisSettings& s) { s.secondSolver = 0; }, "Solver"},
        {[](AnalysisSettings& s) { s.femOption = 0; }, "FEM"},
        {[](AnalysisSettings& s) {
             s.formulation = 2;
             s.tolerance = 0.02f;
             s.maximumStep = 2;
             s.outputIntervals = {0, 1};
             s.solver = 0;
             s.femOption = 0;
         },
         "(ULS): Cvg 2%: Step: Out: Solver: FEM"},
    };
    for (const Case& c : cases) {
        AnalysisSettings settings;
        c.change(settings);
        EXPECT_EQ(AdvancedOptionsSummary(settings), c.text);
    }
}

TEST(ArcLength, TheBlockRoundTripsUnchangedAndTakesEdits) {
    ui::TheDriver().Reset();
    ResourceScope scope;
    {
        ui::TheDriver().QueueDialog(2212, [](ui::Dialog&) {
            Ui("expect dialog 2212 / 2106 checked 1");
            Ui("expect dialog 2212 / 2005 text \"3\"");
            Ui("expect dialog 2212 / 2006 text \"0.001\"");
            Ui("click dialog 2212 / IDOK");
        });
        ArcLenDlg dialog;
        ASSERT_EQ(dialog.DoModal(), ui::IDOK);
        // Compared with EXPECT_EQ on purpose: an untouched OK must hand back the very values that
        // went in. The controls show shortened text such as 0.001, and a value rebuilt from such
        // text could differ from the original in its last bits.
        AdvData defaults;
        EXPECT_EQ(dialog.method, defaults.arcLenMethod);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(dialog.values[i], defaults.arcLen[i]) << i; // bit for bit
    }
    {
        ui::TheDriver().QueueDialog(2212, [](ui::Dialog&) {
            Ui("click dialog 2212 / 2107");
            Ui("set dialog 2212 / 2007 \"0.25\"");
            Ui("set dialog 2212 / 2010 \"1e-4\"");
            Ui("click dialog 2212 / IDOK");
        });
        ArcLenDlg dialog;
        // The switch is set to a value other than its default and the dialog's answers never touch
        // it, so it shows whether fields beside the edited ones survive the OK.
        dialog.arcLenSwitch = 1;
        ASSERT_EQ(dialog.DoModal(), ui::IDOK);
        EXPECT_EQ(dialog.arcLenSwitch, 1); // carried through
        EXPECT_EQ(dialog.method, 1);
        // Control ids and array positions do not run in parallel: 2007 is entry 2, but 2010 is
        // entry 4.
        EXPECT_FLOAT_EQ(dialog.values[2], 0.25f);
        EXPECT_FLOAT_EQ(dialog.values[4], 1e-4f);
    }
}

TEST(ArcLength, AnUnchangedBlockLeavesTheAdvancedSubPaneUnmarked) {
    AddinSession s(featuretest::TwoBlocks(), "arc_length.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    CFvBase* force = tree->AddForce();
    ASSERT_NE(force, nullptr);
    force->OnAdvanced();
    ASSERT_FALSE(tree->leafStack.empty());
    auto* advanced = dynamic_cast<CFvsAdvanced*>(tree->leafStack.back()->pane);
    ASSERT_NE(advanced, nullptr);
    // Counts the dialog openings. Without it the first check would pass even if no dialog came up,
    // since the leaf would be unmodified in that case too.
    int opened = 0;
    ui::TheDriver().QueueDialog(2212, [&opened](ui::Dialog&) {
        opened++;
        Ui("click dialog 2212 / IDOK");
    });
    advanced->OnArcLengthParameters();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tree->leafStack.back()->modified, 0);
    // The second visit changes the first value from 3 to 4, and only now is the sub-pane's leaf
    // marked.
    ui::TheDriver().QueueDialog(2212, [&opened](ui::Dialog&) {
        opened++;
        Ui("set dialog 2212 / 2005 \"4\"");
        Ui("click dialog 2212 / IDOK");
    });
    advanced->OnArcLengthParameters();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(tree->leafStack.back()->modified, 1);
    EXPECT_EQ(advanced->data.arcLen[0], 4.0f);
}

// ---------------------------------------------------------------------------------------------
// The root pane.

TEST(RootPane, ControlsByAnalysisType) {
    struct Case {
        int type;
        int multiStep;
        std::set<int> visible; // of 2072, 2422, 2423, 2240, 2454, 2085
        std::string caption;
    };
    // Multi-step turns a static case into one with time controls: 2072, 2085 and 2422 join the
    // check box 2423. A dynamic case has the same three without the check box, and a frequency
    // case keeps 2072 and 2085 under another caption.
    const Case cases[] = {
        {kStatic, 0, {2423}, "Non-Linear Pseudo-Time"},
        {kStatic, 1, {2423, 2072, 2085, 2422}, "Non-Linear Pseudo-Time"},
        {kDynamic, 0, {2072, 2085, 2422}, "Time"},
        {kModal, 0, {2240, 2454}, "Non-Linear Pseudo-Time"},
        {kBuckling, 0, {2240}, "Non-Linear Pseudo-Time"},
        {kFrequency, 0, {2072, 2085}, "Frequency (Rad/Sec)"},
    };
    AddinSession s(featuretest::TwoBlocks(), "root_controls.scene");
    for (const Case& c : cases) {
        CFeaTreeDlg* tree = newCase(s, c.type);
        ASSERT_NE(tree, nullptr);
        // The controls exist only once the pane has its window, so it is shown before they are
        // read.
        showPane(tree, tree->rootPane);
        CFvaStatic& root = *tree->rootPane;
        if (c.multiStep)
            Ui("click pane 2010 / 2423");
        EXPECT_EQ(shownOf(root, {2072, 2422, 2423, 2240, 2454, 2085}), c.visible) << c.type;
        // The caption is read even where 2072 is hidden, as in the first row: the text is set by
        // type independently of whether it is seen.
        EXPECT_EQ(root.GetDlgItemText(2072), c.caption);
        // Electro off: the electric model is disabled.
        EXPECT_FALSE(enabled(root, 2106));
        EXPECT_FALSE(enabled(root, 2107));
    }
}

// Follows the pane's working copy, not the case: nothing is saved here. Switching the electric
// physics on, choosing 2107 and switching it off again must grey out the two radios without
// resetting the choice, so `dielectric` stays 1 while `electric` returns to 0.
TEST(RootPane, ElectroOffDisablesTheElectricModelAndKeepsTheChoice) {
    AddinSession s(featuretest::TwoBlocks(), "root_electro.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->rootPane);
    Ui("click pane 2010 / 2016");
    Ui("expect pane 2010 / 2106 enabled 1");
    Ui("expect pane 2010 / 2107 enabled 1");
    Ui("click pane 2010 / 2107");
    Ui("click pane 2010 / 2016");
    Ui("expect pane 2010 / 2106 enabled 0");
    Ui("expect pane 2010 / 2107 enabled 0");
    Ui("expect pane 2010 / 2107 checked 1");
    EXPECT_EQ(tree->rootPane->settings.dielectric, 1);
    EXPECT_EQ(tree->rootPane->settings.electric, 0);
    EXPECT_EQ(tree->currentLeaf->modified & 1, 1);
}

TEST(RootPane, TreeTextFollowsTheSavedSettings) {
    AddinSession s(featuretest::TwoBlocks(), "root_text.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ItemText(tree, {"Analysis: Static s"}), "Analysis: Static s");
    showPane(tree, tree->rootPane);
    Ui("click pane 2010 / 2423");
    Ui("click pane 2010 / 2422");
    Ui("click pane 2010 / 2015");
    // Not saved yet: the text stays.
    EXPECT_EQ(ItemText(tree, {"Analysis: Static s"}), "Analysis: Static s");
    Ui("click pane 2005 / 2004");
    // The text is put together from the saved settings: "MS" for multi-step, "LD" for large
    // deformation, then one letter per physics. Stress was on from the start and thermal was
    // added, so "s" becomes "st".
    EXPECT_EQ(ItemText(tree, {"Analysis: StaticMS LD st"}), "Analysis: StaticMS LD st");
    EXPECT_EQ(tree->settings.thermal, 1);
    EXPECT_EQ(tree->settings.multiStep, 1);

    // Large deformation without multi-step in a static case is not named; modal stiffening is.
    struct Case {
        int type, multiStep, largeDeformation, stiffening, fluid;
        std::string tail;
    };
    // The tail is what follows the type name. Large deformation is left out in the static row
    // without multi-step but named in the dynamic one, and stiffening is named for modal but not
    // for buckling. The two blanks after "Stiffened" are part of the text.
    const Case cases[] = {{kStatic, 0, 1, 0, 0, " s"},
                          {kDynamic, 0, 1, 0, 1, " LD sf"},
                          {kModal, 0, 0, 1, 0, " Stiffened  s"},
                          {kBuckling, 0, 0, 1, 0, " s"}};
    for (const Case& c : cases) {
        tree->settings.type = c.type;
        tree->settings.multiStep = c.multiStep;
        tree->settings.largeDeformation = c.largeDeformation;
        tree->settings.stressStiffening = c.stiffening;
        tree->settings.thermal = 0;
        tree->settings.fluid = c.fluid;
        // The settings are written directly, without the pane's OK, so the tree text has to be
        // refreshed by hand.
        tree->rootPane->UpdateDisplay();
        // The type name comes from the add-in's own function, so these rows check the tail only;
        // the static names are spelled out above.
        std::string text = "Analysis: " + GetAnalysisTypeText(tree->settings) + c.tail;
        EXPECT_EQ(ItemText(tree, {text}), text);
    }
}

TEST(RootPane, FurtherIncrements) {
    AddinSession s(featuretest::TwoBlocks(), "root_increments.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->rootPane);
    CFvaStatic& root = *tree->rootPane;
    Ui("click pane 2010 / 2423");
    Ui("expect pane 2010 / 2085 text \"More Increments: 0\"");

    // Two pairs after the start row; a time after the finish is refused.
    ui::TheDriver().QueueDialog(2243, [](ui::Dialog&) {
        Ui("expect dialog 2243 / 2010 text \"Time Increment Control\"");
        Ui("expect dialog 2243 / 2007 text \"Time\"");
        Ui("expect dialog 2243 / 2009 text \"Increment\"");
        Ui("expect dialog 2243 / 2077 count 1");
        Ui("expect dialog 2243 / 2005 text \"0\"");
        Ui("expect dialog 2243 / 2006 text \"0.1\"");
        Ui("set dialog 2243 / 2005 \"2\"");
        Ui("click dialog 2243 / 2008");
        Ui("expect dialog 2243 / 2077 count 1");
        for (const char* row : {"0.5 0.05", "0.8 0.02"}) {
            // Splits a row at its blank: "0.5 0.05" gives the time "0.5" and the increment "0.05".
            std::string time(row, std::strchr(row, ' ')), value(std::strchr(row, ' ') + 1);
            Ui("set dialog 2243 / 2005 \"" + time + "\"");
            Ui("set dialog 2243 / 2006 \"" + value + "\"");
            Ui("click dialog 2243 / 2008");
        }
        Ui("click dialog 2243 / IDOK");
    });
    Ui("click pane 2010 / 2085");
    Ui("expect pane 2010 / 2085 text \"More Increments: 2\"");
    // The start row is taken off again on OK: it stays the plain increment 0.1, and only the two
    // later pairs go into the list.
    EXPECT_EQ(root.settings.timeSteps, (std::vector<double>{0.5, 0.05, 0.8, 0.02}));
    EXPECT_EQ(root.settings.timeIncrement, 0.1f);
    EXPECT_EQ(ui::TheDriver().BoxTexts(), (std::vector<std::string>{kRange}));

    // A first row at the start time becomes the increment.
    ui::TheDriver().QueueDialog(2243, [](ui::Dialog&) {
        // Three rows: the start row plus the two stored pairs. The click on 2018 then empties the
        // table, so the new rows replace the old ones instead of joining them.
        Ui("expect dialog 2243 / 2077 count 3");
        Ui("click dialog 2243 / 2018");
        Ui("set dialog 2243 / 2005 \"0\"");
        Ui("set dialog 2243 / 2006 \"0.2\"");
        Ui("click dialog 2243 / 2008");
        Ui("set dialog 2243 / 2005 \"0.3\"");
        Ui("set dialog 2243 / 2006 \"0.01\"");
        Ui("click dialog 2243 / 2008");
        Ui("click dialog 2243 / IDOK");
    });
    Ui("click pane 2010 / 2085");
    EXPECT_EQ(root.settings.timeIncrement, 0.2f);
    Ui("expect pane 2010 / 2083 text \"0.2\"");
    EXPECT_EQ(root.settings.timeSteps, (std::vector<double>{0.3, 0.01}));

    // A first row at another time is stored; the increment stays.
    ui::TheDriver().QueueDialog(2243, [](ui::Dialog&) {
        Ui("click dialog 2243 / 2018");
        Ui("set dialog 2243 / 2005 \"0.4\"");
        Ui("set dialog 2243 / 2006 \"0.03\"");
        Ui("click dialog 2243 / 2008");
        Ui("click dialog 2243 / IDOK");
    });
    Ui("click pane 2010 / 2085");
    EXPECT_EQ(root.settings.timeIncrement, 0.2f);
    EXPECT_EQ(root.settings.timeSteps, (std::vector<double>{0.4, 0.03}));
    Ui("expect pane 2010 / 2085 text \"More Increments: 1\"");

    // Cancel changes nothing.
    ui::TheDriver().QueueDialog(2243, [](ui::Dialog&) {
        // Emptying the table acts on the dialog's own copy, so leaving with Cancel must keep the
        // pair 0.4, 0.03.
        Ui("click dialog 2243 / 2018");
        Ui("click dialog 2243 / IDCANCEL");
    });
    Ui("click pane 2010 / 2085");
    EXPECT_EQ(root.settings.timeSteps, (std::vector<double>{0.4, 0.03}));

    // Saved with the case's OK.
    Ui("click pane 2005 / 2004");
    // Up to this OK the changes lived in the root pane's copy; now the case itself has them.
    EXPECT_EQ(tree->settings.timeSteps, (std::vector<double>{0.4, 0.03}));
    EXPECT_EQ(tree->settings.timeIncrement, 0.2f);
}

TEST(RootPane, FrequencyIncrementsAreNamedSo) {
    AddinSession s(featuretest::TwoBlocks(), "root_frequency.scene");
    CFeaTreeDlg* tree = newCase(s, kFrequency);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->rootPane);
    // The same table dialog as for time increments, with its title and column heading worded for
    // frequencies.
    ui::TheDriver().QueueDialog(2243, [](ui::Dialog&) {
        Ui("expect dialog 2243 / 2010 text \"Frequency Increment Control\"");
        Ui("expect dialog 2243 / 2007 text \"Frequency\"");
        Ui("click dialog 2243 / IDCANCEL");
    });
    Ui("click pane 2010 / 2085");
}

TEST(RootPane, AdvancedOptionsAreCopiedBothWays) {
    AddinSession s(featuretest::TwoBlocks(), "root_advanced.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->rootPane);
    Ui("expect pane 2010 / 2050 text \"Adv: Default\"");
    ui::TheDriver().QueueDialog(2283, [](ui::Dialog&) {
        // The case's defaults arrive in the dialog.
        Ui("expect dialog 2283 / 2037 text \"5\"");
        Ui("expect dialog 2283 / 1815 text \"10\"");
        Ui("expect dialog 2283 / 1607 text \"0.9\"");
        Ui("expect dialog 2283 / 2110 checked 1");
        Ui("expect dialog 2283 / 2106 checked 1");
        Ui("expect dialog 2283 / 1045 checked 1");
        Ui("expect dialog 2283 / 2443 checked 1");
        Ui("expect dialog 2283 / 2434 text \"Torvi\"");
        Ui("click dialog 2283 / IDCANCEL");
    });
    Ui("click pane 2010 / 2028");
    EXPECT_EQ(tree->currentLeaf->modified, 0); // Cancel: nothing
    // The dialog works in percent, the case in fractions: the default appears as 5, and the 1
    // entered here is saved as 0.01. The summary line changes as soon as the dialog closes, the
    // case only with its own OK.
    ui::TheDriver().QueueDialog(2283, [](ui::Dialog&) {
        Ui("click dialog 2283 / 2441");
        Ui("set dialog 2283 / 2037 \"1\"");
        Ui("click dialog 2283 / IDOK");
    });
    Ui("click pane 2010 / 2028");
    Ui("expect pane 2010 / 2050 text \"Adv: (TL): Cvg 1%\"");
    EXPECT_EQ(tree->currentLeaf->modified & 1, 1);
    Ui("click pane 2005 / 2004");
    EXPECT_EQ(tree->settings.formulation, 0);
    EXPECT_FLOAT_EQ(tree->settings.tolerance, 0.01f);
}

TEST(RootPane, SavingKeepsFieldsOtherDialogsOwnAndRefreshesPanesOnlyOnChange) {
    AddinSession s(featuretest::TwoBlocks(), "root_save.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The load folder serves as the probe of this test. It is shown while the case is 3-D, so 2007
    // is visible; the sub-type is then changed without telling any pane. As long as 2007 stays
    // visible, no refresh has reached the folder.
    showPane(tree, tree->loadsPane);
    ASSERT_TRUE(shown(*tree->loadsPane, 2007));
    showPane(tree, tree->rootPane);
    // Other dialogs change the case behind the root pane's copy.
    tree->settings.subType = 2;
    tree->settings.lengthUnit = 3;
    tree->settings.resultUnits[0].unit = 17;
    int counter = tree->settings.analysisCounter;

    // Thermal on and off again: the leaf is modified, its values are not.
    Ui("click pane 2010 / 2015");
    Ui("click pane 2010 / 2015");
    Ui("click pane 2005 / 2004");
    EXPECT_EQ(tree->settings.subType, 2);
    EXPECT_EQ(tree->settings.lengthUnit, 3);
    EXPECT_EQ(tree->settings.resultUnits[0].unit, 17);
    EXPECT_EQ(tree->settings.analysisCounter, counter + 1); // the leaf was modified
    EXPECT_TRUE(shown(*tree->loadsPane, 2007)); // no pane re-applied its rules

    Ui("set pane 2010 / 2273 \"Bracket\"");
    // The title has its own bit, 2, apart from bit 1 of the ordinary changes. A save with the
    // title alone neither raises the counter nor refreshes the panes.
    EXPECT_EQ(tree->currentLeaf->modified, 2);
    Ui("click pane 2005 / 2004"); // the title alone is not a plain change
    EXPECT_EQ(tree->settings.title, "Bracket");
    EXPECT_TRUE(shown(*tree->loadsPane, 2007));

    Ui("click pane 2010 / 2015");
    Ui("click pane 2005 / 2004");
    EXPECT_EQ(tree->settings.thermal, 1);
    EXPECT_EQ(tree->settings.subType, 2);
    // Two above the start after three saves: the one with only the title did not count.
    EXPECT_EQ(tree->settings.analysisCounter, counter + 2);
    // The real change of the thermal setting refreshes the panes at last, and the folder catches
    // up with the sub-type set long before: 2007 goes, while the thermal heading 2047 appears.
    EXPECT_FALSE(shown(*tree->loadsPane, 2007)); // planar now
    EXPECT_TRUE(shown(*tree->loadsPane, 2047));
}

TEST(RootPane, CancelRestoresTheCaseValues) {
    AddinSession s(featuretest::TwoBlocks(), "root_cancel.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->rootPane);
    Ui("click pane 2010 / 2423");
    Ui("click pane 2010 / 2015");
    Ui("set pane 2010 / 2081 \"4\"");
    // 2003 is the cancel button beside the OK 2004. It has to undo the values and also re-apply
    // the visibility rules: with multi-step off again, 2072 must disappear.
    Ui("click pane 2005 / 2003");
    Ui("expect pane 2010 / 2015 checked 0");
    Ui("expect pane 2010 / 2423 checked 0");
    Ui("expect pane 2010 / 2081 text \"1\"");
    Ui("expect pane 2010 / 2072 visible 0");
    EXPECT_EQ(tree->rootPane->settings.endTime, 1.0f);
    EXPECT_EQ(tree->settings.thermal, 0);
}

TEST(RootPane, ATypeChangeReachesAShownPane) {
    AddinSession s(featuretest::TwoBlocks(), "root_type_change.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->rootPane);
    ASSERT_TRUE(shown(*tree->rootPane, 2423));
    ui::TheDriver().QueueDialog(2207, [](ui::Dialog&) {
        Ui("click dialog 2207 / 2112");
        Ui("click dialog 2207 / IDOK");
    });
    // The pane is deliberately not selected again afterwards, because that could refresh it and
    // hide a type change that failed to reach it.
    tree->ChangeAnalysisType();
    EXPECT_EQ(shownOf(*tree->rootPane, {2072, 2422, 2423, 2240, 2454}),
              (std::set<int>{2240, 2454}));
}

// ---------------------------------------------------------------------------------------------
// The folders.

TEST(ConstraintFolder, ButtonsByPhysicsAndType) {
    struct Case {
        int stress, thermal, electric, fluid, type;
        std::set<int> visible;
    };
    // Each physics brings its own group of buttons, and the groups add up, as the last row shows;
    // 2149 is there in every row. 2148 needs both stress and a dynamic case: the thermal dynamic
    // row goes without it.
    const Case cases[] = {
        {0, 1, 0, 0, kStatic, {2047, 2026, 2149}},
        {1, 0, 0, 0, kStatic, {2046, 2025, 2149}},
        {1, 0, 0, 0, kDynamic, {2046, 2025, 2148, 2149}},
        {0, 1, 0, 0, kDynamic, {2047, 2026, 2149}},
        {0, 0, 0, 1, kStatic, {2049, 2029, 2030, 2149}},
        {1, 1, 1, 0, kStatic, {2046, 2025, 2047, 2026, 2048, 2027, 2149}},
    };
    const std::vector<int> all = {2046, 2025, 2148, 2047, 2026, 2048,
                                  2027, 2049, 2029, 2030, 2149};
    AddinSession s(featuretest::TwoBlocks(), "constraint_folder.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->constraintsPane);
    // One pane for all rows: the changes reach it as the case refreshes its panes.
    for (const Case& c : cases) {
        tree->settings.stress = c.stress;
        tree->settings.thermal = c.thermal;
        tree->settings.electric = c.electric;
        tree->settings.fluid = c.fluid;
        tree->settings.type = c.type;
        // The same window goes through all rows, so a button left over from the previous row would
        // show up as an extra id.
        tree->UpdateAllControls();
        EXPECT_EQ(shownOf(*tree->constraintsPane, all), c.visible)
            << c.stress << c.thermal << c.electric << c.fluid << " type " << c.type;
    }
}

TEST(ConstraintFolder, ButtonsAddTheirFeaturesAndTheAdvancedSubPane) {
    AddinSession s(featuretest::TwoBlocks(), "constraint_buttons.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    // The button 2029 clicked below is offered only with fluid on.
    tree->settings.fluid = 1;
    tree->UpdateAllControls();
    showPane(tree, tree->constraintsPane);
    Ui("click pane 2012 / 2029");
    // The fluid variant of the velocity feature: its own label and settings record.
    EXPECT_NE(dynamic_cast<CFvcVelocity*>(tree->currentLeaf->pane), nullptr);
    EXPECT_EQ(tree->currentLeaf->label, LoadAddinString(3048));
    EXPECT_EQ(tree->currentLeaf->parent, tree->constraintsPane);

    // Adding the feature moved the selection to its new leaf, so the folder has to be selected
    // again before its next button can be clicked.
    showPane(tree, tree->constraintsPane);
    Ui("click pane 2012 / 2149");
    ASSERT_FALSE(tree->leafStack.empty());
    FeaLeaf* sub = tree->leafStack.back();
    EXPECT_EQ(sub->label, "Advanced Constraints");
    EXPECT_EQ(sub->templateId, 2215);
    ASSERT_NE(dynamic_cast<CFvConstAdv*>(sub->pane), nullptr);
    Ui("expect pane 2215 / 2018 visible 0");
    size_t before = ChildTexts(tree, {" Constraint"}).size();
    // The command is sent straight to the pane, because hiding a button does not by itself stop
    // its handler from running. The number of constraints must stay the same.
    sub->pane->SendMessage(ui::WM_COMMAND, 2018, 0); // the hidden button does nothing
    EXPECT_EQ(ChildTexts(tree, {" Constraint"}).size(), before);
    Ui("click pane 2215 / 2430");
    std::vector<std::string> texts = ChildTexts(tree, {" Constraint"});
    ASSERT_EQ(texts.size(), before + 1);
    EXPECT_EQ(texts.back(), ItemText(tree, {" Constraint", texts.back()}));
    EXPECT_EQ(tree->FeaturePanes().back()->GetTemplateId(), 2287); // nodal stiffness
}

TEST(LoadFolder, ButtonsByPhysicsDimensionAndDielectric) {
    struct Case {
        int stress, thermal, electric, fluid, subType, dielectric;
        std::set<int> visible;
        std::set<int> enabledOf; // among 2029, 2030, 2033
    };
    // Sub-type 2 takes 2007 and 2008 away from the stress loads. With electric on, 2029 and 2030
    // are both shown and the dielectric choice decides which one is enabled; the last row goes
    // back to 0 to check the way back as well. 2033 is shown with thermal but stays disabled.
    const Case cases[] = {
        {0, 1, 0, 0, 0, 0, {2047, 2043, 2044, 2010, 2045, 2033, 2421}, {}},
        {1, 0, 0, 0, 2, 0, {2046, 2009, 2038, 2034, 2421}, {}},
        {1, 0, 0, 0, 0, 0, {2046, 2007, 2008, 2009, 2038, 2034, 2421}, {}},
        {0, 0, 0, 1, 0, 0, {2049, 2011, 2038, 2034, 2421}, {}},
        {0, 0, 1, 0, 0, 0, {2048, 2029, 2030, 2421}, {2029}},
        {0, 0, 1, 0, 0, 1, {2048, 2029, 2030, 2421}, {2030}},
        {0, 0, 1, 0, 0, 0, {2048, 2029, 2030, 2421}, {2029}},
    };
    const std::vector<int> all = {2046, 2007, 2008, 2009, 2047, 2043, 2044, 2010, 2045,
                                  2033, 2048, 2029, 2030, 2049, 2011, 2038, 2034, 2421};
    AddinSession s(featuretest::TwoBlocks(), "load_folder.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    showPane(tree, tree->loadsPane);
    for (const Case& c : cases) {
        AnalysisSettings& settings = tree->settings;
        settings.stress = c.stress;
        settings.thermal = c.thermal;
        settings.electric = c.electric;
        settings.fluid = c.fluid;
        settings.subType = c.subType;
        settings.dielectric = c.dielectric;
        tree->UpdateAllControls();
        ui::Window& pane = *tree->loadsPane;
        EXPECT_EQ(shownOf(pane, all), c.visible) << c.stress << c.thermal << c.electric << c.fluid;
        std::set<int> on;
        // An id counts only when it is shown and enabled, so rows that hide these buttons expect
        // an empty set whatever their enabled state.
        for (int id : {2029, 2030, 2033})
            if (shown(pane, id) && enabled(pane, id))
                on.insert(id);
        EXPECT_EQ(on, c.enabledOf) << c.electric << " dielectric " << c.dielectric;
    }
}

TEST(LoadFolder, HeatPerVolumeOnlyTellsSingleLoadsShowTheirPaneAndTheFlagMarksTheFolder) {
    AddinSession s(featuretest::TwoBlocks(), "load_buttons.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    tree->settings.thermal = 1;
    tree->UpdateAllControls();
    showPane(tree, tree->loadsPane);
    EXPECT_EQ(ItemText(tree, {"?? Load-Source"}), "?? Load-Source");

    // "Loads not needed" on the empty folder takes the mark away; unchecking restores it.
    tree->modifiedFlag = 0;
    Ui("check pane 2011 / 2421 on");
    EXPECT_EQ(tree->loadsNotNeeded, 1);
    EXPECT_EQ(tree->modifiedFlag, 1);
    EXPECT_EQ(ItemText(tree, {" Load-Source"}), " Load-Source");
    Ui("check pane 2011 / 2421 off");
    EXPECT_EQ(tree->loadsNotNeeded, 0);
    EXPECT_EQ(ItemText(tree, {"?? Load-Source"}), "?? Load-Source");

    // Empties the list of boxes, so the comparison below sees only what this click brings up.
    ui::TheDriver().Reset();
    Ui("click pane 2011 / 2044");
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{
                  "Use Model>Material page to add a heat density for the material."}));
    EXPECT_TRUE(ChildTexts(tree, {"?? Load-Source"}).empty());

    Ui("click pane 2011 / 2038");
    CFvBase* accel = tree->accelPane;
    ASSERT_NE(accel, nullptr);
    showPane(tree, tree->loadsPane);
    // A case has one acceleration load: the second click must lead to the existing pane, with the
    // same pointer, still one child and that leaf selected. The pressure button further down adds
    // a second child.
    Ui("click pane 2011 / 2038");
    EXPECT_EQ(tree->accelPane, accel);
    EXPECT_EQ(ChildTexts(tree, {" Load-Source"}).size(), 1u);
    EXPECT_EQ(tree->currentLeaf->pane, accel);

    showPane(tree, tree->loadsPane);
    Ui("click pane 2011 / 2009");
    EXPECT_NE(dynamic_cast<CFvPressure*>(tree->currentLeaf->pane), nullptr);
    EXPECT_EQ(ChildTexts(tree, {" Load-Source"}).size(), 2u);
}

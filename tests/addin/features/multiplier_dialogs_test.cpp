// The multiplier editor and the piecewise-linear list dialog run modally in a case as their
// callers run them, answered as a user would: sorted insertion, the capacity rule, the
// variable list of the analysis type, units, pending entries, closing, deleting and plots;
// and the variable lookups.
#include "features_support.h"

#include "addin/features/multiplier_dialogs.h"
#include "addin/features/xyplot_minimal.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/unit_convert.h"

using support::AddinSession;

namespace {

// Runs one driver script line. A failure is reported with the line and the driver's text but does
// not stop the callback, so the later lines that close the modal dialog still run.
void Do(const std::string& line) {
    EXPECT_EQ(ui::TheDriver().RunScriptLine(line), ui::Driver::Status::Ok)
        << line << ": " << ui::TheDriver().FailureText();
}

// A control that does not exist yields "(missing)", so the comparison fails with a readable value
// and no call is made through a null pointer.
std::string text(ui::Dialog& d, int id) {
    return d.GetDlgItem(id) ? d.GetDlgItemText(id) : "(missing)";
}

// Builds a record in slot 3 with unit code 0. For format 0 the values are flat pairs, so {20, 1,
// 200, 0.5} means the rows (20, 1) and (200, 0.5); for format 1 they are the coefficients c0, c1
// and so on.
MaterialMultiplier record(int variable, int format, std::vector<double> values) {
    MaterialMultiplier r;
    r.index = 0, r.slot = 3, r.variable = variable, r.format = format, r.unit = 0;
    r.values = std::move(values);
    return r;
}

// Runs the editor on `records` with `act`; returns the dialog's result.
int runEditor(std::vector<MaterialMultiplier>& records, std::function<void(ui::Dialog&)> act,
              CDependdlg* out = nullptr) {
    // Declared before the dialog, so it is destroyed after it and covers the whole modal run.
    ResourceScope scope;
    CDependdlg dialog;
    dialog.propertyName = "Plastic Yield Stress";
    dialog.baseValue = 2.5e8;
    dialog.baseUnit = "N/m^2";
    dialog.records = records;
    // The callback has to be queued first, because DoModal does not return until the dialog is
    // closed, and it is the callback that closes it.
    ui::TheDriver().QueueDialog(352, std::move(act));
    int result = dialog.DoModal();
    // Copied back whatever the result, so a test also sees what a cancelled run left in the
    // records, and its next run starts from that.
    records = dialog.records;
    if (out) {
        // Only these two members are handed out, for tests that look at the state of the table
        // after the dialog has closed.
        out->table = dialog.table;
        out->dataChanged = dialog.dataChanged;
    }
    return result;
}

} // namespace

TEST(MultiplierLookups, KeywordsAndShortNamesByCode) {
    struct Case {
        int code;
        const char* keyword;
        const char* shortName;
    };
    const Case cases[] = {{0, "temp", "Temp"},      {1, "sig_equiv", "Sig"},
                          {2, "eps_equiv", "Eps"},  {3, "voltage", "Volt"},
                          {4, "", "????"},          {5, "time", "Time"},
                          {6, "frequency", "Freq"}, {-1, "", "????"}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetResultItemKeyword(c.code), c.keyword) << c.code;
        EXPECT_EQ(GetMultiplierVariableShortName(c.code), c.shortName) << c.code;
    }
}

TEST(MultiplierTable, EntriesStaySortedAndTheCapacityDoubles) {
    PairTable t;
    EXPECT_EQ(t.capacity, 6);
    for (double x : {3.0, 1.0, 2.0, 5.0})
        t.AddOrUpdate(x, 10 * x);
    t.AddOrUpdate(2.0, -1); // an equal first column replaces
    t.AddOrUpdate(0.5, 7);  // a smaller one goes first
    EXPECT_EQ(t.count, 5);
    // Only the first five entries are compared, because the columns may have room beyond the rows
    // in use.
    EXPECT_EQ(std::vector<double>(t.first.begin(), t.first.begin() + 5),
              (std::vector<double>{0.5, 1, 2, 3, 5}));
    // The second column has to move together with the first: 10, 30 and 50 are still ten times
    // their keys, -1 replaced the 20 of key 2, and 7 came in with 0.5.
    EXPECT_EQ(std::vector<double>(t.second.begin(), t.second.begin() + 5),
              (std::vector<double>{7, 10, -1, 30, 50}));
    EXPECT_EQ(t.capacity, 6);
    t.AddOrUpdate(4, 40); // the sixth row doubles first
    // Five rows fit into a capacity of 6, but adding the sixth already doubles it, so one place
    // stays spare. The new 4 goes to index 4 and pushes 5 to index 5.
    EXPECT_EQ(t.capacity, 12);
    EXPECT_EQ(t.first[4], 4);
    EXPECT_EQ(t.first[5], 5);
    // Removing the row of 0.5 closes the gap: 1 moves to the front and six rows become five.
    t.Remove(0);
    EXPECT_EQ(t.first[0], 1);
    EXPECT_EQ(t.count, 5);
}

TEST(MultiplierEditor, TheVariableListFollowsTheAnalysisAndTheUnitsTheVariable) {
    AddinSession s(featuretest::TwoBlocks(), "multiplier_static.scene");
    CFeaTreeDlg* tree = featuretest::NewCase(s);
    ASSERT_NE(tree, nullptr);
    std::vector<MaterialMultiplier> records{record(0, 0, {20, 1, 200, 0.5})};
    int result = runEditor(records, [&](ui::Dialog& d) {
        EXPECT_EQ(text(d, 2036), "Factor for Plastic Yield Stress: 2.5e+08 N/m^2");
        auto* combo = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2075));
        ASSERT_NE(combo, nullptr);
        // The mark "*u*" stands on variables that do not suit the present analysis; they remain in
        // the list. List positions are not variable codes: Time is entry 2 here but code 5 in the
        // lookups, and Frequency is entry 5 but code 6.
        EXPECT_EQ(combo->GetLBText(5), "*u* Frequency"); // Static analysis
        EXPECT_EQ(combo->GetLBText(2), "Time");
        EXPECT_EQ(combo->GetLBText(0), "*u* Temperature"); // no thermal physics
        // The record's own variable stays selected although it is marked.
        EXPECT_EQ(text(d, 2075), "*u* Temperature");
        EXPECT_EQ(text(d, 2444), "Multiplier:  1  of 1");
        // With a single record there is nothing to step to, so both the forward button (2333) and
        // the backward button (2160) are disabled.
        EXPECT_FALSE(d.GetDlgItem(2333)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(2160)->IsWindowEnabled());
        EXPECT_EQ(text(d, 2007), "Variable Value");
        EXPECT_EQ(text(d, 2009), "Multiplier Value");
        EXPECT_FALSE(d.GetDlgItem(2311)->IsWindowVisible());
        EXPECT_EQ(text(d, 2005), "200"); // the entry line is the last row
        // Unit code 0: the case's temperature unit.
        EXPECT_EQ(text(d, 2440), GetUnitName(tree->settings.secondUnit));
        Do("expect dialog 352 / 2077 count 2");
        // Temperature to Sig Equiv in a metric case: Pa(N/m^2).
        Do("choose dialog 352 / 2075 #1");
        EXPECT_EQ(text(d, 2440), "Pa(N/m^2)");
        // Switches the record to a polynomial. The two rows stay in the table, but only their
        // second column still counts: (20, 1) and (200, 0.5) become c0 = 1 and c1 = 0.5.
        Do("click dialog 352 / 2107");
        EXPECT_EQ(text(d, 2009), "Poly Coef: c0,c1,c2...");
        EXPECT_TRUE(d.GetDlgItem(2311)->IsWindowVisible());
        // Help is only recorded by the driver and the dialog stays open, so the next line can
        // still press its OK button.
        Do("key dialog 352 F1");
        Do("click dialog 352 / 2445");
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(ui::TheDriver().HelpRequests(), (std::vector<unsigned>{131424}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].variable, 1);
    // The unit code 0 of the start record was replaced when the variable changed; 19 belongs to
    // the Pa(N/m^2) shown in the dialog.
    EXPECT_EQ(records[0].unit, 19);
    EXPECT_EQ(records[0].format, 1);
    EXPECT_EQ(records[0].values, (std::vector<double>{1, 0.5})); // the second column only
    EXPECT_EQ(records[0].flags, 0);
    EXPECT_EQ(records[0].slot, 3);

    // A frequency analysis marks Time instead.
    tree->settings.type = kFrequency;
    // This run starts from the record the first one saved, and its new dialog fills the variable
    // list from the changed analysis type.
    runEditor(records, [&](ui::Dialog& d) {
        auto* combo = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2075));
        EXPECT_EQ(combo->GetLBText(2), "*u* Time");
        EXPECT_EQ(combo->GetLBText(5), "Frequency");
        Do("click dialog 352 / IDCANCEL");
    });
}

TEST(MultiplierEditor, PendingEntriesAreAskedForAndClosingAsksToDiscard) {
    AddinSession s(featuretest::TwoBlocks(), "multiplier_pending.scene");
    ASSERT_NE(featuretest::NewCase(s), nullptr);
    std::vector<MaterialMultiplier> records{record(0, 0, {0, 1})};
    const std::string pending =
        "Changed values on '<--Add/Update' line were not Added.\nYes to Add, No to discard.";
    int result = runEditor(records, [&](ui::Dialog& d) {
        // A typed entry that was not added: Cancel stops OK, Yes adds it.
        Do("set dialog 352 / 2005 \"50\"");
        Do("set dialog 352 / 2006 \"2\"");
        // Answers are queued before the click, because the box is modal and is answered while the
        // click is still being handled.
        ui::TheDriver().QueueBoxAnswer(ui::IDCANCEL);
        Do("click dialog 352 / 2445");
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(), pending);
        // Cancel in the question returns to the editor: the dialog is still open and the typed
        // pair is still on the entry line, ready for the Add below.
        EXPECT_TRUE(d.IsWindowVisible());
        // The title bar with changed data (a row was added): Cancel keeps the dialog.
        Do("click dialog 352 / 2008");
        ui::TheDriver().QueueBoxAnswer(ui::IDCANCEL);
        d.SendMessage(ui::WM_CLOSE);
        // The box asks about discarding and not about a pending entry, since (50, 2) has just been
        // added and is no longer only typed.
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(),
                  "Numerical data may have changed. Discard changes?");
        EXPECT_TRUE(d.IsWindowVisible());
        // Another entry, added by answering Yes.
        Do("set dialog 352 / 2005 \"25\"");
        Do("set dialog 352 / 2006 \"3\"");
        ui::TheDriver().QueueBoxAnswer(ui::IDYES);
        // One click does both steps here: Yes adds (25, 3) and the dialog then closes with OK.
        Do("click dialog 352 / 2445");
    });
    EXPECT_EQ(result, ui::IDOK);
    // 25 was typed after 50 but is stored before it, as the table keeps its first column sorted.
    EXPECT_EQ(records[0].values, (std::vector<double>{0, 1, 25, 3, 50, 2}));
    // The deleted pair is not pending; closing with the title bar and OK discards.
    ui::TheDriver().Reset();
    // Clearing the driver just before makes the later check for no boxes speak of this run only.
    result = runEditor(records, [&](ui::Dialog&) {
        Do("choose dialog 352 / 2077 #2");
        Do("click dialog 352 / 2028");
        Do("key dialog 352 Esc"); // Esc is the Cancel button: no question
    });
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    ui::TheDriver().Reset();
    result = runEditor(records, [&](ui::Dialog& d) {
        // Row #2 is the pair (50, 2) again, because the cancelled run before left the records as
        // they were.
        Do("choose dialog 352 / 2077 #2");
        Do("click dialog 352 / 2028");
        // Deleting a row puts its pair on the entry line, so it could be added back.
        EXPECT_EQ(text(d, 2005), "50");
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        d.SendMessage(ui::WM_CLOSE);
    });
    // OK in the discard question still ends the dialog as a cancel, so the row is there once more
    // for the next run.
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"Numerical data may have changed. Discard changes?"}));
    ui::TheDriver().Reset();
    result = runEditor(records, [&](ui::Dialog&) {
        Do("choose dialog 352 / 2077 #2");
        Do("click dialog 352 / 2028");
        Do("click dialog 352 / 2445"); // the deleted pair on the entry line is not pending
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    EXPECT_EQ(records[0].values, (std::vector<double>{0, 1, 25, 3}));
}

TEST(MultiplierEditor, RecordsAreSteppedAddedAndDeleted) {
    AddinSession s(featuretest::TwoBlocks(), "multiplier_records.scene");
    ASSERT_NE(featuretest::NewCase(s), nullptr);
    std::vector<double> twenty;
    // Twenty coefficients from 0 to 9.5 exceed the table's first capacity of 6, so loading this
    // record has to enlarge it.
    for (int i = 0; i < 20; i++)
        twenty.push_back(i * 0.5);
    std::vector<MaterialMultiplier> records{record(1, 1, twenty), record(5, 0, {0, 1, 1, 2})};
    CDependdlg seen;
    int result = runEditor(
        records,
        [&](ui::Dialog& d) {
            Do("expect dialog 352 / 2077 count 20");
            EXPECT_EQ(text(d, 2005), "19"); // list position of the last coefficient
            EXPECT_EQ(text(d, 2006), "9.5");
            EXPECT_TRUE(d.GetDlgItem(2333)->IsWindowEnabled());
            Do("click dialog 352 / 2333");
            EXPECT_EQ(text(d, 2444), "Multiplier:  2  of 2");
            EXPECT_EQ(text(d, 2075), "Time");
            EXPECT_EQ(text(d, 2440), "Sec");
            EXPECT_TRUE(d.GetDlgItem(2160)->IsWindowEnabled());
            // Adds a record behind the existing ones and shows it at once, which makes it number 3
            // of 3.
            Do("click dialog 352 / 2439");
            EXPECT_EQ(text(d, 2444), "Multiplier:  3  of 3");
            EXPECT_EQ(text(d, 2440), "F");
            // Steps back to record 2, so that the deletion hits a record in the middle and not the
            // new one.
            Do("click dialog 352 / 2160");
            Do("click dialog 352 / 2159"); // Delete: closes with IDOK, this record empty
        },
        &seen);
    EXPECT_EQ(result, ui::IDOK);
    // A deleted record keeps its place with no values, so the positions of its neighbours do not
    // shift; an empty value list is the sign of deletion.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].values.size(), 20u);
    EXPECT_TRUE(records[1].values.empty());
    // The added record carries index -1 where the given ones have 0, shares their slot, has unit
    // 39 for the "F" shown, and starts with the single row (0, 1).
    EXPECT_EQ(records[2].index, -1);
    EXPECT_EQ(records[2].slot, 3);
    EXPECT_EQ(records[2].unit, 39);
    EXPECT_EQ(records[2].values, (std::vector<double>{0, 1}));
    // The record shown last had only two rows, so the room made for twenty is not given back when
    // a shorter record is loaded.
    EXPECT_GE(seen.table.capacity, 20);
}

TEST(MultiplierEditor, PlotsNeedEnoughDataAndFlatCurvesGetRoom) {
    AddinSession s(featuretest::TwoBlocks(), "multiplier_plot.scene");
    ASSERT_NE(featuretest::NewCase(s), nullptr);
    // The list of plot requests is static and outlives a test, so it is emptied before anything is
    // counted.
    CPropertyPlot::Requests().clear();
    std::vector<MaterialMultiplier> records{record(1, 2, {2})};
    runEditor(records, [&](ui::Dialog&) {
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        Do("click dialog 352 / 2437");
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Not enough data points! ");
        EXPECT_TRUE(CPropertyPlot::Requests().empty());
        Do("set dialog 352 / 2005 \"1\"");
        Do("set dialog 352 / 2006 \"0\"");
        Do("click dialog 352 / 2008"); // c1 = 0: the constant c0
        // Sets the upper end of the plotted range, Vmax, to 10.
        Do("set dialog 352 / 2312 \"10\"");
        // Button 2437 plots the factor itself, 2438 the factor times the base value; the two
        // requests below come in that order.
        Do("click dialog 352 / 2437");
        Do("click dialog 352 / 2438");
        Do("click dialog 352 / IDCANCEL");
    });
    ASSERT_EQ(CPropertyPlot::Requests().size(), 2u);
    // A reference into the shared list: it must not be used after the list is cleared for the
    // second run.
    const PropertyPlotRequest& factor = CPropertyPlot::Requests()[0];
    ASSERT_EQ(factor.series.size(), 1u);
    // Thirty equal steps from Vmin to Vmax, with both ends included, give 31 points.
    ASSERT_EQ(factor.x.size(), 31u);
    for (double y : factor.series[0])
        EXPECT_EQ(y, 2);
    EXPECT_EQ(factor.x[3], 1); // Vmin + 3 (Vmax - Vmin) / 30
    EXPECT_EQ(factor.colours, (std::vector<unsigned>{0xff0000}));
    EXPECT_EQ(factor.yRange[0], 0);
    // A flat curve at 2 would have an axis range of no height, so the axis runs from 0 to twice
    // the value. The third entry is the tick step, a quarter of the range: 4 / 4 = 1 here and 10 /
    // 4 = 2.5 for x.
    EXPECT_EQ(factor.yRange[1], 4);
    EXPECT_EQ(factor.yRange[2], 1);
    EXPECT_EQ(factor.xRange[1], 10);
    EXPECT_EQ(factor.xRange[2], 2.5);
    EXPECT_EQ(factor.yTitle, "Factor");
    EXPECT_EQ(factor.xTitle, "Sig Equiv");
    const PropertyPlotRequest& value = CPropertyPlot::Requests()[1];
    EXPECT_EQ(value.yTitle, "Plastic Yield Stress (N/m^2)");
    // The factor 2 times the base value 2.5e8.
    EXPECT_EQ(value.series[0][0], 5e8);
    // A polynomial by Horner's rule; one piecewise row gets a second point.
    CPropertyPlot::Requests().clear();
    // The first record is the polynomial 1 - 2v + 3v^2, the second a single piecewise row (4, 6).
    records = {record(1, 1, {1, -2, 3}), record(1, 0, {4, 6})};
    runEditor(records, [&](ui::Dialog&) {
        Do("click dialog 352 / 2437");
        Do("click dialog 352 / 2333");
        Do("click dialog 352 / 2437");
        Do("click dialog 352 / IDCANCEL");
    });
    ASSERT_EQ(CPropertyPlot::Requests().size(), 2u);
    const PropertyPlotRequest& poly = CPropertyPlot::Requests()[0];
    for (size_t i = 0; i < poly.x.size(); i++) {
        double v = poly.x[i];
        // The tolerance is needed because Horner's form (3v - 2)v + 1 may round differently from
        // the expanded form used here.
        EXPECT_NEAR(poly.series[0][i], 1 - 2 * v + 3 * v * v, 1e-12);
    }
    const PropertyPlotRequest& single = CPropertyPlot::Requests()[1];
    // The added point lies 1 further along x with the same value, so (4, 6) is drawn as a level
    // line from 4 to 5, and the axis again reaches twice the value.
    EXPECT_EQ(single.x, (std::vector<double>{4, 5}));
    EXPECT_EQ(single.series[0], (std::vector<double>{6, 6}));
    EXPECT_EQ(single.yRange[1], 12);
}

TEST(ListDialog, EntriesOutsideTheRangeAreRefusedAndSelectionsCopyThePair) {
    AddinSession s(featuretest::TwoBlocks(), "list_dialog.scene");
    ASSERT_NE(featuretest::NewCase(s), nullptr);
    ResourceScope scope;
    glistboxdlg dialog;
    dialog.caption = "Output interval";
    dialog.startTime = 0;
    dialog.endTime = 10;
    dialog.table.count = 2;
    // The rows are written directly and not through AddOrUpdate, so the room is reserved first and
    // the first column has to be given in rising order.
    dialog.Reserve(2);
    dialog.table.first[0] = 1, dialog.table.second[0] = 0.123456789;
    dialog.table.first[1] = 4, dialog.table.second[1] = 2;
    ui::TheDriver().QueueDialog(2243, [&](ui::Dialog& d) {
        EXPECT_EQ(text(d, 2010), "Output interval");
        EXPECT_EQ(text(d, 2007), "Time/Step");
        EXPECT_EQ(text(d, 2009), "Value");
        Do("expect dialog 2243 / 2077 count 2");
        auto* list = dynamic_cast<ui::ListBox*>(d.GetDlgItem(2077));
        // The list shows six significant digits, one fewer than the entry line checked below.
        EXPECT_EQ(list->GetText(0), "\t1 \t \t0.123457");
        EXPECT_EQ(list->GetTabStops(), (std::vector<int>{0, 1, 2, 3}));
        Do("choose dialog 2243 / 2077 #0 dblclick");
        EXPECT_EQ(text(d, 2005), "1");
        EXPECT_EQ(text(d, 2006), "0.1234568"); // 7 significant digits
        Do("set dialog 2243 / 2005 \"11\"");
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        Do("click dialog 2243 / 2008");
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(),
                  "The specified time is either smaller than the start time or larger than "
                  "the end time!");
        // The refused 11 lies beyond the end time of 10 and must not have left a row behind.
        Do("expect dialog 2243 / 2077 count 2");
        Do("set dialog 2243 / 2005 \"10\""); // the end itself is inside
        Do("set dialog 2243 / 2006 \"7\"");
        Do("click dialog 2243 / 2008");
        // Only the first field is retyped; the second still holds the 7 of the row just added, so
        // the value of row 4 changes from 2 to 7.
        Do("set dialog 2243 / 2005 \"4\"");
        Do("click dialog 2243 / 2008"); // updates the row of 4
        // The rows are now 1, 4 and 10: the add made one, the update none.
        Do("expect dialog 2243 / 2077 count 3");
        // Deletes the row of 1, which leaves 4 and 10 for the checks after the dialog has closed.
        Do("choose dialog 2243 / 2077 #0");
        Do("click dialog 2243 / 2028");
        Do("key dialog 2243 F1");
        Do("click dialog 2243 / IDOK");
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    ASSERT_EQ(dialog.table.count, 2);
    EXPECT_EQ(dialog.table.first[0], 4);
    EXPECT_EQ(dialog.table.second[0], 7);
    EXPECT_EQ(dialog.table.first[1], 10);
    EXPECT_EQ(ui::TheDriver().HelpRequests(), (std::vector<unsigned>{133315}));
}

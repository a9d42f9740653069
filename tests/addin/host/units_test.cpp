// Unit systems, the "Custom Units" dialog driven as a user would, and the add-in's static
// tables. Values are checked against exact conversions (68 F is 293.15 K exactly).
#include "addin_support.h"

#include "addin/host/addin_profile.h"
#include "addin/host/resource_dll.h"
#include "addin/host/sys_unit_dialog.h"
#include "addin/host/unit_system.h"
#include "addin/host/unit_tables.h"
#include "ui/driver.h"
#include "ui/loop.h"
#include "ui/messages.h"
#include "win/profile.h"
#include "win/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

ui::Driver& driver() {
    return ui::TheDriver();
}

// Driver, message loop, clock and current unit system are shared by the whole process, so the
// fixture brings them to a known state before and after each test. A test may then leave
// g_CurrentUnitSystem changed, as a cancelled dialog does, without touching the next one.
struct UnitsTest : ::testing::Test {
    UnitsTest() {
        win::UseVirtualClock(0);
        ui::Loop::Instance().Reset();
        driver().Reset();
        // In strict mode a test that expects a message box queues its answer with QueueBoxAnswer
        // before it runs the dialog. A new test whose script raises a box needs the same.
        driver().SetStrict(true);
        ResetCurrentUnitSystem();
    }
    ~UnitsTest() override {
        // What is still queued runs first, while the driver is as the test left it; only then are
        // loop and driver emptied.
        ui::Loop::Instance().PumpPending();
        ui::Loop::Instance().Reset();
        driver().Reset();
        win::UseSystemClock();
        ResetCurrentUnitSystem();
    }
    // Queues the user's actions on the next "Custom Units" dialog: script lines run in order
    // once it waits; a failing line fails the test.
    static void User(std::vector<std::string> lines, std::function<void(ui::Dialog&)> also = {}) {
        // Both arguments are captured by value because the callback runs later, inside
        // RunUnitDialog, when the parameters of User are gone.
        driver().QueueDialog(CSysUnit::kTemplate, [lines, also](ui::Dialog& d) {
            // ASSERT_EQ returns from the callback only. After a failing line the remaining lines
            // and the extra callback are skipped, so a closing click at the end of the script is
            // not reached.
            for (const std::string& line : lines)
                ASSERT_EQ(driver().RunScriptLine(line), ui::Driver::Status::Ok)
                    << line << ": " << driver().FailureText();
            if (also)
                also(d);
        });
    }
    static std::vector<std::string> Items(ui::Dialog& d, int id) {
        // The cast gives null for a missing control and for one that is no combo box. The loop
        // condition then stops at once and the caller compares against an empty list.
        auto* combo = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(id));
        std::vector<std::string> items;
        for (int i = 0; combo && i < combo->GetCount(); i++)
            items.push_back(combo->GetLBText(i));
        return items;
    }
};

// Checks one slot across the three parallel arrays. Factors are compared bit for bit, so a preset
// factor has to arrive as the table's own value, not as the result of a calculation. Code 0 is the
// expectation for a unit that was typed in instead of chosen from a preset.
void ExpectRow(const UnitSystem& u, int slot, const char* symbol, double factor, int code) {
    EXPECT_EQ(u.name[slot], symbol) << "slot " << slot;
    EXPECT_EQ(u.scale[slot], factor) << "slot " << slot;
    EXPECT_EQ(u.code[slot], code) << "slot " << slot;
}

// Standard systems ------------------------------------------------------------------------------

TEST_F(UnitsTest, StandardSystemsHoldTheirRowsAndType) {
    struct Row {
        const char* symbol;
        double factor;
        int code;
    };
    struct Case {
        int t;
        // The position in the array is the slot number: length, force, mass, energy, time,
        // temperature, voltage, current. Reordering the slots means reordering these rows.
        Row rows[8];
    };
    const Case cases[] = {
        {1,
         {{"m", 1, 1},
          {"N", 1, 101},
          {"kg", 1, 201},
          {"J", 1, 301},
          {"s", 1, 401},
          {"C", 1, 501},
          {"V", 1, 601},
          {"A", 1, 701}}},
        {2,
         {{"in", 0.0254, 10},
          {"lbf", 4.4482216152605, 121},
          {"lbm", 0.45359237, 221},
          {"BTU", 1055.056, 322},
          {"s", 1, 401},
          {"F", 0.5555555555555556, 521},
          {"V", 1, 601},
          {"A", 1, 701}}},
        {3,
         {{"cm", 0.01, 2},
          {"dyne", 1e-5, 103},
          {"gm", 0.001, 202},
          {"J", 1, 301},
          {"s", 1, 401},
          {"C", 1, 501},
          {"V", 1, 601},
          {"A", 1, 701}}},
        {4,
         {{"mm", 0.001, 3},
          {"μN", 1e-6, 104},
          {"gm", 0.001, 202},
          {"J", 1, 301},
          {"s", 1, 401},
          {"C", 1, 501},
          {"V", 1, 601},
          {"A", 1, 701}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        UnitSystem u;
        u.SetStandard(c.t);
        // SetStandard counts from 1 while the type counts from 0: SetStandard(2) gives the lbf and
        // inch system with type 1, which is kUsUnits.
        EXPECT_EQ(u.type, c.t - 1);
        for (int s = 0; s < kUnitSlotCount; s++)
            ExpectRow(u, s, c.rows[s].symbol, c.rows[s].factor, c.rows[s].code);
        EXPECT_FALSE(u.IsUserDefined());
    }
}

TEST_F(UnitsTest, NewRecordIsFreshMetricMksAndLosesFreshOnlyFromTheCurrentSystem) {
    UnitSystem u;
    EXPECT_EQ(u.type, kMetricMks);
    EXPECT_EQ(u.fresh, 1);
    ExpectRow(u, kSlotLength, "m", 1.0, 1);
    UnitSystem us;
    us.SetStandard(2);
    // Publishes the US rows as the current system, so that the copy below has something that
    // differs from the metric start values of u.
    us.ToGlobal();
    u.CopyFromGlobal();
    // Copying from the current system clears the mark together with replacing type and rows.
    // SetStandard alone leaves it at 1, as the cancelled dialog test below confirms for a US
    // record.
    EXPECT_EQ(u.fresh, 0);
    EXPECT_EQ(u.type, kUsUnits);
    ExpectRow(u, kSlotTemperature, "F", 0.5555555555555556, 521);
}

TEST_F(UnitsTest, NearestLengthUnitOfTheHostFactor) {
    struct Case {
        double x;
        const char* symbol;
        double factor;
        int code;
    };
    // The slot receives the factor of the matched unit, not the value passed in: 0.914400009 ends
    // up as 0.9144. Distance is absolute, so a value far beyond the candidates, such as 1000,
    // still gets an answer, here the metre.
    const Case cases[] = {
        {0.9144, "yard", 0.9144, 0},      // yard has no preset: typed in
        {0.914400009, "yard", 0.9144, 0}, // within 1e-6 relative
        {0.3048, "ft", 0.3048, 11},
        {0.02, "in", 0.0254, 10}, // 0.0054 away, cm 0.01
        {1000.0, "m", 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        UnitSystem u;
        NearestLengthUnit(u, c.x);
        ExpectRow(u, kSlotLength, c.symbol, c.factor, c.code);
    }
}

TEST_F(UnitsTest, NearestUnitCodeAndTemperatureIndex) {
    // These codes index g_UnitTable and are not the preset codes of the dialog: the inch is 8 here
    // but 10 as a preset. A factor between units takes the closer one: 0.5 is 0.1952 from the foot
    // (9) and 0.4144 from the yard (10).
    const std::pair<double, int> lengths[] = {{0.0254, 8}, {0.5, 9},     {0.002, 3},
                                              {1.0, 5},    {0.9144, 10}, {5000.0, 6}};
    for (auto [scale, code] : lengths) {
        UnitSystem u;
        u.scale[kSlotLength] = scale;
        EXPECT_EQ(u.NearestUnit(), code) << scale;
    }
    // Case is ignored, and a symbol that is not recognized, such as R, falls back to 37, the
    // Celsius row.
    const std::pair<const char*, int> temperatures[] = {{"f", 39}, {"F", 39}, {"K", 38},
                                                        {"k", 38}, {"C", 37}, {"R", 37}};
    for (auto [symbol, code] : temperatures) {
        UnitSystem u;
        u.name[kSlotTemperature] = symbol;
        EXPECT_EQ(u.TemperatureUnitIndex(), code) << symbol;
    }
}

TEST_F(UnitsTest, UserDefinedComparesFactorsAndTheTemperatureSymbol) {
    UnitSystem u;
    u.name[kSlotTemperature] = "c";
    EXPECT_FALSE(u.IsUserDefined());
    // Kelvin and Celsius share the factor 1, so comparing factors alone would miss this change.
    // That is why the temperature symbol takes part in the comparison.
    u.name[kSlotTemperature] = "K";
    EXPECT_TRUE(u.IsUserDefined());
    UnitSystem off;
    // The two values bracket the tolerance: a factor off by 2e-5 makes the system user defined,
    // one off by 5e-6 still counts as the standard.
    off.scale[kSlotMass] = 1.00002;
    EXPECT_TRUE(off.IsUserDefined());
    off.scale[kSlotMass] = 1.000005;
    EXPECT_FALSE(off.IsUserDefined());
    UnitSystem renamed; // symbols and codes of other slots are not compared
    renamed.name[kSlotLength] = "metre";
    renamed.code[kSlotLength] = 0;
    EXPECT_FALSE(renamed.IsUserDefined());
}

TEST_F(UnitsTest, ZeroScalesBecomeOneNegativeOnesAreFound) {
    UnitSystem u;
    EXPECT_FALSE(u.FixZeroScales());
    EXPECT_EQ(u.NegativeScaleSlot(), -1);
    u.scale[kSlotForce] = 0.0;
    // A negative factor beside the zero shows that the two checks are separate: FixZeroScales
    // repairs only the zero and reports that it did, and the negative slot is left for
    // NegativeScaleSlot to find.
    u.scale[kSlotCurrent] = -2.0;
    EXPECT_TRUE(u.FixZeroScales());
    EXPECT_EQ(u.scale[kSlotForce], 1.0);
    EXPECT_EQ(u.scale[kSlotCurrent], -2.0);
    EXPECT_EQ(u.NegativeScaleSlot(), kSlotCurrent);
}

TEST_F(UnitsTest, PresetLookupGivesMinusOneForACodeNoRowHas) {
    EXPECT_EQ(PresetFactor(PresetsOfSlot(kSlotEnergy), kInchLbfCode), 0.112984829);
    // A miss is answered with -1.0, which must be tested for before the result is used as a scale.
    EXPECT_EQ(PresetFactor(PresetsOfSlot(kSlotEnergy), 399), -1.0);
    // Every code is unique within its table.
    for (int s = 0; s < kUnitSlotCount; s++) {
        // Lookup goes by code within one slot's table, so two rows sharing a code would leave one
        // of them unreachable.
        PresetTable t = PresetsOfSlot(s);
        for (int i = 0; i < t.count; i++)
            for (int j = i + 1; j < t.count; j++)
                EXPECT_NE(t.rows[i].code, t.rows[j].code) << t.rows[i].symbol;
    }
}

// The dialog ------------------------------------------------------------------------------------

TEST_F(UnitsTest, DialogShowsTheUsSystemWithGcAndDerivedConstants) {
    UnitSystem u;
    u.SetStandard(2);
    std::vector<std::string> lengths;
    // Queued directly instead of through User because the length list has to be read while the
    // dialog exists, and the last script line cancels it.
    driver().QueueDialog(CSysUnit::kTemplate, [&](ui::Dialog& d) {
        lengths = Items(d, 2503);
        for (const char* line :
             {"expect dialog 2339 / 2440 selection \"US\"",
              "expect dialog 2339 / 2503 selection \"in\"",
              "expect dialog 2339 / 2516 selection \"F\"", "expect dialog 2339 / 2501 enabled 0",
              "expect dialog 2339 / 2523 text \"Using F=Ma/Gc, where Gc = 386.088583 lbm * in / "
              "(lbf * s^2)\"",
              "click dialog 2339 / 2525", "click dialog 2339 / IDCANCEL"})
            ASSERT_EQ(driver().RunScriptLine(line), ui::Driver::Status::Ok)
                << line << ": " << driver().FailureText();
    });
    // The click on 2525 raises the box with the derived constants in the middle of the script, so
    // its answer must be waiting before the dialog starts.
    driver().QueueBoxAnswer(ui::IDOK);
    UnitSystem before = u;
    EXPECT_EQ(RunUnitDialog(u), ui::IDCANCEL);
    // The yard is not among the presets, which is why NearestLengthUnit gives it code 0.
    EXPECT_EQ(lengths,
              (std::vector<std::string>{"in", "ft", "m", "cm", "mm", "μm", "nm", "User Defined"}));
    // The figures follow from the slot factors. Joule heating is 1 / 1055.056 = 0.000947817, and
    // Gc is 4.4482216152605 / (0.45359237 * 0.0254) = 386.088583. Gravity, 9.80665 / 0.0254, is
    // the same number because one lbf is the weight of one lbm under standard gravity.
    EXPECT_EQ(
        driver().BoxTexts(),
        std::vector<std::string>{"Stefan-Boltzman constant = 3.30304e-15 BTU / (s * in^2 * F^4)\n"
                                 "Joule Heating Conversion = 0.000947817 (BTU/s)/ watt\n"
                                 "Using F=Ma/Gc, then Gc = 386.088583 lbm * in / (lbf * s^2)\n"
                                 "Gravitional acceleration g = 386.088583 in / s^2"});
    for (int s = 0; s < kUnitSlotCount; s++)
        ExpectRow(u, s, before.name[s].c_str(), before.scale[s], before.code[s]);
    // Cancel leaves the caller's record as it was, including the fresh mark; OK clears it, as the
    // next test shows.
    EXPECT_EQ(u.fresh, 1);
}

TEST_F(UnitsTest, QuickDefaultSwitchesPresetGroupsAndKeepsTypedOnes) {
    // Force is switched to User Defined and typed in before the quick default changes. Groups
    // showing a preset move to the CGS rows, while the typed kip stays.
    UnitSystem u;
    EXPECT_EQ(u.type, kMetricMks);
    User(
        {"expect dialog 2339 / 2523 text \"Using F=Ma/Gc, where Gc = 1.000000 kg * m / (N * s^2)\"",
         "choose dialog 2339 / 2506 \"User Defined\"", "expect dialog 2339 / 2504 enabled 1",
         "set dialog 2339 / 2504 \"kip\"", "set dialog 2339 / 2505 \"4448.2216\"",
         "choose dialog 2339 / 2440 \"Metric-CGS\"", "expect dialog 2339 / 2503 selection \"cm\"",
         "expect dialog 2339 / 2506 selection \"User Defined\"",
         "expect dialog 2339 / 2504 text \"kip\"", "expect dialog 2339 / 2509 selection \"gm\"",
         "expect dialog 2339 / 2512 selection \"J\"", "expect dialog 2339 / 2515 selection \"s\"",
         "expect dialog 2339 / 2516 selection \"C\"", "click dialog 2339 / IDOK"});
    EXPECT_EQ(RunUnitDialog(u), ui::IDOK);
    EXPECT_EQ(u.type, kMetricCgs);
    EXPECT_EQ(u.fresh, 0);
    ExpectRow(u, kSlotLength, "cm", 0.01, 2);
    ExpectRow(u, kSlotForce, "kip", 4448.2216, 0);
    ExpectRow(u, kSlotMass, "gm", 0.001, 202);
    ExpectRow(u, kSlotEnergy, "J", 1.0, 301);
    ExpectRow(u, kSlotTemperature, "C", 1.0, 501);
    // The type names the chosen standard even when a slot departs from it. Here 4448.2216 stands
    // where CGS has 1e-5, and IsUserDefined reports that difference.
    EXPECT_TRUE(u.IsUserDefined());
    EXPECT_TRUE(driver().BoxTexts().empty());
}

TEST_F(UnitsTest, PresetChoiceTakesSymbolAndFactorOfTheTable) {
    UnitSystem u;
    // Choosing a row fills the symbol and factor boxes from the preset table, and OK stores that
    // row's code as well. The record can therefore be shown as the same preset when the dialog
    // opens again.
    User({"choose dialog 2339 / 2512 \"inchLbf\"", "expect dialog 2339 / 2510 text \"inchLbf\"",
          "expect dialog 2339 / 2511 text \"0.112984829\"", "choose dialog 2339 / 2516 \"F\"",
          "click dialog 2339 / IDOK"});
    EXPECT_EQ(RunUnitDialog(u), ui::IDOK);
    ExpectRow(u, kSlotEnergy, "inchLbf", 0.112984829, kInchLbfCode);
    ExpectRow(u, kSlotTemperature, "F", 0.5555555555555556, 521);
}

TEST_F(UnitsTest, UnreadableFactorShowsGcUnknownAndWritesNothing) {
    UnitSystem u;
    const std::vector<std::string> bad = {"", "abc", "0", "0.0"};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        // Without this reset the 2.0 left by the previous turn would satisfy the check below even
        // if this turn's edit had written nothing.
        ResetCurrentUnitSystem();
        User({"choose dialog 2339 / 2503 \"User Defined\"", "set dialog 2339 / 2502 \"2\"",
              "set dialog 2339 / 2502 \"" + text + "\"",
              "expect dialog 2339 / 2523 text \"Gc = ???\"", "click dialog 2339 / IDCANCEL"});
        EXPECT_EQ(RunUnitDialog(u), ui::IDCANCEL);
        // The last written update was the one with factor 2; the unreadable one wrote nothing.
        EXPECT_EQ(g_CurrentUnitSystem.rows[kSlotLength].factor, 2.0);
        EXPECT_EQ(u.scale[kSlotLength], 1.0);
    }
}

TEST_F(UnitsTest, ZeroFactorIsReplacedAfterOkWithWarning) {
    UnitSystem u;
    // While typing, a zero counts as unreadable and is not passed on. On OK it does not keep the
    // dialog open: the factor becomes 1.0 and the box tells the user.
    User({"choose dialog 2339 / 2522 \"User Defined\"", "set dialog 2339 / 2521 \"0\"",
          "click dialog 2339 / IDOK"});
    driver().QueueBoxAnswer(ui::IDOK);
    EXPECT_EQ(RunUnitDialog(u), ui::IDOK);
    EXPECT_EQ(u.scale[kSlotCurrent], 1.0);
    EXPECT_EQ(u.code[kSlotCurrent], 0);
    EXPECT_EQ(driver().BoxTexts(),
              std::vector<std::string>{"Warning: Zero unit scale changed to 1.0"});
}

TEST_F(UnitsTest, NegativeFactorIsRefusedAndTheDialogStaysOpen) {
    UnitSystem u;
    bool stillOpen = false;
    // The callback runs right after the refused OK, which is the moment to see whether the window
    // survived.
    User({"choose dialog 2339 / 2509 \"User Defined\"", "set dialog 2339 / 2508 \"-2\"",
          "click dialog 2339 / IDOK"},
         [&](ui::Dialog& d) { stillOpen = d.IsWindow(); });
    driver().QueueBoxAnswer(ui::IDOK);
    // Everything is queued up front because RunUnitDialog does not return until the dialog closes.
    // This second script runs when the same dialog waits again after the refusal.
    User({"set dialog 2339 / 2508 \"2\"", "click dialog 2339 / IDOK"});
    EXPECT_EQ(RunUnitDialog(u), ui::IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(
        driver().BoxTexts(),
        std::vector<std::string>{"The Mass unit factor is negative. Enter a positive factor."});
    EXPECT_EQ(u.scale[kSlotMass], 2.0);
}

TEST_F(UnitsTest, StoredCodeNoRowHasLeavesTheComboEmptyAndTheGroupEditable) {
    UnitSystem u;
    // No force preset has code 199. Unlike code 0, which selects User Defined, it leaves the combo
    // without a selection, and the stored symbol and factor stay visible and editable.
    u.code[kSlotForce] = 199;
    u.name[kSlotForce] = "kN";
    u.scale[kSlotForce] = 1000.0;
    u.code[kSlotTemperature] = 599; // temperature falls back to the first row
    User({"expect dialog 2339 / 2506 selection \"\"", "expect dialog 2339 / 2504 enabled 1",
          "expect dialog 2339 / 2504 text \"kN\"", "expect dialog 2339 / 2505 text \"1000\"",
          "expect dialog 2339 / 2516 selection \"C\"", "click dialog 2339 / IDOK"});
    EXPECT_EQ(RunUnitDialog(u), ui::IDOK);
    // Symbol and factor survive OK, but the unknown code 199 is replaced by 0, so the group counts
    // as typed in from then on.
    ExpectRow(u, kSlotForce, "kN", 1000.0, 0);
    ExpectRow(u, kSlotTemperature, "C", 1.0, 501);
}

TEST_F(UnitsTest, YardFromTheHostShowsAsUserDefined) {
    UnitSystem u;
    // Sets only the length slot, with code 0. The dialog must show it as User Defined and hand the
    // same symbol, factor and code back on OK.
    NearestLengthUnit(u, 0.9144);
    User({"expect dialog 2339 / 2503 selection \"User Defined\"",
          "expect dialog 2339 / 2501 enabled 1", "expect dialog 2339 / 2501 text \"yard\"",
          "expect dialog 2339 / 2502 text \"0.9144\"", "click dialog 2339 / IDOK"});
    EXPECT_EQ(RunUnitDialog(u), ui::IDOK);
    ExpectRow(u, kSlotLength, "yard", 0.9144, 0);
    EXPECT_TRUE(u.IsUserDefined());
}

TEST_F(UnitsTest, HelpOpensTheDialogTopic) {
    UnitSystem u;
    User({"key dialog 2339 F1", "click dialog 2339 / IDCANCEL"});
    EXPECT_EQ(RunUnitDialog(u), ui::IDCANCEL);
    // The topic is 0x20000 + 2339, the help context MFC derives from a dialog's resource number.
    // Renumbering the dialog changes it.
    EXPECT_EQ(driver().HelpRequests(), std::vector<unsigned>{133411});
}

// Tables ----------------------------------------------------------------------------------------

double ToBase(int unit, double v) {
    // The scale is applied before the offset, and the offset is in base units: 68 F gives 68 * 5/9
    // + 255.3722 = 293.15 K.
    return v * g_UnitTable[unit].scale + g_UnitTable[unit].offset;
}

TEST_F(UnitsTest, UnitTableConvertsExactly) {
    // Unit numbers are used directly as indices, as in ToBase, so each row must sit at the
    // position its id names. Inserting a row in the middle would shift every later unit.
    for (int i = 0; i < kUnitTableSize; i++)
        EXPECT_EQ(g_UnitTable[i].id, i);
    EXPECT_EQ(ToBase(37, 20.0), 293.15);
    EXPECT_EQ(ToBase(39, 68.0), 293.15);
    EXPECT_EQ(ToBase(39, 32.0), 273.15);
    // Angle rows do not all scale the same way: 64 multiplies by pi / 180, while 71 multiplies by
    // 180 / pi.
    EXPECT_EQ(ToBase(62, 1.0), 2.0 * M_PI);
    EXPECT_EQ(ToBase(71, 1.0), 57.29577951308232);
    EXPECT_EQ(ToBase(64, 180.0), M_PI);
    EXPECT_DOUBLE_EQ(ToBase(9, 1.0), 0.3048);
    EXPECT_EQ(std::string(g_UnitTable[53].name), "");
    EXPECT_EQ(std::string(g_UnitTable[73].name), "μN");
}

TEST_F(UnitsTest, ResultQuantitiesAreFoundByKeywordInAnyCase) {
    struct Case {
        const char* keyword;
        int row;
        int code;
    };
    const Case cases[] = {{"sum_x/z", 40, -1},
                          {"SUM_E/Z", 43, -1},
                          {"sum_1", 80, 0},
                          {"sum_3", 82, 0},
                          {"temp", 11, kKeywordCodeBase + 0x71},
                          {"Velocity_Magnitude", 86, kKeywordCodeBase + 0x49}};
    for (const Case& c : cases) {
        const ResultQuantity* row = FindResultQuantityRow(c.keyword);
        // Has to be an ASSERT, since the next lines subtract and dereference the pointer. The
        // result points into g_ResultQuantityTable itself, so the difference is the row number.
        ASSERT_NE(row, nullptr) << c.keyword;
        EXPECT_EQ(row - g_ResultQuantityTable, c.row);
        EXPECT_EQ(row->code, c.code);
    }
    EXPECT_EQ(FindResultQuantityRow("sig_vm"), nullptr);
    // These quantities carry no unit in either system, so switching between SI and US must not
    // rescale them.
    for (const char* dimensionless : {"eps_xx", "eps_equiv", "error_norm", "contact_status"}) {
        const ResultQuantity* row = FindResultQuantityRow(dimensionless);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->siUnit, kUnitDimensionless);
        EXPECT_EQ(row->usUnit, kUnitDimensionless);
    }
}

TEST_F(UnitsTest, ResultQuantityNamesComeFromTheStringTable) {
    // Starts from the built-in names, which differ from the string table in the rows checked.
    // Otherwise names loaded earlier could pass for the result of this load.
    ResetResultQuantityNames();
    EXPECT_EQ(g_ResultQuantityTable[80].shortName, "Force 1");
    EXPECT_EQ(g_ResultQuantityTable[83].longName, "Vort 1");
    LoadResultQuantityNames(OwnResources());
    EXPECT_EQ(g_ResultQuantityTable[80].shortName, "Sum Force 1");
    EXPECT_EQ(g_ResultQuantityTable[83].longName, "Vorticity 1");
    EXPECT_EQ(g_ResultQuantityTable[76].longName, "Disp Rototation Tangential");
    // The keyword entries repeat the keyword.
    for (int r = 0; r < kResultQuantityCount; r++)
        EXPECT_STREQ(OwnResources().FindString(kResultQuantityStringBase + 3 * r),
                     g_ResultQuantityTable[r].keyword);
    // The table is global, so the built-in names are put back for the tests that follow.
    ResetResultQuantityNames();
}

TEST(UnitTables, ConnectingTheAddinNamesTheResultQuantitiesFromItsResources) {
    // Clears names an earlier test may have loaded, so that those checked below can only come from
    // setting up the session.
    ResetResultQuantityNames();
    support::AddinSession s;
    EXPECT_EQ(g_ResultQuantityTable[80].shortName, "Sum Force 1");
    EXPECT_EQ(g_ResultQuantityTable[85].longName, "Vorticity 3");
    EXPECT_EQ(g_ResultQuantityTable[0].shortName, "Disp X");
}

TEST_F(UnitsTest, VersionTextsAndSingleValues) {
    EXPECT_STREQ(g_VersionDate, "12/09/2015");
    EXPECT_STREQ(g_VersionNumber, "16.01");
    EXPECT_STREQ(g_BuildNumber, "420");
    EXPECT_STREQ(g_ResourceVersion, "1.00");
    EXPECT_EQ(g_NoGeoRef, (GeoRef{0, -1, 0}));
    EXPECT_STREQ(g_UnitSystemShortNames[kMetricMmks], "mMKS");
    EXPECT_STREQ(g_UnitKeys[5].key, "unit_temperature");
    // Index 5 is the temperature slot. This set carries 502 there, where the standard metric
    // systems carry 501 for C.
    EXPECT_EQ(g_SiKelvinUnits[5].code, 502);
    EXPECT_EQ(*g_VectorQuantities[8].firstComponent, 0);
    EXPECT_EQ(*g_VectorQuantities[5].firstComponent, -1);
}

} // namespace

namespace {

// Profile values -------------------------------------------------------------------------------

struct ProfileTest : UnitsTest {
    // The process id keeps test processes running side by side out of each other's directory.
    // Within one process the tests reuse the name, since each one removes the directory when it
    // ends.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("units_profile_" + std::to_string(::getpid()));
    ProfileTest() {
        std::filesystem::create_directories(dir);
        // Viewer options and result unit defaults are globals outside the care of the base
        // fixture, so they are reset here and again in the destructor.
        RestoreViewerOptionDefaults();
        ResetResultUnitDefaults();
    }
    ~ProfileTest() override {
        std::filesystem::remove_all(dir);
        RestoreViewerOptionDefaults();
        ResetResultUnitDefaults();
    }
};

TEST_F(ProfileTest, DefaultsOfEveryProfileValue) {
    const std::pair<const char*, int> expected[] = {
        {"LegendRight", 40},    {"LegendUp", 950},       {"LegendLen", 300},
        {"LegendModeColor", 2}, {"BcScale", 100},        {"AutoShowFEA", 1},
        {"AdvancedResults", 1}, {"AutoHideCatalog", 1},  {"AutoShowContour", 1},
        {"TestReSolving", 0},   {"LeaveMeshLogOpen", 0}, {"ScalarBcDisplay", 6}};
    for (int i = 0; i < kProfileValueCount; i++) {
        EXPECT_STREQ(g_ProfileValues[i].key, expected[i].first);
        // The table stores a pointer to the option's member, so one loop can read every option.
        // The expected list must keep the table's order, with the four legend values of section
        // Contours first.
        EXPECT_EQ(GetViewerOptions().*g_ProfileValues[i].field, expected[i].second)
            << expected[i].first;
        EXPECT_STREQ(g_ProfileValues[i].section, i < 4 ? "Contours" : "VeskGeneral");
    }
    EXPECT_EQ(g_ResultFeaUnits, 0);
    // 24 rows of three numbers each give 72 fields, all zero by default.
    EXPECT_EQ(FormatResultUnitDefaults(), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                                          "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                                          "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(ProfileTest, ProfileOverridesWhatItHoldsOnly) {
    win::Profile profile = win::Profile::AtPath((dir / "p.ini").string());
    profile.WriteInt("VeskGeneral", "BcScale", 250);
    profile.WriteInt("Contours", "LegendUp", 900);
    // Text that is no number is treated like a missing entry: the option keeps its default 6 and
    // does not drop to 0.
    profile.WriteString("VeskGeneral", "ScalarBcDisplay", "many");
    ReadViewerOptions(profile);
    EXPECT_EQ(GetViewerOptions().bcScale, 250);
    EXPECT_EQ(GetViewerOptions().legendUp, 900);
    EXPECT_EQ(GetViewerOptions().scalarBcDisplay, 6);
    EXPECT_EQ(GetViewerOptions().autoShowFea, 1);
    RestoreViewerOptionDefaults();
    EXPECT_EQ(GetViewerOptions().bcScale, 100);
}

TEST_F(ProfileTest, ResultUnitDefaultsRoundTripAndMalformedTextKeepsThem) {
    g_ResultUnitDefaults[0] = {1, 5, 8};
    // Row 23 is the last one, so its values must close the text. The -1 also checks that a
    // negative number survives the round trip.
    g_ResultUnitDefaults[23] = {1, 72, -1};
    const std::string text = FormatResultUnitDefaults();
    EXPECT_EQ(text.substr(0, 7), "1,5,8,0");
    EXPECT_EQ(text.substr(text.size() - 8), ",1,72,-1");
    ResetResultUnitDefaults();
    EXPECT_TRUE(ParseResultUnitDefaults(text));
    EXPECT_EQ(g_ResultUnitDefaults[23].unit, 72);
    EXPECT_EQ(g_ResultUnitDefaults[23].perLengthUnit, -1);
    EXPECT_EQ(FormatResultUnitDefaults(), text);
    // A short text fills the first rows and clears the rest; a trailing comma is harmless.
    EXPECT_TRUE(ParseResultUnitDefaults("1,2,3,4,"));
    // Numbers are assigned row by row as stored, unit, perLengthUnit. The fourth number therefore
    // lands in the first field of row 1, and the fields after it become 0.
    EXPECT_EQ(g_ResultUnitDefaults[1].stored, 4);
    EXPECT_EQ(g_ResultUnitDefaults[1].unit, 0);
    EXPECT_EQ(g_ResultUnitDefaults[23].unit, 0);
    // A trailing comma is accepted, but an empty field before a number is not, nor a fraction or a
    // number beyond the range of a 32-bit int.
    for (const char* bad : {"1,x,3", "1,,3", "1.5,2", "99999999999,1", ",1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseResultUnitDefaults(bad));
        // Parsing is all or nothing. None of these texts has a fourth field, so filling the table
        // before the error was noticed would have cleared this 4 to 0.
        EXPECT_EQ(g_ResultUnitDefaults[1].stored, 4);
    }
    EXPECT_TRUE(ParseResultUnitDefaults(""));
    // Row 0 still holds the 1 read from "1,2,3,4,": this call succeeds without clearing the table.
    EXPECT_EQ(g_ResultUnitDefaults[0].stored, 1);
}

} // namespace

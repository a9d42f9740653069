// Time tables: the named tables, scaling, the graph's ranges and drawing, and the time-entry
// dialog with its points and CSV files, driven as a user would.
#include "addin/features/time_entry.h"

#include "addin/host/resource_dll.h"

#include "platform/host/host_support.h"
#include "ui/driver.h"
#include "ui/paint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

fixtures::TempFolder& folder() {
    static fixtures::TempFolder f("time_tables");
    return f;
}

std::string write(const std::string& name, const std::string& text) {
    std::string path = (folder().path / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the entry dialog on `table` with `act` inside its modal loop (which closes it); the
// dialog's result.
int runEntry(TimeTable& table, const std::function<void(CDlgTimeEntry&)>& act, int noInitial = 0) {
    ui::TheDriver().QueueDialog(CDlgTimeEntry::kTemplate, [act](ui::Dialog& d) {
        act(dynamic_cast<CDlgTimeEntry&>(d)); // ends with the dialog's OK or Cancel
    });
    ResourceScope scope; // the add-in's own table: the dialog's template
    CDlgTimeEntry dialog;
    dialog.table = table;
    dialog.noInitial = noInitial;
    int result = dialog.DoModal();
    if (result == ui::IDOK)
        table = dialog.table;
    return result;
}

void line(const std::string& words) {
    EXPECT_EQ(ui::TheDriver().RunScriptLine(words), ui::Driver::Status::Ok)
        << words << ": " << ui::TheDriver().FailureText();
}

} // namespace

TEST(TimeTable, NamedTablesAndScaling) {
    TimeTable ramp;
    ramp.SetRamp();
    EXPECT_EQ(ramp.values, (std::vector<double>{1, 0, 0, 0, 1, 1}));
    EXPECT_FALSE(ramp.IsUnity());
    TimeTable unity;
    unity.SetUnity();
    EXPECT_EQ(unity.values, (std::vector<double>{1, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(unity.IsUnity());
    ramp.Scale(2);
    EXPECT_EQ(ramp.values, (std::vector<double>{1, 0, 0, 0, 1, 2}));
    TimeTable initial{{0, 0, 3}}, sine{{3, 0, 2, 4, 90}}, empty;
    initial.Scale(2);
    sine.Scale(0.5);
    empty.Scale(2);
    EXPECT_EQ(initial.values, (std::vector<double>{0, 0, 6}));
    EXPECT_EQ(sine.values, (std::vector<double>{3, 0, 1, 4, 90}));
    EXPECT_TRUE(empty.empty());
    TimeTable active;
    active.EnsureActiveDefault();
    EXPECT_EQ(active.values, (std::vector<double>{2, 0, 0, 1, 1, 1}));
}

TEST(TimeTable, GraphRangesAndCurves) {
    const ui::Rect rect{0, 0, 100, 50};
    struct Case {
        std::vector<double> table;
        GraphRanges ranges;
    };
    const Case cases[] = {
        {{1, 0, 0, 2, 1, 2}, {0, 1, 0, 2}},    // flat factors open down to 0
        {{1, 0, 0, -2, 1, -2}, {0, 1, -2, 0}}, // and negative ones up to 0
        {{0, 0, 0}, {0, 1, 0, 1}},             // a zero initial factor: 0 to 1
        {{3, 0, 2, 0, 0}, {0, 0, -2, 2}},      // a sine of period 0 reports its ranges
        {{1, 0, 0}, {0, 0, 3.4028234663852886e38, -3.4028234663852886e38}},
    };
    for (const Case& c : cases) {
        ui::PaintContext dc;
        GraphRanges ranges;
        DrawTimeTableGraph(dc, rect, TimeTable{c.table}, ranges, nullptr);
        EXPECT_EQ(ranges.xMin, c.ranges.xMin);
        EXPECT_EQ(ranges.xMax, c.ranges.xMax);
        EXPECT_EQ(ranges.yMin, c.ranges.yMin);
        EXPECT_EQ(ranges.yMax, c.ranges.yMax);
    }
    // The flat line of factor 2 runs along the top; the sine of period 0 draws nothing.
    ui::PaintContext flat;
    GraphRanges ranges;
    DrawTimeTableGraph(flat, rect, TimeTable{{1, 0, 0, 2, 1, 2}}, ranges, nullptr);
    ASSERT_FALSE(flat.Ops().empty());
    EXPECT_EQ(flat.Ops().front().kind, ui::DrawOp::Kind::MoveTo);
    EXPECT_EQ(flat.Ops().front().a, (ui::Point{0, 0}));
    ui::PaintContext sine;
    DrawTimeTableGraph(sine, rect, TimeTable{{3, 0, 2, 0, 0}}, ranges, nullptr);
    EXPECT_TRUE(sine.Ops().empty());
    // A sine crossing zero: the zero line, then the curve through its peak at a quarter period.
    ui::PaintContext wave;
    DrawTimeTableGraph(wave, {0, 0, 400, 100}, TimeTable{{3, 0, 1, 1, 0}}, ranges, nullptr);
    bool peak = false;
    for (const ui::DrawOp& op : wave.Ops())
        peak |= op.kind == ui::DrawOp::Kind::LineTo && op.a == ui::Point{100, 0};
    EXPECT_TRUE(peak);
}

TEST(TimeEntry, PointsOutsideTheRangeAreRefusedAndExistingTimesUpdated) {
    ui::TheDriver().Reset();
    TimeTable table{{1, 0, 0, 0, 0.5, 3, 1, 1}};
    int result = runEntry(table, [](CDlgTimeEntry&) {
        line("set dialog 2208 / 2005 \"0\"");
        line("set dialog 2208 / 2006 \"7\"");
        line("click dialog 2208 / 2008"); // at the start time: refused
        line("set dialog 2208 / 2005 \"0.5\"");
        line("click dialog 2208 / 2008"); // an existing time: its factor changes
        line("set dialog 2208 / 2005 \"0.25\"");
        line("set dialog 2208 / 2006 \"9\"");
        line("click dialog 2208 / 2008"); // inserted before 0.5
        line("expect dialog 2208 / 2077 count 2");
        line("click dialog 2208 / IDOK");
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(table.values, (std::vector<double>{1, 0, 0, 0, 0.25, 9, 0.5, 7, 1, 1}));
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{"The specified time is either smaller than the start "
                                        "time or larger than the end time!"}));
}

TEST(TimeEntry, OkWithAnUnsavedEditPointAsksOnceAndEndTimesAreChecked) {
    ui::TheDriver().Reset();
    TimeTable table{{1, 0, 0, 0, 1, 1}};
    int result = runEntry(table, [](CDlgTimeEntry&) {
        line("set dialog 2208 / 2005 \"0.5\"");
        line("set dialog 2208 / 2006 \"2\"");
        line("set dialog 2208 / 2124 \"0\"");
        ui::TheDriver().QueueBoxAnswer(ui::IDYES);
        line("click dialog 2208 / IDOK");           // Yes: the point is refused (after the end) ...
        line("expect dialog 2208 / 2124 exists 1"); // ... and the end time keeps it open
        line("set dialog 2208 / 2124 \"2\"");
        line("set dialog 2208 / 2005 \"0\"");
        line("set dialog 2208 / 2006 \"0\"");
        line("click dialog 2208 / IDOK");
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(table.values, (std::vector<double>{1, 0, 0, 0, 2, 1}));
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              (std::vector<std::string>{
                  "Edit Values changed and not saved.\nDo Add/Update before closing?",
                  "The specified time is either smaller than the start time or larger than the "
                  "end time!",
                  "Time end must be greater than time start!"}));
}

TEST(TimeEntry, CsvFilesSaveAndLoad) {
    ui::TheDriver().Reset();
    std::string saved = (folder().path / "saved.csv").string();
    TimeTable table{{1, 0, 0, 0, 0.5, 2, 1, 1}};
    runEntry(table, [saved](CDlgTimeEntry&) {
        ui::TheDriver().QueueFileAnswer(saved);
        line("click dialog 2208 / 2136");
        line("click dialog 2208 / IDCANCEL");
    });
    EXPECT_EQ(read(saved), "Time,Factor\n0,0\n0.5,2\n1,1\n");

    // A ";" file with decimal commas loads as its "," twin; lines longer than any buffer are
    // read whole (a long blank run must not become a point of its own).
    std::string comma =
        write("comma.csv", "Time,Factor\n0,1\n0.5," + std::string(6000, ' ') + "2.5\n2,3\n");
    std::string semicolon = write("semicolon.csv", "Time;Factor\n0;1\n0,5;2,5\n2;3\n");
    for (const std::string& path : {comma, semicolon}) {
        TimeTable loaded;
        loaded.SetRamp();
        runEntry(loaded, [path](CDlgTimeEntry&) {
            ui::TheDriver().QueueFileAnswer(path);
            line("click dialog 2208 / 2137");
            line("click dialog 2208 / IDOK");
        });
        EXPECT_EQ(loaded.values, (std::vector<double>{1, 0, 0, 1, 0.5, 2.5, 2, 3})) << path;
    }

    // Refused files leave the table as it was.
    struct Refused {
        std::string path;
        std::string message;
    };
    std::string one = write("one.csv", "Time,Factor\n0,1\n");
    std::string order = write("order.csv", "Time,Factor\n0,1\n2,1\n1.5,4\n");
    std::string missing = (folder().path / "missing.csv").string();
    const Refused refused[] = {
        {one, "**Aborted **\nNot enough data in:\n" + one},
        {order, "**Aborted **\nTime in wrong order\n1.5 follows 2"},
        {missing, "Could not open:\n" + missing},
    };
    for (const Refused& r : refused) {
        ui::TheDriver().Reset();
        TimeTable kept{{1, 0, 0, 0, 1, 1}};
        runEntry(kept, [&r](CDlgTimeEntry&) {
            ui::TheDriver().QueueFileAnswer(r.path);
            line("click dialog 2208 / 2137");
            line("click dialog 2208 / IDOK");
        });
        EXPECT_EQ(kept.values, (std::vector<double>{1, 0, 0, 0, 1, 1}));
        EXPECT_EQ(ui::TheDriver().BoxTexts(), (std::vector<std::string>{r.message}));
    }
}

TEST(TimeEntry, KindsShowTheirControls) {
    ui::TheDriver().Reset();
    TimeTable table{{0, 0, 4}};
    runEntry(table, [](CDlgTimeEntry&) {
        line("expect dialog 2208 / 2130 text \"4\"");
        line("expect dialog 2208 / 2077 visible 0");
        line("expect dialog 2208 / 2133 text \"Factor\"");
        line("click dialog 2208 / 2109");
        line("expect dialog 2208 / 2131 visible 1");
        line("expect dialog 2208 / 2133 text \"Amplitude\"");
        line("click dialog 2208 / IDOK");
    });
    EXPECT_EQ(table.values, (std::vector<double>{3, 0, 4, 1, 0}));
    // Without the kind Initial an initial table becomes the ramp.
    TimeTable active{{0, 0, 4}};
    runEntry(
        active,
        [](CDlgTimeEntry&) {
            line("expect dialog 2208 / 2106 enabled 0");
            line("click dialog 2208 / 2107");
            line("click dialog 2208 / IDOK");
        },
        1);
    EXPECT_EQ(active.values, (std::vector<double>{1, 0, 0, 0, 1, 1}));
}

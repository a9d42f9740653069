// Time tables: how a boundary condition's value changes over the (pseudo-)time of a
// time-dependent analysis, and the graph that draws one.
//
// A table is a vector of doubles: [kind, 0, ...]. Kind 0 "Initial": value 2 the factor. Kinds 1
// "Piecewise-Linear" and 2 "Step": (time, factor) pairs from value 2 on, times strictly
// increasing (start pair first, end pair last). Kind 3 "Sine": amplitude, period, phase in
// degrees. The kind is read by truncation to int.
#pragma once

#include <string>
#include <vector>

namespace ui {
class PaintContext;
class Window;
struct Rect;
} // namespace ui
struct AnalysisSettings;

enum TimeTableKind { kTableInitial = 0, kTableLinear = 1, kTableStep = 2, kTableSine = 3 };

struct TimeTable {
    std::vector<double> values;

    bool empty() const { return values.empty(); }
    // The kind (value 0 truncated), -1 for an empty table.
    int Kind() const { return values.empty() ? -1 : static_cast<int>(values[0]); }
    // True for a non-empty table of kind Initial (the feature is an initial condition).
    bool IsInitial() const { return !values.empty() && Kind() == kTableInitial; }
    // The ramp [1, 0, 0, 0, 1, 1]: every new feature's table.
    void SetRamp() { values = {1, 0, 0, 0, 1, 1}; }
    // The unity table [1, 0, 0, 1, 1, 1].
    void SetUnity() { values = {1, 0, 0, 1, 1, 1}; }
    // At least 6 values, kind 1 and every factor (values 3, 5, ...) equal to 1.
    bool IsUnity() const;
    // An empty active-time table becomes the Step table [2, 0, 0, 1, 1, 1]; others stay.
    void EnsureActiveDefault() {
        if (values.empty())
            values = {2, 0, 0, 1, 1, 1};
    }
    // Multiplies the factors (kinds 0 and 3: value 2; kinds 1 and 2: values 3, 5, ...) by `x`.
    void Scale(double x);
    bool operator==(const TimeTable&) const = default;
};

// The number at the start of a field of a data file: leading blanks skipped, the longest valid
// prefix taken, 0 when there is none. With `decimalComma` a "," is the decimal point and "."
// ends the number. Never depends on the process's numeric locale.
double ParseFileNumber(const std::string& field, bool decimalComma);

// The ranges a graph reports: x from xMin to xMax, y from yMin to yMax.
struct GraphRanges {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// Draws `table` into `rect` of `dc` with the selected pen and reports its ranges; with
// `settings` the x range is the analysis's start to finish time. An empty table, an unknown
// kind or an empty range draws nothing (ranges may still be reported).
void DrawTimeTableGraph(ui::PaintContext& dc, const ui::Rect& rect, const TimeTable& table,
                        GraphRanges& ranges, const AnalysisSettings* settings);
// The same into the frame of control `id` of `window` (inset by 2 pixels, red pen of width 2,
// clipped to the control); nothing when the control is missing.
void DrawTimeTableInControl(ui::Window& window, int id, ui::PaintContext& dc,
                            const TimeTable& table, GraphRanges& ranges,
                            const AnalysisSettings* settings);

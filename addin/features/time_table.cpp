// Time tables and their graph.
#include "addin/features/time_table.h"

#include "addin/tree/settings.h"
#include "ui/paint.h"
#include "ui/window.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

// Reads numbers from data file fields, tests and scales time tables, and draws a table as a curve.
// Drawing into a control sets up the pen and clipping, then hands over to the general graph
// function. That function derives the x and y ranges from the table's kind, reports them through
// `ranges`, and only then maps values to pixels. No state is shared between calls, so everything
// travels in the arguments and in the drawing context.
double ParseFileNumber(const std::string& field, bool decimalComma) {
    size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        i++;
    std::string text = field.substr(i);
    // The cut at "." must come before the commas are replaced, otherwise it would hit the new
    // decimal point. With a decimal comma "2,5" gives 2.5 and "1.234,5" gives 1.
    if (decimalComma) {
        size_t dot = text.find('.');
        if (dot != std::string::npos)
            text.resize(dot);
        std::replace(text.begin(), text.end(), ',', '.');
    }
    // std::from_chars accepts a leading minus but no plus, so "+3" would read as 0 without this.
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the number is ignored, so "3 mm" gives 3. A value out of double's range gives 0,
    // like a field without a number.
    return result.ec == std::errc() ? value : 0;
}

bool TimeTable::IsUnity() const {
    if (values.size() < 6 || Kind() != kTableLinear)
        return false;
    for (size_t i = 3; i < values.size(); i += 2)
        if (values[i] != 1)
            return false;
    return true;
}

void TimeTable::Scale(double x) {
    if (values.empty())
        return;
    int kind = Kind();
    if (kind == kTableInitial || kind == kTableSine) {
        if (values.size() > 2)
            values[2] *= x;
    } else if ((kind == kTableLinear || kind == kTableStep) && values.size() >= 4) {
        // Factors sit at the odd indices from 3 on; the times between them stay as they are.
        for (size_t i = 3; i < values.size(); i += 2)
            values[i] *= x;
    }
}

void DrawTimeTableGraph(ui::PaintContext& dc, const ui::Rect& rect, const TimeTable& table,
                        GraphRanges& ranges, const AnalysisSettings* settings) {
    ranges = {};
    const std::vector<double>& v = table.values;
    if (v.empty())
        return;
    const int kind = table.Kind();
    double e = 0, f = 0, b = 0, d = 0;
    switch (kind) {
    case kTableInitial:
        if (v.size() < 3)
            return;
        e = 0, f = 1, b = d = v[2];
        break;
    case kTableLinear:
    case kTableStep:
        if (v.size() < 4) {
            // No factor at all: the empty y range of the search's start values.
            ranges.yMin = 3.4028234663852886e38;
            ranges.yMax = -3.4028234663852886e38;
            return;
        }
        e = v[2];
        // The time of the last complete pair: 6 values make 2 pairs, so this is index 4.
        f = v[2 + 2 * ((v.size() - 2) / 2 - 1)];
        b = 3.4028234663852886e38, d = -3.4028234663852886e38;
        for (size_t i = 3; i < v.size(); i += 2)
            b = std::min(b, v[i]), d = std::max(d, v[i]);
        break;
    case kTableSine:
        if (v.size() < 5)
            return;
        e = 0, f = v[3], b = -v[2], d = v[2];
        break;
    default:
        return;
    }
    // A flat y range is opened towards 0 (0 itself becomes 0 to 1).
    if (b == d) {
        if (b < 0)
            d = 0;
        else if (b > 0)
            b = 0;
        else
            d = 1;
    }
    // The analysis times replace the table's own x range, so a curve may start or end inside the
    // rectangle.
    if (settings)
        e = settings->startTime, f = settings->endTime;
    ranges = {e, f, b, d};
    // Keeps the divisions in px and py away from zero. The ranges are already reported by now.
    if (f <= e || d <= b)
        return;
    auto px = [&](double x) {
        return rect.left +
               static_cast<int>(std::lround((x - e) / (f - e) * (rect.right - rect.left)));
    };
    // Pixel rows grow downwards, so b lands on the bottom edge and d on the top.
    auto py = [&](double y) {
        return rect.bottom -
               static_cast<int>(std::lround((y - b) / (d - b) * (rect.bottom - rect.top)));
    };
    if (b < 0 && d > 0) {
        // The zero line has its own thin pen; the caller's pen is put back for the curve.
        ui::Pen previous = dc.SelectPen({ui::PenStyle::Solid, 1, 0});
        dc.MoveTo(rect.left, py(0));
        dc.LineTo(rect.right, py(0));
        dc.SelectPen(previous);
    }
    if (kind == kTableInitial) {
        dc.Circle(rect.left, py(v[2]), 3);
        return;
    }
    if (kind == kTableLinear || kind == kTableStep) {
        size_t pairs = (v.size() - 2) / 2;
        int x = px(v[2]), y = py(v[3]);
        dc.MoveTo(x, y);
        for (size_t p = 1; p < pairs; p++) {
            int nx = px(v[2 + 2 * p]), ny = py(v[3 + 2 * p]);
            // A step holds the old factor until the new time, then jumps: from (0, 1) to (1, 3)
            // the line passes through (1, 1).
            if (kind == kTableStep)
                dc.LineTo(nx, y);
            dc.LineTo(nx, ny);
            dc.Circle(nx, ny, 3);
            dc.MoveTo(nx, ny);
            x = nx, y = ny;
        }
        // The last factor is held up to the right border when the x range goes on past the last
        // pair.
        if (x < rect.right)
            dc.LineTo(rect.right, y);
        return;
    }
    // Sine.
    const double amplitude = v[2], period = v[3], phase = v.size() > 4 ? v[4] : 0;
    if (period == 0 || amplitude == 0)
        return;
    const double span = f - e;
    // About 20 segments per period, each at least 4 pixels wide where possible: span 2 and period
    // 0.5 ask for 80, but a width of 200 allows 50. The minimum of 1 keeps the division by n
    // valid.
    long n = static_cast<long>(span * 20 / period);
    n = std::min<long>(n, (rect.right - rect.left) / 4);
    n = std::max<long>(n, 1);
    const double pi = 3.14159265358979323846;
    for (long k = 0; k <= n; k++) {
        double t = e + k * span / n;
        int x = px(t), y = py(amplitude * std::sin(2 * pi / period * t + phase * pi / 180));
        if (k == 0)
            dc.MoveTo(x, y);
        else
            dc.LineTo(x, y);
    }
}

void DrawTimeTableInControl(ui::Window& window, int id, ui::PaintContext& dc,
                            const TimeTable& table, GraphRanges& ranges,
                            const AnalysisSettings* settings) {
    ui::Window* control = window.GetDlgItem(id);
    if (!control)
        return;
    ui::Rect frame = window.ScreenToClient(control->GetWindowRect());
    ui::Rect inner{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2};
    int saved = dc.SaveDC();
    dc.SelectPen({ui::PenStyle::Solid, 2, ui::Rgb(255, 0, 0)});
    // Clipping to the whole frame, not the inset, leaves room for the thick pen and the point
    // circles at the edges.
    dc.IntersectClipRect(frame);
    DrawTimeTableGraph(dc, inner, table, ranges, settings);
    dc.RestoreDC(saved);
}

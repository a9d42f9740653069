// The XY graph: curves of one shared abscissa drawn with axes, tick labels, an optional grid,
// axis titles and a legend. The plot window hands it the data through eleven calls (labels,
// an int option, colours, names, x range, y range, grid, two flags, data, draw) and lets it
// draw into its client area; the same picture can be written as PNG or SVG.
//
// Every call is recorded by name in order (`Request()`), so a caller's sequence can be read
// back. The graph keeps copies of everything it is given.
#pragma once

#include "ui/paint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xy {

// One drawing primitive of the laid-out picture, in pixels of the drawing area.
struct Segment {
    double x0, y0, x1, y1;
    uint32_t color; // 0x00BBGGRR
    int width;
};
struct Label {
    double x, y;
    std::string text;
    int align; // 0 left, 1 centre, 2 right (horizontal); the text's top is at y
};

class Graph {
  public:
    // 1. Axis titles (8-bit texts).
    void SetAxisLabels(const std::string& x, const std::string& y);
    // 2. An int option, kept as given (callers pass 0).
    void SetIntOption(int value);
    // 3. Curve colours, 0x00BBGGRR (red in the low byte); `count` entries of `colors`.
    void SetColors(int count, const uint32_t* colors);
    // 4. Curve names; a null array or a null entry is a curve without a name.
    void SetNames(int count, const char* const* names);
    // 5, 6. Axis ranges: minimum, maximum and the step between tick marks. A step of 0 or
    // below, or one giving more than 200 ticks, draws the two ends only.
    void SetXRange(double minimum, double maximum, double step);
    void SetYRange(double minimum, double maximum, double step);
    // 7. Grid mode: 2 draws grid lines at the ticks, anything else none.
    void SetGrid(int mode);
    // 8, 9. The two flag options: the legend (curve names) and point markers.
    void SetLegend(bool on);
    void SetMarkers(bool on);
    // 10. `points` shared abscissae and `series` curves of `points` values each. Null arrays
    // or negative counts give no curves.
    void SetData(int points, const double* x, int series, const double* const* y);
    // 11. Draws the plot into `rect` of `dc`.
    void Draw(ui::PaintContext& dc, const ui::Rect& rect);

    // The calls in the order they came, by name: "labels", "int", "colors", "names",
    // "xrange", "yrange", "grid", "legend", "markers", "data", "draw".
    const std::vector<std::string>& Request() const { return calls_; }
    void ClearRequest() { calls_.clear(); }

    // Writes the picture at width x height pixels; false when the file cannot be written or
    // the size is not positive (no file is left behind).
    bool WritePng(const std::string& path, int width, int height) const;
    bool WriteSvg(const std::string& path, int width, int height) const;

    // What was given, for readers of the request.
    const std::string& XLabel() const { return xLabel_; }
    const std::string& YLabel() const { return yLabel_; }
    int IntOption() const { return intOption_; }
    const std::vector<uint32_t>& Colors() const { return colors_; }
    const std::vector<std::string>& Names() const { return names_; }
    const double* XRange() const { return xRange_; }
    const double* YRange() const { return yRange_; }
    int Grid() const { return grid_; }
    bool Legend() const { return legend_; }
    bool Markers() const { return markers_; }
    const std::vector<double>& X() const { return x_; }
    const std::vector<std::vector<double>>& Y() const { return y_; }

    // The picture laid out in a width x height area: line segments (axes, ticks, grid,
    // curves, markers) and labels. Drawing, PNG and SVG all go through it.
    void Layout(int width, int height, std::vector<Segment>* segments,
                std::vector<Label>* labels) const;

  private:
    std::vector<std::string> calls_;
    std::string xLabel_, yLabel_;
    int intOption_ = 0;
    std::vector<uint32_t> colors_;
    std::vector<std::string> names_;
    double xRange_[3] = {0, 1, 0.2};
    double yRange_[3] = {0, 1, 0.2};
    int grid_ = 1;
    bool legend_ = false, markers_ = false;
    std::vector<double> x_;
    std::vector<std::vector<double>> y_;
};

// The ticks of a range: minimum, minimum + step, ... up to the maximum (within a millionth
// of the step); the two ends only when the step is not usable. Empty when max <= min.
std::vector<double> TickValues(double minimum, double maximum, double step);

} // namespace xy

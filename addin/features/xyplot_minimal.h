// MINIMAL STAND-IN (until the property dialogs plot through the result view's XY plot window):
// `CPropertyPlot` takes the curves a property dialog wants plotted and records them, so that
// the dialogs and their tests can see what would be shown. It has a name of its own so that it
// never clashes with the plot window class. Constructed as the plot dialog is (pointers lent,
// nothing kept beyond DoModal).
#pragma once

#include <string>
#include <vector>

namespace ui {
class Window;
}

// One plot request as the dialog received it.
struct PropertyPlotRequest {
    std::vector<double> x;
    std::vector<std::vector<double>> series;
    std::vector<std::string> names;
    std::vector<unsigned> colours; // red in the low byte, blue in the high byte
    std::string xTitle, yTitle;
    double xRange[3] = {}; // minimum, maximum, step
    double yRange[3] = {};
};

class CPropertyPlot {
  public:
    // `y` holds `seriesCount` pointers to `points` values each; `names` and `colours` one per
    // series (`names` may be null); the ranges are minimum, maximum, step.
    CPropertyPlot(ui::Window* parent, const double* x, const double* const* y,
               const char* const* names, int seriesCount, int points, const std::string& xTitle,
               const std::string& yTitle, const unsigned* colours, const double xRange[3],
               const double yRange[3]);
    // Records the request (and a transcript line "XY plot: TITLE"); returns IDOK.
    int DoModal();

    // Every request recorded since the last Clear (tests).
    static std::vector<PropertyPlotRequest>& Requests();

  private:
    PropertyPlotRequest request_;
};

// MINIMAL STAND-IN of the XY plot dialog (see xyplot_minimal.h).
#include "addin/features/xyplot_minimal.h"

#include "ui/driver.h"
#include "ui/window.h"

// Copies the curves, names, colours, titles and ranges into one request, which DoModal appends to
// a process-wide list and notes in the transcript. The caller's arrays are not read again after
// construction.
CPropertyPlot::CPropertyPlot(ui::Window* /*parent*/, const double* x, const double* const* y,
                       const char* const* names, int seriesCount, int points,
                       const std::string& xTitle, const std::string& yTitle,
                       const unsigned* colours, const double xRange[3], const double yRange[3]) {
    if (points > 0 && x)
        request_.x.assign(x, x + points);
    for (int s = 0; s < seriesCount; s++) {
        // Without points the series stays empty but is still added, so series, names and colours
        // keep matching indices.
        request_.series.emplace_back(y[s], y[s] + (points > 0 ? points : 0));
        request_.names.emplace_back(names && names[s] ? names[s] : "");
        request_.colours.push_back(colours ? colours[s] : 0);
    }
    request_.xTitle = xTitle;
    request_.yTitle = yTitle;
    for (int i = 0; i < 3; i++) {
        request_.xRange[i] = xRange[i];
        request_.yRange[i] = yRange[i];
    }
}

int CPropertyPlot::DoModal() {
    // Stores a copy, so a second call records a second request.
    Requests().push_back(request_);
    ui::TheDriver().Note("XY plot: " + request_.yTitle + " over " + request_.xTitle);
    return ui::IDOK;
}

std::vector<PropertyPlotRequest>& CPropertyPlot::Requests() {
    // Created on the first call and returned by reference, so callers can empty the list.
    static std::vector<PropertyPlotRequest> requests;
    return requests;
}

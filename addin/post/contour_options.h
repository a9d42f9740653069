// The contour selection record: what the contour dialog chooses and the result view shows.
#pragma once

#include <string>

struct ContourOptions {
    int component = 0;   // result item (solid) or shell / rod component
    int kind = 0;        // 0 solid mesh, 1 shell mesh, 2 rod mesh
    int colorMode = 0;   // 0 blended, 1 banded
    int side = 1;        // shell side: 1 front, 0 back
    int rangeSource = 0; // 0 all results, 1 visible elements only
    int automatic = 1;   // range from the data
    int withinRangeOnly = 0;
    int accumulate = 1; // "Accumulate Step Range"
    int visibleSideOnly = 1;
    double maximum = 0; // display units, when not automatic
    double minimum = 0;
    std::string legendFormat;
    int hidePercent = 0; // 0 .. 100
    int showLowRange = 0;
};

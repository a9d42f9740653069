// Drawing streamlines and the colour bands they share with the vector display.
#include "addin/post/streamline.h"
#include "addin/post/vector_display.h"

#include "graphics/graphics.h"

#include <algorithm>
#include <string>

namespace {

// Turns a finished trace into graphics: one segment with twelve coloured child segments, into
// which each line goes as an ink polyline chosen by its colour value. The segments are all built
// first and their keys kept, because lines arrive in tracing order and reopen bands in no fixed
// order.
const char* const kBandColors[12] = {"blue",          "bluer cyan", "bluish cyan", "cyan",
                                     "green",         "greener yellow", "yellow", "reddish yellow",
                                     "redder yellow", "red yellow", "red",        "red"};

} // namespace

// Out-of-range bands take the end colours: -3 gives "blue", 15 gives "red". Bands 10 and 11 are
// both "red".
const char* VectorBandColor(int band) { return kBandColors[std::clamp(band, 0, 11)]; }

int64_t DrawStreamlineSegment(int64_t parent, const StreamlineTracer& tracer) {
    float minimum = 0, maximum = 0;
    tracer.ColourRange(&minimum, &maximum);
    if (!gfx::OpenSegmentByKey(parent))
        return -1;
    const gfx::Key segment = gfx::OpenSegment("veskStreamlineDisplay");
    gfx::SetVisibility("lines=on,lights=off,marker=on");
    gfx::SetMarkerSize(0.2);
    gfx::SetLineWeight(2);
    gfx::SetMarkerSymbol("+");
    gfx::Key bands[12];
    for (int k = 0; k < 12; ++k) {
        bands[k] = gfx::OpenSegment(std::to_string(k));
        gfx::SetColor(VectorBandColor(k));
        gfx::CloseSegment();
    }
    // Two closes: the first ends the new segment, the second the parent opened by key above.
    gfx::CloseSegment();
    gfx::CloseSegment();
    const bool planar = tracer.Dimension() == 2;
    const double lift = tracer.ThinningSpacing();
    for (const StreamlineLine& line : tracer.Lines()) {
        // The index is not clamped here, so Band must stay within 0 to 11.
        gfx::OpenSegmentByKey(bands[StreamlineTracer::Band(line.colourValue, minimum, maximum)]);
        // Restarting before and after keeps lines sharing a band from being joined into one
        // polyline.
        gfx::RestartInk();
        for (const auto& p : line.points)
            gfx::InsertInk({p[0], p[1], planar ? lift : double(p[2])});
        gfx::RestartInk();
        gfx::CloseSegment();
    }
    return segment;
}

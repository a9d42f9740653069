// The mesh settings record and the numbers derived from it: the host facet request, the size
// gradation, and the reference sizes a run starts from.
#include "addin/meshing/mesh_context.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

void InitMeshParams(MeshParams& p) {
    p.elementKind = 0;
    p.globalCurvature = 1;
    p.processInfo = 1;
    p.smoothingLevel = 3;
    p.suppressSmall = 1;
    p.smoothingType = 0;
    p.surfaceSmoothing = 3;
    p.secondOrder = 0;
    p.projectToBoundary = 1;
    p.geometry = 2;
    p.meshSize = 0;
    p.curvatureRatio = 0.3;
    p.minRefineSize = 0;
    p.smallFeatureSize = 0;
}

host::FacetRequest MakeFacetRequest(const MeshParams& params, double s) {
    host::FacetRequest r;
    r.chord = 0.002 * s;
    r.angle = 20;
    r.longestEdge = 2.5 * s;
    r.flags = 1000;
    if (params.globalCurvature) {
        const double c = params.curvatureRatio;
        if (c <= 0.2) {
            r.chord *= 0.2;
            r.longestEdge *= 0.3;
        } else {
            r.chord *= c;
            r.longestEdge *= 1.5 * c;
        }
        r.angle = c < 0.1 ? 100 * c : (c - 0.1) * 50 + 10;
        r.angle = std::clamp(r.angle, 5.0, 30.0);
    }
    return r;
}

double GradationRate(int level) {
    if (level <= 2)
        return 0.4;
    if (level == 3)
        return 0.3;
    if (level == 4)
        return 0.2;
    return 0.1;
}

namespace {

// Two significant digits in the unit: printed with "%.1e" in the C locale and read back.
float TwoDigits(double metres, double unitLength) {
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    locale_t old = uselocale(c);
    char text[64];
    std::snprintf(text, sizeof text, "%.1e", metres / unitLength);
    double back = std::strtod(text, nullptr);
    uselocale(old);
    freelocale(c);
    return static_cast<float>(back * unitLength);
}

} // namespace

void ReferenceMeshSizes(double area, double volume, int found, double diagonal, double unitLength,
                        float& volumeSize, float& surfaceSize) {
    double v, s;
    if (found == 0) {
        v = 0.1 * diagonal;
        s = 0.05 * diagonal;
    } else {
        const double n = 4000;
        v = std::cbrt(2 * volume / (n * 0.117851));
        s = std::sqrt(area / (n * 0.433 / 6));
    }
    if (unitLength <= 0)
        unitLength = 1;
    volumeSize = TwoDigits(v, unitLength);
    surfaceSize = TwoDigits(s, unitLength);
}

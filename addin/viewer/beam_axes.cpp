// The add-in's member frame. It follows the solver's routine step by step, in double
// precision inside, but takes the result document's float coordinates and fills a float
// frame; a member whose direction vectors all lie along it is reported and left alone instead
// of stopping, since the add-in only shows results.
#include "addin/viewer/beam_axes.h"

#include "core/inp.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <cmath>
#include <string>

namespace {

double length3(const double* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void crossProduct(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Prints `text` with its "%d" replaced by the element number, as one message.
void report(const char* text, int element) {
    std::string message(text);
    const size_t at = message.find("%d");
    if (at != std::string::npos)
        message.replace(at, 2, std::to_string(element));
    message += "\n";
    MsgPrint(message.c_str());
}

} // namespace

void BeamLocalAxes(int element, const float* x1, const float* x2, const double* dirs, int count,
                   float* frame) {
    const double d[3] = {double(x2[0]) - x1[0], double(x2[1]) - x1[1],
                         ModelDimension < 3 ? 0.0 : double(x2[2]) - x1[2]};
    const double L = length3(d);
    if (!(L >= 1e-9)) {
        report("Error: Beam/Rod element %d length is too small or zero!", element);
        FatalStop(StopInput);
    }
    for (int k = 0; dirs && k + 3 <= count; k += 3) {
        const double* v = dirs + k;
        if (!(length3(v) >= 1e-9)) {
            report("Error: Beam element %d cross section direction vectors is too small or zero!",
                   element);
            FatalStop(StopInput);
        }
        double w[3];
        crossProduct(d, v, w);
        const double lw = length3(w);
        if (lw > 1e-9) {
            double axis1[3], axis3[3], axis2[3];
            for (int i = 0; i < 3; ++i) {
                axis1[i] = d[i] / L;
                axis3[i] = w[i] / lw;
            }
            crossProduct(axis3, axis1, axis2);
            for (int i = 0; i < 3; ++i) {
                frame[i] = float(axis1[i]);
                frame[3 + i] = float(axis2[i]);
                frame[6 + i] = float(axis3[i]);
            }
            return;
        }
    }
    report("Error: Beam/Rod element %d cross section direction vectors are along the beam/rod "
           "direction!",
           element);
}

// Time tables, body loads and rotating frames.
//
// Globals (`body` below): the body-load state that BodyAccelUpdate sets at the start of every
// time step and the element kernels and nodal tasks read. Invariants:
// 1. `axis` is a unit vector whenever `rotating` is set (it is normalised in the stored
//    record too, so every reader of opt_rotatingframe sees the same axis).
// 2. `gc` is finite and non-zero, so the divisions by it are defined.
// 3. The state changes only on the analysis thread, between pool tasks.
#include "core/timetab.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/table.h"
#include "core/vec.h"

#include <atomic>
#include <cmath>

namespace {

struct BodyLoadState {
    bool accelerating = false;          // opt_acceleration present
    double accel[3] = {0.0, 0.0, 0.0};  // scaled acceleration (width values used)
    bool rotating = false;              // opt_rotatingframe present
    bool centrifugal = false;           // its centrifugal switch
    bool coriolis = false;              // its Coriolis switch
    double centre[3] = {0.0, 0.0, 0.0}; // a point of the rotation axis
    double axis[3] = {0.0, 0.0, 1.0};   // unit axis direction
    double omega = 0.0;                 // angular speed, rad/s, scaled by its table
    double factor = 0.0;                // centrifugal factor (omega squared, scaled)
    double gc = 1.0;                    // unit_gc
};
BodyLoadState body;
std::atomic<bool> sineWarned{false};

// The first value of a record, 0.0 when it is absent.
double firstValue(int db, int slot) {
    int length = 0;
    const double* v = MdbGetDoublesLen(db, 0, slot, &length);
    return v && length > 0 ? v[0] : 0.0;
}

// A body-load time table (record 0 of db), or null when absent; shorter than four values
// stops the run through the missing-record report.
const double* bodyTable(int db, int* length) {
    const double* t = MdbGetDoublesLen(db, 0, 0, length);
    if (t && *length < 4)
        MdbReportMissing(db, -1, 1);
    return t;
}

// The integer kind of a header value (truncated; anything out of int range is no kind).
int kindOf(double v) { return v > -1e9 && v < 1e9 ? static_cast<int>(v) : -1; }

} // namespace

int TimeTableEval(const double* table, int len, double* value, bool withHeader, bool atStepEnd) {
    // The time of evaluation.
    double t = firstValue(db_time, 0);
    if (atStepEnd)
        t += firstValue(db_time_increment, 1);
    // Kind and data.
    int kind = 1;
    const double* data = table;
    int count = len;
    if (withHeader) {
        if (len < 1)
            return 0;
        kind = kindOf(table[0]);
        data = table + 2;
        count = len - 2;
    }
    switch (kind) {
    case 0:
        *value = len > 2 ? table[2] : 1.0;
        return 1;
    case 1:
    case 2: {
        int found = kind == 1 ? TableInterpolate(data, count, t, value)
                              : TableStep(data, count, t, value);
        if (found == 0) {
            *value = 1.0;
            return 0;
        }
        return 1;
    }
    case 3: {
        double period = len > 3 ? table[3] : 0.0;
        if (period == 0.0 || !std::isfinite(period)) {
            if (!sineWarned.exchange(true))
                MsgPrint("Warning! A sine time table without a period is taken as inactive.\n");
            *value = 0.0;
            return 0;
        }
        double phase = len > 4 ? table[4] : 0.0;
        double v = table[2] * std::sin(2.0 * 3.141592653589793 * t / period +
                                       phase / 57.29577951308232);
        if (len > 5)
            v += table[5];
        *value = v;
        return 1;
    }
    default:
        return 0;
    }
}

void BodyAccelUpdate() {
    const int w = InpSpaceWidth();
    // unit_gc: 1.0 when the model gives none; a zero would make every division undefined.
    int length = 0;
    const double* gc = MdbGetDoublesLen(db_unit_gc, 0, 0, &length);
    body.gc = gc && length > 0 ? gc[0] : 1.0;
    if (body.gc == 0.0 || !std::isfinite(body.gc)) {
        MsgPrintReal("Warning! unit_gc must be a non-zero number; 1.0 is used instead of",
                     body.gc);
        body.gc = 1.0;
    }
    // Uniform acceleration.
    const double* a = MdbGetDoublesLen(db_opt_acceleration, 0, 0, &length);
    VecFillDoubles(body.accel, 0.0, 3);
    body.accelerating = a != nullptr;
    if (a) {
        for (int i = 0; i < w && i < length; i++)
            body.accel[i] = a[i];
        const double* table = bodyTable(db_opt_acceleration_timetable, &length);
        if (table) {
            double f = 1.0;
            TimeTableEval(table, length, &f, false, true);
            VecScale(body.accel, body.accel, f, w);
        }
    }
    // Rotating frame.
    double* frame = MdbGetDoublesLen(db_opt_rotatingframe, 0, 0, &length);
    if (!frame) {
        body.rotating = false;
        return;
    }
    if (length < 9)
        MdbReportMissing(db_opt_rotatingframe, -1, 1);
    if (!VecNormalize(frame + 3, 3))
        MdbReportMissing(db_opt_rotatingframe, -1, 1);
    body.rotating = true;
    VecCopyDoubles(frame, body.centre, 3);
    VecCopyDoubles(frame + 3, body.axis, 3);
    body.centrifugal = kindOf(frame[7]) != 0;
    body.coriolis = kindOf(frame[8]) != 0;
    body.omega = frame[6] * 3.141592653589793 / 30.0;
    body.factor = body.omega * body.omega;
    // Its time table scales the speed and the centrifugal factor alike.
    const double* table = bodyTable(db_opt_rotatingframe_timetable, &length);
    if (table) {
        double f = 1.0;
        TimeTableEval(table, length, &f, false, true);
        body.omega *= f;
        body.factor *= f;
    }
}

int BodyAccelVector(double* accel, const double* point) {
    const int w = InpSpaceWidth();
    int acts = 0;
    if (body.accelerating) {
        VecCopyDoubles(body.accel, accel, w);
        acts = 1;
    } else {
        VecFillDoubles(accel, 0.0, w);
    }
    if (body.rotating && body.centrifugal) {
        // The point's offset from the axis; a 2-D point lies in the plane z = 0.
        double d[3];
        for (int i = 0; i < 3; i++)
            d[i] = (i < w ? point[i] : 0.0) - body.centre[i];
        double along = VecDot(d, body.axis, 3);
        VecAxpy(d, body.axis, d, -along, 3);
        VecAxpy(accel, d, accel, body.factor, w);
        acts += 2;
    }
    VecScale(accel, accel, 1.0 / body.gc, w);
    return acts;
}

int RotatingFrameForce(double* f, const double* velocity) {
    if (!body.rotating)
        return 0;
    if (body.coriolis) {
        const double c = 2.0 * body.omega / body.gc;
        const double v[3] = {velocity[0], velocity[1], InpSpaceWidth() == 3 ? velocity[2] : 0.0};
        double axv[3];
        VecCross(body.axis, v, axv);
        VecAxpy(f, axv, f, c, 3);
    }
    return 4;
}

void RotatingFrameOutput(const double* vector, const double* position, double* radial,
                         double* tangential, double* axial) {
    if (!body.rotating)
        return;
    const int w = InpSpaceWidth();
    double d[3], v[3];
    for (int i = 0; i < 3; i++) {
        d[i] = (i < w ? position[i] : 0.0) - body.centre[i];
        v[i] = i < w ? vector[i] : 0.0;
    }
    double along = VecDot(d, body.axis, 3);
    double e[3];
    VecAxpy(d, body.axis, e, -along, 3);
    if (VecDot(e, e, 3) < 1e-30)
        VecFillDoubles(e, 0.0, 3);
    else
        VecNormalize(e, 3);
    *radial = VecDot(v, e, 3);
    *axial = VecDot(v, body.axis, 3);
    double rest[3];
    for (int i = 0; i < 3; i++)
        rest[i] = v[i] - *radial * e[i] - *axial * body.axis[i];
    *tangential = VecNorm(rest, 3);
}

void BodyAccelReset() {
    body = BodyLoadState();
    sineWarned = false;
}

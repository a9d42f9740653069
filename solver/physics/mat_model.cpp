// The model data the material laws read: property records, presence tests, the step's time
// increment and the smoothing factor, over the model database.
#include "physics/mat_internal.h"

#include "core/mdb.h"
#include "core/runtime.h"

int MatProperty(int db, int material, int, const double*, double* out, int* count) {
    // The property record as stored; a trailing multiplier reference is not part of the
    // values. (Multipliers are applied once the element property lookup is wired in here.)
    int length = 0;
    const double* values = MdbGetDoublesLen(db, material, 0, &length);
    if (!values)
        return 0;
    if (MdbHasMultiplier(db) == 1 && length >= MdbGetRecordSize(db))
        length--;
    if (length > kMatPropertyCapacity)
        length = kMatPropertyCapacity;
    for (int i = 0; i < length; i++)
        out[i] = values[i];
    *count = length;
    return 1;
}

int MatHasRecord(int db, int index) { return MdbHasRecord(db, index, 0); }

const double* MatRecordDoubles(int db, int index, int* length) {
    *length = 0;
    return MdbGetDoublesLen(db, index, 0, length);
}

double MatStepIncrement() {
    int length = 0;
    const double* v = MdbGetDoublesLen(244, 0, 1, &length);
    return v && length > 0 ? v[0] : 0;
}

double MatSmoothingFactor() {
    int length = 0;
    const double* v = MdbGetDoublesLen(291, 0, 0, &length);
    return v && length > 0 ? v[0] : 0;
}

void MatReportMissing(int db, int index) {
    MdbReportMissing(db, index, 1);
    FatalStop(0);
}

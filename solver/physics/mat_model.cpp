// The model data the material laws read: property records (through the element property
// lookup, which applies their multipliers), presence tests, the step's time increment and the
// smoothing factor, over the model database.
#include "physics/mat_internal.h"

#include "core/mdb.h"
#include "core/runtime.h"
#include "elements/prop.h"

#include <vector>

int MatProperty(int db, int material, int element, const double* values, double* out, int* count) {
    if (!MdbHasRecord(db, material, 0))
        return 0;
    // The lookup writes the whole record: give it room for that, hand on the leading values.
    int length = MdbRecordLength(db, material, 0);
    double local[64];
    std::vector<double> heap;
    double* all = local;
    if (length > 64) {
        heap.resize(length);
        all = heap.data();
    }
    int n = 0;
    if (!ElemLookupProperty(db, material, element, values, all, &n))
        return 0;
    if (n > kMatPropertyCapacity)
        n = kMatPropertyCapacity;
    for (int i = 0; i < n; i++)
        out[i] = all[i];
    *count = n;
    return 1;
}

int MatHasRecord(int db, int index) {
    return MdbHasRecord(db, index, 0);
}

const double* MatRecordDoubles(int db, int index, int* length) {
    *length = 0;
    return MdbGetDoublesLen(db, index, 0, length);
}

double MatStepIncrement() {
    int length = 0;
    const double* v = MdbGetDoublesLen(db_time_increment, 0, 1, &length);
    return v && length > 0 ? v[0] : 0;
}

double MatSmoothingFactor() {
    int length = 0;
    const double* v = MdbGetDoublesLen(db_smoothing, 0, 0, &length);
    return v && length > 0 ? v[0] : 0;
}

void MatReportMissing(int db, int index) {
    MdbReportMissing(db, index, 1);
    FatalStop(StopInput);
}

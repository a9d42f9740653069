// Element property lookup.
//
// No tables of its own: property records live in the prop_ databases (index = material
// number); a record of a HasMultiplier database that reaches the database's RecordSize
// carries a multiplier reference d in its last place. The reference leads to
//   prop_multiplier_data (67): record d lists the multiplier number of each value (the last
//     entry serves the rest; no record: d itself for every value);
//   prop_multiplier (68): record h = {variable code, table number, next multiplier number};
//   prop_multiplier_table (69): record t = {p0, type, [a, b, base], n, data[n]}.
// A value v becomes (v - base) * f + base for every multiplier of its chain in turn, f the
// table's value at the multiplier's variable. The variable and table of a multiplier are
// evaluated once for a run of values naming the same multiplier (the per-call cache).
#include "elements/prop.h"

#include "core/tensor.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/vec.h"
#include "elements/kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The last multiplier evaluated in this call and its factor and base.
struct MultiplierCache {
    int last = -1;
    double factor = 1.0;
    double base = 0.0;
};

// The integer held in a double (truncated); anything out of int range counts as 0.
int truncated(double v) { return v > -2e9 && v < 2e9 ? static_cast<int>(v) : 0; }

// The current time: the converged time plus the current increment (which must exist).
double currentTime() {
    int length = 0;
    const double* t = MdbGetDoublesLen(db_time, 0, 0, &length);
    double time = t && length > 0 ? t[0] : 0.0;
    const double* dt = MdbGetDoublesLen(db_time_increment, 0, 1, &length);
    if (!dt || length < 1)
        MdbReportMissing(db_time_increment, 0, 1);
    return time + dt[0];
}

// The place of a variable code in the node variable list (database 221), or -1.
int variablePlace(int code) {
    int length = 0;
    const int* codes = MdbGetIntsLen(db_layout_codes, 0, 0, &length);
    for (int i = 0; codes && i < length; i++)
        if (std::abs(codes[i]) == std::abs(code))
            return i;
    return -1;
}

// The six components of the group that starts with `firstCode`, or null when the model
// keeps no such group among its point values.
const double* tensorGroup(int firstCode, const double* pointValues) {
    int place = variablePlace(firstCode);
    int length = 0;
    MdbGetIntsLen(db_layout_codes, 0, 0, &length);
    if (place < 0 || place + 6 > length)
        return nullptr;
    return pointValues + place;
}

// The value of the multiplier's variable at the point; stops the run when the model keeps
// no such variable.
double variableValue(int code, int multiplier, const double* pointValues) {
    const int c = std::abs(code);
    if (c == kw_time || c == kw_frequency)
        return currentTime();
    if (c == kw_sig_equiv || c == kw_eps_equiv) {
        const double* t =
            tensorGroup(c == kw_sig_equiv ? kw_sig_xx : kw_eps_xx, pointValues);
        if (!t)
            MdbReportMissing(db_prop_multiplier, multiplier, 1);
        return c == kw_sig_equiv ? ResEquivalentStress(t) : ResEquivalentStrain(t);
    }
    int place = variablePlace(code);
    if (place < 0)
        MdbReportMissing(db_prop_multiplier, multiplier, 1);
    return pointValues[place];
}

// Evaluates table t at x into *factor and *base. An absent table or one of another type
// leaves the value unscaled (factor 1, base 0).
void evaluateTable(int t, double x, double* factor, double* base) {
    *factor = 1.0;
    *base = 0.0;
    int length = 0;
    const double* rec = MdbGetDoublesLen(db_prop_multiplier_table, t, 0, &length);
    if (!rec || length < 3)
        return;
    int type = truncated(rec[1]);
    int head = 2;
    double mapped = x, tableBase = 0.0;
    if (type >= 100) {
        if (length < 6)
            MdbReportMissing(db_prop_multiplier_table, t, 1);
        mapped = rec[2] * x + rec[3];
        tableBase = rec[4];
        type -= 100;
        head = 5;
    }
    if (type < 0 || type > 2)
        return;
    const int n = truncated(rec[head]);
    const double* data = rec + head + 1;
    // The values the table announces must be in its record, and each type needs its minimum.
    const int needed = type == 0 ? 2 : type == 1 ? 1 : 2;
    if (n < needed || head + 1 + n > length)
        MdbReportMissing(db_prop_multiplier_table, t, 1);
    double f = 1.0;
    if (type == 0) {
        const int points = n / 2;
        const double xLast = data[2 * points - 2];
        if (mapped < data[0] || points < 2) {
            f = data[1];
        } else if (mapped > xLast) {
            f = data[2 * points - 1];
        } else {
            for (int j = 0; j + 1 < points; j++) {
                double x0 = data[2 * j], x1 = data[2 * j + 2];
                if (!(x0 < x1))
                    MdbReportMissing(db_prop_multiplier_table, t, 1);
                if (x0 <= mapped && mapped <= x1) {
                    double y0 = data[2 * j + 1], y1 = data[2 * j + 3];
                    f = y0 + (y1 - y0) * (mapped - x0) / (x1 - x0);
                    break;
                }
            }
        }
    } else if (type == 1) {
        f = data[0];
        double power = 1.0;
        for (int i = 1; i < n; i++) {
            power *= mapped;
            f += data[i] * power;
        }
    } else {
        f = data[0] * PowSafe(&mapped, &data[1]);
    }
    *factor = f;
    *base = tableBase;
}

} // namespace

int ElemLookupProperty(int db, int material, int /*element*/, const double* pointValues,
                       double* outValues, int* outCount) {
    // The record.
    int len = 0;
    const double* v = MdbGetDoublesLen(db, material, 0, &len);
    if (!v)
        return 0;
    // No multiplier reference.
    if (MdbHasMultiplier(db) != 1 || len < MdbGetRecordSize(db)) {
        VecCopyDoubles(v, outValues, len);
        *outCount = len;
        return 1;
    }
    // Values and the reference.
    const int count = len - 1;
    VecCopyDoubles(v, outValues, count);
    *outCount = count;
    const int d = truncated(v[len - 1]);
    if (d <= 0 || count <= 0)
        return 1;
    // The multiplier list of the reference.
    int k = 0;
    const int* m = MdbGetIntsLen(db_prop_multiplier_data, d, 0, &k);
    if (!m)
        k = 0;
    int lastMultiplier = -1;
    MdbLastIndex(db_prop_multiplier, &lastMultiplier, 0);
    const int chainLimit = lastMultiplier + 2;
    MultiplierCache cache;
    // Each value through its chain of multipliers.
    for (int i = 0; i < count; i++) {
        int h = k >= 1 ? m[i < k - 1 ? i : k - 1] : d;
        for (int links = 0; h > 0; links++) {
            if (links > chainLimit) {
                MsgPrintInt("Error! Property multiplier chain loops back at multiplier", h);
                MdbReportMissing(db_prop_multiplier, h, 1);
            }
            int mlen = 0;
            const int* rec = MdbGetIntsLen(db_prop_multiplier, h, 0, &mlen);
            if (!rec || mlen < 2)
                break;
            const int table = rec[1];
            if (table >= 0) {
                if (h != cache.last) {
                    double x = variableValue(rec[0], h, pointValues);
                    evaluateTable(table, x, &cache.factor, &cache.base);
                    cache.last = h;
                }
                outValues[i] = (outValues[i] - cache.base) * cache.factor + cache.base;
            }
            if (mlen >= 3 && rec[2] > 0 && rec[2] != cache.last)
                h = rec[2];
            else
                break;
        }
    }
    return 1;
}

int ElemPropertyMultiplierRef(int db, int material) {
    int len = 0;
    const double* v = MdbGetDoublesLen(db, material, 0, &len);
    if (!v || MdbHasMultiplier(db) != 1 || len < MdbGetRecordSize(db) || len < 1)
        return 0;
    return truncated(v[len - 1]);
}

double ElemPropertyAt(int db, int material, int element, const double* pointValues,
                      double fallback, bool* found) {
    const int length = MdbRecordLength(db, material, 0);
    bool ok = length >= 1;
    if (ok) {
        // Property records may be long tables; each task thread's buffer grows to the longest
        // record it has read (the lookup may fill up to the database's record size).
        thread_local std::vector<double> v;
        const size_t size = static_cast<size_t>(std::max(length, MdbGetRecordSize(db))) + 1;
        if (v.size() < size)
            v.resize(size);
        int count = 0;
        ok = ElemLookupProperty(db, material, element, pointValues, v.data(), &count) &&
             count >= 1;
        if (ok)
            fallback = v[0];
    }
    if (found)
        *found = ok;
    return fallback;
}

double ElemPropertyAt(int db, const ElemPointInput& in, double fallback, bool* found) {
    return ElemPropertyAt(db, in.material, in.element, in.values, fallback, found);
}

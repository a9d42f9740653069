// Small reads shared by the element procedure and the Torvi domain procedure: record
// presence and first values, the material's field list, growing work buffers.
#pragma once

#include "core/mdb.h"
#include "core/mdb_keywords.h"

#include <cstddef>
#include <vector>

namespace elemproc {

// An internal field code a material's field list may carry; it names no field.
constexpr int kIgnoredField = 0x40000102;

template <class T> void grow(std::vector<T>& v, size_t n) {
    if (v.size() < n)
        v.resize(n);
}

inline bool present(int db, int index = 0) { return MdbHasRecord(db, index, 0) != 0; }

// The first value of record `index`, `fallback` when there is none.
inline double firstValue(int db, int index, double fallback) {
    int length = 0;
    double* v = MdbGetDoublesLen(db, index, 0, &length);
    return v && length > 0 ? v[0] : fallback;
}

// The first value of record 0 in `slot`; a missing record stops the run with its report.
inline int mustInt(int db, int slot) {
    int* v = MdbGetInts(db, 0, slot);
    if (!v)
        MdbReportMissing(db, 0, 1);
    return v[0];
}

struct Fields {
    bool continuum = false, thermal = false, flow = false, electric = false, magnetic = false;
};

// The fields of a material's field list; an unknown code stops the run with the missing-record
// report of the material's type.
inline Fields fieldsOf(int material, const int* list, int count) {
    Fields f;
    for (int i = 0; i < count; i++) {
        const int code = AbsInt(list[i]);
        if (code == kw_continuum_field)
            f.continuum = true;
        else if (code == kw_thermal_field)
            f.thermal = true;
        else if (code == kw_flow_field)
            f.flow = true;
        else if (code == kw_electric_field)
            f.electric = true;
        else if (code == kw_magnetic_field)
            f.magnetic = true;
        else if (code != kIgnoredField)
            MdbReportMissing(db_material_type, material, 1);
    }
    return f;
}

} // namespace elemproc

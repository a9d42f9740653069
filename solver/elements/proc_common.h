// Small reads shared by the element procedure and the Torvi domain procedure: record
// presence and first values, the material's field list, growing work buffers; and the step
// sequences both run (elements/proc_steps.cpp) with the record index and node set they are
// given.
#pragma once

#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "elements/loop.h"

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

// Shared step sequences ---------------------------------------------------------------------

// The geometry formulation (negated keyword code, `linear` without `opt_geometry_formulation`)
// and the small-rotation flag of its second value.
void readFormulation(int& formulation, int& smallRotation);
// The node values (database 250, slots 0 and 1) and coordinates (database 1, slots 0 and 1)
// of the n listed nodes into the work area; a node without coordinates stops the run.
void loadNodeSet(ElemWorkArea& work, int n, const int* nodes);
// Axisymmetric models: when one of the first `own` nodes lies on the axis (r < 1e-9), all n
// nodes move outwards by `share` of the mean radius of those `own` nodes, in both sets.
void shiftOffAxis(ElemWorkArea& work, int own, int n, double share);

// The element arrays of a node set of n nodes in the work area: residual C, diagonal Dg,
// stiffness K and, when the loop wants them, the mass Mm and stress-stiffness Gm matrices.
struct ElementArrays {
    int order = 0;
    size_t square = 0;
    double *C = nullptr, *Dg = nullptr, *K = nullptr, *Mm = nullptr, *Gm = nullptr;
};
ElementArrays prepareArrays(ElemWorkArea& work, int n);
void clearArrays(const ElementArrays& e);
// The flow auxiliary copy (flow materials of a moving fluid mesh) and the moved coordinates
// of the non-linear formulations.
void moveCoordinates(ElemWorkArea& work, int n, bool flow, int formulation);
// Reads both history slots of `record` into work.history0/1 (slot 1 from slot 0 when it has
// none) and returns true; a record that does not exist yet leaves history0 zero-filled to
// `historyLength` and returns false.
bool readHistory(int record, int historyLength, ElemWorkArea& work);
// A new history's point p takes the initial stresses and total strains of the material's
// `prop_user_initdata` (more than 12 values).
void applyInitialData(int material, int p, double* h0);
// A plane-stress point factor under a non-linear formulation with total strains follows the
// thickness: f times (1 + zz), and times (1 + yy) in 3-D, of the point's total strain.
void stretchPlaneStress(double& f, const double* v1, bool nonlinear);

} // namespace elemproc

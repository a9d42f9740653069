// Element failure: elements whose material carries a failure property (plastic strain,
// compression or tension limit) and whose state meets it are ramped out over the failure
// duration and then removed from the model.
//
// Design note. Runs on the analysis thread at the start of an attempt that follows a
// converged one. Per call, the principal values of each node are computed once into work
// database 295 ({smallest, largest principal stress, equivalent plastic strain}), freed at
// the start and end of the call. An element's failure period (database 226: start, end) is
// written at its first failure and kept; its ramp factor (225) falls from 1 towards 1e-6
// over the period; at the end it is removed from every element table, the model is set up
// again and the solvers' equation layout is dropped so that the next solve numbers the
// reduced mesh.
#include "analysis/remesh.h"
#include "analysis/setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/inp_layout.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "equations/sol.h"
#include "physics/mat.h"

namespace {


// The node's principal record, computed when missing; null when the node has no values.
const double* Principal(int node) {
    if (const double* p = MdbGetDoubles(db_failure_principal, node, 0))
        return p;
    const double* v = MdbGetDoubles(db_nodal_values, node, 0);
    if (!v)
        return nullptr;
    double record[3] = {0, 0, 0};
    if (ModelSwitchOf(SwStress)) {
        const int s = LayoutOffsets[BlkStress];
        double a[9], d[3], vectors[9];
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
                a[3 * k + l] = v[s + MatVoigtIndex(k, l) * LayoutWidth];
        int rotations = 0;
        MatJacobiEigen(a, 3, d, vectors, &rotations);
        MatSortPrincipal3(d, vectors); // largest, middle, smallest
        record[0] = d[2];
        record[1] = d[0];
    }
    if (ModelSwitchOf(SwPlasticStrain))
        record[2] = v[LayoutOffsets[BlkPlasticStrain]];
    int count = 3;
    MdbAccessRecord(db_failure_principal, node, nullptr, record, &count, 0, MdbModePut);
    return MdbGetDoubles(db_failure_principal, node, 0);
}

// The limit and duration of a material's failure property; false without a readable record.
bool FailureProperty(int db, int material, double* limit, double* duration) {
    int length = 0;
    const double* p = MdbGetDoublesLen(db, material, 0, &length);
    if (!p || length < 1)
        return false;
    *limit = p[0];
    *duration = length > 1 && p[1] > 0 ? p[1] : 0.0;
    return true;
}

void FreeWork() {
    MdbFreeTable(db_failure_principal, 0);
}

} // namespace

void AnaReportFailedElements(double time, int* committed) {
    if (!HasFailureProperty)
        return;
    if (!(ModelSwitchOf(SwDamage) || ModelSwitchOf(SwPlasticStrainTensor) ||
          ModelSwitchOf(SwTotalStrain) || ModelSwitchOf(SwVoidRatio)))
        return;
    FreeWork();
    MdbSetRecordSize(db_failure_principal, 3);
    MdbSetValueType(db_failure_principal, 4);
    long removed = 0;
    const int last = MdbLastIndex(db_elements, nullptr, 0);
    for (int e = 0; e <= last; ++e) {
        int length = 0;
        const int* record = MdbGetIntsLen(db_elements, e, 0, &length);
        if (!record || length < 2)
            continue;
        const std::vector<int> nodes(record + 1, record + length);
        const int* materialRecord = MdbGetInts(db_element_materialtype, e, 0);
        const int material = materialRecord ? materialRecord[0] : 0;
        double limit = 0, duration = 0;
        const bool plastic = MdbHasRecord(db_prop_failure_plastic_strain, material, 0) &&
                             ModelSwitchOf(SwPlasticStrain);
        const bool compression = MdbHasRecord(db_prop_failure_compression, material, 0);
        const bool tension = MdbHasRecord(db_prop_failure_tension, material, 0);
        if (!plastic && !compression && !tension)
            continue;
        double smallest = 0, largest = 0;
        bool allPlastic = true;
        int counted = 0;
        for (int node : nodes) {
            const double* p = node >= 0 ? Principal(node) : nullptr;
            if (!p) {
                allPlastic = false;
                continue;
            }
            smallest += p[0];
            largest += p[1];
            ++counted;
            if (plastic) {
                double l = 0, d = 0;
                if (!FailureProperty(db_prop_failure_plastic_strain, material, &l, &d) ||
                    p[2] < l)
                    allPlastic = false;
            }
        }
        const double n = static_cast<double>(nodes.size());
        smallest /= n;
        largest /= n;
        bool failed = false;
        if (plastic && counted > 0 && allPlastic &&
            FailureProperty(db_prop_failure_plastic_strain, material, &limit, &duration))
            failed = true;
        else if (compression &&
                 FailureProperty(db_prop_failure_compression, material, &limit, &duration) &&
                 smallest < -std::fabs(limit))
            failed = true;
        else if (tension && FailureProperty(db_prop_failure_tension, material, &limit, &duration) &&
                 largest > std::fabs(limit))
            failed = true;
        if (!failed)
            continue;
        if (!MdbHasRecord(db_failure_period, e, 0)) {
            double period[2] = {time, time + duration};
            int count = 2;
            MdbAccessRecord(db_failure_period, e, nullptr, period, &count, 0, MdbModePut);
        }
        const double* period = MdbGetDoubles(db_failure_period, e, 0);
        if (time >= period[1]) {
            MdbDeleteElementRecords(e, 0);
            ++removed;
            continue;
        }
        double f = 1e-6;
        if (std::fabs(period[1] - period[0]) > 1e-10)
            f = std::max(1.0 - (time - period[0]) / (period[1] - period[0]), 1e-6);
        int count = 1;
        MdbAccessRecord(db_failure_ramp, e, nullptr, &f, &count, 0, MdbModePut);
    }
    if (removed > 0) {
        *committed = 0;
        SetupModel(0);
        SolCleanup();
        MsgPrintf("Total elements failed = %ld\n", removed);
    }
    FreeWork();
}

// Element tests on a model read from text: what the step driver sets up before an element
// loop, in one place.
#pragma once

#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "analysis/setup.h"
#include "analysis/step.h"
#include "elements/loop.h"

namespace elemtest {

// After the test has read its model: the model set-up, the element history tables (field
// database 1, slots 0 and 1), the increment dt in both slots, the solver code and step index,
// a static (or dynamic) control record at iteration 1, and the loop state. X (n nodes of dim
// coordinates) is replaced by the coordinates the model holds, since the model text was
// written with limited digits.
inline void PrepareElementLoop(int n, int dim, double* X, double dt, bool dynamic) {
    SetupModel(0);
    for (int a = 0; a < n; a++)
        for (int i = 0; i < dim; i++)
            X[a * dim + i] = MdbGetDoubles(1, a + 1, 0)[i];
    const int size = 30 * NVT + 5;
    FdbCreateTable(1, 0, size);
    FdbCreateTable(1, 1, size);
    int one = 1;
    for (int slot : {0, 1}) {
        double value = dt;
        MdbAccessRecord(244, 0, nullptr, &value, &one, slot, MdbModePut);
    }
    int code = -kw_frontal, step = 0;
    MdbAccessRecord(219, 0, &code, nullptr, &one, 0, MdbModePut);
    MdbAccessRecord(220, 0, &step, nullptr, &one, 0, MdbModePut);
    AnaControl = AnaControlRecord{};
    AnaControl.analysisType = kw_static;
    AnaControl.dynamicSwitch = dynamic ? -kw_on : -kw_off;
    AnaControl.tangentUpdate = 1;
    AnaControl.iteration = 1;
    ElemBeginLoop(AnaElementLoopSettings());
}

} // namespace elemtest

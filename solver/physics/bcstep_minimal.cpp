// MINIMAL per-iteration ties until those land (that work replaces this file). Models that
// define any of them are stopped at set-up; here there is nothing to apply but the last steps
// of the tie services that every model needs: nodes with local frames have their residual and
// solution turned into the frame axes just before the solve and back to global axes just
// after it. The boundary conditions of the step are
// in bc.cpp.
#include "physics/bcstep.h"

#include "core/localcoord.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

void TieUpdateStep() {}
void TieApplyConstraints(int) { NodeTransformSolution(); }
void TieUpdateDependentDofs(int db, int slot, int, int fieldDb) {
    NodeTransformForce(db, slot, fieldDb != 0);
}
void TieResetTables() {}
int TieDependentCount() { return 0; }

void BcRefuseUnavailableType(int code, const char* what) {
    const int last = MdbLastIndex(db_bc_type, nullptr, 0);
    for (int index = 0; index <= last; index++) {
        int length = 0;
        const int* type = MdbGetIntsLen(db_bc_type, index, 0, &length);
        if (type && length > 0 && AbsInt(type[0]) == code) {
            MsgPrintf("Error! %s is not available in this build (boundary condition %d).\n",
                      what, index);
            FatalStop(0);
        }
    }
}

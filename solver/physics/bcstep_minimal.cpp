// The refusal of boundary-condition types whose services this build does not have yet: a model
// that asks for one stops with a clear message instead of running without it.
#include "physics/bcstep.h"

#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

void BcRefuseUnavailableType(int code, const char* what) {
    const int last = MdbLastIndex(db_bc_type, nullptr, 0);
    for (int index = 0; index <= last; index++) {
        int length = 0;
        const int* type = MdbGetIntsLen(db_bc_type, index, 0, &length);
        if (type && length > 0 && AbsInt(type[0]) == code) {
            MsgPrintf("Error! %s is not available in this build (boundary condition %d).\n",
                      what, index);
            FatalStop(StopInput);
        }
    }
}

// The materials' view of the point value layout (see physics/mat.h).
//
// An integration point's value vector is laid out like a node's value record, so the item
// positions are found in the value codes of database 221 (record 0) and the solved places in
// database 222 (record 0).
#include "physics/mat.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"

MatPointLayout MatLayout;

void MatResetLayout() {
    MatLayout = MatPointLayout();
}

void MatLoadLayout() {
    MatResetLayout();
    MatLayout.dimension = ModelDimension >= 1 && ModelDimension <= 3 ? ModelDimension : 3;
    int n = 0, m = 0;
    const int* codes = MdbGetIntsLen(db_layout_codes, 0, 0, &n);
    const int* unknowns = MdbGetIntsLen(db_layout_unknowns, 0, 0, &m);
    MatLayout.valueCount = n;
    // The creep state has no value codes: its place comes from the layout blocks.
    if (ModelSwitchOf(SwCreepState))
        MatLayout.creepState = LayoutOffsets[BlkCreepState];
    for (int i = 0; codes && i < n; i++) {
        switch (AbsInt(codes[i])) {
        case kw_temp:
            if (MatLayout.temperature < 0) {
                MatLayout.temperature = i;
                MatLayout.solvesTemperature = unknowns && i < m && unknowns[i] >= 0;
            }
            break;
        case kw_eps_plastic:
            MatLayout.epsPlastic = i;
            break;
        case kw_yield_func:
            MatLayout.yieldFunc = i;
            break;
        case 0x4000008F: // the smoothed yield value
            MatLayout.yieldExtra = i;
            break;
        case kw_damage:
            MatLayout.damage = i;
            break;
        case kw_user_variable:
            MatLayout.userVariableCount++;
            break;
        case kw_rho_xx:
            MatLayout.hasBackStress = 1;
            break;
        case kw_eps_xx:
            MatLayout.hasTotalStrain = 1;
            break;
        default:
            break;
        }
    }
}

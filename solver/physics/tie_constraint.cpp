// Constraint equations: one linear relation sum c_j u_j + m = 0 between nodal values of a
// bc_constraint definition, solved for the term d of its master node M. M becomes a dependent
// of the constraint table with the other terms' nodes as masters:
//   u_M = sum_j w_j u_(N_j) + m / l,   l = -c_d,  w_j = c_j / l,
// record 263 [N_1 ... N_(n-1), a, kind] (kind 2 with a constant above 1e-10, else 1; a the
// position of M's displacement or rotation that takes the constant, or -1), 264
// [w..., m / l, 1], 265 one block of codes per term (the solved term first) and t.
#include "physics/tie.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "physics/tie_internal.h"

#include <cmath>

using namespace tie;

namespace {

[[noreturn]] void stop(const char* message, int k) {
    MsgPrint(message);
    MdbReportMissing(kw_bc_constraint, k, 1);
    throw 0; // not reached: the report stops the run
}

// Marks the value position(s) of slot s in `block` of the mask; returns the position a of the
// solved term (displacement, rotation and the 0x134 kind), else -1.
int markTerm(std::vector<int>& mask, int block, int s) {
    const int values = Values();
    int* b = mask.data() + static_cast<size_t>(block) * values;
    auto mark = [&](int x) {
        if (x >= 0 && x < values)
            b[x] = kTied;
    };
    switch (KindOf(s)) {
    case SwDisplacement:
        mark(s);
        mark(s + LayoutOffsets[BlkVelocity] - LayoutOffsets[BlkDisplacement]);
        return s;
    case SwRotation:
        mark(s);
        mark(s + LayoutOffsets[BlkRotVelocity] - LayoutOffsets[BlkRotation]);
        return s;
    case SwRemesh:
        mark(s);
        return s;
    case SwTemperature:
        mark(LayoutOffsets[BlkTemperature]);
        return -1;
    case SwVoltage:
        mark(LayoutOffsets[BlkVoltage]);
        return -1;
    case SwPressure:
        mark(LayoutOffsets[BlkPressure]);
        return -1;
    case SwMagnetic: {
        int x = s;
        while (x > 0 && KindOf(x - 1) == SwMagnetic)
            --x;
        mark(x);
        return -1;
    }
    case SwVorticity:
    case SwHeatFlux:
    case SwVelocity:
    case SwCurrentDensity:
    case SwMagneticDensity:
        mark(s);
        return -1;
    default:
        mark(s / ValuesPerVariable());
        return -1;
    }
}

} // namespace

void TieSetupConstraintEquation(int k) {
    if (!MdbHasNodalValues())
        return;
    // The master node: the node whose term is solved for.
    const int M = TieState.masterNode;
    if (M < 0) {
        MsgPrintf("Warning, skipping BC set %d (Constraint BC) since it contains items other "
                  "than nodes, or does not have master node specified!\n",
                  k);
        return;
    }
    // The terms and coefficients.
    int variableCount = 0, valueCount = 0;
    const int* variables = MdbGetIntsLen(db_bc_type_variables, k, 0, &variableCount);
    const double* values = MdbGetDoublesLen(db_bc_type_values, k, 0, &valueCount);
    const int n = variables ? variableCount / 2 : 0;
    if (n < 1 || !values || valueCount < n + 2) {
        MsgPrintf("Error! Constraint BC %d needs pairs of node order and variable, and the "
                  "values flags, solved term, one coefficient per term and the constant!\n",
                  k);
        MdbReportMissing(kw_bc_constraint, k, 1);
    }
    const int flags = static_cast<int>(values[0]);
    const int d = static_cast<int>(values[1]);
    if (d < 0 || d >= n) {
        MsgPrintf("Error! The solved term %d of Constraint BC %d is not one of its %d terms!\n", d,
                  k, n);
        MdbReportMissing(kw_bc_constraint, k, 1);
    }
    const double* c = values + 2;
    const double constant = valueCount > n + 2 ? values[n + 2] : 0.0;
    const int N = static_cast<int>(TieState.slaveNodes.size());
    const int slots = Values();
    std::vector<int> mask(static_cast<size_t>(n * slots) + 1, kFree);

    // The solved coefficient.
    const double l = -c[d];
    if (l == 0.0)
        stop("The Constraint equation BC master node's constraint coefficient can not be "
             "zero!\n",
             k);
    const int solvedOrder = variables[2 * d];
    if (solvedOrder >= 0 && solvedOrder < N &&
        TieState.slaveNodes[static_cast<size_t>(solvedOrder)] != M) {
        MsgPrintf("Error! The solved term of Constraint BC %d names node %d, not its master "
                  "node %d!\n",
                  k, TieState.slaveNodes[static_cast<size_t>(solvedOrder)], M);
        MdbReportMissing(kw_bc_constraint, k, 1);
    }

    if (!MdbHasRecord(db_node, M, 0)) {
        MsgPrintf("Error! The master node %d of Constraint BC %d does not exist!\n", M, k);
        MdbReportMissing(kw_bc_constraint, k, 1);
    }

    // The terms: the solved one in block 0, the others in blocks 1, 2, ... in term order.
    std::vector<int> masters;
    std::vector<double> weights;
    int a = -1;
    int block = 1;
    for (int j = 0; j < n; ++j) {
        const int b = j == d ? 0 : block++;
        if (j != d) {
            const int order = variables[2 * j];
            if (order < 0 || order >= N)
                stop("Error! The specified node order of the BC_GEOMETRY in Constraint BC does "
                     "not exist - please review the geometry/constraint data!\n",
                     k);
            const int node = TieState.slaveNodes[static_cast<size_t>(order)];
            if (!MdbHasRecord(db_node, node, 0)) {
                MsgPrintf("Error! Node %d of Constraint BC %d does not exist!\n", node, k);
                MdbReportMissing(kw_bc_constraint, k, 1);
            }
            masters.push_back(node);
            weights.push_back(c[j] / l);
        }
        const int s = PositionOfVariable(variables[2 * j + 1]);
        if (s < 0 || s >= slots)
            stop("The specified bc_type_variable is not a equation variable!\n", k);
        const int own = markTerm(mask, b, s);
        if (b == 0)
            a = own;
    }
    mask[static_cast<size_t>(n * slots)] = (flags & 1) ? k + 1 : 0;

    // The record at M.
    const double ratio = constant / l;
    const int kind = std::fabs(ratio) > kSmall ? 2 : 1;
    if (!MdbHasRecord(db_tie_masters, M, 0))
        TieState.dependentCount++;
    PutRecord(M, 0, masters, a, kind, weights, {ratio}, 1.0, mask);
}

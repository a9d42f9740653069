// Applying the constraint table around every solve:
//  - TieUpdateStep (before the element loop) builds slot 1 for the iteration: the overset
//    dependencies, and the time-dependent dependencies switched on (-on) or off (+on) with
//    their activation factor;
//  - TieApplyConstraints (before the solve) moves each dependent's residual at its tied
//    values to its masters, the transpose of the interpolation;
//  - TieUpdateDependentDofs (after the solve) overwrites each dependent's tied values with
//    the weighted values of its masters, for any number of vectors per node record.
// A dependent never has a dependent master (the set-up refuses such ties), so one pass in
// node order is exact. Both transfers end with the local nodal frames of the model.
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/localcoord.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/timetab.h"
#include "equations/sol.h"
#include "physics/bc.h"
#include "physics/bcstep.h"
#include "physics/tie.h"
#include "physics/tie_internal.h"

#include <cmath>

using namespace tie;

namespace {

// The phase-value positions of a frequency-domain step: the displacement (and rotation) phase
// blocks, the temperature and the voltage phase pairs.
std::vector<int> phasePositions() {
    std::vector<int> out;
    if (!TieFrequencyDomain())
        return out;
    auto add = [&](int block, int count) {
        if (LayoutOffsets[block] >= 0)
            for (int i = 0; i < count; ++i)
                out.push_back(LayoutOffsets[block] + i);
    };
    const int half = ModelSwitchOf(SwDisplacement)
                         ? ModelDimension + (ModelSwitchOf(SwRotation) ? RotationCount : 0)
                         : 0;
    add(BlkDisplacementPhase, half);
    add(BlkDisplacementPhase2, half);
    if (ModelSwitchOf(SwTemperature))
        add(BlkTemperaturePhase, 2);
    if (ModelSwitchOf(SwVoltage))
        add(BlkVoltagePhase, 2);
    return out;
}

double timeIncrement() {
    const double* dt = MdbGetDoubles(db_time_increment, 0, 1);
    return dt ? dt[0] : 1.0;
}

// The value position that a velocity-type position integrates into (its displacement or
// rotation), -1 for any other position.
int integratedPosition(int y) {
    const int kind = KindOf(y);
    if (kind == SwVelocity && LayoutOffsets[BlkDisplacement] >= 0 && ModelSwitchOf(SwDisplacement))
        return y - LayoutOffsets[BlkVelocity] + LayoutOffsets[BlkDisplacement];
    if (kind == SwRotVelocityKind && LayoutOffsets[BlkRotation] >= 0)
        return y - LayoutOffsets[BlkRotVelocity] + LayoutOffsets[BlkRotation];
    return -1;
}

double* vectorRecord(int table, int node, int slot, bool field, int* length) {
    if (field) {
        *length = FdbRecordLength(table, node, slot);
        return FdbGetDoubles(table, node, slot);
    }
    return MdbGetDoublesLen(table, node, slot, length);
}

} // namespace

int TieDependentCount() {
    return TieState.dependentCount;
}

double TieTimeFactor(int j) {
    int length = 0;
    const double* table = MdbGetDoublesLen(db_bc_time, j, 0, &length);
    if (!table || length < 1) {
        MsgPrint("Waring! Tie/constraint time dependency index does not exist! Skipping time "
                 "dependency!\n");
        return 1.0;
    }
    double f = 1.0;
    TimeTableEval(table, length, &f, true, true);
    const double* active = MdbGetDoublesLen(db_bc_active_time, j, 0, &length);
    if (active && length > 0) {
        double a = 0.0;
        if (TimeTableEval(active, length, &a, true, true) != 1 || !(a > 0.0))
            f = 0.0;
    }
    return f;
}

void TieResetTables() {
    if (TieHasOverset())
        for (int db : {db_tie_masters, db_tie_weights, db_tie_masks, db_tied_node_sets})
            MdbFreeTable(db, 1);
    TieState.dependentCount = TieState.staticCount;
}

void TieUpdateStep() {
    // Overset dependencies on top of the static ones.
    if (TieHasOverset()) {
        for (int db : {db_tie_masters, db_tie_weights, db_tie_masks, db_tied_node_sets}) {
            MdbFreeTable(db, 1);
            if (TieState.staticCount > 0)
                MdbCopySlot(db, 0, 1);
        }
        OversetUpdate();
    }
    // The count, and the time-dependent dependencies switched on or off.
    const int last = MdbLastIndex(db_tie_masters, nullptr, 1);
    if (last < 0)
        return;
    const int values = Values();
    TieState.dependentCount = 0;
    for (int i = 0; i <= last; ++i) {
        RecordView r;
        if (!ReadRecord(i, 1, r))
            continue;
        TieState.dependentCount++;
        const int t = r.Time();
        if (t <= 0)
            continue;
        const double f = TieTimeFactor(t - 1);
        if (r.kind >= 0)
            r.weights[r.weightCount - 1] = f;
        const bool off = std::fabs(f) < kSmall;
        for (int x = 0; x < values; ++x) {
            const int code = off && r.mask[x] == kTied       ? kTiedOff
                             : !off && r.mask[x] == kTiedOff ? kTied
                                                             : r.mask[x];
            if (code == r.mask[x])
                continue;
            // A value between tied and free: the solver numbers its equations again.
            r.mask[x] = code;
            BcState.numberingChanged = 1;
            SolverWorkspace.structureState = 0;
        }
    }
}

void TieApplyConstraints(int /*iteration*/) {
    const int last = MdbLastIndex(db_tie_masters, nullptr, 1);
    const int values = Values();
    const int temperature = ModelSwitchOf(SwTemperature) ? LayoutOffsets[BlkTemperature] : -1;
    const int voltage = ModelSwitchOf(SwVoltage) ? LayoutOffsets[BlkVoltage] : -1;
    for (int c = 0; c <= last; ++c) {
        RecordView r;
        if (!ReadRecord(c, 1, r))
            continue;
        // A dependency switched off passes nothing.
        const double d = r.Factor();
        if (std::fabs(d) < kSmall)
            continue;
        double* Rc = MdbGetDoubles(db_nodal_residual, c, 0);
        if (!Rc)
            continue;
        const std::vector<int> tied = TiedEquationPositions(r.mask, 0);
        // The residual to the masters.
        for (int j = 0; j < r.n; ++j) {
            const double g = d * r.weights[j];
            if (std::fabs(g) <= kSmall)
                continue;
            double* Rj = MdbGetDoubles(db_nodal_residual, r.masters[j], 0);
            if (!Rj)
                continue;
            if (r.kind < 0) {
                for (int x : tied) {
                    const bool scalar = x == temperature || x == voltage;
                    Rj[x] += g * Rc[x] * (scalar ? 1.0 : TieState.oversetRelaxation);
                }
            } else if (r.kind == 0) {
                for (int x : tied)
                    Rj[x] += g * Rc[x];
            } else if (!tied.empty() && r.HasBlock(j + 1, values)) {
                const std::vector<int> y = TiedEquationPositions(r.mask, j + 1);
                if (!y.empty())
                    Rj[y.front()] += g * Rc[tied.back()];
            }
        }
        // The essential conditions of a master face node pass to its MLS node, with their
        //    prescribed values.
        if (r.n == 1 && r.masters[0] > TieState.meshLastNode) {
            const int a = r.masters[0];
            int length = 0;
            const int* flags = MdbGetIntsLen(db_dof_flags, c, 0, &length);
            if (flags && length > 0) {
                std::vector<int> copy(flags, flags + length);
                MdbSetInts(db_dof_flags, a, copy.data(), length);
                const double* own = MdbGetDoubles(db_nodal_values, c, 1);
                double* its = MdbGetDoubles(db_nodal_values, a, 1);
                for (int x = 0; own && its && x < length && x < NVT; ++x)
                    if (copy[static_cast<size_t>(x)] != 0)
                        its[x] = own[x];
            }
        }
    }
    NodeTransformSolution();
}

void TieUpdateDependentDofs(int table, int slot, int vectors, int fromField) {
    const bool field = fromField != 0;
    const int last = MdbLastIndex(db_tie_masters, nullptr, slot);
    const std::vector<int> phases = phasePositions();
    const bool solution = !field && table == db_nodal_values && slot == 1;
    const double dt = timeIncrement();
    for (int c = 0; c <= last; ++c) {
        RecordView r;
        if (!ReadRecord(c, slot, r))
            continue;
        int qLength = 0;
        double* q = vectorRecord(table, c, slot, field, &qLength);
        if (!q)
            continue;
        double* p = MdbGetDoubles(db_nodal_increments, c, 0);
        // The factor (an overset dependency always follows).
        const double v = r.kind < 0 ? 1.0 : r.Factor();
        if (std::fabs(v) < kSmall)
            continue;
        const std::vector<int> tiedAll = TiedPositions(r.mask);
        const std::vector<int> tied = TiedEquationPositions(r.mask, 0);
        // A constraint equation's own position and constant.
        const bool equation = r.kind >= 1;
        double e = 0.0;
        if (equation && r.kind == 2 && r.weightCount >= 2) {
            const double ratio = v * r.weights[r.weightCount - 2];
            if (std::fabs(ratio) > kSmall)
                e = ratio;
        }
        std::vector<std::vector<int>> masterPositions;
        if (equation)
            for (int j = 0; j < r.n; ++j)
                masterPositions.push_back(r.HasBlock(j + 1, Values())
                                              ? TiedEquationPositions(r.mask, j + 1)
                                              : std::vector<int>{});
        // Every vector.
        for (int s = 0; s < vectors; ++s) {
            const int offset = s * NVT;
            if (offset + NVT > qLength)
                break;
            double* qs = q + offset;
            for (int x : tiedAll) {
                qs[x] = 0.0;
                if (p && s == 0)
                    p[x] = 0.0;
            }
            for (int x : phases)
                qs[x] = 0.0;
            double S = 0.0;
            for (int j = 0; j < r.n; ++j) {
                int rl = 0;
                const double* rj = vectorRecord(table, r.masters[j], slot, field, &rl);
                if (!rj || offset + NVT > rl)
                    continue;
                rj += offset;
                const double K = v * r.weights[j];
                if (equation) {
                    if (tied.empty() || masterPositions[static_cast<size_t>(j)].empty())
                        continue;
                    const int y = masterPositions[static_cast<size_t>(j)].front();
                    const int z = integratedPosition(y);
                    qs[tied.front()] += K * rj[y];
                    S += K * rj[y] * (z >= 0 ? dt : 1.0);
                    // The integrated value starts from the master's value at the start of the
                    // step, so that the relation holds for the totals in every step.
                    if (solution && z >= 0)
                        if (const double* start = MdbGetDoubles(db_nodal_values, r.masters[j], 0))
                            S += K * start[z];
                    continue;
                }
                const double* hj = MdbGetDoubles(db_nodal_increments, r.masters[j], 0);
                for (int x : tied) {
                    qs[x] += K * rj[x];
                    if (p && hj && s == 0)
                        p[x] += K * hj[x];
                }
                for (int x : phases)
                    qs[x] += K * rj[x];
            }
            if (equation && r.a >= 0 && r.a < NVT)
                qs[r.a] = S + e;
        }
    }
    NodeTransformForce(table, slot, field);
    TieResetTables();
}

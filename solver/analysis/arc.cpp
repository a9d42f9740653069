// Arc-length control.
//
// Design note. `ArcControl` is process-wide and written only on the analysis thread. The
// node records (database 250) hold behind the nodal variables two arc vectors of one value
// per unknown: F, the load solution of the latest reference-load solve (solve mode 2), and
// R, the residual solution of the latest mode-1 solve; slot 0's R place keeps the scaled
// predictor velocity across the reset of slot 1 after the predictor. The unknowns are
// velocities: a displacement increment is dt times a velocity, so the constraint is written
// in dt F, dt R and the displacement increment of the step so far (slot 1 - slot 0).
#include "analysis/arc.h"

#include <algorithm>
#include <cmath>

#include "analysis/control.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"

ArcControlRecord ArcControl;

namespace {

ArcControlRecord& A = ArcControl;

constexpr int kVelocityKind = 0x40000133;
constexpr int kAngularVelocityKind = 0x40000136;

// The increment of the current step (database 244, slot 1).
double Increment() {
    const double* dt = MdbGetDoubles(db_time_increment, 0, 1);
    return dt ? dt[0] : 0.0;
}

// The kind code (positive) of a node record position (database 223, record 0).
int KindOf(int position) {
    int length = 0;
    const int* kinds = MdbGetIntsLen(db_layout_kinds, 0, 0, &length);
    return kinds && position >= 0 && position < length ? std::abs(kinds[position]) : 0;
}

// 1 when the node's variable at `position` is free (no fixed flag, not dependent).
bool IsFree(int node, int position) {
    int length = 0;
    const int* flags = MdbGetIntsLen(db_dof_flags, node, 0, &length);
    if (flags && position < length && flags[position] != 0)
        return false;
    const int* dependent = MdbGetIntsLen(db_tie_masks, node, 1, &length);
    return !(dependent && position < length && dependent[position] == -kw_on);
}

bool IsDependent(int node, int position) {
    int length = 0;
    const int* dependent = MdbGetIntsLen(db_tie_masks, node, 1, &length);
    return dependent && position < length && dependent[position] == -kw_on;
}

// Calls f(node, j, b, F, R, slot0, slot1) for every free arc degree of freedom j (record
// position b) of every node with values in slots 0 and 1.
template <typename Visit> void ForEachArcDof(bool velocityKindsOnly, Visit visit) {
    if (NVT == 0 || !ArcLengthActive)
        return;
    const int arc = LayoutOffsets[BlkArcLength];
    const int last = MdbLastIndex(db_nodal_values, nullptr, 0);
    for (int node = 0; node <= last; ++node) {
        double* v0 = MdbGetDoubles(db_nodal_values, node, 0);
        double* v1 = MdbGetDoubles(db_nodal_values, node, 1);
        if (!v0 || !v1)
            continue;
        for (int j = 0; j < NDOF; ++j) {
            const int b = UnknownList[j];
            if (!IsFree(node, b))
                continue;
            if (velocityKindsOnly) {
                int kind = KindOf(b);
                if (kind != kVelocityKind && kind != kAngularVelocityKind)
                    continue;
            }
            visit(node, j, b, arc + j, arc + NDOF + j, v0, v1);
        }
    }
}

// The displacement (or rotation) position that a velocity (or angular velocity) position
// integrates to, or -1.
int IntegratedPosition(int b) {
    int kind = KindOf(b);
    if (kind == kVelocityKind && ModelSwitchOf(SwDisplacement))
        return LayoutOffsets[BlkDisplacement] + (b - LayoutOffsets[BlkVelocity]);
    if (kind == kAngularVelocityKind && ModelSwitchOf(SwRotation))
        return LayoutOffsets[BlkRotation] + (b - LayoutOffsets[BlkRotVelocity]);
    return -1;
}

} // namespace

void ArcReset() {
    A = ArcControlRecord{};
}

void ArcReadControl() {
    A.method = 0;
    A.arcLength = A.maxArc = A.minArc = 0.0;
    const int last = MdbLastIndex(db_bc_arclength, nullptr, 0);
    double values[6] = {0, 0, 0, 0, 0, 0};
    bool any = false;
    for (int i = 0; i <= last; ++i) {
        int length = 0;
        const double* record = MdbGetDoublesLen(db_bc_arclength, i, 0, &length);
        if (!record)
            continue;
        any = true;
        for (int k = 0; k < length && k < 6; ++k)
            values[k] = record[k];
    }
    if (!any)
        return;
    A.method = values[0] != 0 ? static_cast<int>(values[0]) : 1;
    A.maxFactor = values[1] > 0 ? values[1] : 3.0;
    A.minFactor = values[2] > 0 ? values[2] : 0.001;
    A.initialArc = values[3];
    A.maxArc = values[4] > 0 ? values[4] : 5.0 * A.initialArc;
    A.minArc = values[5] > 0 ? values[5] : 0.001 * A.initialArc;
}

void ArcClampFactor(double* x) {
    const double s = *x > 0 ? 1.0 : -1.0;
    if (std::fabs(*x) > A.maxFactor)
        *x = s * A.maxFactor;
    else if (std::fabs(*x) < A.minFactor)
        *x = s * A.minFactor;
}

void ArcScaleNodalLoads(double factor, int mode) {
    if (!ModelSwitchOf(SwVelocity))
        return;
    const double dt = Increment();
    ForEachArcDof(false, [&](int node, int, int b, int f, int r, double* v0, double* v1) {
        switch (mode) {
        case 1:
            v0[r] = v1[f] * factor;
            v1[b] = 0.0;
            break;
        case 2: {
            v1[b] = v0[r];
            int d = IntegratedPosition(b);
            if (d >= 0 && AnaControl.followerFrame && !IsDependent(node, d))
                v1[d] = dt * v1[b] + v0[d];
            break;
        }
        default:
            v1[b] += v1[f] * factor;
            break;
        }
    });
}

void ArcUpdateIncrement(int flag) {
    if (flag && A.method != 0) {
        if (std::fabs(A.arcLength) < 1e-10) {
            A.arcLength = std::fabs(A.initialArc) > 1e-10 ? A.initialArc
                                                          : A.loadIncrement * A.predictorNorm;
            A.maxArc = 5.0 * A.arcLength;
            A.minArc = 0.001 * A.arcLength;
        }
        A.loadIncrement = std::min(std::fabs(A.arcLength / A.predictorNorm), A.maxFactor);
        A.predictorNorm = A.arcLength;
    }
    A.lastArc = A.predictorNorm;
    A.loadFactor += A.loadIncrement;
    ArcScaleNodalLoads(A.loadIncrement, 1);
}

void ArcSolveQuadratic(double a, double b, double c, double* root1, double* root2, int* code) {
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0) {
        MsgPrint("Arc length no real solution found - increment load too big ?\n");
        *code = 2;
        return;
    }
    if (std::fabs(a) < 1e-15) {
        if (b == 0) {
            MsgPrint("Arc length no solution found - increment load too big ?\n");
            *code = 2;
            return;
        }
        *root1 = -c / b;
        *code = 1;
        return;
    }
    *root1 = (-b - std::sqrt(disc)) * 0.5 / a;
    *root2 = (std::sqrt(disc) - b) * 0.5 / a;
    *code = 0;
}

int ArcSolveConstraint(int iteration) {
    (void)iteration;
    const double dt = Increment();
    double a2 = 0, at = 0, t2 = 0, tdd = 0, add = 0, rdd = 0, fdd = 0, rf = 0;
    ForEachArcDof(true, [&](int, int, int b, int f, int r, double* v0, double* v1) {
        int d = IntegratedPosition(b);
        const double dd = d >= 0 ? v1[d] - v0[d] : 0.0;
        const double a = dt * v1[f];
        const double t = dt * v1[r] + dd;
        a2 += a * a;
        at += a * t;
        t2 += t * t;
        tdd += t * dd;
        add += a * dd;
        rdd += dt * v1[r] * dd;
        fdd += dt * v1[f] * dd;
        rf += (dt * v1[r]) * (dt * v1[f]);
    });
    double delta = 0;
    int code = 0;
    if (A.method == 2) {
        double root1 = 0, root2 = 0;
        ArcSolveQuadratic(a2, 2 * at, t2 - A.lastArc * A.lastArc, &root1, &root2, &code);
        if (code == 2)
            return 2;
        delta = root1;
        if (code == 0 && root2 * add + tdd > root1 * add + tdd)
            delta = root2;
    } else if (A.method == 3) {
        delta = fdd != 0 ? -rf / fdd : 0.0;
    } else {
        delta = fdd != 0 ? -rdd / fdd : 0.0;
    }
    ArcClampFactor(&delta);
    A.loadIncrement = delta;
    A.loadFactor += delta;
    ArcScaleNodalLoads(delta, 0);
    return code;
}

void ArcAdaptLength(int iteration, int limit, double tolerance, double errorNorm,
                    double* factor, int converged) {
    if (converged) {
        *factor = iteration <= 1 ? 100.0
                                 : std::sqrt(static_cast<double>(limit / 2) / (iteration - 1));
        *factor = std::max(std::min(*factor, A.maxFactor), A.minFactor);
        A.savedLoadFactor = A.loadFactor;
    } else {
        double r = 0.25;
        if (iteration > 2)
            r = std::clamp(errorNorm > 0 ? tolerance / errorNorm : 0.5, 0.05, 0.5);
        A.arcScale *= r;
        *factor = A.arcScale;
    }
    if (A.method != 0) {
        A.loadIncrement = *factor;
        A.arcLength = std::clamp(A.lastArc * *factor, A.minArc, std::max(A.minArc, A.maxArc));
    }
}

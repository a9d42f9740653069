// The nodal work of an equilibrium iteration: clearing the residual tables, the nodal
// prediction before the element loop, the residual norms after it, and the nodal update
// after the solve.
//
// Motion is solved in velocities: the equations give velocity corrections; displacements,
// rotations and accelerations follow with the current increment dt. Both tasks take their
// nodes from the pool's shared item counter and write only the records of their own node.
//
// State of this file (reset per run by AnaResetIterationState): the two sets of field
// references, the peak reference (only grows during a run), the contact norm and the work
// sums of the table step.
#include "analysis/control.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/localcoord.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/thr.h"
#include "core/timetab.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {
struct IterationState {
    double storedReference[kAnaSecondaryNorms] = {};
    double effectiveReference[kAnaSecondaryNorms] = {};
    double peakReference = 0.0;
    double contactNorm = 0.0;
    double workSum = 0.0;
    double workThisIteration = 0.0;
    std::atomic<bool> message{false};
};
IterationState state;

// Secondary-norm field of a variable kind, by the table of fields: index into the letters
// c t f s p e m u, with the iteration from which increments replace residuals (0: never).
struct FieldOfKind {
    int field;
    int threshold;
};
FieldOfKind fieldOfKind(int kind) {
    if (kind == SwTemperature || (kind == SwHeatFlux && ModelSwitchOf(SwHeatFlux)))
        return {1, 5};
    if (kind == SwVelocity)
        return {3, 10};
    if (kind == SwRotVelocityKind || kind == SwVorticity)
        return {3, 5};
    if (kind == SwPressure)
        return {4, 3};
    if (kind >= SwVoltage && kind <= SwCurrentDensity)
        return {5, 0};
    if (kind >= SwMagnetic && kind <= SwMagneticDensity)
        return {6, 0};
    return {7, 0};
}

double increment() {
    double* dt = MdbGetDoubles(db_time_increment, 0, 1);
    return dt ? dt[0] : 1.0;
}

const double* coordinates(int node) {
    double* x = MdbGetDoubles(db_node, node, 1);
    return x ? x : MdbGetDoubles(db_node, node, 0);
}

int flagOf(int node, int variable) {
    int* flags = MdbGetInts(db_dof_flags, node, 0);
    return flags ? flags[variable] : 0;
}
bool tied(int node, int variable) {
    int* constraint = MdbGetInts(db_tie_masks, node, 1);
    int length = MdbRecordLength(db_tie_masks, node, 1);
    return constraint && variable < length && constraint[variable] == -kw_on;
}
int iterationNumber() {
    int* it = MdbGetInts(db_iteration, 0, 0);
    return it ? it[0] : AnaControl.iteration;
}
int geometryFormulation() {
    int* f = MdbGetInts(db_opt_geometry_formulation, 0, 0);
    return f ? AbsInt(f[0]) : kw_linear;
}
bool hasArcLength() { return ArcLengthActive != 0; }

// Prediction of one node.
void predictNode(int n, int D, double dt, int iteration, int formulation) {
    const double* x = coordinates(n);
    if (!x)
        return;
    double* v1 = MdbGetDoubles(db_nodal_values, n, 1);
    double* v0 = MdbGetDoubles(db_nodal_values, n, 0);
    double* diag = MdbGetDoubles(db_nodal_diagonal, n, 0);
    double* res = MdbGetDoubles(db_nodal_residual, n, 0);
    double predicted[6] = {0, 0, 0, 0, 0, 0};
    for (int c = 0; c < D; c++)
        predicted[c] = predicted[D + c] = x[c];
    const bool velocities = ModelSwitchOf(SwVelocity) != 0;
    if (velocities && v1 && v0 && diag && res) {
        const int vel = LayoutOffsets[BlkVelocity];
        if (double* k = MdbGetDoubles(db_node_stiffness, n, 0)) {
            int group = -1;
            if (ModelSwitchOf(SwDisplacement) && AnaControl.followerFrame)
                group = LayoutOffsets[BlkDisplacement];
            else if (ModelSwitchOf(SwRemesh))
                group = LayoutOffsets[BlkRemesh];
            for (int i = 0; i < D; i++) {
                diag[vel + i] += dt * k[i];
                res[vel + i] -= k[i] * (group >= 0 ? v1[group + i] : 0.0);
            }
        }
        if (double* m = MdbGetDoubles(db_node_mass, n, 0)) {
            double g[3] = {0, 0, 0};
            BodyAccelVector(g, x);
            for (int i = 0; i < D; i++) {
                diag[vel + i] += m[i] / dt;
                res[vel + i] -= m[i] * ((v1[vel + i] - v0[vel + i]) / dt - g[i]);
            }
        }
        if (double* c = MdbGetDoubles(db_node_damping, n, 0))
            for (int i = 0; i < D; i++) {
                diag[vel + i] += c[i];
                res[vel + i] -= c[i] * v1[vel + i];
            }
        // Predicted geometry.
        int g = -1;
        if (ModelSwitchOf(SwRemesh))
            g = LayoutOffsets[BlkRemesh];
        else if (ModelSwitchOf(SwDisplacement))
            g = LayoutOffsets[BlkDisplacement];
        const int dispFlag =
            ModelSwitchOf(SwDisplacement) ? flagOf(n, LayoutOffsets[BlkDisplacement]) : 0;
        if (dispFlag == 2) {
            if (ModelSwitchOf(SwRemesh))
                for (int c = 0; c < D; c++) {
                    predicted[c] = x[c] + v0[g + c];
                    predicted[D + c] = x[c] + v1[g + c];
                }
        } else if (g >= 0) {
            for (int c = 0; c < D; c++)
                predicted[c] = x[c] + v0[g + c];
            if (iteration <= 1) {
                if (formulation == kw_linear) {
                    for (int c = 0; c < D; c++) {
                        v1[g + c] = v0[g + c] + dt * v1[vel + c];
                        predicted[D + c] = x[c] + v1[g + c];
                    }
                } else {
                    double f = 0.75 * dt;
                    double* contact = MdbGetDoubles(db_contact_nodes, n, 1);
                    if (hasArcLength() || (contact && (contact[2] > 1 || contact[3] > 1)))
                        f = dt;
                    for (int c = 0; c < D; c++) {
                        double s = (flagOf(n, vel + c) == 0 ? f : dt) * v1[vel + c];
                        v1[g + c] = v0[g + c] + s;
                        predicted[D + c] = predicted[c] + s;
                    }
                }
                if (ModelSwitchOf(SwDisplacement) && ModelSwitchOf(SwRotation) &&
                    SwRotVelocity) {
                    const int rot = LayoutOffsets[BlkRotation];
                    const int rotVel = LayoutOffsets[BlkRotVelocity];
                    for (int c = 0; c < RotationCount; c++)
                        v1[rot + c] = v0[rot + c] + dt * v1[rotVel + c];
                }
            } else {
                for (int c = 0; c < D; c++)
                    predicted[D + c] = x[c] + v1[g + c];
            }
        }
    }
    int count = 2 * D;
    MdbAccessRecord(db_node_positions, n, nullptr, predicted, &count, 0, MdbModePut);
}

// Update of one node after the solve.
void updateNode(int n, int D, double dt, int solverCode) {
    if (!coordinates(n))
        return;
    double* v1 = MdbGetDoubles(db_nodal_values, n, 1);
    double* v0 = MdbGetDoubles(db_nodal_values, n, 0);
    double* diag = MdbGetDoubles(db_nodal_diagonal, n, 0);
    double* res = MdbGetDoubles(db_nodal_residual, n, 0);
    int* held = MdbGetInts(db_layout_unknowns, 0, 0);
    if (!v1 || !v0)
        return;
    if (diag && res) {
        const int residualPlace = LayoutOffsets[BlkResidual];
        for (int j = 0; j < NV; j++) {
            if (flagOf(n, j) != 0 || diag[j] == 0.0)
                continue;
            bool outside = held && held[j] < 0 && j != residualPlace;
            if (outside || solverCode == -kw_explicit)
                v1[j] += res[j] / diag[j];
        }
    }
    if (ModelSwitchOf(SwDamage)) {
        double& d = v1[LayoutOffsets[BlkDamage]];
        d = std::clamp(d, 0.0, 1.0);
    }
    if (ModelSwitchOf(SwDensity))
        v1[LayoutOffsets[BlkDensity]] = std::max(v1[LayoutOffsets[BlkDensity]], 0.0);
    const int vel = LayoutOffsets[BlkVelocity];
    if (AnaControl.solvedThisIteration && ModelSwitchOf(SwDisplacement) &&
        AnaControl.followerFrame && flagOf(n, LayoutOffsets[BlkDisplacement]) != 2) {
        const int disp = LayoutOffsets[BlkDisplacement];
        int* kinds = MdbGetInts(db_node_face_links, n, 0);
        bool interfaceNode = FieldContinuum && FieldFlow && kinds && (kinds[0] & 16);
        for (int c = 0; c < D; c++) {
            if (tied(n, disp + c))
                continue;
            v1[disp + c] = interfaceNode ? v0[disp + c] + dt * (v1[vel + c] - v0[vel + c])
                                         : v0[disp + c] + dt * v1[vel + c];
        }
        if (!interfaceNode && ModelSwitchOf(SwRemesh))
            for (int c = 0; c < D; c++)
                v1[LayoutOffsets[BlkRemesh] + c] = v1[disp + c];
        if (double* frame1 = MdbGetDoubles(db_frames, n, 1)) {
            // The frame record keeps the node's velocity and displacement in its own axes:
            // the solved velocity is taken into the frame, the displacement follows it.
            double* frame0 = MdbGetDoubles(db_frames, n, 0);
            const int rate = LocalCoordVelocityBlock(), shift = LocalCoordDisplacementBlock();
            if (frame0 && MdbRecordLength(db_frames, n, 1) >= shift + D &&
                MdbRecordLength(db_frames, n, 0) >= shift + D) {
                for (int c = 0; c < D; c++) {
                    double s = 0.0;
                    for (int m = 0; m < D; m++)
                        s += frame1[3 * c + m] * v1[vel + m];
                    frame1[rate + c] = s;
                }
                for (int c = 0; c < D; c++)
                    frame1[shift + c] = frame0[shift + c] + dt * frame1[rate + c];
            }
        }
    }
    if (ModelSwitchOf(SwStressUnknowns) && ModelSwitchOf(SwStress)) {
        const int sig = LayoutOffsets[BlkStress];
        const int rate = LayoutOffsets[BlkStressUnknowns];
        const int comps2[3] = {0, 1, 3};
        int count = D == 3 ? 6 : 3;
        for (int i = 0; i < count; i++) {
            int k = D == 3 ? i : comps2[i];
            if (!tied(n, sig + k))
                v1[sig + k] = v0[sig + k] + dt * v1[rate + (D == 3 ? k : i)];
        }
    }
    const bool rotations = ModelSwitchOf(SwDisplacement) && ModelSwitchOf(SwRotation) &&
                           SwRotVelocity;
    if (AnaControl.solvedThisIteration && rotations && AnaControl.followerFrame &&
        flagOf(n, LayoutOffsets[BlkRotation]) != 2) {
        const int rot = LayoutOffsets[BlkRotation];
        const int rotVel = LayoutOffsets[BlkRotVelocity];
        for (int j = 0; j < RotationCount; j++)
            v1[rot + j] = v0[rot + j] + dt * v1[rotVel + j];
    }
    if (ModelSwitchOf(SwAcceleration) && ModelSwitchOf(SwVelocity)) {
        const int acc = LayoutOffsets[BlkAcceleration];
        for (int c = 0; c < D; c++)
            v1[acc + c] = (v1[vel + c] - v0[vel + c]) / dt;
        if (rotations) {
            const int second = LayoutOffsets[BlkSecondAcceleration];
            const int rotVel = LayoutOffsets[BlkRotVelocity];
            for (int c = 0; c < RotationCount && c < D; c++)
                v1[second + c] = (v1[rotVel + c] - v0[rotVel + c]) / dt;
        }
    }
    if (ModelSwitchOf(SwPlasticStrain))
        v1[LayoutOffsets[BlkPlasticStrain]] = std::max(v1[LayoutOffsets[BlkPlasticStrain]], 0.0);
    if (ModelSwitchOf(SwVoidRatio)) {
        double& e = v1[LayoutOffsets[BlkVoidRatio]];
        e = std::clamp(e, 0.0, 1.0);
    }
    if (ModelSwitchOf(SwLorentz) && res)
        for (int c = 0; c < D; c++)
            v1[LayoutOffsets[BlkLorentz] + c] = res[LayoutOffsets[BlkLorentz] + c];
}
} // namespace

void AnaNoteIterationMessage() { state.message = true; }
bool AnaIterationMessagePending() { return state.message; }
void AnaClearIterationMessage() { state.message = false; }

void AnaResetIterationState() {
    for (int k = 0; k < kAnaSecondaryNorms; k++) {
        state.storedReference[k] = state.effectiveReference[k] = 0.0;
        AnaControl.secondaryNorms[k] = AnaSecondaryNorm{};
    }
    state.peakReference = 0.0;
    state.contactNorm = 0.0;
    state.workSum = state.workThisIteration = 0.0;
    state.message = false;
}

double AnaCombinedNorm() { return state.contactNorm; }
void AnaResetWorkSum() { state.workSum = 0.0; }
double AnaGetWorkSum() { return state.workSum; }
void AnaSetWorkSum(double value) { state.workSum = value; }

void AnaResetResiduals(int, int) {
    auto zeroFill = [](int db) {
        int last = MdbLastIndex(db, nullptr, 0);
        for (int n = 0; n <= last; n++) {
            int length = 0;
            if (double* values = MdbGetDoublesLen(db, n, 0, &length))
                std::fill(values, values + length, 0.0);
        }
    };
    // Every node with coordinates gets its diagonal and residual records (zeros), sized
    // before the tasks run so that no task grows a table that others read.
    const int lastNode = MdbLastIndex(db_node, nullptr, 0);
    if (MdbLastIndex(db_contact_nodes, nullptr, 0) >= 0 || MdbLastIndex(db_contact_nodes, nullptr, 1) >= 0)
        MdbSetRecordSize(db_nodal_residual, NV + UnknownCount + 1);
    for (int db : {252, 253}) {
        std::vector<double> zeros(static_cast<size_t>(std::max(MdbGetRecordSize(db), 1)), 0.0);
        for (int n = 0; n <= lastNode; n++) {
            if (!MdbHasRecord(db_node, n, 0))
                continue;
            if (MdbHasRecord(db, n, 0))
                continue;
            int count = static_cast<int>(zeros.size());
            MdbAccessRecord(db, n, nullptr, zeros.data(), &count, 0, MdbModePut);
        }
        zeroFill(db);
    }
    if (AnaControl.dynamicSwitch == -kw_on)
        zeroFill(212);
}

void AnaSetInitialValues(int) {
    if (NVT < 1)
        return;
    std::vector<double> zeros(static_cast<size_t>(NVT), 0.0);
    int last = MdbLastIndex(db_node, nullptr, 0);
    for (int n = 0; n <= last; n++) {
        if (!MdbHasRecord(db_node, n, 0) || MdbHasRecord(db_nodal_values, n, 0))
            continue;
        int count = NVT;
        MdbAccessRecord(db_nodal_values, n, nullptr, zeros.data(), &count, 0, MdbModePut);
    }
}

unsigned AnaNodalPredict(void*) {
    const int lastNode = MdbLastIndex(db_node, nullptr, 0);
    const int D = ModelDimension;
    const double dt = increment();
    const int iteration = iterationNumber();
    const int formulation = geometryFormulation();
    int item = 0;
    for (;;) {
        ThrNextItem(&item);
        if (item > lastNode)
            break;
        predictNode(item, D, dt, iteration, formulation);
    }
    return 0;
}

unsigned AnaNodalUpdate(void*) {
    const int lastNode = MdbLastIndex(db_node, nullptr, 0);
    const int D = ModelDimension;
    const double dt = increment();
    int code = 0;
    if (int* c = MdbGetInts(db_step_solvers, 0, 0))
        code = c[0];
    int item = 0;
    for (;;) {
        ThrNextItem(&item);
        if (item > lastNode)
            break;
        updateNode(item, D, dt, code);
    }
    return 0;
}

void AnaResidualNorms() {
    if (NV == 0)
        return;
    const int D = ModelDimension;
    const int it = iterationNumber();
    const size_t nv = static_cast<size_t>(NV);
    std::vector<double> RF(nv, 0.0), RX(nv, 0.0), CF(nv, 0.0), CW(nv, 0.0), M2(nv, 0.0),
        A2(nv, 0.0);
    state.workThisIteration = 0.0;
    const int lastNode = MdbLastIndex(db_node, nullptr, 0);
    const bool anyContact = MdbLastIndex(db_contact_nodes, nullptr, 1) >= 0;
    for (int n = 0; n <= lastNode; n++) {
        double* r = MdbGetDoubles(db_nodal_residual, n, 0);
        double* inc = MdbGetDoubles(db_nodal_increments, n, 0);
        double* value = MdbGetDoubles(db_nodal_values, n, 1);
        if (!r || !inc || !value)
            continue;
        const bool contact = anyContact && MdbHasRecord(db_contact_nodes, n, 1) &&
                             MdbRecordLength(db_nodal_residual, n, 0) > NV + UnknownCount &&
                             r[NV + UnknownCount] >= 1;
        for (int u = 0; u < UnknownCount; u++) {
            const int b = UnknownList[u];
            const bool free = flagOf(n, b) == 0 && !tied(n, b);
            const double rb = r[b];
            if (contact) {
                double c = std::fabs(r[NV + u]);
                if (free && c > 0) {
                    double d = std::max(std::fabs(rb), c);
                    RX[b] += d * d;
                    CF[b] += (d * value[b]) * (d * value[b]);
                    CW[b] += (inc[b] * rb) * (inc[b] * rb) / D;
                } else if (free) {
                    RF[b] += rb * rb / (D * D * D);
                    CW[b] += (inc[b] * rb) * (inc[b] * rb) / D;
                } else {
                    RX[b] += rb * rb;
                }
            } else if (free) {
                RF[b] += rb * rb;
            } else {
                RX[b] += rb * rb;
            }
            if (free)
                M2[b] += inc[b] * inc[b];
            A2[b] += value[b] * value[b];
            state.workThisIteration += inc[b] * rb;
        }
        if (contact)
            for (int u = 0; u <= UnknownCount; u++)
                r[NV + u] = 0.0;
    }
    state.workSum += state.workThisIteration;

    // Totals per field.
    double rhs = 0.0, A = 0.0, sumCF = 0.0, sumCW = 0.0, sumM2 = 0.0, sumA2 = 0.0;
    double q[kAnaSecondaryNorms] = {}, refs[kAnaSecondaryNorms] = {};
    int fieldCount[kAnaSecondaryNorms] = {};
    int* kinds = MdbGetInts(db_layout_kinds, 0, 0);
    for (int u = 0; u < UnknownCount; u++) {
        const int b = UnknownList[u];
        const int kind = kinds ? AbsInt(kinds[b]) : 0;
        if (kind != SwHeatFlux)
            rhs += RF[b];
        A += RX[b];
        sumCF += CF[b];
        sumCW += CW[b];
        sumM2 += M2[b];
        sumA2 += A2[b];
        FieldOfKind f = fieldOfKind(kind);
        if (f.threshold > 0 && it >= f.threshold) {
            q[f.field] += M2[b];
            refs[f.field] += A2[b];
        } else {
            q[f.field] += RF[b];
            refs[f.field] += RX[b];
        }
        fieldCount[f.field]++;
    }
    const int residualPlace = LayoutOffsets[BlkResidual];
    if (residualPlace >= 0 && residualPlace < NV) {
        RF[static_cast<size_t>(residualPlace)] = rhs;
        RX[static_cast<size_t>(residualPlace)] = A;
    }

    // References.
    double f;
    int count = NV;
    double stored = 0.0;
    if (double* s = MdbGetDoubles(db_reference_forces, 0, 0))
        for (int j = 0; j < MdbRecordLength(db_reference_forces, 0, 0); j++)
            stored += s[j];
    if (it <= 1) {
        MdbAccessRecord(db_reference_forces, 0, nullptr, RX.data(), &count, 0, MdbModePut);
        A += rhs;
        for (int k = 0; k < kAnaSecondaryNorms; k++)
            state.storedReference[k] = state.effectiveReference[k] = refs[k];
        f = A;
    } else if (it <= 3) {
        f = (A + stored) * 0.5;
        MdbAccessRecord(db_reference_forces, 0, nullptr, RX.data(), &count, 0, MdbModePut);
        for (int k = 0; k < kAnaSecondaryNorms; k++)
            state.storedReference[k] = state.effectiveReference[k] =
                0.5 * state.storedReference[k] + 0.5 * refs[k];
    } else {
        f = stored;
        for (int k = 0; k < kAnaSecondaryNorms; k++)
            state.effectiveReference[k] = std::max(state.storedReference[k], refs[k]);
    }
    count = NV;
    if (MdbUsesSlot(db_reference_forces, 1))
        MdbAccessRecord(db_reference_forces, 0, nullptr, RX.data(), &count, 1, MdbModePut);
    A = std::max(A, f);
    if (A > 0 && A < 1e50) {
        A = std::max(A, state.peakReference);
        state.peakReference = A;
    }

    double errorNorm = 1e50;
    if (UnknownCount > 0 && rhs >= 0) {
        errorNorm = A > 1e-12 ? std::sqrt(rhs / A) : std::sqrt(rhs);
        if (!(errorNorm >= 0))
            errorNorm = 1e50;
    }
    if (EnvRuntimeOption > 1)
        MsgPrintf("rhs=(%g/%g) ", rhs, A);
    if (UnknownCount > 0 && sumCW >= 0) {
        double B = std::max(sumCF, state.effectiveReference[0]);
        state.contactNorm = B > 1e-12 ? std::sqrt(sumCW / B) : errorNorm;
    }
    for (int k = 1; k < kAnaSecondaryNorms; k++) {
        AnaSecondaryNorm& norm = AnaControl.secondaryNorms[k];
        norm.active = fieldCount[k] > 0 && k != 2 ? 1 : 0; // "f" is never active
        if (!norm.active)
            continue;
        double l = refs[k];
        if (k == 1 || k == 3)
            l = std::max(l, state.effectiveReference[k]);
        norm.norm = l > 1e-12 ? std::sqrt(q[k] / l) : std::sqrt(q[k]);
    }
    AnaControl.secondaryNorms[0].active = anyContact ? 1 : 0;
    AnaControl.secondaryNorms[0].norm = state.contactNorm;
    double lhs = sumA2 > 1e-12 ? std::sqrt(sumM2 / sumA2) : std::sqrt(sumM2);
    int one = 1;
    MdbAccessRecord(db_error_norm, 0, nullptr, &errorNorm, &one, 0, MdbModePut);
    one = 1;
    MdbAccessRecord(db_lhs_norm, 0, nullptr, &lhs, &one, 0, MdbModePut);
}

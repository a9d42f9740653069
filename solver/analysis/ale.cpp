// ALE remeshing.
//
// Design note. The state of this component is the call counter (the smoothing runs every
// `interval` calls) and the switch of the slot-2 copy of the values (database 250 to 251 on
// the first smoothing of a table step, back afterwards); both live in AleState. A smoothing
// works on slot-2 copies of the coordinates and values, in ten Gauss-Seidel sweeps: the
// first five move a fluid node only when a neighbour is settled (a structure node or one
// already moved), so the motion spreads inward from the structure; the last five move every
// fluid node. A node's move is the step from its current position to the centroid of its
// neighbours' current positions, pulled back by the relaxation when the centroid would lie
// outside the neighbourhood, and projected into the plane of every boundary face the node
// lies on. Only the nodal values change: the accumulated move is the remesh group.
#include "analysis/ale.h"

#include "analysis/remesh.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "elements/topo_face.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {


struct AleStateRecord {
    int calls = 0;
    int copySwitch = 0;
};
AleStateRecord AleState;

int Dim() {
    return ModelDimension > 0 ? std::min(ModelDimension, 3) : 3;
}

int DisplacementFlag(int node) {
    int length = 0;
    const int* flags = MdbGetIntsLen(db_dof_flags, node, 0, &length);
    const int at = LayoutOffsets[BlkDisplacement];
    return flags && at >= 0 && at < length ? flags[at] : 0;
}

// The place of the group that holds node n's motion.
int MotionPlace(int node) {
    return DisplacementFlag(node) == 2 ? LayoutOffsets[BlkRemesh] : LayoutOffsets[BlkDisplacement];
}

bool UsesMotion() {
    return ModelSwitchOf(SwDisplacement) != 0 || ModelSwitchOf(SwRemesh) != 0;
}

// Current position of node n (slot 2): coordinates plus its motion group.
void CurrentPosition(int node, double* x) {
    const int D = Dim();
    int length = 0;
    const double* c = MdbGetDoublesLen(db_node, node, 2, &length);
    for (int d = 0; d < 3; ++d)
        x[d] = c && d < length ? c[d] : 0.0;
    if (!UsesMotion())
        return;
    int n = 0;
    const double* v = MdbGetDoublesLen(db_nodal_values, node, 2, &n);
    const int g = MotionPlace(node);
    const int w = LayoutWidth > 0 ? LayoutWidth : 1;
    for (int d = 0; d < D; ++d)
        if (v && g + d * w < n)
            x[d] += v[g + d * w];
}

} // namespace

void AleResetState() {
    AleState = AleStateRecord{};
}

void AleResetCopySwitch() {
    AleState.copySwitch = 0;
}

void AleSmooth(int slot, double r) {
    if (AleState.copySwitch == 0) {
        MdbCopyTable(db_nodal_values, db_nodal_increments, 2);
        AleState.copySwitch = 1;
    } else {
        MdbCopyTable(db_nodal_increments, db_nodal_values, 2);
    }
    MdbCopySlot(db_node, slot, 2);
    MdbCopySlot(db_nodal_values, slot, 2);

    const int D = Dim();
    const int w = LayoutWidth > 0 ? LayoutWidth : 1;
    const int remesh = LayoutOffsets[BlkRemesh];
    int lastNode = -1;
    MdbLastIndex(db_node, &lastNode, 0);
    std::vector<unsigned short> moved(lastNode + 1, 0);
    // Positions of the current node's neighbours; grown by 10 when a neighbourhood is larger.
    size_t capacity = 10;
    std::vector<double> Q1(capacity * 3), Q2(capacity * 3);

    for (int sweep = 0; sweep < 10; ++sweep) {
        const int threshold = sweep < 5 ? 1 : 0;
        for (int n = 0; n <= lastNode; ++n) {
            if (!MdbHasRecord(db_node, n, 2) || DisplacementFlag(n) != 2)
                continue;
            double P[3];
            CurrentPosition(n, P);
            int nv = 0;
            double* values = MdbGetDoublesLen(db_nodal_values, n, 2, &nv);
            if (!values)
                continue;
            const std::vector<double> V0(values, values + nv);
            int k = 0;
            const int* hood = MdbGetIntsLen(db_neighbour_lists, n, 0, &k);
            if (!hood || k == 0)
                continue;
            if (static_cast<size_t>(k) > capacity) {
                while (capacity < static_cast<size_t>(k))
                    capacity += 10;
                Q1.assign(capacity * 3, 0.0);
                Q2.assign(capacity * 3, 0.0);
            }
            double S[3] = {0, 0, 0};
            int settled = 0;
            for (int j = 0; j < k; ++j) {
                const int m = std::abs(hood[j]);
                int length = 0;
                const double* c = MdbGetDoublesLen(db_node, m, 2, &length);
                for (int d = 0; d < 3; ++d)
                    Q1[j * 3 + d] = c && d < length ? c[d] : 0.0;
                CurrentPosition(m, &Q2[j * 3]);
                for (int d = 0; d < 3; ++d)
                    S[d] += Q2[j * 3 + d];
                const bool isSettled = DisplacementFlag(m) != 2 ||
                                       (m <= lastNode && moved[m] != 0);
                if (isSettled && UsesMotion())
                    settled++;
            }
            if (settled < threshold)
                continue;
            double C[3] = {0, 0, 0};
            if (k >= 2) {
                double G[3];
                for (int d = 0; d < 3; ++d) {
                    G[d] = S[d] / k;
                    C[d] = G[d] - P[d];
                }
                std::vector<double> weight(k);
                double rho = 0, W = 0;
                for (int j = 0; j < k; ++j) {
                    double R = 0;
                    for (int d = 0; d < D; ++d)
                        R += (G[d] - Q2[j * 3 + d]) * (G[d] - Q2[j * 3 + d]);
                    R = std::max(std::sqrt(R), 1e-10);
                    rho = j == 0 ? R : std::min(rho, R);
                    weight[j] = 1.0 / R;
                    W += weight[j];
                }
                std::vector<double> mixed(nv, 0.0);
                for (int j = 0; j < k; ++j) {
                    int ml = 0;
                    const double* mvals = MdbGetDoublesLen(db_nodal_values, std::abs(hood[j]), 2, &ml);
                    for (int i = 0; i < nv && mvals && i < ml; ++i)
                        mixed[i] += weight[j] / W * mvals[i];
                }
                values = MdbGetDoubles(db_nodal_values, n, 2);
                std::copy(mixed.begin(), mixed.end(), values);
                // Candidate position: the coordinates plus the interpolated mesh motion.
                double M[3] = {0, 0, 0};
                int length = 0;
                const double* c = MdbGetDoublesLen(db_node, n, 2, &length);
                for (int d = 0; d < D; ++d)
                    M[d] = (c && d < length ? c[d] : 0.0) +
                           (remesh + d * w < nv ? values[remesh + d * w] : 0.0);
                bool corrected = false;
                for (int j = 0; j < k; ++j) {
                    double dot = 0, len = 0;
                    for (int d = 0; d < D; ++d) {
                        dot += (Q1[j * 3 + d] - M[d]) * (Q2[j * 3 + d] - M[d]);
                        len += (Q2[j * 3 + d] - M[d]) * (Q2[j * 3 + d] - M[d]);
                    }
                    if (dot <= 0) {
                        len = std::sqrt(len);
                        if (len > 0)
                            for (int d = 0; d < D; ++d)
                                M[d] += 0.015 * rho * (Q2[j * 3 + d] - M[d]) / len;
                        corrected = true;
                    }
                }
                if (corrected)
                    for (int d = 0; d < D; ++d) {
                        M[d] = (1 - r) * M[d] + r * G[d];
                        C[d] = M[d] - P[d];
                    }
            }
            // Boundary sliding: remove the normal part for every boundary face of the node.
            int normals = 0;
            const double* nu = MdbGetDoublesLen(db_node_face_frames, n, 0, &normals);
            if (nu && MdbHasRecord(db_node_face_links, n, 0))
                for (int f = 0; f + 3 <= normals; f += 3) {
                    double dot = 0;
                    for (int d = 0; d < D; ++d)
                        dot += C[d] * nu[f + d];
                    for (int d = 0; d < D; ++d)
                        C[d] -= dot * nu[f + d];
                }
            values = MdbGetDoubles(db_nodal_values, n, 2);
            for (int d = 0; d < D; ++d)
                if (remesh + d * w < nv)
                    values[remesh + d * w] = V0[remesh + d * w] + C[d];
            moved[n] = 1;
        }
    }
    MdbCopySlot(db_nodal_values, 2, slot);
    MdbCopySlot(db_nodal_values, 2, 1);
    MdbFreeTable(db_node, 2);
    MdbFreeTable(db_nodal_values, 2);
}

void AleRemesh(int slot, int* committed) {
    (void)committed;
    if (!ModelSwitchOf(SwDisplacement))
        return;
    int length = 0;
    const int* formulation = MdbGetIntsLen(db_opt_geometry_formulation, 0, 0, &length);
    const int kind = formulation && length > 0 ? AbsInt(formulation[0]) : kw_linear;
    if (kind == kw_linear)
        return;
    const double* dt = MdbGetDoublesLen(db_time_increment, 0, 1, &length);
    if (!dt || length < 1 || !(dt[0] > 0)) {
        TopoBuildNodeFaceLinks();
        return;
    }
    int last = -1;
    MdbLastIndex(db_node_face_links, &last, 0);
    if (last < 0) {
        MsgPrint("Skipping ALE remeshing since mesh boundary not established or there is no "
                 "fluid domain!\n");
        return;
    }
    int index = 0;
    int count = 1;
    MdbAccessRecord(db_analysis_step, 0, &index, nullptr, &count, 0, MdbModeGetIfPresent);
    const double* settings = MdbGetDoublesLen(db_sys_mesh_remesh, index, 0, &length);
    const int interval = settings && length > 0 ? static_cast<int>(settings[0]) : 0;
    const double r = settings && length > 1 && settings[1] > 0 ? settings[1] : 0.3;
    if (++AleState.calls < interval)
        return;
    AleState.calls = 0;
    AleSmooth(slot, r);
}

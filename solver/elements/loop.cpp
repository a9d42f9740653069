// The element loop.
//
// Owns, for the duration of one loop, the per-thread node accumulators: row index = thread
// number * (last node + 1) + node, each row an element count, NV diagonal sums and NV
// residual sums. Invariants:
//  1. The items are cut into one block of consecutive items per row; a task writes only the
//     row of the block it took, so the sums need no lock, and a row receives its items in
//     the same order on every run: the sums do not depend on the scheduling.
//  2. The reduction into databases 252, 253 and 256 runs on the calling thread after every
//     task has returned, row after row; with one thread the sums are those of any thread
//     count up to the order of the floating-point additions.
//  3. Lumped inertia and capacity (database 212) go through per-thread rows as well and
//     are summed into 212 after the tasks, creating a node's record when it has none.
//  4. Tasks put no record that could move a table other tasks read: everything the
//     reduction and the procedures write per node exists before the tasks start.
#include "elements/loop.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"
#include "core/thr.h"
#include "elements/elemsvc.h"
#include "elements/errest.h"
#include "elements/geometry.h"
#include "elements/torvi.h"

#include <algorithm>
#include <cmath>

TorviBlendWeightsRecord TorviBlendWeights;

namespace {
struct Accumulators {
    int rowsPerThread = 0; // last node + 1
    int threads = 0;
    int variables = 0;
    std::vector<int> counts;
    std::vector<double> diagonal;
    std::vector<double> residual;
    int massWidth = 0;         // dimension + 1
    std::vector<double> mass;  // lumped inertia and capacity per row (database 212)
    std::vector<char> massUsed; // rows that received a mass addition
};
Accumulators acc;
int loopLastElement = -1;
int loopLastNode = -1;

void setBlendWeights() {
    TorviBlendWeightsRecord& w = TorviBlendWeights;
    const bool threeD = ModelDimension == 3;
    w.flow = w.magnetic = threeD ? 1e-6 : 1e-4;
    w.thermal = threeD ? 0.064 : 0.16;
    w.hexahedron = std::pow(LeastSquares ? 0.5 : 0.6, ModelDimension);
    w.shell = 0.01;
    TorviSetupNodeWeights();
    w.smoothedFlow = 1 - w.flow;
    w.smoothedMagnetic = 1 - w.magnetic;
    w.smoothedThermal = 1 - w.thermal;
    w.smoothedShell = 1 - w.shell;
    w.set = true;
}

void allocateWork(ElemWorkArea& work) {
    work.maxNodes = ElemLargestNodeSetCount() + 1;
    work.maxPoints = std::max(28, ElemMaxIntegrationPoints() + 1);
    work.dimension = ModelDimension;
    work.valuesPerNode = NVT;
    work.variables = NV;
    work.matrixOrder = work.maxNodes * NV;
    const size_t square = static_cast<size_t>(work.matrixOrder) * work.matrixOrder;
    work.stiffness.assign(square, 0.0);
    if (ElemSettings.needsMassMatrix || ElemSettings.geometricStiffness)
        work.second.assign(square, 0.0);
    if (ElemSettings.needsMassMatrix && ElemSettings.geometricStiffness)
        work.third.assign(square, 0.0);
    work.vector.assign(static_cast<size_t>(work.matrixOrder), 0.0);
    work.diagonal.assign(static_cast<size_t>(work.matrixOrder), 0.0);
    SectionInitRecord(work.section);
    work.scratch.assign(static_cast<size_t>(work.maxPoints) *
                            static_cast<size_t>(work.dimension + NVT) * 8,
                        0.0);
}

// The body of both tasks. The items 0..last are cut into as many blocks of consecutive items
// as there are accumulator rows (acc.threads); a task takes whole blocks from the pool's item
// counter and runs `procedure` on every item of its block that `exists`, in item order, with
// the block's number as the accumulator row and the task's own work area. Which task runs a
// block does not matter: each row receives the same items in the same order on every run, so
// the node sums, and with them the results, are the same bits whatever the scheduling (for a
// given thread count). A block is taken by one task only, so its row needs no lock.
template <typename Exists, typename Procedure>
unsigned runItems(int last, Exists exists, Procedure procedure) {
    ElemWorkArea work;
    allocateWork(work);
    const long long blocks = std::max(acc.threads, 1);
    const long long count = static_cast<long long>(last) + 1;
    int block = 0;
    for (;;) {
        ThrNextItem(&block);
        if (block < 0 || block >= blocks)
            break;
        const int first = static_cast<int>(count * block / blocks);
        const int end = static_cast<int>(count * (block + 1) / blocks);
        for (int item = first; item < end; item++)
            if (exists(item))
                procedure(item, block, work);
    }
    return 0;
}

unsigned elementProcTask(void*) {
    return runItems(
        loopLastElement, [](int e) { return MdbHasRecord(db_elements, e, 0) != 0; },
        [](int e, int thread, ElemWorkArea& work) { ElementProc(e, thread, loopLastNode, work); });
}

// Every node with a neighbourhood (database 258) and a domain node set behind the elements
// (database 224 at TorviDomainRecord) has a domain.
unsigned torviProcTask(void*) {
    return runItems(
        loopLastNode,
        [](int n) {
            const int R = TorviDomainRecord(n);
            return MdbHasRecord(db_neighbourhoods, n, 0) != 0 && R >= 0 && MdbHasRecord(db_element_node_sets, R, 0) != 0;
        },
        [](int n, int thread, ElemWorkArea& work) {
            TorviProc(n, thread, loopLastNode, loopLastElement, work);
        });
}

// Adds the lumped inertia and capacity rows of every node into database 212.
void reduceMass() {
    std::vector<double> sum(static_cast<size_t>(acc.massWidth));
    for (int node = 0; node <= loopLastNode; node++) {
        bool any = false;
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int t = 0; t < acc.threads; t++) {
            size_t row = static_cast<size_t>(t) * acc.rowsPerThread + node;
            if (!acc.massUsed[row])
                continue;
            any = true;
            for (int e = 0; e < acc.massWidth; e++)
                sum[static_cast<size_t>(e)] += acc.mass[row * acc.massWidth + e];
        }
        if (!any)
            continue;
        int length = 0;
        double* record = MdbGetDoublesLen(db_node_inertia, node, 0, &length);
        if (record && length >= acc.massWidth) {
            for (int e = 0; e < acc.massWidth; e++)
                record[e] += sum[static_cast<size_t>(e)];
        } else {
            int count = acc.massWidth;
            MdbAccessRecord(db_node_inertia, node, nullptr, sum.data(), &count, 0, MdbModePut);
        }
    }
}

// Adds the thread rows of every node into databases 252, 253 and 256 and moves the element
// diagonal sums of the active unknowns behind the first NV * D entries of 252.
void reduce() {
    const int D = ModelDimension;
    std::vector<double> saved(static_cast<size_t>(std::max(UnknownCount, 1)));
    MdbFreeTable(db_node_contributions, 0);
    for (int node = 0; node <= loopLastNode; node++) {
        if (!MdbHasRecord(db_node, node, 0))
            continue;
        int contributions = 0;
        double* diag = MdbGetDoubles(db_nodal_diagonal, node, 0);
        double* res = MdbGetDoubles(db_nodal_residual, node, 0);
        if (diag)
            for (int u = 0; u < UnknownCount; u++)
                saved[static_cast<size_t>(u)] = diag[UnknownList[u]];
        for (int t = 0; t < acc.threads; t++) {
            size_t row = static_cast<size_t>(t) * acc.rowsPerThread + node;
            if (acc.counts[row] == 0)
                continue;
            contributions += acc.counts[row];
            const double* rowDiag = &acc.diagonal[row * acc.variables];
            const double* rowRes = &acc.residual[row * acc.variables];
            for (int j = 0; j < NV; j++) {
                if (diag)
                    diag[j] += rowDiag[j];
                if (res)
                    res[j] += rowRes[j];
            }
        }
        int count = 1;
        MdbAccessRecord(db_node_contributions, node, &contributions, nullptr, &count, 0, MdbModePut);
        if (contributions > 0 && diag && MdbRecordLength(db_nodal_diagonal, node, 0) >= NV * D + UnknownCount) {
            for (int u = 0; u < UnknownCount; u++) {
                const int place = UnknownList[u];
                diag[NV * D + u] += diag[place];
                diag[place] = saved[static_cast<size_t>(u)];
            }
        }
        if (ElemErrorEstimationOn() && ElemSettings.iteration > 1 && diag) {
            int entry = ElemErrorEntry();
            if (entry >= 0 && entry < NV)
                ElemRaiseLargestError(diag[entry]);
        }
    }
    MdbFreeTable(db_node_contributions, 0);
    reduceMass();
}
} // namespace

void ElemResetLoop() { TorviBlendWeights = TorviBlendWeightsRecord{}; }

void ElemAddNodeSums(int thread, int node, const double* diagonal, const double* residual) {
    if (thread < 0 || thread >= acc.threads || node < 0 || node >= acc.rowsPerThread)
        return;
    size_t row = static_cast<size_t>(thread) * acc.rowsPerThread + node;
    acc.counts[row]++;
    for (int j = 0; j < acc.variables; j++) {
        if (diagonal)
            acc.diagonal[row * acc.variables + j] += diagonal[j];
        if (residual)
            acc.residual[row * acc.variables + j] += residual[j];
    }
}

void ElemAddNodeMass(int thread, int node, int entry, double value) {
    if (thread < 0 || thread >= acc.threads || node < 0 || node >= acc.rowsPerThread ||
        entry < 0 || entry >= acc.massWidth)
        return;
    size_t row = static_cast<size_t>(thread) * acc.rowsPerThread + node;
    acc.massUsed[row] = 1;
    acc.mass[row * acc.massWidth + entry] += value;
}

void ElemRunLoop(const ElemLoopSettings& settings) {
    loopLastElement = MdbLastIndex(db_elements, nullptr, 0);
    loopLastNode = MdbLastIndex(db_node, nullptr, 0);
    const int threads = ThrModelThreadCount();
    if (settings.iteration <= 1 && !TorviBlendWeights.set && TorviActive())
        setBlendWeights();

    acc.rowsPerThread = loopLastNode + 1;
    acc.threads = threads;
    acc.variables = NV;
    const size_t rows = static_cast<size_t>(std::max(acc.rowsPerThread, 0)) * threads;
    acc.counts.assign(rows, 0);
    acc.diagonal.assign(rows * NV, 0.0);
    acc.residual.assign(rows * NV, 0.0);
    acc.massWidth = std::max(ModelDimension, 1) + 1;
    acc.mass.assign(rows * acc.massWidth, 0.0);
    acc.massUsed.assign(rows, 0);

    if (loopLastNode >= 0) {
        // The kernels' settings for this loop; clears the distortion flag once per loop.
        ElemBeginLoop(settings);
        // The progress counts blocks of items (runItems).
        ProgPhase("ElementProc", threads);
        ThrRunTask(elementProcTask, 0, 0, 0x7FFFFFFF, 0);
        if (TorviActive()) {
            ProgPhase("TorviProc", threads);
            ThrRunTask(torviProcTask, 0, 0, 0x7FFFFFFF, 0);
        }
        if (ElemErrorEstimationOn())
            ElemResetLargestError();
        reduce();
    }
    acc.counts.clear();
    acc.diagonal.clear();
    acc.residual.clear();
    acc.counts.shrink_to_fit();
    acc.diagonal.shrink_to_fit();
    acc.residual.shrink_to_fit();
    acc.mass.clear();
    acc.mass.shrink_to_fit();
    acc.massUsed.clear();
    acc.massUsed.shrink_to_fit();
    // No rows outside a loop: a later call adds nothing instead of writing freed rows.
    acc.threads = 0;
    acc.rowsPerThread = 0;
}

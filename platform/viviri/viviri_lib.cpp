// The VIVIRI stand-in library: registration, model pull and one solve.
//
// Design note. `Viv` holds everything the library keeps between calls:
//   1. the registered call-backs (set by the five registration entries, kept until the
//      library is unloaded);
//   2. the kept factor of a `multStepF` 1 solve: its active-equation map and either its
//      factor (direct) or the compressed matrix with its preconditioner (iterative); a
//      `multStepF` 2 solve reuses it and pulls only the loads, -1 releases it;
//   3. the supernodal analysis of the last direct solve (ordering, supernodes, where each
//      matrix entry goes): a later solve whose matrix has the same pattern (the next
//      iteration of a step) factorises the new values without analysing again.
// The direct route factorises by supernodal Cholesky on the library's own threads (as many
// as the thread call-back gives); a matrix that is not positive definite but regular falls
// back to a simplicial LDL^T factorisation, a singular one ends with status 9.
// A solve pulls the model in three passes (elements with their matrices, fixed DOFs, loads),
// each to its end, so that the program's cursors are back at their start afterwards. Only
// equations that occur in some element's index list are solved ("active"); the others get 0.
// Element matrices arrive as packed lower triangles; both triangles are stored for Eigen.

#include "viviri/viviri.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "viviri/viviri_direct.h"
#include "viviri/viviri_numeric.h"
#include "viviri/viviri_team.h"

#define VIV_EXPORT __attribute__((visibility("default")))

namespace {

struct Callbacks {
    VivIterationMonitorFn monitor = nullptr;
    VivMemoryLimitFn memoryLimit = nullptr;
    VivSolveModeFn solveMode = nullptr;
    VivThreadUseFn threadUse = nullptr;
    VivElementInfoFn eleinf = nullptr;
    VivElementMatrixFn elemat = nullptr;
    VivNextNodeValueFn getbc = nullptr;
    VivNextNodeValueFn getf = nullptr;
    VivJobNameFn getjob = nullptr;
    VivIntFn fastMode = nullptr;
    VivControlBlocksFn controlBlocks = nullptr;
    VivElementMassFn elemass = nullptr;
};

// A factor kept between solves.
struct KeptFactor {
    int equations = 0;          // nNodes x nDofPerNode it was built for
    std::vector<int> active;    // compressed index -> equation (0-based)
    std::vector<int> compress;  // equation -> compressed index, -1 when not solved
    VivMatrix matrix;           // iterative and LDL^T solves only
    bool direct = true;
    bool ldlt = false;          // direct: the LDL^T factor (an indefinite matrix)
    VivLdlt factor;
    VivPreconditioner pre;
};

struct LibraryState {
    Callbacks cb;
    std::unique_ptr<KeptFactor> kept;
    std::unique_ptr<VivSupernodal> cholesky; // analysis (and factor) of the last direct solve
    std::atomic<bool> abort{false};
};
LibraryState Viv;

// The model of one solve, pulled through the call-backs.
struct Pulled {
    int nodes = 0, dofs = 0, equations = 0;
    int lowestNode = 0; // lowest node that an element or a load named
    std::vector<int> compress, active;
    std::vector<Eigen::Triplet<double>> stiffness, mass;
    VivVector load; // compressed
};

// Appends a packed lower-triangular element matrix over the given equation indices (1-based,
// 0 skipped) to the triplets, both triangles.
bool AddPacked(int count, const int* indices, const double* packed, int equations,
               std::vector<Eigen::Triplet<double>>& out, const std::vector<int>* compress) {
    for (int r = 0; r < count; ++r) {
        const int er = indices[r];
        if (er < 0 || er > equations)
            return false;
        if (er == 0 || (compress && (*compress)[er - 1] < 0))
            continue;
        for (int c = 0; c <= r; ++c) {
            const int ec = indices[c];
            const double value = packed[(size_t)r * (r + 1) / 2 + c];
            if (ec <= 0 || ec > equations || value == 0 || (compress && (*compress)[ec - 1] < 0))
                continue;
            out.emplace_back(er - 1, ec - 1, value);
            if (er != ec)
                out.emplace_back(ec - 1, er - 1, value);
        }
    }
    return true;
}

// Pass 1: element info and stiffness of every element; fixes the active equations.
int PullStiffness(Pulled& p, int elements) {
    std::vector<char> used((size_t)p.equations, 0);
    std::vector<int> nodes(kVivMaxElementNodes), codes(kVivMaxDofsPerNode), indices;
    std::vector<double> packed, rhs;
    for (int e = 1; e <= elements; ++e) {
        int index = 0, code = 0, nodeCount = 0, dofs = 0, material = 0;
        Viv.cb.eleinf(&index, &code, &nodeCount, &dofs, codes.data(), &material, nodes.data());
        if (nodeCount < 0 || nodeCount > kVivMaxElementNodes || dofs != p.dofs)
            return VivInconsistent;
        for (int k = 0; k < nodeCount; ++k)
            if (nodes[k] > 0 && (p.lowestNode == 0 || nodes[k] < p.lowestNode))
                p.lowestNode = nodes[k];
        const size_t size = (size_t)std::max(nodeCount, 1) * dofs;
        indices.assign(size, 0);
        packed.assign(size * (size + 1) / 2, 0.0);
        rhs.assign(size, 0.0);
        int count = 0;
        Viv.cb.elemat(&index, &count, indices.data(), packed.data(), rhs.data());
        if (count < 0 || (size_t)count > size)
            return VivInconsistent;
        for (int r = 0; r < count; ++r)
            if (indices[r] > 0 && indices[r] <= p.equations)
                used[indices[r] - 1] = 1;
        if (!AddPacked(count, indices.data(), packed.data(), p.equations, p.stiffness, nullptr))
            return VivInconsistent;
    }
    p.compress.assign((size_t)p.equations, -1);
    p.active.clear();
    for (int eq = 0; eq < p.equations; ++eq)
        if (used[eq]) {
            p.compress[eq] = (int)p.active.size();
            p.active.push_back(eq);
        }
    for (auto& t : p.stiffness)
        t = Eigen::Triplet<double>(p.compress[t.row()], p.compress[t.col()], t.value());
    return VivOk;
}

// The position of a DOF code in a node. Codes may repeat (the code that names no unknown):
// loads arrive in equation order, so the position is the first solved one after `after`
// with that code.
int PositionOf(const Pulled& p, const int* dofCodes, int node, int code, int after) {
    for (int i = after + 1; i < p.dofs; ++i)
        if (dofCodes[i] == code && p.compress[(size_t)p.dofs * (node - 1) + i] >= 0)
            return i;
    for (int i = 0; i < p.dofs; ++i)
        if (dofCodes[i] == code)
            return i;
    return -1;
}

// Passes 2 and 3: the fixed DOFs (to their end; elements already exclude them) and the
// loads of the free DOFs.
int PullLoads(Pulled& p, const int* dofCodes) {
    int node = 0, code = 0;
    double value = 0;
    if (Viv.cb.getbc)
        while (Viv.cb.getbc(&node, &code, &value) == 0) {
        }
    p.load = VivVector::Zero((Eigen::Index)p.active.size());
    int lastNode = -1, lastPosition = -1;
    while (Viv.cb.getf(&node, &code, &value) == 0) {
        if (node < 1 || node > p.nodes)
            return VivInconsistent;
        const int position =
            PositionOf(p, dofCodes, node, code, node == lastNode ? lastPosition : -1);
        if (position < 0)
            return VivInconsistent;
        if (p.lowestNode == 0 || node < p.lowestNode)
            p.lowestNode = node;
        lastNode = node;
        lastPosition = position;
        const int eq = p.dofs * (node - 1) + position;
        if (p.compress[eq] >= 0)
            p.load[p.compress[eq]] += value;
    }
    return VivOk;
}

int SolveMode() {
    int mode = 4;
    if (Viv.cb.solveMode)
        Viv.cb.solveMode(&mode);
    return mode;
}

// Writes one line to the job's solver log (".clg").
void LogLine(const std::string& job, const std::string& line) {
    if (job.empty())
        return;
    if (FILE* f = std::fopen((job + ".clg").c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Seconds since an earlier Now().
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string JobName() {
    const char* job = Viv.cb.getjob ? Viv.cb.getjob() : nullptr;
    return job ? job : "";
}

// The thread count the program allows the library (its thread call-back), at least 1.
int ThreadCount() {
    int multi = 0, count = 1;
    if (Viv.cb.threadUse)
        Viv.cb.threadUse(&multi, &count);
    return std::clamp(count, 1, 64);
}

// The direct factorisation of f.matrix: supernodal Cholesky (analysing the pattern unless
// the last analysis had it), or LDL^T when the matrix is not positive definite but regular.
// The matrix is released once the Cholesky factor stands.
int FactorDirect(KeptFactor& f, int dofs, const std::string& job) {
    auto& cholesky = Viv.cholesky;
    double start = Now();
    if (!cholesky || !cholesky->SamePattern(f.matrix)) {
        cholesky = std::make_unique<VivSupernodal>();
        std::vector<int> nodes(f.active.size());
        for (size_t a = 0; a < f.active.size(); ++a)
            nodes[a] = f.active[a] / dofs;
        const int status = cholesky->Analyze(f.matrix, nodes);
        if (status != VivOk) {
            cholesky.reset();
            return status;
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      "direct analysis: equations %zu, factor entries %.4g, flops %.4g, "
                      "%.3f s",
                      f.active.size(), cholesky->FactorEntries(), cholesky->Flops(),
                      Now() - start);
        LogLine(job, line);
        start = Now();
    }
    VivTeam team(ThreadCount());
    int status = cholesky->Factor(f.matrix, team);
    char line[160];
    std::snprintf(line, sizeof line, "direct factorisation: %d threads, status %d, %.3f s",
                  team.Size(), status, Now() - start);
    LogLine(job, line);
    if (status == kVivNotPositiveDefinite) {
        cholesky->ReleaseValues();
        LogLine(job, "direct: not positive definite, LDL^T factorisation");
        f.ldlt = true;
        return VivFactor(f.matrix, f.factor);
    }
    if (status != VivOk) {
        cholesky->ReleaseValues();
        return status;
    }
    f.matrix = VivMatrix();
    return VivOk;
}

// Factorises or prepares the kept factor's matrix by the solve mode.
int Prepare(KeptFactor& f, int dofs, const std::string& job) {
    if (f.direct)
        return FactorDirect(f, dofs, job);
    return VivPrepare(f.matrix, f.pre);
}

int SolveWith(const KeptFactor& f, const VivVector& load, double tolerance, VivVector& x,
              const std::string& job) {
    if (f.direct) {
        const double start = Now();
        if (f.ldlt)
            x = f.factor.solve(load);
        else
            Viv.cholesky->Solve(load, x);
        char line[160];
        std::snprintf(line, sizeof line, "direct solve: equations %zu, %.3f s", f.active.size(),
                      Now() - start);
        LogLine(job, line);
        return VivOk;
    }
    long iterations = 0;
    const long maxIterations = std::max<long>(1000, 10 * (long)f.active.size());
    VivMonitor monitor = [](long count, double rr) {
        double state[4] = {0, 0, 0, rr};
        if (Viv.cb.monitor)
            Viv.cb.monitor(&count, state);
        return Viv.abort.load();
    };
    const int status = VivPcg(f.matrix, f.pre, load, tolerance > 0 ? tolerance : 1e-6,
                              maxIterations, monitor, x, &iterations);
    char line[160];
    std::snprintf(line, sizeof line, "pcg solve: equations %zu, iterations %ld, status %d",
                  f.active.size(), iterations, status);
    LogLine(job, line);
    return status;
}

// Writes the Lanczos result files: ".evl" (int m, m doubles) and ".evc" (int m, m vectors
// over the nodes from the lowest one, node-major).
int WriteEigenFiles(const std::string& job, const Pulled& p, const std::vector<double>& values,
                    const Eigen::MatrixXd& vectors) {
    const int m = (int)values.size();
    FILE* evl = std::fopen((job + ".evl").c_str(), "wb");
    if (!evl)
        return VivFileError;
    bool ok = std::fwrite(&m, sizeof m, 1, evl) == 1 &&
              std::fwrite(values.data(), sizeof(double), (size_t)m, evl) == (size_t)m;
    ok = std::fclose(evl) == 0 && ok;
    FILE* evc = std::fopen((job + ".evc").c_str(), "wb");
    if (!evc)
        return VivFileError;
    ok = std::fwrite(&m, sizeof m, 1, evc) == 1 && ok;
    const int first = std::max(p.lowestNode, 1);
    std::vector<double> vector((size_t)(p.nodes - first + 1) * p.dofs);
    for (int j = 0; j < m && ok; ++j) {
        std::fill(vector.begin(), vector.end(), 0.0);
        for (size_t a = 0; a < p.active.size(); ++a) {
            const long at = (long)p.active[a] - (long)(first - 1) * p.dofs;
            if (at >= 0)
                vector[(size_t)at] = vectors((Eigen::Index)a, j);
        }
        ok = std::fwrite(vector.data(), sizeof(double), vector.size(), evc) == vector.size();
    }
    ok = std::fclose(evc) == 0 && ok;
    return ok ? VivOk : VivFileError;
}

int Lanczos(Pulled& p, int elements) {
    int mask[kVivControlBlockInts] = {}, second[kVivControlBlockInts] = {},
        values[kVivControlBlockInts] = {};
    double fourth[32] = {};
    int modes = Viv.cb.controlBlocks ? Viv.cb.controlBlocks(mask, second, values, fourth) : 1;
    if (modes < 1)
        modes = 1;
    int status = PullStiffness(p, elements);
    if (status != VivOk)
        return status;
    // Mass pass: element info first for each element, for the size of its matrix.
    std::vector<int> nodes(kVivMaxElementNodes), codes(kVivMaxDofsPerNode), indices;
    std::vector<double> packed;
    for (int e = 1; e <= elements; ++e) {
        int index = 0, code = 0, nodeCount = 0, dofs = 0, material = 0;
        Viv.cb.eleinf(&index, &code, &nodeCount, &dofs, codes.data(), &material, nodes.data());
        const size_t size = (size_t)std::max(nodeCount, 1) * p.dofs;
        indices.assign(size, 0);
        packed.assign(size * (size + 1) / 2, 0.0);
        int count = 0;
        if (Viv.cb.elemass)
            Viv.cb.elemass(&index, &count, indices.data(), packed.data());
        if (count < 0 || (size_t)count > size)
            return VivInconsistent;
        if (!AddPacked(count, indices.data(), packed.data(), p.equations, p.mass, &p.compress))
            return VivInconsistent;
    }
    for (auto& t : p.mass)
        t = Eigen::Triplet<double>(p.compress[t.row()], p.compress[t.col()], t.value());
    // Fixed DOFs and loads are pulled too, so the program's cursors end their passes.
    std::vector<int> dofCodes(kVivMaxDofsPerNode, 0);
    const Eigen::Index n = (Eigen::Index)p.active.size();
    VivMatrix k(n, n), m(n, n);
    k.setFromTriplets(p.stiffness.begin(), p.stiffness.end());
    m.setFromTriplets(p.mass.begin(), p.mass.end());
    std::vector<double> eigenvalues;
    Eigen::MatrixXd vectors;
    // Without any mass the generalized problem has no eigenvalues to find.
    if (n > 0 && !(m.diagonal().cwiseAbs().sum() > 0))
        return VivInconsistent;
    status = VivLanczos(k, m, modes, eigenvalues, vectors);
    const std::string job = JobName();
    LogLine(job, "lanczos: equations " + std::to_string(n) + ", modes " +
                     std::to_string(eigenvalues.size()) + ", status " + std::to_string(status));
    if (status != VivOk)
        return status;
    return WriteEigenFiles(job, p, eigenvalues, vectors);
}

int Solve(int nodes, int elements, int dofs, const int* dofCodes, double tolerance, int step,
          int analysisType, double* solution) {
    if (!Viv.cb.eleinf || !Viv.cb.elemat || !Viv.cb.getf || nodes < 0 || elements < 0 ||
        dofs < 1 || dofs > kVivMaxDofsPerNode)
        return VivInconsistent;
    Viv.abort = false;
    Pulled p;
    p.nodes = nodes;
    p.dofs = dofs;
    p.equations = nodes * dofs;
    std::fill(solution, solution + p.equations, 0.0);
    if (analysisType == 1000) {
        Viv.kept.reset();
        int status = Lanczos(p, elements);
        if (status == VivOk)
            status = PullLoads(p, dofCodes);
        return status;
    }
    const std::string job = JobName();
    std::unique_ptr<KeptFactor> fresh;
    KeptFactor* f = Viv.kept.get();
    if (step != 2 || !f || f->equations != p.equations) {
        Viv.kept.reset();
        double start = Now();
        int status = PullStiffness(p, elements);
        if (status != VivOk)
            return status;
        fresh = std::make_unique<KeptFactor>();
        f = fresh.get();
        f->equations = p.equations;
        f->active = p.active;
        f->compress = p.compress;
        const Eigen::Index n = (Eigen::Index)p.active.size();
        f->matrix.resize(n, n);
        f->matrix.setFromTriplets(p.stiffness.begin(), p.stiffness.end());
        p.stiffness.clear();
        p.stiffness.shrink_to_fit();
        char line[160];
        std::snprintf(line, sizeof line, "matrix: equations %zu, entries %ld, %.3f s",
                      f->active.size(), (long)f->matrix.nonZeros(), Now() - start);
        LogLine(job, line);
        f->direct = SolveMode() == 4;
        status = Prepare(*f, dofs, job);
        if (status != VivOk)
            return status;
    } else {
        p.active = f->active;
        p.compress = f->compress;
    }
    int status = PullLoads(p, dofCodes);
    if (status != VivOk)
        return status;
    VivVector x;
    status = SolveWith(*f, p.load, tolerance, x, job);
    if (status != VivOk)
        return status;
    for (size_t a = 0; a < f->active.size(); ++a)
        solution[f->active[a]] = x[(Eigen::Index)a];
    if (fresh && step == 1)
        Viv.kept = std::move(fresh);
    else if (f->direct && !f->ldlt && step != 2 && Viv.cholesky)
        Viv.cholesky->ReleaseValues(); // only the analysis waits for the next solve
    return VivOk;
}

} // namespace

extern "C" {

VIV_EXPORT void initFuncPtrs(VivAnyFn, VivIterationMonitorFn monitor, VivPairFn pair, VivAnyFn,
                             VivAnyFn, VivMemoryLimitFn memoryLimit) {
    Viv.cb.monitor = monitor;
    Viv.cb.memoryLimit = memoryLimit;
    (void)pair;
}

VIV_EXPORT void initFuncPtrs1(VivSolveModeFn solveMode, VivThreadUseFn threadUse, VivAnyFn,
                              VivAnyFn, VivOneFn, VivAnyFn, VivAnyFn, VivAnyFn) {
    Viv.cb.solveMode = solveMode;
    Viv.cb.threadUse = threadUse;
}

VIV_EXPORT void initInterfaceFuncPtrs(
    VivElementInfoFn eleinf, VivElementMatrixFn elemat, VivNextNodeValueFn getbc,
    VivNextNodeValueFn getf, VivCountPairFn, VivIntFn, VivCountPairFn, VivIntFn,
    VivJobNameFn getjob, VivAnyFn, VivAnyFn, VivDummyValueFn, VivAnyFn, VivAnyFn, VivIntFn,
    VivAnyFn, VivAnyFn, VivDoubleFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
    VivAnyFn, VivAnyFn, VivIntFn fastMode, VivIntFn, VivNextMaterialFn, VivIntFn) {
    Viv.cb.eleinf = eleinf;
    Viv.cb.elemat = elemat;
    Viv.cb.getbc = getbc;
    Viv.cb.getf = getf;
    Viv.cb.getjob = getjob;
    Viv.cb.fastMode = fastMode;
}

VIV_EXPORT void initFuncPtrs2(VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
                              VivAnyFn, VivAnyFn) {}

VIV_EXPORT void initInterfaceFuncPtrs2(VivControlBlocksFn controlBlocks, VivElementMassFn elemass,
                                       VivNextDensityFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
                                       VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
                                       VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn) {
    Viv.cb.controlBlocks = controlBlocks;
    Viv.cb.elemass = elemass;
}

VIV_EXPORT void viviriViaFuncs(int* nNodes, int* nElems, int* nDofPerNode, int* lDofPerNode,
                               double* pccgThresh, double*, int* multStepF, int* analysisType,
                               int*, double* uInitVec, double*, double*, double*, double*,
                               double*, double*, int*, int* status) {
    if (*multStepF == -1) {
        Viv.kept.reset();
        if (Viv.cholesky)
            Viv.cholesky->ReleaseValues();
        *status = VivOk;
        return;
    }
    try {
        *status = Solve(*nNodes, *nElems, *nDofPerNode, lDofPerNode, *pccgThresh, *multStepF,
                        *analysisType, uInitVec);
    } catch (const std::bad_alloc&) {
        Viv.kept.reset();
        Viv.cholesky.reset();
        *status = VivNoMemory;
    } catch (...) {
        Viv.kept.reset();
        Viv.cholesky.reset();
        *status = VivFatal;
    }
}

VIV_EXPORT void abortpcg(void) {
    Viv.abort = true;
}

} // extern "C"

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
#include <cstdint>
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

// The element matrices of one pass as the call-backs delivered them: per element its
// equation indices (1-based, 0 not solved) and its packed lower triangle.
struct ElementMatrices {
    std::vector<int64_t> indexStart{0}, valueStart{0}; // per element, + 1
    std::vector<int> indices;
    std::vector<double> packed;

    int Count() const { return (int)indexStart.size() - 1; }
    // Appends one element; false when an index lies outside 0 .. equations.
    bool Add(int count, const int* index, const double* values, int equations) {
        for (int r = 0; r < count; ++r)
            if (index[r] < 0 || index[r] > equations)
                return false;
        indices.insert(indices.end(), index, index + count);
        packed.insert(packed.end(), values, values + (size_t)count * (count + 1) / 2);
        indexStart.push_back((int64_t)indices.size());
        valueStart.push_back((int64_t)packed.size());
        return true;
    }
};

// The model of one solve, pulled through the call-backs.
struct Pulled {
    int nodes = 0, dofs = 0, equations = 0;
    int lowestNode = 0; // lowest node that an element or a load named
    std::vector<int> compress, active;
    ElementMatrices stiffness, mass;
    VivVector load; // compressed
};

// Sums the element matrices into the symmetric matrix over the compressed equations (both
// triangles stored, rows ascending; every coupling an element names is an entry, zero or
// not, so that the pattern follows the mesh alone). Columns are assembled in slices on the
// team, each slice gathering from the elements that hold its equations.
VivMatrix Assemble(const ElementMatrices& m, const std::vector<int>& compress, int n,
                   VivTeam& team) {
    const int elements = m.Count();
    // Element entries of each compressed column: (element, local row).
    std::vector<int64_t> columnStart((size_t)n + 1, 0);
    for (int e = 0; e < elements; ++e)
        for (int64_t q = m.indexStart[(size_t)e]; q < m.indexStart[(size_t)e + 1]; ++q)
            if (m.indices[(size_t)q] > 0 && compress[(size_t)m.indices[(size_t)q] - 1] >= 0)
                ++columnStart[(size_t)compress[(size_t)m.indices[(size_t)q] - 1] + 1];
    for (int c = 0; c < n; ++c)
        columnStart[(size_t)c + 1] += columnStart[(size_t)c];
    std::vector<int> holder((size_t)columnStart[(size_t)n]), local(holder.size());
    {
        std::vector<int64_t> fill(columnStart.begin(), columnStart.end() - 1);
        for (int e = 0; e < elements; ++e)
            for (int64_t q = m.indexStart[(size_t)e]; q < m.indexStart[(size_t)e + 1]; ++q)
                if (m.indices[(size_t)q] > 0 &&
                    compress[(size_t)m.indices[(size_t)q] - 1] >= 0) {
                    const int64_t at = fill[(size_t)compress[(size_t)m.indices[(size_t)q] - 1]]++;
                    holder[(size_t)at] = e;
                    local[(size_t)at] = (int)(q - m.indexStart[(size_t)e]);
                }
    }
    // Columns slice by slice: rows and values per slice, then one copy into the matrix.
    constexpr int kSlice = 2048;
    const int slices = (n + kSlice - 1) / kSlice;
    std::vector<std::vector<int>> sliceRows((size_t)slices);
    std::vector<std::vector<double>> sliceValues((size_t)slices);
    std::vector<std::vector<int>> sliceCounts((size_t)slices);
    struct Scratch {
        std::vector<double> sum;
        std::vector<int> mark, rows;
    };
    std::vector<Scratch> scratch((size_t)team.Size());
    team.Run(slices, [&](int slice, int worker) {
        Scratch& w = scratch[(size_t)worker];
        if (w.sum.empty()) {
            w.sum.assign((size_t)n, 0.0);
            w.mark.assign((size_t)n, -1);
        }
        const int c0 = slice * kSlice, c1 = std::min(n, c0 + kSlice);
        auto& rows = sliceRows[(size_t)slice];
        auto& values = sliceValues[(size_t)slice];
        auto& counts = sliceCounts[(size_t)slice];
        for (int c = c0; c < c1; ++c) {
            w.rows.clear();
            for (int64_t h = columnStart[(size_t)c]; h < columnStart[(size_t)c + 1]; ++h) {
                const int e = holder[(size_t)h], r = local[(size_t)h];
                const int* index = m.indices.data() + m.indexStart[(size_t)e];
                const double* packed = m.packed.data() + m.valueStart[(size_t)e];
                const int count = (int)(m.indexStart[(size_t)e + 1] - m.indexStart[(size_t)e]);
                for (int s = 0; s < count; ++s) {
                    if (index[s] <= 0)
                        continue;
                    const int row = compress[(size_t)index[s] - 1];
                    if (row < 0)
                        continue;
                    const int hi = std::max(r, s), lo = std::min(r, s);
                    if (w.mark[(size_t)row] != c) {
                        w.mark[(size_t)row] = c;
                        w.sum[(size_t)row] = 0.0;
                        w.rows.push_back(row);
                    }
                    w.sum[(size_t)row] += packed[(size_t)hi * (hi + 1) / 2 + lo];
                }
            }
            std::sort(w.rows.begin(), w.rows.end());
            for (int row : w.rows) {
                rows.push_back(row);
                values.push_back(w.sum[(size_t)row]);
            }
            counts.push_back((int)w.rows.size());
        }
    });
    std::vector<int64_t> sliceStart((size_t)slices + 1, 0);
    for (int k = 0; k < slices; ++k)
        sliceStart[(size_t)k + 1] = sliceStart[(size_t)k] + (int64_t)sliceRows[(size_t)k].size();
    if (sliceStart[(size_t)slices] > INT32_MAX)
        throw std::bad_alloc(); // beyond the matrix's 32-bit indices
    VivMatrix a(n, n);
    a.resizeNonZeros((Eigen::Index)sliceStart[(size_t)slices]);
    int* outer = a.outerIndexPtr();
    outer[0] = 0;
    for (int k = 0; k < slices; ++k) {
        int at = (int)sliceStart[(size_t)k];
        for (size_t c = 0; c < sliceCounts[(size_t)k].size(); ++c) {
            at += sliceCounts[(size_t)k][c];
            outer[(size_t)k * kSlice + c + 1] = at;
        }
    }
    team.Run(slices, [&](int k, int) {
        std::copy(sliceRows[(size_t)k].begin(), sliceRows[(size_t)k].end(),
                  a.innerIndexPtr() + sliceStart[(size_t)k]);
        std::copy(sliceValues[(size_t)k].begin(), sliceValues[(size_t)k].end(),
                  a.valuePtr() + sliceStart[(size_t)k]);
        std::vector<int>().swap(sliceRows[(size_t)k]);
        std::vector<double>().swap(sliceValues[(size_t)k]);
    });
    return a;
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
        if (!p.stiffness.Add(count, indices.data(), packed.data(), p.equations))
            return VivInconsistent;
        for (int r = 0; r < count; ++r)
            if (indices[r] > 0)
                used[indices[r] - 1] = 1;
    }
    p.compress.assign((size_t)p.equations, -1);
    p.active.clear();
    for (int eq = 0; eq < p.equations; ++eq)
        if (used[eq]) {
            p.compress[eq] = (int)p.active.size();
            p.active.push_back(eq);
        }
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
    // The caller's memory limit (megabytes): a factor whose values alone would pass it is
    // refused before any of it is allocated.
    const double limit = Viv.cb.memoryLimit ? Viv.cb.memoryLimit() : 0.0;
    const double needed = cholesky->FactorEntries() * sizeof(double) / 1e6;
    if (limit > 0 && needed > limit) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "direct: the factor needs %.4g MB, more than the limit of %.4g MB", needed,
                      limit);
        LogLine(job, line);
        return VivNoMemory;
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
    VivTeam team(ThreadCount());
    const int status = VivPcg(f.matrix, f.pre, load, tolerance > 0 ? tolerance : 1e-6,
                              maxIterations, monitor, x, &iterations, &team);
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
        if (!p.mass.Add(count, indices.data(), packed.data(), p.equations))
            return VivInconsistent;
    }
    // Fixed DOFs and loads are pulled too, so the program's cursors end their passes.
    std::vector<int> dofCodes(kVivMaxDofsPerNode, 0);
    const Eigen::Index n = (Eigen::Index)p.active.size();
    VivTeam team(ThreadCount());
    const VivMatrix k = Assemble(p.stiffness, p.compress, (int)n, team);
    const VivMatrix m = Assemble(p.mass, p.compress, (int)n, team);
    std::vector<double> eigenvalues;
    Eigen::MatrixXd vectors;
    // Without any mass the generalized problem has no eigenvalues to find.
    if (n > 0 && !(m.diagonal().cwiseAbs().sum() > 0))
        return VivInconsistent;
    // Control value 1: 0 vibration (the mass pass delivers M), 3 buckling (it delivers the
    // load's geometric stiffness, negated: K x = lambda G x with positive factors).
    const bool buckling = mask[1] && values[1] == 3;
    status = buckling ? VivLanczosBuckling(k, m, modes, eigenvalues, vectors)
                      : VivLanczos(k, m, modes, eigenvalues, vectors);
    // A pair that does not satisfy its equation is no result.
    double residual = 0;
    if (status == VivOk) {
        residual = VivEigenResidual(k, m, eigenvalues, vectors);
        if (!(residual <= kVivEigenResidual))
            status = VivNotConverged;
    }
    const std::string job = JobName();
    char worst[32];
    std::snprintf(worst, sizeof worst, "%.3g", residual);
    LogLine(job, std::string(buckling ? "lanczos buckling" : "lanczos") + ": equations " +
                     std::to_string(n) + ", modes " + std::to_string(eigenvalues.size()) +
                     ", residual " + worst + ", status " + std::to_string(status));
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
        {
            VivTeam team(ThreadCount());
            f->matrix = Assemble(p.stiffness, p.compress, (int)n, team);
        }
        p.stiffness = ElementMatrices();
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

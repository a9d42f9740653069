// Supernodal Cholesky factorisation L L^T = P A P^T of the direct route.
//
// Design note.
//   Analysis (once per pattern): the graph of the nodes (all unknowns of a node share their
//   couplings) is ordered by METIS nested dissection through CHOLMOD; the node order,
//   expanded to unknowns, goes to CHOLMOD's supernodal symbolic analysis, which postorders
//   it and returns the supernodes: contiguous column ranges k1..k2-1 whose columns share
//   one row structure (rows ascending, the first k2 - k1 being the columns themselves).
//   The factor of supernode s is a dense column-major panel of nsrow x nscol values.
//   From this the analysis derives, and keeps for every later factorisation of the same
//   pattern: the supernodal elimination tree (parent of s = supernode of its first
//   off-diagonal row; parent index > child index), the update lists (for each supernode s,
//   the descendants d with rows in s's columns, with the position of the first such row in
//   d), and the place in the factor of every entry of the lower triangle of P A P^T.
//
//   Numeric factorisation (left-looking): supernode s first receives A's values, then
//   subtracts the update L_d(rows >= k1) L_d(rows in k1..k2-1)^T of each descendant on its
//   update list, then factorises its diagonal block (dpotrf) and divides the rows below
//   (dtrsm). A supernode needs only its descendants, which are finished before it when:
//     1. the subtrees of the lower tree run one per thread, each in ascending (post)order;
//     2. the top of the tree, where few large supernodes remain, runs after all subtrees,
//        one supernode at a time, the whole team sharing each one's work in column blocks
//        and row slices that write disjoint parts of the panel.
//   BLAS runs on one thread inside each item; the team's waits block, so a busy machine
//   slows the factorisation in proportion instead of stalling it.
//
//   Pivots: a pivot (the diagonal before its square root) at most kVivSingularPivot of the
//   matrix diagonal it started from makes the matrix singular; dpotrf stops at the first
//   non-positive pivot and leaves it in place, so a failure is told apart: near zero is
//   singular, clearly negative is indefinite (the caller then takes an LDL^T route).
#include "viviri/viviri_direct.h"

#include <suitesparse/cholmod.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <new>
#include <queue>

extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc, size_t, size_t);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* beta,
            double* c, const int* ldc, size_t, size_t);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb, size_t, size_t, size_t, size_t);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n,
            const double* a, const int* lda, double* x, const int* incx, size_t, size_t,
            size_t);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx,
            const double* beta, double* y, const int* incy, size_t);
}

namespace {

constexpr int kBlock = 128;      // column block of the supernodes at the top of the tree
constexpr int kRowSlice = 512;   // row slice of their work items
constexpr int kMinGraphForMetis = 64; // smaller node graphs are ordered by minimum degree

// BLAS on one thread while the team works: an OpenBLAS of its own would start threads of
// its own inside every item. Other BLAS builds have no such call and run on one thread.
class SingleThreadedBlas {
public:
    SingleThreadedBlas() {
        static auto set = reinterpret_cast<void (*)(int)>(
            ::dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
        static auto get =
            reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
        set_ = set;
        if (set_ && get) {
            previous_ = get();
            set_(1);
        }
    }
    ~SingleThreadedBlas() {
        if (set_ && previous_ > 0)
            set_(previous_);
    }

private:
    void (*set_)(int) = nullptr;
    int previous_ = 0;
};

// A thread's workspace: the row map of the supernode it works on and the update buffer.
struct Workspace {
    std::vector<int> map; // global row -> local row of `owner`
    int owner = -1;
    std::vector<double> update;
};

void Gemm(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda,
          const double* b, int ldb, double beta, double* c, int ldc) {
    dgemm_(&ta, &tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

} // namespace

struct VivSupernodal::Symbolic {
    int n = 0, nsuper = 0;
    std::vector<int> super;            // first column of each supernode; nsuper + 1
    std::vector<int64_t> rowStart;     // start of each supernode's rows; nsuper + 1
    std::vector<int64_t> valueStart;   // start of each supernode's panel; nsuper + 1
    std::vector<int> rows;             // row structures, ascending per supernode
    std::vector<int> perm;             // factor column k is matrix row perm[k]
    std::vector<int> columnSuper;      // supernode of each factor column
    std::vector<int> parent;           // -1 at a root
    std::vector<int> updateStart;      // update lists, nsuper + 1
    std::vector<int> updateSource;     // descendant
    std::vector<int> updateRow;        // its first row >= the target's first column
    std::vector<int64_t> toFactor;     // per entry of the matrix: place in the factor, -1 above
    std::vector<int> diagonalEntry;    // per factor column: the matrix entry of its diagonal
    std::vector<int> outer, inner;     // the analysed pattern
    int64_t factorSize = 0;
    double entries = 0, flops = 0;
    // The schedule for a team size.
    int scheduledFor = 0;
    std::vector<std::vector<int>> subtrees; // ascending supernodes, heaviest subtree first
    std::vector<int> top;                   // ascending

    int Cols(int s) const { return super[s + 1] - super[s]; }
    int Rows(int s) const { return (int)(rowStart[s + 1] - rowStart[s]); }
    const int* RowsOf(int s) const { return rows.data() + rowStart[s]; }
    void Schedule(int threads);
};

VivSupernodal::VivSupernodal() = default;
VivSupernodal::~VivSupernodal() = default;

double VivSupernodal::FactorEntries() const {
    return sym_ ? sym_->entries : 0;
}
double VivSupernodal::Flops() const {
    return sym_ ? sym_->flops : 0;
}

bool VivSupernodal::SamePattern(const VivMatrix& a) const {
    if (!sym_ || a.rows() != sym_->n || !a.isCompressed() ||
        (size_t)a.nonZeros() != sym_->inner.size())
        return false;
    return std::equal(sym_->outer.begin(), sym_->outer.end(), a.outerIndexPtr()) &&
           std::equal(sym_->inner.begin(), sym_->inner.end(), a.innerIndexPtr());
}

// Analysis -----------------------------------------------------------------------------

namespace {

// CHOLMOD's workspace for one analysis.
struct Cholmod {
    cholmod_common c;
    Cholmod() {
        cholmod_l_start(&c);
        c.print = 0;
    }
    ~Cholmod() { cholmod_l_finish(&c); }
};

// The node order of the graph of `groups` over the pattern of `a` (METIS nested
// dissection), expanded to unknowns; empty when the graph is too small or METIS fails.
std::vector<SuiteSparse_long> NodeGraphOrder(const VivMatrix& a, const std::vector<int>& groups,
                                             Cholmod& cm) {
    const int n = (int)a.rows();
    std::vector<int> id(n), first;
    {
        std::vector<int> seen;
        int count = 0;
        int largest = 0;
        for (int g : groups)
            largest = std::max(largest, g);
        seen.assign((size_t)largest + 1, -1);
        for (int i = 0; i < n; ++i) {
            int& s = seen[(size_t)groups[i]];
            if (s < 0)
                s = count++;
            id[i] = s;
        }
        if (count < kMinGraphForMetis)
            return {};
        first.assign((size_t)count + 1, 0);
    }
    const int ng = (int)first.size() - 1;
    // Lower-triangle edges of the node graph (duplicates are summed away by CHOLMOD).
    size_t edges = 0;
    for (int j = 0; j < n; ++j)
        for (VivMatrix::InnerIterator it(a, j); it; ++it)
            if (id[it.row()] >= id[j])
                ++edges;
    cholmod_triplet* t =
        cholmod_l_allocate_triplet(ng, ng, edges, -1, CHOLMOD_PATTERN, &cm.c);
    if (!t)
        throw std::bad_alloc();
    auto* ti = static_cast<SuiteSparse_long*>(t->i);
    auto* tj = static_cast<SuiteSparse_long*>(t->j);
    size_t k = 0;
    for (int j = 0; j < n; ++j)
        for (VivMatrix::InnerIterator it(a, j); it; ++it)
            if (id[it.row()] >= id[j]) {
                ti[k] = id[it.row()];
                tj[k] = id[j];
                ++k;
            }
    t->nnz = k;
    cholmod_sparse* g = cholmod_l_triplet_to_sparse(t, k, &cm.c);
    cholmod_l_free_triplet(&t, &cm.c);
    if (!g)
        throw std::bad_alloc();
    std::vector<SuiteSparse_long> nodeOrder((size_t)ng);
    const bool ok = cholmod_l_metis(g, nullptr, 0, 0, nodeOrder.data(), &cm.c) != 0;
    cholmod_l_free_sparse(&g, &cm.c);
    if (!ok)
        return {};
    // Unknowns of each node, ascending.
    for (int i = 0; i < n; ++i)
        ++first[(size_t)id[i] + 1];
    for (int g2 = 0; g2 < ng; ++g2)
        first[(size_t)g2 + 1] += first[(size_t)g2];
    std::vector<int> members((size_t)n), fill(first.begin(), first.end() - 1);
    for (int i = 0; i < n; ++i)
        members[(size_t)fill[(size_t)id[i]]++] = i;
    std::vector<SuiteSparse_long> order;
    order.reserve((size_t)n);
    for (SuiteSparse_long node : nodeOrder)
        for (int m = first[(size_t)node]; m < first[(size_t)node + 1]; ++m)
            order.push_back(members[(size_t)m]);
    return order;
}

} // namespace

int VivSupernodal::Analyze(const VivMatrix& a, const std::vector<int>& groups) {
    sym_.reset();
    values_.reset();
    auto s = std::make_unique<Symbolic>();
    const int n = (int)a.rows();
    s->n = n;
    s->outer.assign(a.outerIndexPtr(), a.outerIndexPtr() + n + 1);
    s->inner.assign(a.innerIndexPtr(), a.innerIndexPtr() + a.nonZeros());
    if (n == 0) {
        s->super.assign(1, 0);
        s->rowStart.assign(1, 0);
        s->valueStart.assign(1, 0);
        sym_ = std::move(s);
        return VivOk;
    }
    Cholmod cm;
    std::vector<SuiteSparse_long> order = NodeGraphOrder(a, groups, cm);
    // The lower triangle's pattern.
    size_t lower = 0;
    for (int j = 0; j < n; ++j)
        for (VivMatrix::InnerIterator it(a, j); it; ++it)
            lower += it.row() >= j;
    cholmod_sparse* A = cholmod_l_allocate_sparse(n, n, lower, 1, 1, -1, CHOLMOD_PATTERN, &cm.c);
    if (!A)
        throw std::bad_alloc();
    auto* Ap = static_cast<SuiteSparse_long*>(A->p);
    auto* Ai = static_cast<SuiteSparse_long*>(A->i);
    size_t k = 0;
    for (int j = 0; j < n; ++j) {
        Ap[j] = (SuiteSparse_long)k;
        for (VivMatrix::InnerIterator it(a, j); it; ++it)
            if (it.row() >= j)
                Ai[k++] = it.row();
    }
    Ap[n] = (SuiteSparse_long)k;
    cm.c.supernodal = CHOLMOD_SUPERNODAL;
    cm.c.postorder = 1;
    cm.c.nmethods = 1;
    cm.c.method[0].ordering = order.empty() ? CHOLMOD_AMD : CHOLMOD_GIVEN;
    cholmod_factor* L =
        cholmod_l_analyze_p(A, order.empty() ? nullptr : order.data(), nullptr, 0, &cm.c);
    cholmod_l_free_sparse(&A, &cm.c);
    if (!L) {
        if (cm.c.status == CHOLMOD_OUT_OF_MEMORY || cm.c.status == CHOLMOD_TOO_LARGE)
            return VivNoMemory;
        return VivFactorFailed;
    }
    if (!L->is_super) {
        cholmod_l_free_factor(&L, &cm.c);
        return VivFactorFailed;
    }
    const int nsuper = (int)L->nsuper;
    s->nsuper = nsuper;
    const auto* Lsuper = static_cast<const SuiteSparse_long*>(L->super);
    const auto* Lpi = static_cast<const SuiteSparse_long*>(L->pi);
    const auto* Lpx = static_cast<const SuiteSparse_long*>(L->px);
    const auto* Ls = static_cast<const SuiteSparse_long*>(L->s);
    const auto* Lperm = static_cast<const SuiteSparse_long*>(L->Perm);
    s->super.assign(Lsuper, Lsuper + nsuper + 1);
    s->rowStart.assign(Lpi, Lpi + nsuper + 1);
    s->valueStart.assign(Lpx, Lpx + nsuper + 1);
    s->rows.assign(Ls, Ls + Lpi[nsuper]);
    s->perm.assign(Lperm, Lperm + n);
    s->factorSize = (int64_t)Lpx[nsuper];
    cholmod_l_free_factor(&L, &cm.c);

    // Tree, update lists, sizes.
    s->columnSuper.assign((size_t)n, 0);
    for (int t = 0; t < nsuper; ++t)
        std::fill(s->columnSuper.begin() + s->super[t], s->columnSuper.begin() + s->super[t + 1],
                  t);
    s->parent.assign((size_t)nsuper, -1);
    s->updateStart.assign((size_t)nsuper + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> fill;
        if (pass == 1) {
            for (int t = 0; t < nsuper; ++t)
                s->updateStart[(size_t)t + 1] += s->updateStart[(size_t)t];
            s->updateSource.resize((size_t)s->updateStart[(size_t)nsuper]);
            s->updateRow.resize((size_t)s->updateStart[(size_t)nsuper]);
            fill.assign(s->updateStart.begin(), s->updateStart.end() - 1);
        }
        for (int d = 0; d < nsuper; ++d) {
            const int* R = s->RowsOf(d);
            int last = -1;
            for (int p = s->Cols(d); p < s->Rows(d); ++p) {
                const int t = s->columnSuper[(size_t)R[p]];
                if (t == last)
                    continue;
                last = t;
                if (pass == 0) {
                    if (p == s->Cols(d))
                        s->parent[(size_t)d] = t;
                    ++s->updateStart[(size_t)t + 1];
                } else {
                    const int at = fill[(size_t)t]++;
                    s->updateSource[(size_t)at] = d;
                    s->updateRow[(size_t)at] = p;
                }
            }
        }
    }
    for (int t = 0; t < nsuper; ++t) {
        const double cols = s->Cols(t), rows = s->Rows(t);
        s->entries += cols * rows - cols * (cols - 1) / 2;
        for (int c = 0; c < s->Cols(t); ++c)
            s->flops += (rows - c) * (rows - c);
    }

    // Place of every matrix entry in the factor.
    std::vector<int> inverse((size_t)n);
    for (int q = 0; q < n; ++q)
        inverse[(size_t)s->perm[(size_t)q]] = q;
    s->toFactor.assign((size_t)a.nonZeros(), -1);
    s->diagonalEntry.assign((size_t)n, -1);
    const int* outer = a.outerIndexPtr();
    const int* inner = a.innerIndexPtr();
    for (int j = 0; j < n; ++j) {
        const int pj = inverse[(size_t)j];
        const int t = s->columnSuper[(size_t)pj];
        const int* R = s->RowsOf(t);
        const int nsrow = s->Rows(t);
        for (int q = outer[j]; q < outer[j + 1]; ++q) {
            const int pi = inverse[(size_t)inner[q]];
            if (pi < pj)
                continue;
            const int local = (int)(std::lower_bound(R, R + nsrow, pi) - R);
            s->toFactor[(size_t)q] = s->valueStart[(size_t)t] +
                                     (int64_t)(pj - s->super[(size_t)t]) * nsrow + local;
            if (pi == pj)
                s->diagonalEntry[(size_t)pj] = q;
        }
    }
    sym_ = std::move(s);
    return VivOk;
}

// Schedule: subtrees of the lower tree for single threads, the rest on the whole team.
void VivSupernodal::Symbolic::Schedule(int threads) {
    scheduledFor = threads;
    subtrees.clear();
    top.clear();
    std::vector<double> work((size_t)nsuper, 0.0);
    for (int t = 0; t < nsuper; ++t) {
        for (int c = 0; c < Cols(t); ++c)
            work[(size_t)t] += (double)(Rows(t) - c) * (Rows(t) - c);
        if (parent[(size_t)t] >= 0)
            work[(size_t)parent[(size_t)t]] += work[(size_t)t]; // children come first
    }
    std::vector<char> isTop((size_t)nsuper, 0);
    if (threads > 1) {
        std::vector<int> childStart((size_t)nsuper + 1, 0), children((size_t)nsuper);
        for (int t = 0; t < nsuper; ++t)
            if (parent[(size_t)t] >= 0)
                ++childStart[(size_t)parent[(size_t)t] + 1];
        for (int t = 0; t < nsuper; ++t)
            childStart[(size_t)t + 1] += childStart[(size_t)t];
        std::vector<int> fill(childStart.begin(), childStart.end() - 1);
        for (int t = 0; t < nsuper; ++t)
            if (parent[(size_t)t] >= 0)
                children[(size_t)fill[(size_t)parent[(size_t)t]]++] = t;
        auto lighter = [&](int x, int y) { return work[(size_t)x] < work[(size_t)y]; };
        std::priority_queue<int, std::vector<int>, decltype(lighter)> open(lighter);
        double openWork = 0;
        for (int t = 0; t < nsuper; ++t)
            if (parent[(size_t)t] < 0) {
                open.push(t);
                openWork += work[(size_t)t];
            }
        // Split the heaviest subtree while it outweighs a third of a thread's share.
        while (!open.empty()) {
            const int h = open.top();
            if ((int)open.size() >= threads && work[(size_t)h] <= openWork / (3.0 * threads))
                break;
            open.pop();
            isTop[(size_t)h] = 1;
            openWork -= work[(size_t)h];
            for (int c = childStart[(size_t)h]; c < childStart[(size_t)h + 1]; ++c) {
                open.push(children[(size_t)c]);
                openWork += work[(size_t)children[(size_t)c]];
            }
        }
    }
    std::vector<int> root((size_t)nsuper, -1), slot((size_t)nsuper, -1);
    std::vector<int> roots;
    for (int t = nsuper - 1; t >= 0; --t) {
        if (isTop[(size_t)t])
            continue;
        const int p = parent[(size_t)t];
        root[(size_t)t] = p < 0 || isTop[(size_t)p] ? t : root[(size_t)p];
        if (root[(size_t)t] == t)
            roots.push_back(t);
    }
    std::sort(roots.begin(), roots.end(),
              [&](int x, int y) { return work[(size_t)x] > work[(size_t)y]; });
    subtrees.resize(roots.size());
    for (size_t r = 0; r < roots.size(); ++r)
        slot[(size_t)roots[r]] = (int)r;
    for (int t = 0; t < nsuper; ++t) {
        if (isTop[(size_t)t])
            top.push_back(t);
        else
            subtrees[(size_t)slot[(size_t)root[(size_t)t]]].push_back(t);
    }
}

// Numeric factorisation ------------------------------------------------------------------

namespace {

struct NumericContext {
    const VivSupernodal* owner;
    double* values;
    std::atomic<int> failedColumn{INT_MAX};
};

} // namespace

int VivSupernodal::Factor(const VivMatrix& a, VivTeam& team) {
    Symbolic& S = *sym_;
    const int n = S.n;
    if (n == 0)
        return VivOk;
    SingleThreadedBlas blas;
    if (!values_)
        values_.reset(new double[(size_t)S.factorSize]);
    double* X = values_.get();
    const int64_t size = S.factorSize;
    const int64_t chunk = 1 << 20;
    team.Run((int)((size + chunk - 1) / chunk), [&](int item, int) {
        const int64_t from = item * chunk, to = std::min(size, from + chunk);
        std::fill(X + from, X + to, 0.0);
    });
    const double* A = a.valuePtr();
    const int columnsPerItem = 4096;
    team.Run((n + columnsPerItem - 1) / columnsPerItem, [&](int item, int) {
        const int j1 = std::min(n, (item + 1) * columnsPerItem);
        for (int q = S.outer[(size_t)item * columnsPerItem]; q < S.outer[(size_t)j1]; ++q)
            if (S.toFactor[(size_t)q] >= 0)
                X[S.toFactor[(size_t)q]] = A[q];
    });
    if (S.scheduledFor != team.Size())
        S.Schedule(team.Size());

    std::atomic<int> failed{INT_MAX}; // the lowest failing column found
    std::vector<Workspace> spaces((size_t)team.Size());
    auto fail = [&](int column) {
        int seen = failed.load();
        while (column < seen && !failed.compare_exchange_weak(seen, column)) {
        }
    };
    auto mapRows = [&](Workspace& w, int t) {
        if (w.owner == t)
            return;
        if (w.map.empty())
            w.map.assign((size_t)n, 0);
        const int* R = S.RowsOf(t);
        for (int i = 0; i < S.Rows(t); ++i)
            w.map[(size_t)R[i]] = i;
        w.owner = t;
    };
    // Subtracts the updates of t's descendants from local columns lc0..lc1-1, local rows
    // lr0..lr1-1 (lr0 >= lc0) of its panel.
    auto applyUpdates = [&](int t, int lc0, int lc1, int lr0, int lr1, Workspace& w) {
        const int k1 = S.super[(size_t)t], nsrow = S.Rows(t);
        const int* R = S.RowsOf(t);
        double* Lt = X + S.valueStart[(size_t)t];
        const int c0 = k1 + lc0, c1 = k1 + lc1, rowLow = R[lr0], rowHigh = R[lr1 - 1];
        for (int u = S.updateStart[(size_t)t]; u < S.updateStart[(size_t)t + 1]; ++u) {
            const int d = S.updateSource[(size_t)u];
            const int* Rd = S.RowsOf(d);
            const int nd = S.Rows(d), inner = S.Cols(d);
            const int q1 = (int)(std::lower_bound(Rd + S.updateRow[(size_t)u], Rd + nd, c0) - Rd);
            const int q2 = (int)(std::lower_bound(Rd + q1, Rd + nd, c1) - Rd);
            if (q1 == q2)
                continue;
            const int r1 = (int)(std::lower_bound(Rd + q1, Rd + nd, rowLow) - Rd);
            const int r2 = (int)(std::upper_bound(Rd + r1, Rd + nd, rowHigh) - Rd);
            if (r1 >= r2)
                continue;
            const int m = r2 - r1, k = q2 - q1;
            if (w.update.size() < (size_t)m * k)
                w.update.resize((size_t)m * k);
            double* C = w.update.data();
            const double* Ld = X + S.valueStart[(size_t)d];
            if (r1 == q1 && m >= k) {
                const char lo = 'L', no = 'N';
                const double one = 1, zero = 0;
                dsyrk_(&lo, &no, &k, &inner, &one, Ld + q1, &nd, &zero, C, &m, 1, 1);
                if (m > k)
                    Gemm('N', 'T', m - k, k, inner, 1, Ld + q1 + k, nd, Ld + q1, nd, 0, C + k, m);
            } else {
                Gemm('N', 'T', m, k, inner, 1, Ld + r1, nd, Ld + q1, nd, 0, C, m);
            }
            for (int cc = 0; cc < k; ++cc) {
                const int column = Rd[q1 + cc];
                double* target = Lt + (size_t)(column - k1) * nsrow;
                const double* source = C + (size_t)cc * m;
                for (int rr = 0; rr < m; ++rr) {
                    const int row = Rd[r1 + rr];
                    if (row >= column)
                        target[w.map[(size_t)row]] -= source[rr];
                }
            }
        }
    };
    // Factorises the diagonal block of local columns lc0..lc0+width-1 in place; false
    // (and the failing column recorded) when it is not positive definite.
    auto potrf = [&](int t, int lc0, int width) {
        const int nsrow = S.Rows(t);
        double* D = X + S.valueStart[(size_t)t] + (size_t)lc0 * nsrow + lc0;
        const char lo = 'L';
        int info = 0;
        dpotrf_(&lo, &width, D, &nsrow, &info, 1);
        if (info > 0) {
            fail(S.super[(size_t)t] + lc0 + info - 1);
            return false;
        }
        return true;
    };
    auto trsm = [&](int t, int lc0, int width, int r0, int rows) {
        const int nsrow = S.Rows(t);
        double* Lt = X + S.valueStart[(size_t)t];
        const char r = 'R', lo = 'L', tr = 'T', no = 'N';
        const double one = 1;
        dtrsm_(&r, &lo, &tr, &no, &rows, &width, &one, Lt + (size_t)lc0 * nsrow + lc0, &nsrow,
               Lt + (size_t)lc0 * nsrow + r0, &nsrow, 1, 1, 1, 1);
    };
    // A supernode on one thread.
    auto factorNode = [&](int t, Workspace& w) {
        const int nscol = S.Cols(t), nsrow = S.Rows(t);
        if (S.updateStart[(size_t)t] < S.updateStart[(size_t)t + 1]) {
            mapRows(w, t);
            applyUpdates(t, 0, nscol, 0, nsrow, w);
        }
        if (potrf(t, 0, nscol) && nsrow > nscol)
            trsm(t, 0, nscol, nscol, nsrow - nscol);
    };
    // A supernode on the whole team: the updates in column blocks and row slices, then the
    // panel's blocked factorisation with its divisions and trailing updates in row slices.
    auto factorTop = [&](int t) {
        const int nscol = S.Cols(t), nsrow = S.Rows(t);
        double* Lt = X + S.valueStart[(size_t)t];
        struct Item {
            int lc0, lc1, lr0, lr1;
        };
        std::vector<Item> items;
        for (int lc0 = 0; lc0 < nscol; lc0 += kBlock)
            for (int lr0 = lc0; lr0 < nsrow; lr0 += kRowSlice)
                items.push_back(
                    {lc0, std::min(nscol, lc0 + kBlock), lr0, std::min(nsrow, lr0 + kRowSlice)});
        if (S.updateStart[(size_t)t] < S.updateStart[(size_t)t + 1])
            team.Run((int)items.size(), [&](int i, int worker) {
                Workspace& w = spaces[(size_t)worker];
                mapRows(w, t);
                applyUpdates(t, items[(size_t)i].lc0, items[(size_t)i].lc1, items[(size_t)i].lr0,
                             items[(size_t)i].lr1, w);
            });
        for (int lc0 = 0; lc0 < nscol; lc0 += kBlock) {
            const int lc1 = std::min(nscol, lc0 + kBlock), width = lc1 - lc0;
            if (!potrf(t, lc0, width))
                return;
            const int below = nsrow - lc1;
            if (below > 0)
                team.Run((below + kRowSlice - 1) / kRowSlice, [&](int i, int) {
                    const int r0 = lc1 + i * kRowSlice;
                    trsm(t, lc0, width, r0, std::min(kRowSlice, nsrow - r0));
                });
            items.clear();
            for (int b0 = lc1; b0 < nscol; b0 += kBlock)
                for (int r0 = b0; r0 < nsrow; r0 += kRowSlice)
                    items.push_back(
                        {b0, std::min(nscol, b0 + kBlock), r0, std::min(nsrow, r0 + kRowSlice)});
            team.Run((int)items.size(), [&](int i, int) {
                const Item& it = items[(size_t)i];
                Gemm('N', 'T', it.lr1 - it.lr0, it.lc1 - it.lc0, width, -1,
                     Lt + (size_t)lc0 * nsrow + it.lr0, nsrow, Lt + (size_t)lc0 * nsrow + it.lc0,
                     nsrow, 1, Lt + (size_t)it.lc0 * nsrow + it.lr0, nsrow);
            });
        }
    };

    team.Run((int)S.subtrees.size(), [&](int item, int worker) {
        for (int t : S.subtrees[(size_t)item]) {
            if (failed.load(std::memory_order_relaxed) != INT_MAX)
                return;
            factorNode(t, spaces[(size_t)worker]);
        }
    });
    for (int t : S.top) {
        if (failed.load() != INT_MAX)
            break;
        factorTop(t);
    }

    // Pivots against the diagonal they started from.
    auto diagonalOf = [&](int column) {
        const int q = S.diagonalEntry[(size_t)column];
        return q >= 0 ? std::fabs(A[q]) : 0.0;
    };
    auto pivotPlace = [&](int column) {
        const int t = S.columnSuper[(size_t)column], local = column - S.super[(size_t)t];
        return X + S.valueStart[(size_t)t] + (size_t)local * S.Rows(t) + local;
    };
    if (failed.load() != INT_MAX) {
        const int column = failed.load();
        const double pivot = *pivotPlace(column);
        if (!(std::fabs(pivot) > kVivSingularPivot * diagonalOf(column)))
            return VivSingular;
        return kVivNotPositiveDefinite;
    }
    for (int column = 0; column < n; ++column) {
        const double l = *pivotPlace(column);
        if (!(l * l > kVivSingularPivot * diagonalOf(column)) || !std::isfinite(l))
            return VivSingular;
    }
    return VivOk;
}

void VivSupernodal::Solve(const VivVector& b, VivVector& x) const {
    const Symbolic& S = *sym_;
    const int n = S.n;
    x.resize(n);
    if (n == 0)
        return;
    SingleThreadedBlas blas;
    std::vector<double> y((size_t)n), scratch;
    for (int k = 0; k < n; ++k)
        y[(size_t)k] = b[S.perm[(size_t)k]];
    const double* X = values_.get();
    const char lo = 'L', no = 'N', tr = 'T';
    const int one = 1;
    const double plus = 1, minus = -1, zero = 0;
    for (int t = 0; t < S.nsuper; ++t) {
        const int k1 = S.super[(size_t)t], nscol = S.Cols(t), nsrow = S.Rows(t);
        const double* Lt = X + S.valueStart[(size_t)t];
        dtrsv_(&lo, &no, &no, &nscol, Lt, &nsrow, y.data() + k1, &one, 1, 1, 1);
        const int below = nsrow - nscol;
        if (below <= 0)
            continue;
        scratch.resize((size_t)below);
        dgemv_(&no, &below, &nscol, &plus, Lt + nscol, &nsrow, y.data() + k1, &one, &zero,
               scratch.data(), &one, 1);
        const int* R = S.RowsOf(t) + nscol;
        for (int i = 0; i < below; ++i)
            y[(size_t)R[i]] -= scratch[(size_t)i];
    }
    for (int t = S.nsuper - 1; t >= 0; --t) {
        const int k1 = S.super[(size_t)t], nscol = S.Cols(t), nsrow = S.Rows(t);
        const double* Lt = X + S.valueStart[(size_t)t];
        const int below = nsrow - nscol;
        if (below > 0) {
            scratch.resize((size_t)below);
            const int* R = S.RowsOf(t) + nscol;
            for (int i = 0; i < below; ++i)
                scratch[(size_t)i] = y[(size_t)R[i]];
            dgemv_(&tr, &below, &nscol, &minus, Lt + nscol, &nsrow, scratch.data(), &one, &plus,
                   y.data() + k1, &one, 1);
        }
        dtrsv_(&lo, &tr, &no, &nscol, Lt, &nsrow, y.data() + k1, &one, 1, 1, 1);
    }
    for (int k = 0; k < n; ++k)
        x[S.perm[(size_t)k]] = y[(size_t)k];
}

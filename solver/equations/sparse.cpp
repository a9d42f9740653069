// The solve step of the sparse routes: right-hand side to equation order, the sparse driver,
// solution back to DOF order and into the node records.

#include <vector>

#include "core/msg.h"
#include "core/runtime.h"
#include "equations/front.h"
#include "equations/sol.h"
#include "equations/sps.h"

int SparseSolve(int reform, int keepFactor) {
    SolverWorkspaceRecord& W = SolverWorkspace;
    const bool complexRoute = W.route == SolRouteSparseComplex;
    const int n = W.activeEquationCount;
    const int cols = W.rhsColumns;

    // 1. and 2.
    int threads = std::max(SolModel.threadCount(), 1);
    if (W.lastFrontWidth == 0)
        MsgPrintf("Sparse matrix memory=%g MBytes\n", (double)SpsEntryCount() / 128000);

    // 3. The equation number of every DOF (.t5, third block).
    FILE* t5 = FrontScratch(FrontT5);
    std::vector<int> equation((size_t)W.equationCount);
    if (!t5 || fseeko(t5, (off_t)2 * W.equationCount * sizeof(int), SEEK_SET) != 0 ||
        fread(equation.data(), sizeof(int), equation.size(), t5) != equation.size())
        FatalStop(100);

    // 4. Right-hand sides in equation order (column-major), free DOFs only.
    std::vector<double> b((size_t)n * cols, 0.0), imaginary(complexRoute ? b.size() : 0, 0.0);
    for (int dof = 0; dof < W.equationCount; ++dof) {
        int eq = equation[dof];
        if (W.dofFlags[dof] != 0 || eq < 0)
            continue;
        for (int c = 0; c < cols; ++c)
            b[(size_t)c * n + eq] = W.rhs[(size_t)dof * cols + c];
    }

    // 5. to 7.
    if (!complexRoute)
        ProgBegin("SparseSolve", W.elementCount);
    int result = SpsDirectSolve(b.data(), complexRoute ? imaginary.data() : nullptr, n, cols,
                                reform, keepFactor, threads);
    if (!complexRoute)
        ProgEnd();
    if (result < 0) {
        if (!complexRoute)
            MsgPrint(kSolSingularText);
        MsgPrint(kSolCheckModelText);
        FatalStop(999);
    }

    // 8. Back to DOF order and into the node records.
    std::vector<double> im(complexRoute ? (size_t)W.equationCount * cols : 0, 0.0);
    for (int dof = 0; dof < W.equationCount; ++dof) {
        int eq = equation[dof];
        bool solved = W.dofFlags[dof] == 0 && eq >= 0;
        for (int c = 0; c < cols; ++c) {
            size_t k = (size_t)dof * cols + c;
            W.rhs[k] = solved ? b[(size_t)c * n + eq] : 0.0;
            if (complexRoute)
                im[k] = solved ? imaginary[(size_t)c * n + eq] : 0.0;
        }
    }
    if (complexRoute)
        SolScatterComplexSolution(W.rhs, im.data());
    else
        SolScatterSolution(W.rhs);
    return 0;
}

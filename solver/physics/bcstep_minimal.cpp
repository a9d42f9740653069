// MINIMAL per-iteration ties, radiation and contact until those land (that work
// replaces this file). Models that define any of them are stopped at set-up; here there is
// nothing to apply. The boundary conditions of the step are in bc.cpp.
#include "physics/bcstep.h"

void TieUpdateStep() {}
void TieApplyConstraints(int) {}
void TieUpdateDependentDofs(int, int, int, int) {}
void TieResetTables() {}
int TieDependentCount() { return 0; }
void RadSolveStep() {}
void RadCloseScratch() {}
void ContactProc(int) {}
void ContClearInactive() {}

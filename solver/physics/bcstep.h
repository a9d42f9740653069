// Per-iteration services of loads, ties, radiation and contact that the step driver calls.
#pragma once

// Boundary conditions: puts the prescribed values and loads of the current time into the
// node records (initial: 0 every iteration; 1 fresh start, 2 after a restart file).
void BcApplyStep(int initial);
// Ties and constraint equations.
void TieUpdateStep();
void TieApplyConstraints(int iteration);
void TieUpdateDependentDofs(int db, int slot, int a, int b);
void TieResetTables();
// Number of dependent (tied) degrees of freedom of the model (0 without ties).
int TieDependentCount();
// Radiation exchange.
void RadSolveStep();
void RadCloseScratch();
// Contact.
void ContactProc(int flag);
void ContClearInactive();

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

// Stops the run with "Error! <what> is not available in this build." when the model has a
// boundary-condition definition of type `code` (the stand-ins of the services not built yet
// call it, so that such a model is refused rather than run without what it asked for).
void BcRefuseUnavailableType(int code, const char* what);

// The binding of the equation solvers to the model (their records SolModel and EigModel).
#pragma once

// Points every function of SolModel and EigModel at the model: the model database, the step
// driver's control record, the element matrix stores, the node variable layout and the tie
// service. A run connects them before its first solve; tests that replaced them with small
// models call it to restore the model.
void AnaConnectSolvers();

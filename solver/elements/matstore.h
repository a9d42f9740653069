// Element matrix stores: the packed element stiffness and mass matrices that the element
// procedures write and the equation solvers read (field databases 2 and 3).
#pragma once

// Prepares the stores for the element loop of an iteration (when a new tangent is wanted).
void ElemOpenMatrixStores();
// Releases what the stores hold after the solve.
void ElemFreeMatrixStores();

// Element matrix stores: the element stiffness matrices (field database 2) and the mass or
// stress-stiffness matrices (field database 3) that the element procedures leave for the
// equation solvers, one record per element or Torvi domain, as packed lower triangles.
//
// A store lives for one iteration: ElemOpenMatrixStores before the element loop,
// ElemFreeMatrixStores after the solve. Records are put from several task threads at once
// (distinct indices; the field database serialises the puts) and read back by the solvers
// after the loop.
#pragma once

struct ElemLoopSettings;

// Creates the stores the step driver wants in this iteration (`settings` of the coming element
// loop): field database 2 (slot 0) when a new system matrix is wanted (tangentUpdate), field
// database 3 when a mass or stress-stiffness matrix is wanted; each with the fixed record size ElemMatrixRecordSize() and its index range
// reserved up to the larger of the last element index (database 25) and the last index of
// database 224, without allocating records.
void ElemOpenMatrixStores(const ElemLoopSettings& settings);
// Frees the stores the last ElemOpenMatrixStores created.
void ElemFreeMatrixStores();
// 1 while the store of field database `fdb` (2 or 3) is open for this iteration, else 0.
int ElemMatrixStoreOpen(int fdb);
// The fixed record size of both stores: N(N+1)/2 doubles with N = (unknowns per node) x
// (largest node-set count of the model + 1), the node-set counts taken from the element
// records (database 25), the solver's element list (database 224) and the node lists of
// elements under ties (database 266, slot 1).
int ElemMatrixRecordSize();

// Stores the row-major n x n matrix (n = the integer square root of entryCount) as its packed
// lower triangle, row by row, into record `index` of field database fdb: the packing happens
// in place at the front of `matrix`, which is overwritten. An order of 0 stores nothing.
// A matrix beyond the store's record size stops the run (the field database's error).
void ElemStoreMatrix(int fdb, int index, int slot, int entryCount, double* matrix);
// Loads record `index` (it must exist: a missing record stops the run) and expands it in
// place into the full, symmetric, row-major n x n matrix in `matrix` (which must hold
// n x n doubles); *entryCount receives n x n, n recovered exactly from the record length
// n(n+1)/2.
void ElemLoadMatrix(int fdb, int index, int slot, int* entryCount, double* matrix);

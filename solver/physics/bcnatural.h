// Natural boundary loads: surface tractions, pressures, fluxes, convection, radiation to an
// ambient, surface Lorentz forces and fluid pressure on an interface, integrated over the
// faces and edges of one element and added to that element's arrays.
#pragma once

// Adds the natural loads of the definitions in the element's boundary-condition list
// (database 233 record `element`; `list` points at it, its length is read from the database)
// into the element residual, the diagonal vector and the element matrix. nodeCount is the
// node-set size n_e, ownNodeCount the element's connectivity size; coordinates are n_e x D,
// node values n_e x NVT, the diagonal and residual n_e x NV and the matrix (n_e NV)^2 row
// major. thickness is the out-of-plane thickness of plane elements; shellFlag is nonzero for
// shells. Only adds; keeps nothing. Missing values or variables of a matched definition stop
// the run with the missing-record report; a definition that needs the least-squares rows,
// the field boundary kernel or the shell face loads stops with a message naming it.
// Safe to call concurrently for different elements.
void BcApplyNaturalLoads(int element, int elementType, int nodeCount, int ownNodeCount,
                         const int* nodes, int material, const int* list,
                         const double* coordinates, const double* nodeValues, double* diagonal,
                         double* matrix, double* residual, double& thickness,
                         unsigned char& shellFlag);

// Natural boundary loads: pressures, tractions, fluxes, convection and the like on the faces
// and edges of an element, added to the element's arrays while the element loop computes it.
#pragma once

// Adds the natural loads of the element's boundary-condition list `list` (its database 233
// record) over its faces and edges into the element residual C, the diagonal vector D and
// the element matrix K (node-major, NVT values per node). nodes holds the node set
// (nodeCount entries, the element's own nodes first: ownNodeCount), coordinates the slot-1
// coordinates (dimension values per node), nodeValues the slot-1 node values (NVT per node);
// thickness is the plane-stress or shell thickness, shell nonzero for shell elements. Only
// adds; failures of a definition stop the run with its own report.
void BcApplyNaturalLoads(int element, int type, int nodeCount, int ownNodeCount,
                         const int* nodes, int material, const int* list,
                         const double* coordinates, const double* nodeValues, double* D,
                         double* K, double* C, double thickness, int shell);

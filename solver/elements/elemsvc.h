// Model-wide element sizes the step driver and the element loop need.
#pragma once

#include "elements/topo.h" // TopoCountMaterialTypes, ElemMaxIntegrationPoints

// Largest node count of an element of the model, node sets and Torvi neighbourhoods
// included (at least 1).
int ElemLargestNodeSetCount();
// Carries the nodal values of enriched elements' dependent nodes from their masters.
void EnrTransferNodalValues();

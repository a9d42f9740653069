// Model-wide element sizes the step driver and the element loop need.
#pragma once

#include "elements/topo.h" // TopoCountMaterialTypes, ElemMaxIntegrationPoints

// Largest node count of an element of the model, node sets and Torvi neighbourhoods
// included, and at least the largest count raised by ElemRaiseLargestNodeSetCount (at least 1).
int ElemLargestNodeSetCount();
// Raises the node count that element buffers are sized for to `count` when it is smaller
// (elements appended during an iteration, such as contact elements). Safe from any thread:
// an atomic maximum, so no concurrent raise is lost.
void ElemRaiseLargestNodeSetCount(int count);
// Forgets the raised count (model set-up).
void ElemResetLargestNodeSetCount();
// Carries the nodal values of enriched elements' dependent nodes from their masters.
void EnrTransferNodalValues();

// Model-wide element sizes the step driver and the element loop need.
#pragma once

// Largest node count of an element of the model, node sets and Torvi neighbourhoods
// included (at least 1).
int ElemLargestNodeSetCount();
// Largest number of integration points of an element of the model.
int ElemMaxIntegrationPoints();
// Number of material types (records of the material-type table) of the model (at least 1).
int TopoCountMaterialTypes();
// Carries the nodal values of enriched elements' dependent nodes from their masters.
void EnrTransferNodalValues();

// The sides of one element of the model: the node list of the element edge (for solids) or
// side (for 2-D elements and shells) that holds a given pair of nodes, from the element's
// connectivity in database 25 and its type's topology table.
#pragma once

// `element`'s edge `*edge` when it is 0 or more; otherwise the first edge whose nodes include
// both nodeA and nodeB, whose number is stored in *edge. *count and *nodes give the edge's
// global node numbers in order along it (first and last are its corners). *count is 0 (and
// *nodes null) when the element has no record, the edge number is out of range or no edge
// holds both nodes. The list lives in one shared buffer, valid until the next call.
void TopoGetElementFaceNodes(int element, int nodeA, int nodeB, int* edge, int* count,
                             const int** nodes);

// Enriched (Torvi) elements: node sets, neighbourhoods and nodal smoothing weights.
#pragma once

// Builds the Torvi neighbourhoods (databases 257, 258, the domain node sets of database 224
// and, under ties, 266) and the largest node-set size; the model set-up passes its mode for
// both arguments.
void EnrBuildNeighbourhoods(int slot, int tieSlot);
// Builds the node-to-node smoothing weights (databases 259 and 260) when the smoothing
// switch is on; called right after EnrBuildNeighbourhoods.
void EnrSetupSmoothingWeights();

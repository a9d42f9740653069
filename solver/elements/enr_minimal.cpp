// MINIMAL enriched-element set-up until the Torvi node sets and smoothing weights land
// (that work replaces this file): builds no neighbourhood and no weight. Weak, so that the
// real definitions win should both be linked.
#include "elements/enr.h"

__attribute__((weak)) void EnrBuildNeighbourhoods(int, int) {}
__attribute__((weak)) void EnrSetupSmoothingWeights() {}

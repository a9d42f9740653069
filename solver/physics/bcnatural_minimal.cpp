// MINIMAL natural boundary loads until the boundary-condition work lands (that work
// replaces this file): no face or edge load is added.
#include "physics/bcnatural.h"

void BcApplyNaturalLoads(int, int, int, int, const int*, int, const int*, const double*,
                         const double*, double*, double*, double*, double, int) {}

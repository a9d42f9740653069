// MINIMAL boundary-condition preprocessing until the boundary-condition records land (that
// work replaces this file): builds no record. Weak, so that the real definition wins should
// both be linked.
#include "physics/bc.h"

__attribute__((weak)) void BcPreprocess() {}

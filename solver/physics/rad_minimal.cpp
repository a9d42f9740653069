// MINIMAL radiation set-up until thermal radiation lands (that work replaces this file):
// collects no set. Weak, so that the real definition wins should both be linked.
#include "physics/rad.h"

__attribute__((weak)) void RadCollectSets() {}

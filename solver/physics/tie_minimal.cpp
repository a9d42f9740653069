// MINIMAL tie set-up until the tie and glue set-up lands (that work replaces this file):
// prepares no tie; as its last step it builds the local nodal frames. Weak, so that the real definition wins should both be linked.
#include "physics/tie.h"

#include "core/localcoord.h"

__attribute__((weak)) void TieSetup() { LocalCoordSetup(0); }

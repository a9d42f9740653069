// MINIMAL tie set-up until the tie and glue set-up lands (that work replaces this file):
// prepares no tie. Weak, so that the real definition wins should both be linked.
#include "physics/tie.h"

__attribute__((weak)) void TieSetup() {}

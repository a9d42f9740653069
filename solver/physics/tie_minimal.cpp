// MINIMAL tie set-up until the tie and glue set-up lands (that work replaces this file):
// a model with ties or constraint equations stops with a clear message; as its last step it builds the local nodal frames. Weak, so that the real definition wins should both be linked.
#include "physics/tie.h"

#include "core/localcoord.h"
#include "core/mdb.h"
#include "physics/bcstep.h"

__attribute__((weak)) void TieSetup() {
    BcRefuseUnavailableType(kw_bc_tie, "Tie or glue");
    BcRefuseUnavailableType(kw_bc_constraint, "Constraint equation");
    LocalCoordSetup(0);
}

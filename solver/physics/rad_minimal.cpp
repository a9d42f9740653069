// MINIMAL radiation set-up until thermal radiation lands (that work replaces this file):
// a model with radiation definitions stops with a clear message. Weak, so that the real definition wins should both be linked.
#include "physics/rad.h"

#include "core/mdb.h"
#include "physics/bcstep.h"

__attribute__((weak)) void RadCollectSets() {
    BcRefuseUnavailableType(kw_bc_radiation, "Thermal radiation");
    BcRefuseUnavailableType(kw_bc_view_radiation, "Thermal radiation with view factors");
}

// MINIMAL contact set-up until the contact set-up lands (that work replaces this file):
// a model with contact definitions stops with a clear message. Weak, so that the real
// definition wins should both be linked.
#include "physics/cont.h"

#include "core/mdb.h"
#include "physics/bcstep.h"

__attribute__((weak)) void ContSetup() { BcRefuseUnavailableType(kw_bc_contact, "Contact"); }

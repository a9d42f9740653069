// MINIMAL contact set-up until the contact set-up lands (that work replaces this file):
// creates no contact state; the model counts as having no contact. Weak, so that the real
// definition wins should both be linked.
#include "physics/cont.h"

__attribute__((weak)) void ContSetup() {}

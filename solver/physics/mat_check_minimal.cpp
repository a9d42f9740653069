// MINIMAL material check until the material-type check and node DOF flags land (that work
// replaces this file): checks nothing and sets no flags. Weak, so that the real definition
// wins should both be linked.
#include "physics/mat.h"

__attribute__((weak)) void MatCheckElements() {}

// MINIMAL reader post-pass until the model-file reader lands (that work replaces this file):
// assigns nothing. Weak, so that the reader's own definition wins should both be linked.
#include "core/inp.h"

__attribute__((weak)) void InpPostReadModel() {}

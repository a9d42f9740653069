// MINIMAL field database until the field database lands (that work replaces this file):
// holds nothing, so there is nothing to set up or free. The definitions are weak so that
// the real ones win should both be linked for a while.
#include "core/fdb.h"

__attribute__((weak)) void FdbReset() {}
__attribute__((weak)) void FdbFreeAll() {}

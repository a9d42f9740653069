// MINIMAL field database until the field database lands (that work replaces this file):
// holds nothing, so there is nothing to set up, copy, delete or free, and no database is
// node- or element-indexed or keeps a slot. The definitions are weak so that the real ones
// win should both be linked for a while.
#include "core/fdb.h"

__attribute__((weak)) void FdbReset() {}
__attribute__((weak)) void FdbFreeAll() {}
__attribute__((weak)) void FdbCopySlotAll(int, int) {}
__attribute__((weak)) void FdbFreeSlotAll(int) {}
__attribute__((weak)) void FdbFreeTable(int, int) {}
__attribute__((weak)) void FdbDeleteRecord(int, int, int) {}
__attribute__((weak)) int FdbGetIndexSpace(int) { return -1; }
__attribute__((weak)) int FdbUsesSlot(int, int) { return 0; }

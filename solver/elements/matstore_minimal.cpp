// MINIMAL opening and freeing of the element matrix stores until that work lands (that work
// replaces this file): nothing to prepare or release while no element procedure writes
// matrices.
#include "elements/matstore.h"

void ElemOpenMatrixStores() {}
void ElemFreeMatrixStores() {}

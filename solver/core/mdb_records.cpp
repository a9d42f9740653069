// Record copy and sweep operations over the model database.
//
// State owned: the scaling state of the node coordinates (0: never scaled; negative while
// the coordinates are scaled, holding minus the factor; positive after an undo). MdbReset
// clears it, because a new model's coordinates start unscaled.
#include "core/mdb.h"

#include "core/mdb_internal.h"

namespace {
double gScaleState = 0.0; // see the note above
} // namespace

void MdbResetScaling() { gScaleState = 0.0; }

// Model set-up.
//
// Owns no tables: it drops the node-indexed work tables of the old mesh and calls the set-up
// of every component that keeps tables derived from the mesh, in the order in which they
// depend on one another (ties first: the node sets carry tied nodes to their masters and
// contact leaves tied nodes and tied elements out; the material check before contact and
// boundary conditions, which read its node flags).
// The committed state in the multi-slot tables survives every call.
#include "analysis/setup.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "elements/enr.h"
#include "physics/bc.h"
#include "physics/cont.h"
#include "physics/mat.h"
#include "physics/rad.h"
#include "physics/tie.h"

namespace {

constexpr int kNodeSpace = 1;    // IndexSpace of node-indexed databases

// Frees slot 0 of every node-indexed work table that keeps only that slot. Tables that carry
// a keyword name hold model input (nodal masses, springs, dampers, frames read from the model
// file) and are kept: freeing them would silently drop what the model asked for.
void freeNodeWorkTables() {
    for (int db = 0; db <= kMdbSweepLast; db++)
        if (MdbGetIndexSpace(db) == kNodeSpace && !MdbUsesSlot(db, 1) &&
            MdbKeywordName(db)[0] == '\0')
            MdbFreeTable(db, 0);
    for (int fdb = 0; fdb < 8; fdb++)
        if (FdbGetIndexSpace(fdb) == kNodeSpace && !FdbUsesSlot(fdb, 1))
            FdbFreeTable(fdb, 0);
}

} // namespace

void SetupModel(int mode) {
    if (mode == 0)
        freeNodeWorkTables();
    MdbScaleNodeCoordinates(/*undo=*/false);
    MdbFreeTable(db_bodynodes, 0);
    MdbFreeTable(db_facenodes, 0);
    InpPostReadModel();
    TieSetup();
    EnrBuildNeighbourhoods(mode, mode);
    EnrSetupSmoothingWeights();
    MatLoadLayout(); // the materials' view of the node layout, read by the check
    MatCheckElements();
    ContSetup();
    RadCollectSets();
    BcPreprocess();
    MdbAllocZeroedDoubles(db_nodal_increments, 0);
}

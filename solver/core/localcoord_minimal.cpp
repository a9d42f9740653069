// MINIMAL local nodal frames until the local-frame work lands (that work replaces this
// file): a model that defines node_local_coord sets stops with a clear message.
#include "core/localcoord.h"

#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

void LocalCoordSetup(int) {
    if (MdbLastIndex(db_node_local_coord, nullptr, 0) >= 0) {
        MsgPrint("Error! Local nodal coordinate systems are not available in this build.\n");
        FatalStop(0);
    }
}
int LocalCoordTransformedCount() { return 0; }

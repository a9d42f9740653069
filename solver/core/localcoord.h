// Local nodal coordinate systems: one frame per node from node_local_coord definitions.
#pragma once

// Builds (mode 0) or updates (mode >= 1) the frames of all local coordinate sets.
void LocalCoordSetup(int mode);
// Number of nodes that received a frame in the last build.
int LocalCoordTransformedCount();

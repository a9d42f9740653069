// ALE mesh smoothing: the fluid nodes of an arbitrary-mesh-motion model (DOF flag 2 at the
// displacement group) are moved towards the centres of their neighbourhoods, boundary nodes
// only within their boundary faces, and their nodal values are carried to the moved
// positions by inverse-distance weighting. Coordinates never change: the move accumulates in
// the remesh group of the node values. AleRemesh itself is declared in analysis/remesh.h.
#pragma once

// The ten smoothing sweeps over the nodal values of slot `slot` (0), written back into slots
// `slot` and 1; relaxation r weights the centroid when a candidate position had to be pulled
// back inside its neighbourhood. Uses slot 2 of the coordinates and values as work space and
// frees it.
void AleSmooth(int slot, double relaxation);
// Resets the call counter and the slot-2 copy switch (a new table step, and tests).
void AleResetState();
// Resets only the slot-2 copy switch (the step driver, at the start of a table step).
void AleResetCopySwitch();

// The vector display of the result view: per-node vectors of a result (velocity, three result
// components, principal stress) drawn as arrows in twelve magnitude bands, and the switches of
// the streamlines that follow them. The CSVView members are declared in viewer.h.
#pragma once

#include "addin/post/vector_state.h"

#include <string>
#include <vector>

class CSVView;

// The twelve band colours of the result display (colour names of the graphics library),
// band 0 the lowest.
const char* VectorBandColor(int band);

// The band (0 .. 11) that first holds `value` when band k covers
// [minimum + k w, minimum + (k + 1) w]; -1 when none holds it (4-byte arithmetic).
int VectorBandOf(float value, float minimum, float width);

// The vector of one node's stress for the principal-stress display: of the principal values
// (largest first) the one larger in size, signed, along its unit direction. `tensor`: xx, xy,
// xz, yy, yz, zz. Writes x, y, z and the signed value into out[4].
void PrincipalStressVector(const double tensor[6], const double principal[3], float out[4]);

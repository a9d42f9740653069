// Element point terms: small routines the element procedures call at each integration point
// (a spatial scale factor of all contributions, the lumped thermal absorption term, the
// interpolation of nodal 3-vectors) and a 3-vector copy shared with the material code.
//
// They keep no state and write only the caller's arrays; the databases they read (105, 275,
// 276) do not change during the element loop.
#pragma once

// The factor by which every contribution of a point is scaled: 1, times the polynomial of
// database 276 record 0 in the point coordinates when it exists (1-D: q0 + q1 x + q2 x^2 ...;
// otherwise q0, then the terms of total degree 1, 2, ... in the order x^c, x^(c-1) y, ...,
// y^c, until the coefficients are used), times the first value of the material's record of
// database 275 when it exists. Always succeeds.
double ElemSpatialFactor(int material, const double* pointCoords);

// Adds the lumped absorption term of the thermal field: for every node i, g = a N_i w with a
// the material's `prop_thermal_absorption` at the point values; R[i V + T] -= g x (the point
// temperature), K and the diagonal vector at [i V + T] += g (V unknowns per node, T the
// temperature unknown). Nothing when the material has no absorption record.
void ElemThermalAbsorption(int element, int material, int n, const double* N, double w,
                           const double* pointValues, double* diagonal, double* K, double* R);

// point = sum over the `count` nodes of N_i v_i, per component (the point is cleared first).
void ElemInterpolatePoint(const double* N, const double* nodalVectors, int count, double* point);

// Copies three doubles.
void VecCopy3(double* destination, const double* source);

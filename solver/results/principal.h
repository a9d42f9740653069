// Principal directions of a symmetric result tensor, for the solver's tests and the add-in's
// vector display of principal stresses.
//
// A tensor argument is a symmetric tensor of six doubles xx, xy, xz, yy, yz, zz with tensor
// (not engineering) shears. Stateless and allocation-free; safe on any thread.
#pragma once

// out (9 doubles) = the unit principal directions of the tensor, the direction of principal
// value k (values largest first, as ResPrincipalValues gives them) in entries k, k + 3,
// k + 6; the middle one is (direction 3) x (direction 1). Returns the length of that cross
// product before normalising, or the equality tolerance 1e-6 |s1| (1e-6 |s3| when s1 is 0)
// when the three values are equal within it and the directions are the coordinate axes.
// A repeated value gives some unit direction of its eigenspace (never a division by 0).
double ResPrincipalDirections(const double* tensor, const double* values, double* out);

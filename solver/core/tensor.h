// Result tensor routines: the component norm of a vector, the von Mises equivalent strain
// and stress, the principal values with the equivalent and Tresca values. The principal directions are
// in results/principal.h.
//
// A tensor argument is a symmetric tensor of six doubles xx, xy, xz, yy, yz, zz with tensor
// (not engineering) shears. Stateless and allocation-free; safe on any thread.
#pragma once

// The square root of the sum of squares of the first D values, D the model's field
// dimension (3 while no model has set one).
double ResComponentNorm(const double* values);
// The von Mises equivalent strain sqrt(2/3 (dx^2 + dy^2 + dz^2 + 2 (xy^2 + xz^2 + yz^2))),
// d the diagonal minus its mean: eps for a uniaxial strain eps of an incompressible
// material.
double ResEquivalentStrain(const double* tensor);
// The von Mises equivalent stress sqrt(1.5 (dx^2 + dy^2 + dz^2 + 2 (xy^2 + xz^2 + yz^2))),
// the same value as the first output of ResPrincipalValues: |s| for a uniaxial stress s.
double ResEquivalentStress(const double* tensor);
// out = (equivalent stress, Tresca value s1 - s3, s1, s2, s3) with s1 >= s2 >= s3 the
// principal values; returns s2.
double ResPrincipalValues(const double* tensor, double* out);

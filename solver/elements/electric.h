// Electric point kernel: steady current conduction -div(sigma grad phi) = q for the voltage
// phi (electrostatics is the same equation with the permittivity in place of the
// conductivity and charge in place of current), the lumped projection of the electric
// intensity E = -grad phi and the current density J = -sigma grad phi onto their node
// variables, Joule heating into the temperature equation, the electric body force on the
// velocities and the piezoelectric coupling of voltage and velocities.
//
// Runs inside the element tasks: it reads the model database and writes only the caller's
// element arrays and the point's working history block (see elements/kernels.h for the array
// layout).
#pragma once

#include "elements/kernels.h"

// Node variable groups the kernel works on (kind codes of database 223, stored negated).
constexpr int kElemGroupVoltage = 0x40000137;
constexpr int kElemGroupElectricIntensity = 0x40000138;
constexpr int kElemGroupCurrentDensity = 0x40000139;

// The multiplier reference of prop_electric_volumecharge that selects the electric body
// force instead of a volume charge.
constexpr int kElemElectricBodyForceRef = 99;

// Adds one integration point of an electric_field material to the element arrays of `out`
// and writes the point values of E and J into in.history at their places. Uses in.N, in.dN
// and in.grad (the current values' gradients of the same derivative set), in.U0, in.U1,
// in.w, in.B (piezoelectric coupling only) and in.thermalMaterial; `continuumMaterial` says
// whether the material also carries the continuum field. Conductivity comes from
// prop_electric_aniso_conductivity (with prop_anisotropic_axes_electromagnetic) or else
// prop_electric_conductivity (0 when absent). A missing time increment (database 244, slot 1)
// stops the run through the missing-record report; nothing else fails.
void ElemElectricPoint(const ElemPointInput& in, int continuumMaterial, ElemPointOutput& out);

// Rotates the principal values s[3] of an anisotropic electromagnetic property of the material
// into the global 3 x 3 tensor S, along prop_anisotropic_axes_electromagnetic (the global axes
// when the material has no such record of 6 values); R (3 x 3) receives the frame whose rows
// are the material axes. The electric kernel uses it for the conductivity, the magnetic kernel
// for the conductivity of its source current.
void ElemElectromagneticTensor(int material, const double* s, double* S, double* R);

// The 6 x 6 isotropic elastic matrix of the point in the order xx, xy, xz, yy, yz, zz
// (engineering shears: D[xy][xy] = G), from prop_young_modulus and prop_poisson_ratio of the
// material (plane stress when opt_planestress is present). Returns 1, or 0 with D untouched
// when the material has no Young's modulus. The piezoelectric coupling of materials whose
// coefficients are in strain form turns them into stress form with it.
int ElemElectricElasticMatrix(const ElemPointInput& in, double* D);

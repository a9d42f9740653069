// Magnetic point kernel: Maxwell's equations as a first-order system in the electric field E
// and the magnetic field H, solved by least squares. At each integration point the equation
// rows L come from four coefficient matrices (A_x, A_y, A_z, A_0) and a right-hand side f;
// every row is scaled, and L^T L and the gradient of the least-squares functional go into
// the element arrays. The flux density B = mu H and the current (or displacement) density
// eps E are driven towards their node values by a lumped projection.
//
// Node columns: 3-D E_x, E_y, E_z, H_x, H_y, H_z (8 rows); 2-D transverse magnetic E_z, H_x,
// H_y and 2-D transverse electric (opt_magnetics_transverseelectric) H_z, E_x, E_y (4 rows).
//
// Runs inside the element tasks: it reads the model database and writes only the caller's
// element arrays (layout of elements/kernels.h).
#pragma once

#include "elements/kernels.h"

// Row length of the coefficient matrices (doubles per row); at most 8 rows.
constexpr int kElemMagneticRowLength = 8;

// Zero and fill the 3-D coefficients: *rows = 8, *columns = 6; A_x, A_y, A_z, A_0 hold 8 x 8
// doubles each (row i, column l at i x 8 + l), f 8 values. J and K0 are 3-vectors (applied
// current density and applied magnetic current). The time coefficient multiplies the rate
// terms in mu and eps; the kernel always passes 0 and only that form is built, so mu, eps
// and the coefficient are accepted and not used. Never fails.
void ElemMagneticOperator3D(int* rows, int* columns, double* Ax, double* Ay, double* Az,
                            double* A0, double* f, double mu, double eps, double sigma,
                            double timeCoefficient, const double* J, const double* K0);
// The same for 2-D models: *rows = 4, *columns = 3 (column 0 the scalar variable, 1 and 2
// the in-plane pair). `transverseElectric` selects H_z, E_x, E_y in place of E_z, H_x, H_y;
// `axisymmetric` adds the hoop terms with `radius` (the caller keeps it above 0).
void ElemMagneticOperator2D(int* rows, int* columns, double* Ax, double* Ay, double* A0,
                            double* f, double mu, double eps, double sigma,
                            double timeCoefficient, const double* J, const double* K0,
                            int transverseElectric, int axisymmetric, double radius);

// Adds one integration point of a magnetic_field material to the element arrays of `out`.
// `m` is the element's own node count (m <= in.n; nodes m .. n-1 of out.nodes are partners
// of material-interface nodes). Uses in.N, in.dN, in.grad (voltage gradient, when the model
// has the voltage), in.U1, in.coords, in.w. A missing time increment (database 244, slot 1)
// stops the run through the missing-record report; an interface node whose partner is not
// among the partner nodes stops the run with code 999.
void ElemMagneticPoint(const ElemPointInput& in, int m, ElemPointOutput& out);

// Flow point kernel of incompressible flow, and the convection of heat by the flow velocity.
//
// The flow kernel writes the Navier-Stokes equations at one integration point as a first-order
// system in velocity, pressure and vorticity (with `opt_flow_lsthermal` also temperature and
// heat flux), linearised about the current iterate, and adds the least-squares matrix L^T L and
// the gradient of the least-squares functional to the element arrays. It runs inside the
// element tasks and writes only the caller's element arrays and history block.
#pragma once

#include "elements/kernels.h"

// Coefficients of the first-order system at one point --------------------------------------

// Row length of the coefficient matrices (the most columns of any case).
constexpr int kElemFlowWidth = 15;

// Column order of the unknowns per node. 2-D: u, v, p, omega [, T, q_x, q_y];
// 3-D: u, v, w, p, omega_x, omega_y, omega_z [, T, q_x, q_y, q_z].
// Rows. 2-D: continuity, momentum x, y, vorticity [, energy, flux x, y, curl of q];
// 3-D: continuity, momentum x, y, z, vorticity x, y, z, divergence of omega
// [, energy, flux x, y, z, curl of q x, y, z].
struct ElemFlowSystem {
    int rows = 0, columns = 0;
    double Ax[kElemFlowWidth * kElemFlowWidth];
    double Ay[kElemFlowWidth * kElemFlowWidth];
    double Az[kElemFlowWidth * kElemFlowWidth];
    double A0[kElemFlowWidth * kElemFlowWidth];
    double f[kElemFlowWidth];
};

// What the coefficient builders read. Values and gradients are in column order (above):
// value[c], grad[d * kElemFlowWidth + c] = d/dx_d of column c.
struct ElemFlowState {
    double mu = 0, rho = 0;         // viscosity; density divided by unit_gc (rho')
    double gc = 1;                  // unit_gc
    double k = 0, c = 0;            // conductivity and capacity (heat rows)
    double alpha = 0, Tref = 0;     // thermal expansion and its reference temperature
    double b[3] = {0, 0, 0};        // body acceleration (times unit_gc)
    double value[kElemFlowWidth] = {};      // current point values
    double grad[3 * kElemFlowWidth] = {};   // current gradients
    double start[kElemFlowWidth] = {};      // start-of-increment point values
    double startGrad[3 * kElemFlowWidth] = {};
    double temperature = 0;         // current point temperature (Boussinesq buoyancy)
    int thermal = 0;                // thermal material
    int lsThermal = 0;              // heat rows join the system (opt_flow_lsthermal)
    int axisymmetric = 0;           // x is the radius r
    double r = 1;                   // radius of the point (axisymmetric only)
    int dynamic = 0;                // transient step (trapezoidal rule)
    double dt = 0;                  // increment
};

// Zero and fill the rows of the 2-D or 3-D system: sets rows, columns, Ax, Ay (Az), A0 and f.
// Cannot fail. In a transient step the momentum rows carry the trapezoidal rule
// 2 rho'(u - u_s)/dt + N(u) + N(u_s) = 2 rho' b, with 2 rho'/dt on the diagonal of A0 so
// that the matrix is the true linearisation; the heat rows carry rho c (T - T_s)/dt.
void ElemFlowOperator2D(const ElemFlowState& s, ElemFlowSystem& out);
void ElemFlowOperator3D(const ElemFlowState& s, ElemFlowSystem& out);

// Weight of the continuity row from R = rho/mu: without heat R clamped to [100, 2000]; for a
// thermal material 10000 above 100000, 15000 above 50000, 10000 above 10000, 100 below 100,
// else R. A viscosity of zero or less counts as R without bound.
double ElemFlowContinuityWeight(double rho, double mu, int thermal);

// The kernel ---------------------------------------------------------------------------------

// Element centre data of an element with the centre-point mark (quad4, hexa8), or null
// pointers for an element without it.
struct ElemFlowCentre {
    const double* N = nullptr;  // shape values at the centre (n values)
    const double* dN = nullptr; // derivatives at the centre, d x n + node
};

// One integration point of an incompressible flow element: the equation rows, their scaling,
// L^T L and the functional's gradient into the element residual, diagonal and stiffness; the
// viscous stress into the stress group of the point's history when the model keeps stresses.
// in.dN and in.grad are the current-frame derivatives and gradients, in.gradStart the start
// gradients. A missing increment record (database 244, slot 1) stops the run through the
// missing-record report.
void ElemFlowPoint(const ElemPointInput& in, const ElemFlowCentre& centre, ElemPointOutput& out);

// Convection of heat ---------------------------------------------------------------------------

// The thermal-convection upwind switch: 1 (the default) weights the convection term of node a
// with N_a + tau v.grad N_a (streamline upwind), 0 with N_a alone. tau = alpha h / (2 |v|),
// h the element length along v (2 |v| / sum_b |v.grad N_b|), alpha = Pe/3 up to Pe = 3 and 1
// above, Pe = rho c |v| h / (2 k) the cell Peclet number (alpha = 1 without conduction).
extern int ElemConvectionUpwind;
// Restores the default switch (tests).
void ElemResetConvection();

// Adds the convection of heat by the velocity to the temperature rows of one point: for every
// node a whose velocity is used (not an interface node of a fluid-structure model), with v
// the node's current velocity, residual(a) -= w W_a rho c v.grad T; the stiffness gets the
// symmetric part of C(a, b) = w W_a rho c v.grad N_b, since the equation solvers read one
// triangle of a symmetric matrix. The iterations then converge when conduction (or capacity)
// outweighs the skew part of the convection: global Peclet numbers of a few units in steady
// runs. (The least-squares heat rows of opt_flow_lsthermal are symmetric but smear layers
// sharper than an element.) rhoC is rho c; K the 3 x 3 conductivity (row-major) whose value
// along v enters the Peclet number. in.dN and in.grad are the current-frame derivatives.
void ElemConvectionPoint(const ElemPointInput& in, double rhoC, const double* K,
                         ElemPointOutput& out);

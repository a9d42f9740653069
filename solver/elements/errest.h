// Element error estimation: a relative error indicator per node (the node record's residual
// item, written to the result files as "error_norm"), comparing the stresses, heat fluxes and
// electric fluxes of the integration points with values smoothed from the nodes.
//
// Error estimation is on whenever the node variable layout holds the residual place (the
// layout builder always lays it out). Its place in a node record is the error entry: the
// place used in the nodal tables 252 (squared norms) and 253 (squared differences) and in
// the element vectors.
#pragma once

// Switch and place ------------------------------------------------------------------------

// 1 when error estimation is on: the layout holds the residual place inside the NV nodal
// variables. Never fails.
int ElemErrorEstimationOn();
// The error entry (place of the residual item in a node record); -1 when estimation is off.
int ElemErrorEntry();

// Largest error norm ----------------------------------------------------------------------

// The model-wide largest squared norm (database 252 at the error entry) of the iteration:
// reset (by the element loop), raise (to `value` when larger), read. Analysis thread only.
void ElemResetLargestError();
void ElemRaiseLargestError(double value);
double ElemLargestError();

// Groups taking part ----------------------------------------------------------------------

// Where the groups that take part in one element's estimate lie in a node record (and in a
// point block of the element history, laid out alike); -1 / 0 for a group that does not.
struct ElemErrorGroups {
    int stress = -1;   // xx, xy, xz, yy, yz, zz, then the point's equivalent stress
    int heatFlux = -1; // first heat-flux component
    int heatCount = 0;
    int electric = -1; // first electric-flux component
    int electricCount = 0;
    // Where a one-point element keeps its weight in its history, per group: the velocity,
    // temperature and voltage places (-1 for a group that does not take part).
    int velocity = -1, temperature = -1, voltage = -1;
};

// The groups of an element from the current layout: stresses when the model has velocity
// and stress variables and the element is a momentum element (`momentum`: continuum or flow
// field), heat fluxes when the model has heat-flux variables and `thermal` (a thermal_field
// material), electric fluxes (current density places) when the model has them and
// `electric`. Never fails.
ElemErrorGroups ElemErrorGroupsFor(bool momentum, bool thermal, bool electric);

// Element contributions -------------------------------------------------------------------

// One element's data as the element procedure holds it.
struct ElemErrorElement {
    int P = 0;                          // regular integration points
    int n = 0;                          // nodes of the node set
    int stride = 0;                     // entries per node in C and D (NV)
    int valueStride = 0;                // values per node / per point block (NVT)
    const double* N = nullptr;          // P x n shape functions
    const double* w = nullptr;          // P point weights (integration weight x Jacobian)
    double dt = 1.0;                    // time increment of the attempt
    const double* nodeValues = nullptr; // n x valueStride node values of the iteration
    double* history = nullptr;          // P x valueStride working history of the points
    double* C = nullptr;                // element residual vector (n x stride)
    double* D = nullptr;                // element diagonal vector (n x stride)
};

// Adds one element's error sums at place `entry` of C and D. One point: the point's squared
// norm weighted by w/dt and the shape functions goes into D, and the weight w/dt/n into the
// history at the weight places of the groups. More points: each point's squared difference
// between the smoothed and the (mean-blended) point values goes into C, its squared norm into
// D, both weighted by w/dt and the shape functions; the points' equivalent stresses go into
// the seventh stress place of the history. The smoothed node value of a component is the
// node's value plus C/D at that component (D taken as 1 when not positive): the element's
// own projection of its point values. Does nothing without groups or points.
void ElemErrorContribution(const ElemErrorGroups& groups, int entry, const ElemErrorElement& e);

// The element procedure's step: with error estimation on and from the second iteration of
// a step on (ElemSettings.iteration), ElemErrorContribution with the groups of the element's fields. Pool threads;
// writes only the caller's arrays.
void ElemErrorProcStep(bool momentum, bool thermal, bool electric, const ElemErrorElement& e);

// End of step -----------------------------------------------------------------------------

// After convergence (slot 0 holds the converged history and node values): adds the one-point
// elements' sums into databases 252 and 253, then writes into every node's record of
// database 250, slot 0, at the error entry sqrt(|253| / largest norm) and clears its 252
// entry. The one-point sums are added only when the step's last iteration was above 1 (the
// element loop left their weights; `iteration` is that iteration's number). A largest norm
// below 1e-20 is taken as 1. Does nothing when estimation is off; missing records are skipped,
// nothing fails.
void ElemEstimateErrors(int iteration);

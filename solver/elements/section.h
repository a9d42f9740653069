// Services shared by the two-node members (rods and beams): the local frame of a member,
// cross-section properties, distributed section loads with the rod mode item, and the
// two-node conduction kernel for heat or electric current along a member.
//
// All are plain functions over caller-owned arrays; they keep no state and may run on any
// number of element tasks at once. Unrecoverable input is reported with a message and
// FatalStop(StopInput).
#pragma once

// Member call --------------------------------------------------------------------------------

// What one rod or beam call works on. Node values carry NVT values per node; the element
// arrays are node-major with NV rows per node, matrices (2 NV) x (2 NV) row-major.
struct ElemMemberInput {
    int element = 0;
    int type = 0; // element type: 2 rod, 3 beam
    int material = 0;
    const double* X = nullptr;  // reference coordinates, node 1 then node 2 (D values each)
    const double* U0 = nullptr; // node values, slot 0 (start of the step)
    const double* U1 = nullptr; // node values, slot 1 (current iterate)
    int formulation = 0;        // negated keyword code of the geometry formulation
    int structural = 0, thermal = 0, flow = 0, electric = 0; // fields of the material
};

// The caller's (cleared) element arrays a rod or beam call adds into.
struct ElemMemberArrays {
    double* diagonal = nullptr;  // element diagonal vector
    double* stiffness = nullptr; // element matrix K
    double* residual = nullptr;  // element residual R
    double* mass = nullptr;      // mass (capacity) matrix, or null when not wanted
    double* geometric = nullptr; // stress-stiffness matrix, or null when not wanted
};

// Local frame --------------------------------------------------------------------------------

// Writes the member frame into frame[9]: axis 1 (end 1 to end 2), axis 2, axis 3, each x, y, z.
// x1 and x2 hold three coordinates each (the z difference is taken as 0 when the model
// dimension is below 3). Axis 3 = normalised (x2 - x1) x v for the first triple v of `dirs`
// (count doubles, consecutive triples) whose product is longer than 1e-9; axis 2 = axis 3 x
// axis 1. Stops the run (FatalStop 0) with "Error: Beam/Rod element %d length is too small
// or zero!" for a member shorter than 1e-9, "Error: Beam element %d cross section direction
// vectors is too small or zero!" for a tried triple shorter than 1e-9, and "Error: Beam/Rod
// element %d cross section direction vectors are along the beam/rod direction!" when no
// triple qualifies; frame is then undefined.
void BeamLocalAxes(int element, const double* x1, const double* x2, const double* dirs, int count,
                   double* frame);

// Cross sections -----------------------------------------------------------------------------

// Section properties of `type` (1 user-defined, 2 solid rectangle, 3 solid circle, 4 circular
// tube) from its parameters p[0] = p1, ... (count values; a missing parameter reads as 0).
// Mode below 2 writes only areas[0] = A; mode 2 also writes the shear areas areas[1] (shear
// along local axis 2) and areas[2] (along axis 3), the torsion constant and the moments of
// inertia I2 (about axis 2) and I3 (about axis 3); nu is the Poisson ratio of the shear
// factors. An unknown type prints "Error ! Invalid beam/rod corss section type" with the type
// and stops the run (FatalStop 0), leaving the outputs untouched.
void BeamSectionProperties(const double* p, int count, int type, int mode, double* areas,
                           double* torsion, double* I2, double* I3, double nu);

// Writes the 12 x 12 local stiffness of a shear-deformable two-node beam into k (row-major;
// variables 0-5 node 1: u1, u2, u3 along the local axes, rotations about them; 6-11 node 2):
// axial E A / L, torsion G J / L, bending about axis 3 with I3 and the shear area As2 (shear
// along axis 2), bending about axis 2 with I2 and As3; a shear area of 0 means no shear
// deformation. Every other entry is 0; the matrix is symmetric.
void BeamElasticStiffness(double L, double E, double G, double J, double I2, double I3, double A,
                          double As2, double As3, double* k);

// Section loads ------------------------------------------------------------------------------

// Scans the material's prop_section_loads items. A kind-0 item sets *mode (0 plain, 1 cable,
// 2 gap), *P and *gap (left unchanged without one). A kind-1 item (time function, q1, q2, q3
// per unit length along the local axes) is scaled by prop_section_loads_time evaluated at the
// end of the increment (skipped when the material has no such table) and adds
// (q1 e1 + q2 e2 + q3 e3) f L / 2 to the velocity rows of both nodes of `residual` (node-major,
// NV per node). With `rod` set the frame is computed here from prop_section_dir (a missing
// record stops the run through the missing-record report of database 114); otherwise the
// caller's frame is used and the fixed-end moments of the load go to the rotational rows.
// x1, x2: end positions (three values each). A time table that cannot be evaluated prints
// "Error! beam/road element load time function is not defined ?!" and stops the run through
// the missing-record report of bc_timetable at the item's time-function number; an item kind
// other than 0 and 1 prints its kind and stops the run.
void BeamSectionLoads(int element, int rod, int material, double L, const double* x1,
                      const double* x2, double* frame, int* mode, double* P, double* gap,
                      double* residual);

// Axial conduction ---------------------------------------------------------------------------

// Two-node conduction of the variable at `place` (a node value place, also its row in the
// element arrays): conductance (k A / L or sigma A / L), member volume V, density rho,
// capacity c, volumetric source s, Joule factor j and the Joule target place (-1: none; the
// heat goes to the target rows from the voltage difference of the slot-1 values). U1, U0: node
// values of slots 1 and 0 (NVT per node); K, M (null when no mass matrix is wanted), R and D:
// element arrays (node-major, NV per node; matrices (nodes NV)^2). Adds the conduction
// residual and matrix, the lumped capacity (rate term and matrix in a dynamic step; M when
// given) and the source, half of s V to each node.
void ElemAxialConduction(double conductance, double V, double rho, double c, double s, double j,
                         int nodes, int place, int jouleTarget, double dt, const double* U1,
                         const double* U0, double* K, double* M, double* R, double* D);

// Heat and current conduction along a rod or beam of section area A, length L (> 0) and
// density rho, for the fields of its material the model solves for: the temperature with
// conductance k A / L, prop_thermal_capacity and the source prop_thermal_volumeflux; the
// voltage with conductance sigma A / L, the source prop_electric_volumecharge and no capacity
// of its own (a steady current stays steady), its Joule heat going to the temperature rows
// with prop_electric_jouletothermal when the member also carries the thermal field.
// Properties are evaluated with the point values `point` (NVT values).
void ElemMemberConduction(const ElemMemberInput& in, const double* point, double A, double L,
                          double rho, double dt, const ElemMemberArrays& out);

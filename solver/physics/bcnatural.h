// Natural boundary loads: surface tractions, pressures, fluxes, convection, radiation to an
// ambient, surface Lorentz forces and fluid pressure on an interface, integrated over the
// faces and edges of one element and added to that element's arrays.
#pragma once

// Adds the natural loads of the definitions in the element's boundary-condition list
// (database 233 record `element`; `list` points at it, its length is read from the database)
// into the element residual, the diagonal vector and the element matrix. nodeCount is the
// node-set size n_e, ownNodeCount the element's connectivity size; coordinates are n_e x D,
// node values n_e x NVT, the diagonal and residual n_e x NV and the matrix (n_e NV)^2 row
// major. thickness is the out-of-plane thickness of plane elements; shellFlag is nonzero for
// shells (types 18 to 23): a definition on a shell's own surface (items 0 and 5, and item 1
// on a shell) goes to BcShellFaceLoads. Under the least-squares formulation bc_force,
// bc_pressure and the free boundary become traction rows on the nodal stresses (a face given
// a force or pressure is passed over by the free boundary). With the magnetic field the
// normal and tangential field conditions and the material interface become field rows, and
// the far-field, magnet, inflow and outflow conditions go through BcFieldBoundaryKernel
// (physics/bc_lsq.h); without it the field conditions add nothing and say so once. A
// `local` bc_force on a node with a frame (database 270) is turned from the node's frame to
// global axes. Only adds; keeps nothing. Missing values or variables of a matched
// definition stop the run with the missing-record report; a material-interface node without
// its link, duplicate flag or twin stops it (FatalStop 0) with a message naming the node and
// the definition. Safe to call concurrently for different elements.
void BcApplyNaturalLoads(int element, int elementType, int nodeCount, int ownNodeCount,
                         const int* nodes, int material, const int* list,
                         const double* coordinates, const double* nodeValues, double* diagonal,
                         double* matrix, double* residual, double& thickness,
                         unsigned char& shellFlag);

// Lets the once-per-run message about field conditions in a model without the magnetic
// field be printed again (start of a run; BcResetState calls it).
void BcNaturalResetMessages();

// One definition acting on a shell's own surface, as BcApplyNaturalLoads hands it over.
struct BcShellFaceLoad {
    int element = 0;
    int type = 0;       // element type: 18 shell3, 19 shell6, 21 shell4, 22 shell9, 23 shell16
    int definition = 0; // definition index (messages)
    int nodeCount = 0;  // nodes of the element arrays
    const int* nodes = nullptr;
    int side = 1;       // face side marker of the geometry item (sign used by bc_fsinterface)
    const double* coordinates = nullptr; // 3 per node
    const double* nodeValues = nullptr;  // NVT per node
    double* residual = nullptr;          // NV per node
    double* diagonal = nullptr;          // NV per node
    double* matrix = nullptr;            // (nodeCount NV)^2, row-major
    int kind = 0;                        // keyword code of the kind
    double factor = 1.0;                 // time (or arc-length) factor
    const double* values = nullptr;      // bc_type_values
    int valueCount = 0;
    const int* variables = nullptr;      // bc_type_variables
    int variableCount = 0;
    const int* codes = nullptr;          // node layout codes (database 221)
    const int* kinds = nullptr;          // node layout kinds (database 223)
    int slots = 0;                       // entries of codes and kinds
    bool arc = false;                    // the definition carries the arc-length load
    bool local = false;                  // force components in the nodes' local frames
};
// Integrates a convection, surface force, pressure, heat or charge flux, radiation, surface
// Lorentz force or fluid-structure interface pressure over a shell's own surface with the
// type's face rule (shell3 one point, shell6 four, shell4 2 x 2, shell9 3 x 3, shell16 4 x 4)
// and adds it to the element arrays. The pressure acts against the normal when the reference
// point (the values after the variables: x, y, z) lies on the normal's side of the element
// centre, along it otherwise (without a reference point the origin serves). A `local` force
// on a node with a node transformation is rotated from that node's frame to global axes.
// Other types (shell10) and other kinds add nothing; a force variable that is not an
// unknown prints "The specified bc_type_variable is not part of the unknown!" and adds
// nothing.
void BcShellFaceLoads(const BcShellFaceLoad& load);

// Integration of a physical quantity over element faces (3-D models), element sides (2-D
// models) and shell surfaces: the per-face rule behind the integral inquiry.
//
// Quantities (the inquiry's list): 0 "Area/Side", 1 heat flow through the face normal, 2 heat
// flow along a user direction, 3 electric charge (dielectric case) or current, 4 Coulomb
// force along a user direction, 5 normal force, 6 shear force along a user direction, 7 and
// above the node result item q - 7.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What a face integral reads and how.
struct FaceIntegrand {
    int quantity = 0;
    int item = -1;  // first value read: "tflux_x", the charge or current field, "eintensity_x",
                    // "sig_xx" or the node item (positions in the node values)
    int item2 = -1; // Coulomb force: the electric displacement
    bool useDirection = false;
    double direction[3] = {1, 0, 0}; // normalised by the caller
    bool axisymmetric = false;       // 2-D sides at radius r count 2 pi r
    bool planar = false;             // the model is 2-D: faces are element sides
    double thickness = 1;
};

// The items a quantity reads, from the node item names: on success *item and *item2 are
// set; on failure *message is the resource id to show (2018, 3424, 3423) or -1 for the
// literal "No valid current density result for electrical current integration.".
bool ChooseIntegralItems(int quantity, const std::vector<std::string>& names, bool dielectric,
                         FaceIntegrand* integrand, int* message);

// Integrates over face (or side) `face` of an element of `type` with `nodes` (element node
// numbers) at `coordinates` (3 per element node, in element order; z = 0 in 2-D). `values`
// gives a node's values (item k at [k]) or null when the node has none (then it adds only
// area). Shell types (18 to 23) integrate over their whole surface. Returns false, with
// integral and area 0, for a type or face without topology.
bool IntegrateFace(int type, int face, const std::vector<int>& nodes,
                   const std::vector<double>& coordinates, const FaceIntegrand& integrand,
                   const std::function<const double*(int node)>& values, double* integral,
                   double* area);

// F sigma F^T for the six stresses (xx, xy, xz, yy, yz, zz) and a 3 x 3 frame (rows).
void StressInFrame(const double* stress, const double frame[3][3], double out[3][3]);

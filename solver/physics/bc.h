// Boundary-condition definitions: preprocessing at model set-up and the essential and nodal
// conditions of every iteration.
//
// A definition with index i is the records i of bc_condition (58), bc_geometry (45),
// bc_type (46), bc_type_variables (47), bc_type_values (48), bc_time (53) and the optional
// bc_active_time (55) and bc_arclength (49). Its geometry is a sequence of items, each a code
// and its words (elements, element faces and edges, nodes, bodies, geometric faces, edges,
// vertices and lines).
#pragma once

#include "physics/bcstep.h" // BcApplyStep

#include <vector>

// State the step driver shares with the boundary conditions --------------------------------

struct BcStateRecord {
    double arcLengthFactor = 0.0;  // load factor of the current arc-length increment
    double timeBeta = 1.0;         // time-integration factor of the dynamic scheme
    int numberingChanged = 0;      // set when a DOF flag changed between fixed and free
    int initialWritten = 0;        // initial output steps BcApplyStep asked for (modes 1, 2)
};
extern BcStateRecord BcState;
// Puts BcState back to its defaults (tests start clean with it).
void BcResetState();

// Set-up -----------------------------------------------------------------------------------

// Prepares the definitions for the analysis: spreads `total` values over their geometry
// (warning when a total cannot be spread: the definition is switched off), builds the
// element lists of database 233 for the definitions that act on element faces, edges or
// bodies, and creates the interface definitions the model needs (fluid-structure
// interface, least-squares free boundary, magnetic interfaces with their duplicated nodes,
// magnet faces; physics/bc_interface.h). Failures end the run through FatalStop.
void BcPreprocess();

// Geometry walks ---------------------------------------------------------------------------

// Number of words of the geometry item starting with `code` (1 or 2 for markers).
int BcItemLength(int code);
// The node visits of a geometry record, in walk order (a node reached through several items
// is listed once per item). Items with missing elements or node lists add nothing.
std::vector<int> BcGeometryNodes(const int* geometry, int length);
// Per node 0..lastNode: the first switched-on definition that applies a non-zero nodal value
// (bc_nodeapplied) to it, or -1.
std::vector<int> BcNodalLoadDefinitions(int lastNode);

// Per-step application ---------------------------------------------------------------------

// 1 when (value != 0) equals (flag != 0), else 0. count is not used.
int BcMatchZeroFlag(int value, int count, int flag);
// Radius and unit tangent of a point about an axis (point, axis direction; 3 values each).
// Returns nonzero when the tangent could be normalised.
int BcLocalFrame(const double* point, const double* axisPoint, const double* axisDirection,
                 double* radius, double* tangent);

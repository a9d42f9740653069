// Thermal radiation with view factors: grey-body exchange between element faces of a 3-D
// model (boundary-condition kind `bc_view_radiation`).
//
// The per-iteration services RadSolveStep and RadCloseScratch are declared with the other
// per-iteration services in physics/bcstep.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Fields of a radiation facet record (database 235, 12 doubles; slot 0 written at set-up,
// fields 10 and 11 of slot 1 by RadSolveStep).
enum RadFacetField : int {
    RadFieldElement = 0,
    RadFieldFace = 1,        // local face; plus the type's face count when reversed
    RadFieldCorners = 2,     // corner nodes: 3 for the triangles of a four-corner face
    RadFieldNode0 = 3,       // fields 3..6: corner nodes (a triangle repeats its third)
    RadFieldDefinition = 7,  // the view-radiation definition (its bc_type_values index)
    RadFieldGroup = 8,       // position of the facet's group in the group list
    RadFieldArea = 9,
    RadFieldMeanTemperature = 10,
    RadFieldFlux = 11,       // net radiative flux leaving the facet, per unit area
    kRadFacetFields = 12
};

// Set-up and run state of the radiation exchange (one per process; RadResetState clears it).
struct RadStateRecord {
    int facetCount = 0;              // records of database 235: facets 0 .. facetCount-1
    int markedNodes = 0;             // nodes with a radiation node mark (database 246)
    std::vector<int> groupNumbers;   // distinct group numbers in order of first appearance
    std::vector<std::vector<int>> groupFacets; // per group position: its facets in order
    int currentGroup = 0;            // group position of the definition being collected
    int valuesDefinition = -1;       // the definition whose values were read last
    bool firstSolveDone = false;     // RadSolveStep has run once this run
    std::string factorPath;          // the factor file this run created ("" when none)
};
extern RadStateRecord RadState;

// Clears the state (frees nothing of the model database).
void RadResetState();

// Set-up --------------------------------------------------------------------------------

// Collects the facets of every view-radiation definition in use and has the view factors of
// every group computed (or reuses the model's ".rvf"). Called once by the model set-up.
// Prints a warning for a definition it ignores (no usable bc_time, no geometry, control bits
// 1 and 2 both clear). Stops the run (FatalStop 0) for a definition in a model that is not
// three-dimensional, for a model without temperatures, and for a values record of fewer
// than 10 values; the view-factor failures of RadComputeViewFactors stop it too.
void RadCollectSets();
// Adds the facets of face `face` of `element` for definition `definition`; `shellOption` is
// the shell flag of the face table (1: face 0 of a shell is its whole surface). Nothing for
// a missing element, a face out of range, a face of fewer than three corners, a face already
// taken, or a degenerate triangle (corners on one line).
void RadAddFaceFacets(int element, int face, int definition, int shellOption);
// RadAddFaceFacets for every (element, local face) pair of the geometric face's `faceelface`
// record; nothing when it is missing.
void RadAddCadFaceFacets(int geometricFace, int definition);
// Marks a node as a corner of a facet (database 246).
void RadMarkNode(int node);
// Writes the ".rvf" file beside the model from the view factors of every group, or checks
// and reuses an existing one when the control flags ask for it (bit value 8). Stops the run
// when the routine fails (FatalStop 999) or its rows are bad (FatalStop 0).
void RadComputeViewFactors();

// Per iteration ---------------------------------------------------------------------------

// The mean of the temperature slot of database 250 (`slot`) over the facet's corner nodes.
double RadFacetMeanTemperature(const double* facet, int slot);

// Paths and files -------------------------------------------------------------------------

// Writes the bulk data of group position g for the view-factor routine to `path`: every
// marked node, the group's facets, the three view sets. False when the file cannot be
// written.
bool RadWriteBulkData(const std::string& path, size_t g);
// The view-factor routine RadComputeViewFactors calls (`viewfactor` unless a test puts
// another in its place; null restores it).
using RadViewFactorRoutine = int (*)(const char* bulk, const char* second, const char* result,
                                     const char* report);
void RadSetViewFactorRoutine(RadViewFactorRoutine routine);

// The kept view-factor rows of the model: the job's base path + ".rvf".
std::string RadViewFactorPath();
// Checks that `path` holds the rows of every group of the current facets (row numbers,
// counts, finite values, nothing after them). Returns -1 when they are good, else the row
// (within its group) where the first fault lies.
int RadCheckRowFile(const std::string& path);

// Adaptive mesh refinement: the decision how far to refine, the split of every element into
// children in slot 2 of the model database, and the edge list that keeps neighbouring grid
// elements conforming when their division counts differ. AdaptiveRefine itself is declared
// in analysis/remesh.h (the step driver's contract).
#pragma once

// Settings of the opt_adaptive record of one analysis step.
struct AdaptiveSettings {
    bool hAdaptive = false;
    bool hUniform = false;
    int hLevel = 0;
    bool pAdaptive = false;
    bool pAutomatic = false;
    bool pUniform = false;
    int pOrder = 0;
    double target = 0.05;
    bool optimize = false;
};

// Parses n values of an opt_adaptive record (keyword codes by absolute value). Never fails:
// unknown values are passed over.
AdaptiveSettings AdaptiveParseSettings(const double* values, int n);

// Decides the refinement from the nodal error indicator (slot 0): returns 1 when refinement
// is needed, with *hDivisions (uniform divisions per direction) and *order (target nodes per
// direction, 2 to 4); *varying is set when the division counts come from the edge list
// (built here and left for the caller to free). Prints its finding. An element type that
// cannot be refined stops the run (FatalStop).
int AdaptiveEstimate(int lastElement, int lastNode, const AdaptiveSettings& settings,
                     int* hDivisions, int* order, bool* varying);

// Creates in slot 2 the children of one triangle, triangular shell or tetrahedron (old
// element e, its database-25 record) and puts its parent-map record (children, 0, 0, 0) in
// database 233. hDivisions above 2 split as 2. *elementCount and *nodeCount are the counts
// created so far (updated). A type outside the simplex families stops the run.
void AdaptiveSplitSimplex(int order, int hDivisions, int e, const int* record, int slot,
                          int* elementCount, int* nodeCount);

// Family of an element type: its own order (nodes per direction, 0 for an unsupported type)
// and whether it is a simplex.
int AdaptiveTypeOrder(int type, bool* simplex);

// Refinement edge list ------------------------------------------------------------------

struct RefineEdge {
    int a, b;          // end nodes (old mesh); (a, b) and (b, a) are one edge
    int group;         // group id, -1 until grouped
    int divisions;     // 1 at creation; -2 marks an edge of a triangular face
    RefineEdge* next;  // list in order of creation
    RefineEdge* nextInGroup;
};
struct RefineEdgeGroup {
    int id;
    RefineEdge* first;
    RefineEdgeGroup* next;
};

// Enters the faces of every element up to lastElement (slot 0).
void EdgeListBuild(int lastElement);
// Enters one face of count 3 or 4 corners (D is not read for 3).
void EdgeListAddElementEdges(int count, int A, int B, int C, int D);
// The edge (a, b), appended when absent (*created = true then).
RefineEdge* EdgeListFindOrAdd(int a, int b, bool* created);
// The edge (a, b), or null.
RefineEdge* EdgeListFind(int a, int b);
// Gives every group the division count from the node counts d (indexed by old node);
// *largest receives the largest count (at least 1); counts are held to limit.
void EdgeListAssignDivisions(const int* nodeDivisions, int* largest, int limit);
// Frees edges and groups and resets the group counter.
void EdgeListFree();
RefineEdgeGroup* EdgeListAppendGroup();
RefineEdgeGroup* EdgeListFindGroup(int id);
void EdgeListRemoveGroup(int id);
// Joins two edges into one group (see the design note of analysis/adaptive.cpp).
void EdgeListMergeGroups(RefineEdge* first, bool firstNew, RefineEdge* second, bool secondNew);
// The number of groups (for tests).
int EdgeListGroupCount();

#include <string>
// The job name after a refinement: an earlier "_..." suffix of the base name is cut, then
// "_hp", "_h" or "_p" and the refinement count are appended.
std::string AdaptiveRefinedJobName(const std::string& base, bool h, bool p, int count);

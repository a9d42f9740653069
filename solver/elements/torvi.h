// The Torvi (strain-enriched) formulation: node weights, node domains and the domain point
// geometry.
//
// Under the formulation every element integrates a small standard fraction of its fields
// (ElementProc) and every node with a domain integrates the complementary smoothed fraction
// over the elements around it (TorviProc), with shape-function derivatives averaged over
// those elements. For the general fields (continuum, electric) an element takes the mean of
// its nodes' standard fractions and the domain of node i takes 1 minus node i's fraction of
// V x s of every neighbour element (s = 1 / element node count), so that each element's
// volume is counted exactly once. TorviActive, TorviProc and TorviSetupNodeWeights are
// declared in elements/loop.h.
#pragma once

// Node weights -----------------------------------------------------------------------------

// The node's standard fraction g^dimension of the general fields (0 for a node that belongs
// to no element or before TorviSetupNodeWeights ran).
double TorviNodeWeight(int node);
// The mean of TorviNodeWeight over the `count` listed nodes (0 when count < 1).
double TorviMeanNodeWeight(int count, const int* nodes);
// 1 minus TorviNodeWeight(node): the smoothed fraction of the general fields in the domain
// of `node`.
double TorviNodeSmoothWeight(int node);
// Forgets the node weights (start of a model).
void TorviResetNodeWeights();
// Checks that every continuum element's standard fraction of the general fields plus its
// shares of the smoothed fractions of the domains around its nodes adds to 1 (to 1e-12).
// Returns the number of elements that fail; each is named in the log.
int TorviCheckFractions();

// Domains ----------------------------------------------------------------------------------

// Record index of the domain of `node` in database 224, the element history and the matrix
// stores: behind every element record, so that no domain shares a record with an element
// (node 0 included). -1 before the Torvi sets were written.
int TorviDomainRecord(int node);
// The base of the domain records (the highest element index + 1 when the sets were
// written); EnrAddTorviSets sets it.
void TorviSetDomainBase(int base);

// The standard fraction of one field of an element under the formulation: the flow,
// magnetic and thermal fractions of the blending weights for those fields, the shell
// fraction for shells, else the mean node weight of the element's own nodes.
double TorviStandardFraction(int fieldCode, int type, int ne, const int* ownNodes);

// The element values record (database 231) under the formulation: V0 x s, V1 x s, the
// stiffness and mass damping, 1 (solid), n, then the derivative sets dN0 and dN1 of one
// point (dimension x n values each, d x n + node), s = 1 / ne.
void TorviWriteElementValues(int element, int ne, int n, double volume0, double volume1,
                             double stiffnessDamping, double massDamping, const double* dN0,
                             const double* dN1);

// Domain point geometry ----------------------------------------------------------------------

struct TorviGeometryInput {
    int n = 0;                    // node count of the domain's node set
    const double* X = nullptr;    // nodal coordinates, dimension per node
    int P = 1;                    // points
    int s = 1;                    // thickness points per point (1 for solids)
    const double* shape = nullptr; // [point][n]: the node weights
    const double* dN = nullptr;    // [point][dim][n]: smoothed derivatives in X1
    int rotations = 0;            // shell with rotation unknowns
    int shell = 0;                // shell family
    int sectionShell = 0;         // shell integrated through a section record
};
struct TorviGeometryOutput {
    double* B1 = nullptr;         // [point][6][n][m]
    double* B0 = nullptr;         // [point][6][n][m], cleared only
    double* G1 = nullptr;         // [point][9][n][m]
    int pointsPerDirection[3] = {0, 0, 0};
    double coords[8][3] = {};     // point coordinates (up to 8 points)
    int E = 0;                    // extra points: always 0
};
// The strain-displacement (B1) and displacement-gradient (G1) rows, the point coordinates
// and the points per direction of a domain from the given shape values and derivatives:
// (1, 1, 1) in 3-D, (1, 1, 0) in 2-D, (1, 1, 2) for a shell with rotations that is not a
// section shell. No Jacobian, weighting or volumetric averaging; under `opt_axisymmetric` the
// hoop row takes N / r (the radial derivative on the axis). Shell rotation columns are not
// built (Torvi shells are not available). Writes only the caller's arrays.
void TorviPointGeometry(const TorviGeometryInput& in, TorviGeometryOutput& out);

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
// shares of the smoothed fractions of the domains around its nodes adds to 1 (to 1e-12);
// shells count the shell fraction of the blending weights and its complement.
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

// What a shell element hands to the node domains: the derivative sets of two points (the
// two thickness points of one in-plane point, each dimension x n values, the points one
// after the other), their director terms (9 values per point and node in X0 and in X1, null
// for shells without rotations) and the element normal.
struct TorviShellValues {
    const double* dN0 = nullptr;    // [2][dimension][n]: dN/dx in X0
    const double* dN1 = nullptr;    // [2][dimension][n]: dN/dx in X1
    const double* terms0 = nullptr; // [2][n][9] in X0, or null
    const double* terms1 = nullptr; // [2][n][9] in X1, or null
    double normal[3] = {0, 0, 0};
};
// The element values record of a shell under the formulation: V0 x s, V1 x s, the damping
// values, 2 (shell), n, the two dN0 sets, the two dN1 sets, then per point a shell block of
// 18 values per node (the X0 then the X1 director terms of the node; zeros without
// rotations), then the normal; s = 1 / ne, so that the domains share out the whole element.
void TorviWriteShellElementValues(int element, int ne, int n, double volume0, double volume1,
                                  double stiffnessDamping, double massDamping,
                                  const TorviShellValues& shell);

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
    // Shells with rotations that are not section shells:
    const double* g0 = nullptr;      // [point][n][3]: d(zeta N)/dx in X0
    const double* g1 = nullptr;      // [point][n][3]: d(zeta N)/dx in X1
    const double* D0 = nullptr;      // initial directors, 3 per node
    const double* D1 = nullptr;      // current directors, 3 per node
    const double* Dn = nullptr;      // directors at the start of the step, 3 per node
    const double* frames = nullptr;  // per node the director frame {e1, e2} (6 values)
    const double* thickness = nullptr; // one shell thickness per thickness point
    int formulation = 0;             // geometry formulation, negated keyword code
};
struct TorviGeometryOutput {
    double* B1 = nullptr;         // [point][6][n][m]
    double* B0 = nullptr;         // [point][6][n][m], cleared only
    double* G1 = nullptr;         // [point][9][n][m]
    double* terms0 = nullptr;     // shells with rotations: [point][n][9] in X0 (or null)
    double* terms1 = nullptr;     // shells with rotations: [point][n][9] in X1 (or null)
    int pointsPerDirection[3] = {0, 0, 0};
    double coords[8][3] = {};     // point coordinates (up to 8 points)
    int E = 0;                    // extra points: always 0
};
// The strain-displacement (B1) and displacement-gradient (G1) rows, the point coordinates
// and the points per direction of a domain from the given shape values and derivatives:
// (1, 1, 1) in 3-D, (1, 1, 0) in 2-D, (1, 1, 2) for a shell with rotations that is not a
// section shell. No Jacobian, weighting or volumetric averaging; under `opt_axisymmetric` the
// hoop row takes N / r (the radial derivative on the axis). Shells with rotations (not
// section shells) also get their director terms {g, (t/2)(D1 - D0), third triple} in X0
// ((t/2)(D1 - D0) under `linear`, (t/2)(Dn - D0) otherwise) and in X1 (the second triple
// twice), and the rotation columns of B1 (and of G1 under the initial-stress switch), as the
// isoparametric kernel builds them. Writes only the caller's arrays.
void TorviPointGeometry(const TorviGeometryInput& in, TorviGeometryOutput& out);

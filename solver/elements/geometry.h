// Continuum element geometry: integration rules, shape functions, Jacobians, weights and
// distortion checks of every continuum family (quad4/9/16, tri3/6, tetra4/10, hexa8/27/64 and
// the geometric part of the shell families), with the strain-displacement and
// displacement-gradient matrices and their selective volumetric averaging.
//
// The kernels compute no physics and keep no state between calls except the distortion flag.
// They run inside the element tasks of the thread pool and write only the caller's arrays.
#pragma once

#include <atomic>

// Most regular integration points of one element, and with the extra (averaging) points.
constexpr int kElemMaxPoints = 28;
constexpr int kElemMaxPointsAll = 30;

// Model and step settings the kernels read -------------------------------------------------

// What the kernels need of the model switches and of the analysis step. The step driver
// hands it to the element loop, which stores it with ElemBeginLoop before it starts the
// element tasks; the tasks only read it. The kernels read no analysis control of their own.
struct ElemLoopSettings {
    int dimension = 3;            // field dimension of the model, 1 to 3
    int axisymmetric = 0;         // `opt_axisymmetric` present: the first coordinate is r
    int velocityUnknowns = 1;     // a continuum or flow field: B matrices are built
    int displacementUnknowns = 1; // a continuum field (nodal displacement values exist)
    int strainEnriched = 0;       // either strain-enriched formulation switch is on
    int dynamicStep = 0;          // the analysis step is dynamic
    int initialStress = 0;        // the step asks for the initial-stress stiffness (G1 rows)
    // The analysis step and iteration:
    int analysisType = 0;       // keyword code (positive) of the analysis step
    int needsMassMatrix = 0;    // the second element matrix is the mass matrix
    int geometricStiffness = 0; // 1: stress stiffness wanted; 2: buckling_stiffened
    int tangentUpdate = 1;      // the element matrices are stored for a new factorisation
    int iteration = 0;          // iteration number of the step
};
extern ElemLoopSettings ElemSettings;

// Set when any element call of the current loop met a distorted point or element. Cleared
// once per loop by ElemBeginLoop (never by the element calls themselves, so a distortion
// found by one task is not lost when another task starts); set atomically by the kernels.
extern std::atomic<int> ElemDistortionFound;

// Stores the settings of the coming element loop and clears ElemDistortionFound.
void ElemBeginLoop(const ElemLoopSettings& settings);
// The settings of the model that has been read: its field dimension, `opt_axisymmetric`
// (database 155), velocity unknowns (continuum or flow field), displacement unknowns, the
// strain-enriched formulation; the step's dynamic and initial-stress flags as given.
ElemLoopSettings ElemSettingsFromModel(int dynamicStep, int initialStress);

// The isoparametric kernel ------------------------------------------------------------------

// Read-only inputs of one element call.
struct ElemGeometryInput {
    int element = 0;           // element number (messages only)
    int material = 0;          // material number (for `prop_integration_type`)
    int type = 0;              // element type number, 6 to 23
    int ns = 0;                // node columns of the shape arrays (>= ne)
    int ne = 0;                // element node count
    const int* nodes = nullptr; // node numbers (the last two are compared: collapsed element)
    const double* X0 = nullptr; // start-of-step coordinates, dimension values per node
    const double* X1 = nullptr; // current coordinates, dimension values per node
    int formulation = 0;       // geometry formulation, negated keyword code
    int sizeQuery = 0;         // nonzero: only the rule sizes are set
    double poisson = 0.0;      // material's Poisson's ratio (blend factor)
    // Shell families (types 18 to 23):
    int sectionShell = 0;                    // shell3/shell4 integrated through a section
    int rotations = 0;                       // shell with rotation unknowns (m = dim + 3)
    double thickness = 1.0;                  // shell thickness
    const double* initialDirectors = nullptr; // unit nodal directors, 3 per node
    const double* currentDirectors = nullptr; // current nodal directors, 3 per node
    const double* startDirectors = nullptr;   // directors at the start of the step (3 per
                                              // node), used by the non-linear formulations
    const double* frames = nullptr; // per node the director frame {e1, e2} (6 values): with
                                    // `rotations` and not a section shell, the rotation
                                    // columns of B1 and G1 are built from it
    // Integration kind, negated keyword code (-kw_intgauss ...). 0: read the material's
    // `prop_integration_type` (database 70), -kw_default when it has none.
    int integrationKind = 0;
};

// Outputs of one element call. The caller supplies the per-node arrays (null where it does
// not want them); everything else is held here. Points run 0 .. P-1, then the E extra points.
struct ElemGeometryOutput {
    int P = 0;                          // regular integration points
    int E = 0;                          // extra (averaging) points behind them
    int pointsPerDirection[3] = {0, 0, 0};
    double thicknessPoints[4] = {0, 0, 0, 0};  // 1-D rule of the third (thickness) direction
    double thicknessWeights[4] = {0, 0, 0, 0};
    double weight[kElemMaxPointsAll] = {};      // w x det J1 x type factor (x 2 pi r)
    double coords[kElemMaxPointsAll][3] = {};   // point coordinates in X1
    double volume0 = 0.0;               // sum over regular points of w x det J0 x factor
    double volume1 = 0.0;               // sum of the regular weights
    double beta = 0.0;                  // blend factor used by the averaging (0: none)
    // Caller arrays, sized for kElemMaxPointsAll points:
    double* shape = nullptr; // [point][ns]
    double* dN0 = nullptr;   // [point][dimension][ns]: dN/dx in X0
    double* dN1 = nullptr;   // [point][dimension][ns]: dN/dx in X1
    double* B1 = nullptr;    // [point][6][ns][m] in X1, Voigt xx, xy, xz, yy, yz, zz (or null)
    double* B0 = nullptr;    // [point][6][ns][m]: averaged normal rows in X0 (or null)
    double* G1 = nullptr;    // [point][9][ns][m]: displacement gradient rows in X1 (or null)
    // Shells with rotations that are not section shells: per point and node 9 values
    // {d(zeta N)/dx, (t/2)(D1 - D0), third triple} in X0 (terms0; the third triple is
    // (t/2)(D1 - D0) under `linear`, (t/2)(Dn - D0) otherwise) and in X1 (terms1; the third
    // triple repeats the second). Null when not wanted.
    double* terms0 = nullptr; // [point][ns][9]
    double* terms1 = nullptr; // [point][ns][9]
};

// Chooses the integration rule of the element and, unless in size-query mode, evaluates the
// shape functions, the Jacobians in X0 and X1, the global derivatives, the weights, the point
// coordinates and the volumes, then the strain-displacement matrices with their volumetric
// averaging (when the model has velocity unknowns). In size-query mode only P, E and the
// points per direction are set. Distorted points are not fatal: their determinants are
// replaced, a warning goes to the log file and ElemDistortionFound is set.
// Fails (FatalStop 0) with "Error! Integration order too large!" when the rule has more than
// 28 points, and with the missing-record report of database 25 for an unsupported type.
void ElemPointGeometry(const ElemGeometryInput& in, ElemGeometryOutput& out);

// Unknowns per node in the strain-displacement matrices of an element call.
int ElemMatrixColumns(const ElemGeometryInput& in);

// The volumetric blend factor for Poisson's ratio nu: 0.05 + (nu - 0.47) x 0.1 / 0.03 above
// 0.47, otherwise 0.1 in a dynamic step and 0.05 in any other.
double ElemBlendFactor(double nu, int dynamicStep);

// Shape values N (nat values) and natural derivatives dN (3 rows of nat values: d/dxi,
// d/deta, d/dzeta) of a solid element type at the natural point xi (3 values): the tensor
// families quad4, quad9, quad16, hexa8, hexa27, hexa64 (xi in [-1, 1]), tri3 and tri6 (area
// coordinates xi, eta), tetra4 and tetra10 (volume coordinates). Returns the node count, 0
// for any other type (nothing written).
int ElemNaturalShape(int type, const double* xi, double* N, double* dN);

// Simplex and shell helpers -----------------------------------------------------------------

// Area of the triangle p0 p1 p2 (dimension values each; third components taken as zero when
// the dimension is below 3), its three edge lengths |p1-p0|, |p2-p1|, |p0-p2| and unit
// in-plane edge normals (3 values each, pointing out of the triangle).
void ElemTriangleGeometry(const double* p0, const double* p1, const double* p2, int dimension,
                          double* area, double normals[3][3], double lengths[3]);
// Signed volume of the tetrahedron of four corners (positive when 0, 1, 2 run
// counter-clockwise seen from 3), and for each face (the face opposite corner i is face i)
// its outward unit normal and area (outward for a positive volume).
void ElemTetraGeometry(const double* const corners[4], double* volume, double normals[4][3],
                       double areas[4]);
// Adds the director terms of a degenerated shell to the 3 x 3 Jacobian J (rows xi, eta, zeta):
// row xi += sum (zeta t/2) dN_i/dxi V_i, row eta += sum (zeta t/2) dN_i/deta V_i, row zeta +=
// sum (t/2) N_i V_i over the ne nodes; dN holds dN/dxi then dN/deta, ns values each.
void ElemShellJacobianTerm(int ne, int ns, double J[3][3], const double* directors,
                           const double* dN, const double* N, double zeta, double thickness);
// The rotation columns of shell node i at one point: a rotation theta of the node changes its
// director by e1 (e2 . theta) - e2 (e1 . theta) (frame = e1 then e2), so the displacement
// gradient gains h g_b (e1_a e2 - e2_a e1) . theta in row (a, b), g being the node's three
// derivatives of zeta N_i and h half the thickness. Writes columns dim .. dim + 2 of node i
// (n nodes, m columns per node) in the point's 6-row block B1q and, unless null, its 9-row
// block G1q.
void ElemShellNodeRotationColumns(const double* frame, const double* g, double h, int i, int n,
                                  int m, int dim, double* B1q, double* G1q);

// Point strains -------------------------------------------------------------------------------

// For each direction k below the dimension: the sum over nodes and the dimension columns c of
// B[row kk][node][c] x the node's c-th velocity component, stored at
// gradient[k * u + velocityOffset + k]; when displacementOffset >= 0, the same with the
// displacement components at gradient[k * u + displacementOffset + k]. nodal holds u values
// per node; pointB is the 6 x ns x m block of one point (m columns per node, the
// translations first).
void ElemPointNormalStrains(const double* nodal, double* gradient, const double* pointB, int ns,
                            int u, int velocityOffset, int displacementOffset, int m);

// Least-squares boundary rows: boundary conditions written as small sets of linear rows
// K u = b on node slots, each row scaled to unit size, adding K^T K to the element matrix
// and K^T (b - K u) to the element residual (u the current node values). The row builders
// serve the traction, normal and tangential field and material interface conditions built
// at the face points by BcApplyNaturalLoads; the field boundary kernel builds the far-field,
// magnet and flow rows over the element's own points.
#pragma once

// Row builders (n: unit normal, three values; in 2-D the third is not read) ----------------

// M (2 x 3, row-major) = rows (n_x, n_y, 0) and (0, n_x, n_y) over the stresses xx, xy, yy:
// the traction sigma n. b (3 values) is cleared.
void BcTractionRows2D(const double* n, double* M, double* b);
// M (3 x 6) = the traction rows over xx, xy, xz, yy, yz, zz; b (6 values) is cleared.
void BcTractionRows3D(const double* n, double* M, double* b);
// M = (n_x, n_y): the normal component of a planar field.
void BcNormalRow2D(const double* n, double* M);
// M = (n_x, n_y, n_z) followed by a second copy (six values; the row uses the first three).
void BcNormalRow3D(const double* n, double* M);
// M = (-n_y, n_x): the tangential component of a planar field.
void BcTangentRow2D(const double* n, double* M);
// Clears 36 values of M, then writes the 3 x 3 cross-product matrix of n (n x field) into
// the first nine.
void BcCrossRows3D(const double* n, double* M);
// Two rows of rowLength (at least 4) values over (own x, own y, twin x, twin y): the
// tangential jump (-n_y, n_x, n_y, -n_x) and the normal flux jump
// (alpha n_x, alpha n_y, -beta n_x, -beta n_y).
void BcInterfaceRows2D(int rowLength, const double* n, double* M, double alpha, double beta);
// rows x columns (8 x 12) values, all cleared first; columns 0-2 own H, 3-5 own E, 6-8 twin
// H, 9-11 twin E. Rows 0-2 n x (H - H'), rows 3-5 n x (E - E'), row 6 mu n.H - mu' n.H',
// row 7 eps n.E - eps' n.E'.
void BcInterfaceRows3D(int rows, int columns, const double* n, double* M, double mu, double mu2,
                       double eps, double eps2);

// Assembly ---------------------------------------------------------------------------------

// Scales every row k of K (rows x columns, row-major) and b_k by 1 / (q_k sqrt(omega)), q_k
// the row's largest magnitude (a row of zeros stays as it is and adds nothing), forms
// A = K^T K and g = K^T b - A u and adds weight x A to matrix[place[i]][place[j]] and
// weight x g to residual[place[i]] (order: the matrix's row length). With weight = omega
// every non-zero row enters with the net weight 1 / q_k^2. K and b are overwritten.
// A place below 0 drops that column's row and column. Nothing goes to a diagonal vector.
void BcLsqAssemble(double* K, double* b, const double* u, int rows, int columns, const int* place,
                   double omega, double weight, int order, double* matrix, double* residual);

// Element rule of the field boundary kernel ------------------------------------------------

constexpr int kBcRuleMaxPoints = 28;
constexpr int kBcRuleMaxNodes = 64;

struct BcElementRuleResult {
    int points = 0;
    double weight[kBcRuleMaxPoints];                 // rule weight x |det J| x measure
    double N[kBcRuleMaxPoints][kBcRuleMaxNodes];     // shape values
    double dN[kBcRuleMaxPoints][3][kBcRuleMaxNodes]; // spatial derivatives
    double x[kBcRuleMaxPoints][3];                   // positions
};
// The element's own points for the field boundary kernel: Gauss-Legendre 2, 3 or 4 per
// direction for quad4/hexa8, quad9/hexa27, quad16/hexa64; the nodes of a tri6 (rule weight
// 1/6 each); four points of weight 1/4 for a tetra10; one point at the centroid of the face
// `face` for tri3 and tetra4 (rule weight 1). Weights are the rule weight x |det J| x the
// reference measure (2^D for tensor families, 1/2 triangles, 1/6 tetrahedra), times 2 pi x
// under axisymmetry. coordinates: ownNodeCount x ModelDimension. Returns 1; 0 with the
// missing-record report of the element (database 25, not fatal) for another type.
int BcElementRule(int element, int type, int ownNodeCount, const double* coordinates, int face,
                  bool axisymmetric, BcElementRuleResult& rule);

// Flow boundary rows -----------------------------------------------------------------------

// Templates of the inflow and outflow rows over the velocity columns 0 .. D-1 and the
// pressure column D (rows x columns each, Tz in 3-D only): for k < D, T0[k][D] = -n_k and
// Tx/Ty/Tz[k][k] = mu n_x/n_y/n_z with b_k = pi n_k (the traction -p n + mu dv/dn = pi n);
// with normalFlag set and upsilon not 0 a further row n.v = upsilon (b_D = upsilon). All
// templates and b are cleared first.
void BcFlowBoundaryRows(int rows, int columns, int normalFlag, double mu, double pi, double upsilon,
                        const double* n, double* Tx, double* Ty, double* Tz, double* T0, double* b);

// Field boundary kernel --------------------------------------------------------------------

// One face point of a far-field, magnet, inflow or outflow face, as BcApplyNaturalLoads
// hands it over.
struct BcFieldPoint {
    int element = 0;
    int type = 0;
    int material = 0;
    int nodeCount = 0;    // n_e, the node set (extra nodes after the own nodes)
    int ownNodeCount = 0; // the element's connectivity
    const int* nodes = nullptr;
    const double* coordinates = nullptr; // n_e x D
    const double* nodeValues = nullptr;  // n_e x NVT
    double* matrix = nullptr;            // (n_e NV)^2
    double* residual = nullptr;          // n_e NV
    int kind = 0;
    int definition = 0; // definition index (messages)
    int face = 0;       // local face (or edge) of the element
    int faceNodeCount = 0;
    const int* faceNodes = nullptr; // local node numbers of the face
    const double* x = nullptr;      // position of the face point (3 values)
    const double* normal = nullptr; // unit outward normal at the face point
    const double* values = nullptr; // magnet values, or (p, u_n) for the flow kinds
    int valueCount = 0;
    double share = 1.0;        // the face point's share of the face rule (shares sum to 1)
    double faceMeasure = 0.0;  // the face's measure: sum over its points of t J w_p
    double pointMeasure = 0.0; // this face point's t J w_p
    double factor = 1.0;       // time factor (flow rows)
    bool axisymmetric = false;
};
// Far field and magnet: builds the rows of the kind over all connectivity nodes at every
// point of BcElementRule, scales them (1 / (q_k sqrt(omega_j))), and adds share x omega_j x
// (K^T K, K^T b - K^T K u) to the element arrays: whatever the face rule, each element
// point's rows enter once per face. Inflow and outflow: the rows of BcFlowBoundaryRows
// (pressure p = values[0] x factor, normal velocity u_n = values[1]: n.v = factor u_n on an
// outflow, -factor u_n on an inflow, no such row when |u_n| <= 1e-10; the entering term
// 1/2 rho |v|^2 / g_c where v.n < 0) at the face point itself, with omega = pointMeasure;
// the velocity columns of fluid-structure interface nodes (link bit 4) take no part when the
// continuum and the flow field are both on. The magnet's right-hand side spreads the surface source
// over the element (curl H = (M x n) x faceMeasure / element measure, so its integral over the
// element is the face's (M x n) A). Electromagnetic kinds: nothing when every face node has a fixed
// electromagnetic slot; a node of an interface (duplicate link) seen from the other
// material's element uses its twin among the extra nodes; a twin that is not there stops the
// run (FatalStop 0) with a message naming the node and the definition.
void BcFieldBoundaryKernel(const BcFieldPoint& point);

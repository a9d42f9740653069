// The Torvi node weights, the fraction check and the domain point geometry.
#include "elements/torvi.h"

#include "elements/enr.h"
#include "elements/geometry.h"
#include "elements/loop.h"

#include "../physics/bc_fixture.h"

#include <cmath>
#include <vector>

namespace {

using bctest::BcModel;
using bctest::LogCapture;

class TorviWeights : public BcModel {
public:
    void TearDown() override {
        EnrResetState();
        BcModel::TearDown();
    }
    int Node3(int i, int j, int k) const { return 1 + i + (m + 1) * (j + (m + 1) * k); }
    // A cube of m x m x m cells, six tetra4 per cell; the planes of cell corners are graded
    // (x = (i / m)^1.5 ...) so that aspect ratios vary, or stretched along x by `stretch`.
    void TetraCube(int cells, double stretch = 1.0, bool graded = true) {
        m = cells;
        SetUpModel(3);
        auto at = [&](int i) { return graded ? std::pow(double(i) / m, 1.5) : double(i) / m; };
        for (int k = 0; k <= m; ++k)
            for (int j = 0; j <= m; ++j)
                for (int i = 0; i <= m; ++i)
                    Node(Node3(i, j, k), stretch * at(i), at(j), at(k));
        int e = 1;
        const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int k = 0; k < m; ++k)
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < m; ++i)
                    for (const auto& p : perms) {
                        int v[3] = {0, 0, 0};
                        std::vector<int> list{Node3(i, j, k)};
                        for (int step = 0; step < 3; ++step) {
                            v[p[step]] = 1;
                            list.push_back(Node3(i + v[0], j + v[1], k + v[2]));
                        }
                        Element(e++, db_tetra4, list);
                    }
        ElementFamilyCounts.tet4 = e - 1;
        StrainEnriched = 1;
        EnrBuildNeighbourhoods(0, 0);
    }
    int m = 1;
};

} // namespace

// An interior node away from the boundary keeps g = 0.6: standard 0.216, smoothed 0.784;
// every node's fraction lies in [0.01^3, 0.7^3]; the log line is written; every element's
// standard part and domain shares add to one on the graded mesh with its boundary and
// corner nodes.
TEST_F(TorviWeights, GradedTetraMeshFractionsAddToOne) {
    TetraCube(4);
    LogCapture log;
    TorviSetupNodeWeights();
    EXPECT_NE(log.Text().find("Average element aspect ratio= "), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(", boundary ratio= "), std::string::npos);
    EXPECT_NE(log.Text().find(", enrichment ratio= "), std::string::npos);
    const int centre = Node3(2, 2, 2);
    EXPECT_NEAR(TorviNodeWeight(centre), 0.216, 1e-15);
    EXPECT_NEAR(TorviNodeSmoothWeight(centre), 0.784, 1e-15);
    for (int k = 0; k <= m; ++k)
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i) {
                const double w = TorviNodeWeight(Node3(i, j, k));
                EXPECT_GE(w, std::pow(0.01, 3) - 1e-15);
                EXPECT_LE(w, std::pow(0.7, 3) + 1e-15);
            }
    // The corner node (boundary on all sides) differs from the centre.
    EXPECT_LT(TorviNodeWeight(Node3(0, 0, 0)), 0.216);
    EXPECT_EQ(TorviCheckFractions(), 0);
    // The check catches a domain that has gone missing.
    MdbDeleteRecord(258, Node3(1, 1, 1), 0);
    LogCapture missing;
    EXPECT_GT(TorviCheckFractions(), 0);
    EXPECT_NE(missing.Text().find("under the Torvi formulation instead of 1"), std::string::npos);
}

// Shell meshes (shell4 and shell3 sheets): every element's fixed shell fraction plus its
// shares of the smoothed shell fractions of its nodes' domains adds to one, each domain taking
// 1 / (element node count) of an element; one domain fewer breaks the sum and is named.
TEST_F(TorviWeights, ShellSheetFractionsAddToOne) {
    for (const int type : {db_shell4, db_shell3}) {
        SCOPED_TRACE(type);
        m = 3;
        SetUpModel(3);
        auto node = [&](int i, int j) { return 1 + i + (m + 1) * j; };
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i)
                Node(node(i, j), i, j * 1.5, 0.0);
        int e = 1;
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                if (type == db_shell4) {
                    Element(e++, type, {node(i, j), node(i + 1, j), node(i, j + 1), node(i + 1, j + 1)});
                } else {
                    Element(e++, type, {node(i, j), node(i + 1, j), node(i + 1, j + 1)});
                    Element(e++, type, {node(i, j), node(i + 1, j + 1), node(i, j + 1)});
                }
            }
        (type == db_shell4 ? ElementFamilyCounts.shell4 : ElementFamilyCounts.shell3) = e - 1;
        ElementFamilyCounts.shells = e - 1;
        StrainEnriched = 1;
        EnrBuildNeighbourhoods(0, 0);
        TorviBlendWeights.shell = 0.01;
        LogCapture log;
        TorviSetupNodeWeights();
        EXPECT_EQ(log.Text().find("Error!"), std::string::npos) << log.Text();
        EXPECT_EQ(TorviCheckFractions(), 0);
        MdbDeleteRecord(db_neighbourhoods, node(1, 1), 0);
        LogCapture missing;
        EXPECT_GT(TorviCheckFractions(), 0);
        EXPECT_NE(missing.Text().find("under the Torvi formulation instead of 1"),
                  std::string::npos);
        TearDown();
    }
    TorviBlendWeights = TorviBlendWeightsRecord{};
}

// Nodal smoothing weights (database 260) are set up after the Torvi node weights: the node
// weights stay as they were and the fractions still add to one.
TEST_F(TorviWeights, SmoothingWeightsLeaveTheNodeWeights) {
    TetraCube(2);
    TorviSetupNodeWeights();
    std::vector<double> before;
    for (int n = 1; n <= 27; ++n)
        before.push_back(TorviNodeWeight(n));
    ModelSwitchOf(SwYieldExtra) = 1;
    LayoutOffsets[BlkYieldExtra] = 0;
    LayoutOffsets[BlkYieldFunction] = 1;
    const double radius = 0.8;
    MdbSetDoubles(291, 0, &radius, 1);
    EnrSetupSmoothingWeights();
    ASSERT_TRUE(MdbHasRecord(260, 1, 0));
    for (int n = 1; n <= 27; ++n)
        EXPECT_EQ(TorviNodeWeight(n), before[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(TorviCheckFractions(), 0);
}

// Very long thin cells on a boundary-only mesh push g below 0.01 before the clamp: the node
// fractions stay at 0.01^3 or above and the shares still add to one.
TEST_F(TorviWeights, StretchedCellsAreClampedAtTheLowerBound) {
    TetraCube(1, 100.0, false);
    TorviSetupNodeWeights();
    for (int n = 1; n <= 8; ++n)
        EXPECT_NEAR(TorviNodeWeight(n), std::pow(0.01, 3), 1e-18) << n;
    EXPECT_EQ(TorviCheckFractions(), 0);
}

// Domain records lie behind every element record, node 0 included.
TEST_F(TorviWeights, DomainRecordsLieBehindTheElements) {
    TetraCube(1, 1.0, false);
    const int last = MdbLastIndex(25, nullptr, 0);
    EXPECT_EQ(TorviDomainRecord(0), last + 1);
    for (int n = 1; n <= 8; ++n) {
        int first = 0, count = 0;
        int* list = nullptr;
        ASSERT_GT(MdbGetEnrichedElement(TorviDomainRecord(n), first, count, list), 0) << n;
        EXPECT_EQ(first, 24);
        EXPECT_EQ(list[0], n);
    }
}

namespace {

// The derivatives of the unit tetrahedron's shape functions, [dim][n].
const double kTetDN[3][4] = {{-1, 1, 0, 0}, {-1, 0, 1, 0}, {-1, 0, 0, 1}};

struct GeometryCase {
    int dimension;
    int shell, rotations, section;
    int expected[3];
};

} // namespace

TEST(TorviPointGeometry, PointsPerDirection) {
    const GeometryCase cases[] = {{3, 0, 0, 0, {1, 1, 1}},
                                  {2, 0, 0, 0, {1, 1, 0}},
                                  {3, 1, 1, 0, {1, 1, 2}},
                                  {3, 1, 1, 1, {1, 1, 1}}};
    for (const GeometryCase& c : cases) {
        ElemLoopSettings s;
        s.dimension = c.dimension;
        s.velocityUnknowns = 0; // no rows: only the sizes
        ElemBeginLoop(s);
        const double X[12] = {}, N[4] = {0.25, 0.25, 0.25, 0.25}, dN[12] = {};
        TorviGeometryInput in;
        in.n = 4;
        in.X = X;
        in.shape = N;
        in.dN = dN;
        in.shell = c.shell;
        in.rotations = c.rotations;
        in.sectionShell = c.section;
        TorviGeometryOutput out;
        out.E = 7;
        TorviPointGeometry(in, out);
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(out.pointsPerDirection[d], c.expected[d]) << c.dimension << c.shell;
        EXPECT_EQ(out.E, 0);
    }
}

// A rigid translation gives zero strain rows; the field u = (x, 0, 0) gives exx = 1; the point
// coordinates are the node-weighted mean.
TEST(TorviPointGeometry, RigidTranslationAndLinearField) {
    ElemLoopSettings s;
    s.dimension = 3;
    ElemBeginLoop(s);
    const double X[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double N[4] = {0.25, 0.25, 0.25, 0.25};
    double dN[12];
    for (int d = 0; d < 3; ++d)
        for (int a = 0; a < 4; ++a)
            dN[d * 4 + a] = kTetDN[d][a];
    std::vector<double> B(6 * 4 * 3, 9.0), B0(6 * 4 * 3, 9.0), G(9 * 4 * 3, 9.0);
    TorviGeometryInput in;
    in.n = 4;
    in.X = X;
    in.shape = N;
    in.dN = dN;
    TorviGeometryOutput out;
    out.B1 = B.data();
    out.B0 = B0.data();
    out.G1 = G.data();
    TorviPointGeometry(in, out);
    auto strain = [&](const double* u) {
        std::vector<double> e(6, 0.0);
        for (int row = 0; row < 6; ++row)
            for (int a = 0; a < 4; ++a)
                for (int c = 0; c < 3; ++c)
                    e[row] += B[(row * 4 + a) * 3 + c] * u[a * 3 + c];
        return e;
    };
    const double translation[12] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    for (double e : strain(translation))
        EXPECT_NEAR(e, 0.0, 1e-15);
    double stretch[12] = {};
    for (int a = 0; a < 4; ++a)
        stretch[a * 3] = X[a * 3];
    const std::vector<double> e = strain(stretch);
    EXPECT_NEAR(e[0], 1.0, 1e-15);
    for (int row = 1; row < 6; ++row)
        EXPECT_NEAR(e[row], 0.0, 1e-15) << row;
    for (double b : B0)
        EXPECT_EQ(b, 0.0);
    EXPECT_NEAR(out.coords[0][0], 0.25, 1e-15);
    EXPECT_NEAR(out.coords[0][2], 0.25, 1e-15);
}

// Axisymmetric: off the axis the hoop row is N / r; on the axis it takes the radial
// derivative.
TEST(TorviPointGeometry, HoopRowOnAndOffTheAxis) {
    ElemLoopSettings s;
    s.dimension = 2;
    s.axisymmetric = 1;
    ElemBeginLoop(s);
    const double dN[6] = {-1, 1, 0, -1, 0, 1}; // unit triangle: [dim][3]
    for (double shift : {0.0, 2.0}) {
        // Weights that put the point at r = shift (all weight on nodes at r = shift).
        const double X[6] = {shift, 0, shift + 1, 0, shift, 1};
        const double N[3] = {0.5, 0.0, 0.5};
        std::vector<double> B(6 * 3 * 2, 0.0);
        TorviGeometryInput in;
        in.n = 3;
        in.X = X;
        in.shape = N;
        in.dN = dN;
        TorviGeometryOutput out;
        out.B1 = B.data();
        TorviPointGeometry(in, out);
        EXPECT_NEAR(out.coords[0][0], shift, 1e-15);
        for (int a = 0; a < 3; ++a) {
            const double hoop = B[(5 * 3 + a) * 2 + 0];
            const double expected = shift > 0 ? N[a] / shift : dN[a];
            EXPECT_NEAR(hoop, expected, 1e-15) << "r " << shift << " node " << a;
        }
    }
    ElemBeginLoop(ElemLoopSettings{});
}

namespace {

// A flat shell domain of four nodes at (0,0), (1,0), (0,1), (1,1) in the plane z = 0 with its
// directors along z, thickness t, seen at the thickness coordinate zeta: node weights 1/4,
// derivatives of the bilinear shapes at the centre, d(zeta N)/dx = (zeta dN/dx, zeta dN/dy,
// N 2 / t), and the director frame e1 = x, e2 = y of every node.
struct FlatShellDomain {
    static constexpr int n = 4, m = 6;
    double t = 0.2, zeta = 0.5773502691896258;
    double X[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    double N[4] = {0.25, 0.25, 0.25, 0.25};
    double dN[12] = {-0.5, 0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0, 0, 0, 0};
    double g[12] = {};
    double D0[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    double D1[12] = {};
    double frames[24] = {};
    std::vector<double> B = std::vector<double>(6 * n * m, 0.0);
    std::vector<double> G = std::vector<double>(9 * n * m, 0.0);
    double terms0[36] = {}, terms1[36] = {};

    FlatShellDomain() {
        for (int a = 0; a < n; ++a) {
            g[3 * a] = zeta * dN[a];
            g[3 * a + 1] = zeta * dN[n + a];
            g[3 * a + 2] = N[a] * 2.0 / t;
            const double e[6] = {1, 0, 0, 0, 1, 0};
            std::copy(e, e + 6, frames + 6 * a);
        }
        std::copy(D0, D0 + 12, D1);
    }
    void Run() {
        ElemLoopSettings s;
        s.dimension = 3;
        s.initialStress = 1;
        ElemBeginLoop(s);
        TorviGeometryInput in;
        in.n = n;
        in.X = X;
        in.shape = N;
        in.dN = dN;
        in.shell = in.rotations = 1;
        in.g0 = in.g1 = g;
        in.D0 = D0;
        in.D1 = in.Dn = D1;
        in.frames = frames;
        in.thickness = &t;
        in.formulation = -kw_linear;
        TorviGeometryOutput out;
        out.B1 = B.data();
        out.G1 = G.data();
        out.terms0 = terms0;
        out.terms1 = terms1;
        TorviPointGeometry(in, out);
    }
    // The six strain rows of translations u (3 per node) and rotations r (3 per node).
    std::vector<double> Strain(const double* u, const double* r) const {
        std::vector<double> e(6, 0.0);
        for (int row = 0; row < 6; ++row)
            for (int a = 0; a < n; ++a)
                for (int c = 0; c < 3; ++c)
                    e[row] += B[(row * n + a) * m + c] * u[3 * a + c] +
                              B[(row * n + a) * m + 3 + c] * r[3 * a + c];
        return e;
    }
};

} // namespace

// A rigid rotation of a shell domain (translations theta x X at the nodes, the same rotation
// theta at every node) strains nothing: the transverse shear of the translations is cancelled
// by the director change of the rotation columns.
TEST(TorviPointGeometry, ShellDomainRigidRotationHasNoStrain) {
    FlatShellDomain d;
    d.Run();
    const double theta[3] = {0.3, -0.7, 0.2};
    double u[12], r[12];
    for (int a = 0; a < 4; ++a) {
        const double* x = d.X + 3 * a;
        u[3 * a] = theta[1] * x[2] - theta[2] * x[1];
        u[3 * a + 1] = theta[2] * x[0] - theta[0] * x[2];
        u[3 * a + 2] = theta[0] * x[1] - theta[1] * x[0];
        std::copy(theta, theta + 3, r + 3 * a);
    }
    const std::vector<double> e = d.Strain(u, r);
    for (int row = 0; row < 6; ++row)
        EXPECT_NEAR(e[row], 0.0, 1e-15) << row;
    // The rotation columns alone do strain (xz and yz rows), so the check above is not empty.
    const double none[12] = {};
    const std::vector<double> shear = d.Strain(none, r);
    EXPECT_NEAR(shear[2], theta[1], 1e-15);
    EXPECT_NEAR(shear[4], -theta[0], 1e-15);
}

// Bending: rotations about y growing as kappa x give the bending strain exx = zeta (t/2) kappa
// at the thickness point and nothing else in-plane; the director terms hold the thickness
// derivatives and (t/2)(D1 - D0).
TEST(TorviPointGeometry, ShellDomainBendingAndDirectorTerms) {
    FlatShellDomain d;
    d.D1[0] = 0.1; // node 0's director has turned a little
    d.Run();
    const double kappa = 0.4;
    double u[12] = {}, r[12] = {};
    for (int a = 0; a < 4; ++a)
        r[3 * a + 1] = kappa * d.X[3 * a];
    const std::vector<double> e = d.Strain(u, r);
    EXPECT_NEAR(e[0], d.zeta * 0.5 * d.t * kappa, 1e-15);
    EXPECT_NEAR(e[1], 0.0, 1e-15);
    EXPECT_NEAR(e[3], 0.0, 1e-15);
    EXPECT_NEAR(e[5], 0.0, 1e-15);
    for (int a = 0; a < 4; ++a)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d.terms1[9 * a + k], d.g[3 * a + k]);
            const double change = 0.5 * d.t * (d.D1[3 * a + k] - d.D0[3 * a + k]);
            EXPECT_NEAR(d.terms0[9 * a + 3 + k], change, 1e-15);
            EXPECT_NEAR(d.terms0[9 * a + 6 + k], change, 1e-15); // linear: the same change
            EXPECT_NEAR(d.terms1[9 * a + 6 + k], change, 1e-15);
        }
    // Displacement-gradient rows under the initial-stress switch: row (x, z), du_x / dz, of a
    // rotation about y at node a is (t/2) g_z of the node.
    for (int a = 0; a < 4; ++a)
        EXPECT_NEAR(d.G[((3 * 0 + 2) * 4 + a) * 6 + 3 + 1], 0.5 * d.t * d.g[3 * a + 2], 1e-15);
}

// Natural boundary loads of one element against hand-integrated values.
#include "physics/bcnatural.h"

#include "bc_fixture.h"

#include "core/inp_layout.h"
#include "core/localcoord.h"
#include "physics/bc_lsq.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using bctest::BcModel;

class BcNatural : public BcModel {
public:
    // Runs the natural loads of element e with its nodes and coordinates from the model.
    void Run(int e, double thickness = 1.0) {
        int type = 0, count = 0;
        int* nodes = nullptr;
        ASSERT_GT(MdbGetElement(e, type, count, nodes), 0);
        n_ = count;
        X_.assign(count * ModelDimension, 0.0);
        for (int a = 0; a < count; ++a)
            for (int k = 0; k < ModelDimension; ++k)
                X_[a * ModelDimension + k] = MdbGetDoubles(db_node, nodes[a], 0)[k];
        values_.assign(count * NVT, 0.0);
        for (int a = 0; a < count; ++a)
            for (int s = 0; s < NVT; ++s)
                values_[a * NVT + s] = MdbGetDoubles(250, nodes[a], 1)[s];
        residual_.assign(count * NV, 0.0);
        diagonal_.assign(count * NV, 0.0);
        matrix_.assign(count * NV * count * NV, 0.0);
        unsigned char shell = 0;
        const int* list = MdbGetInts(233, e, 0);
        ASSERT_NE(list, nullptr);
        BcApplyNaturalLoads(e, type, count, count, nodes, 1, list, X_.data(), values_.data(),
                            diagonal_.data(), matrix_.data(), residual_.data(), thickness, shell);
    }
    double R(int node, int slot) const { return residual_[node * NV + slot]; }
    double Diag(int node, int slot) const { return diagonal_[node * NV + slot]; }
    double M(int node, int slot) const {
        const int row = node * NV + slot;
        return matrix_[row * n_ * NV + row];
    }
    int n_ = 0;
    std::vector<double> X_, values_, residual_, diagonal_, matrix_;
};

// A unit-square quad4 with nodes (0,0), (1,0), (0,1), (1,1) as element 1.
void UnitQuad(BcModel&) {
    BcModel::Node(1, 0, 0);
    BcModel::Node(2, 1, 0);
    BcModel::Node(3, 0, 1);
    BcModel::Node(4, 1, 1);
    BcModel::Element(1, 6, {1, 2, 3, 4});
}

} // namespace

// Pressure 1 on the bottom edge: one point, w = 2, N = 0.5, J = 0.5, outward normal (0,-1):
// each bottom node gets +0.5 in its vertical velocity row, whether the edge is given or found.
TEST_F(BcNatural, Quad4BottomEdgePressure) {
    for (int edge : {2, -1}) {
        SetUpModel(2);
        UnitQuad(*this);
        Definition(0, kw_bc_pressure, {2, 1, 1, 2, edge}, {kw_pressure}, {1.0});
        BcPreprocess();
        Run(1);
        const int vely = 3;
        EXPECT_NEAR(R(0, vely), 0.5, 1e-14) << edge;
        EXPECT_NEAR(R(1, vely), 0.5, 1e-14) << edge;
        EXPECT_NEAR(R(2, vely), 0.0, 1e-14) << edge;
        for (int a = 0; a < 4; ++a)
            EXPECT_NEAR(R(a, 2), 0.0, 1e-14) << edge;
        EXPECT_EQ(Ints(db_bc_geometry, 0)[4], 2); // the edge found is written back
        MdbFreeAll();
    }
}

// A definition switched off, or inactive at the current time, adds nothing.
TEST_F(BcNatural, InactiveDefinitionsAddNothing) {
    for (int which = 0; which < 2; ++which) {
        SetUpModel(2);
        UnitQuad(*this);
        Definition(0, kw_bc_pressure, {2, 1, 1, 2, 2}, {kw_pressure}, {1.0});
        BcPreprocess();
        if (which == 0) {
            const int off = 0;
            MdbSetInts(db_bc_condition, 0, &off, 1);
        } else {
            const double zero[] = {0, 0, 0};
            MdbSetDoubles(db_bc_active_time, 0, zero, 3);
        }
        Run(1);
        for (double r : residual_)
            EXPECT_EQ(r, 0.0);
        MdbFreeAll();
    }
}

// Thermal kinds on the bottom edge (length 1) of the quad: convection h (T_amb - T) with h on
// the diagonal; flux f with nothing on the diagonal; radiation at T = T_amb only a diagonal.
TEST_F(BcNatural, Quad4ThermalEdgeLoads) {
    struct Case {
        int kind;
        std::vector<double> values;
        double temperature;
        double load;     // per bottom node
        double diagonal; // per bottom node
    };
    const double sigma = 5.67e-8, eps = 0.8, T0 = 273.0;
    const double q = eps * sigma * 0.5; // weight x N x J summed over the single point
    const Case cases[] = {
        {kw_bc_convection, {10.0, 300.0}, 280.0, 10.0 * 0.5 * 20.0, 10.0 * 0.5},
        {kw_bc_flux, {4.0}, 280.0, 2.0, 0.0},
        {kw_bc_radiation, {0, 0, sigma, eps, 300.0, T0}, 300.0, 0.0,
         4.0 * q * std::pow(300.0 - T0, 3)},
    };
    for (const Case& c : cases) {
        SetUpModel(2, true);
        UnitQuad(*this);
        for (int n = 1; n <= 4; ++n) {
            double* s1 = MdbGetDoubles(250, n, 1);
            s1[4] = c.temperature;
        }
        Definition(0, c.kind, {2, 1, 1, 2, 2}, {kw_temp}, c.values);
        BcPreprocess();
        Run(1);
        for (int a = 0; a < 2; ++a) {
            EXPECT_NEAR(R(a, 4), c.load, 1e-9 * (1 + std::fabs(c.load))) << c.kind;
            EXPECT_NEAR(Diag(a, 4), c.diagonal, 1e-12 + 1e-9 * c.diagonal) << c.kind;
            EXPECT_NEAR(M(a, 4), c.diagonal, 1e-12 + 1e-9 * c.diagonal) << c.kind;
        }
        EXPECT_EQ(R(2, 4), 0.0);
        MdbFreeAll();
    }
}

// Uniform pressure on a tetra10 face: the quadratic shape functions integrate to 0 at the
// corners and to A/3 at the mid-side nodes, along -p n (n the outward normal).
TEST_F(BcNatural, Tetra10FacePressureGoesToTheMidSideNodes) {
    SetUpModel(3);
    // Corners at local 0, 2, 5, 9; mid-side nodes between them (row order of the lattice).
    const double c[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const int corner[4] = {0, 2, 5, 9};
    const int mids[6][3] = {{1, 0, 1}, {3, 0, 2}, {4, 1, 2}, {6, 0, 3}, {7, 1, 3}, {8, 2, 3}};
    double X[10][3] = {};
    for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 3; ++d)
            X[corner[k]][d] = c[k][d];
    for (const auto& m : mids)
        for (int d = 0; d < 3; ++d)
            X[m[0]][d] = 0.5 * (c[m[1]][d] + c[m[2]][d]);
    std::vector<int> nodes;
    for (int a = 0; a < 10; ++a) {
        Node(a + 1, X[a][0], X[a][1], X[a][2]);
        nodes.push_back(a + 1);
    }
    Element(1, 13, nodes);
    // Face 0 holds local 0, 2, 5 (the z = 0 face, area 2, outward normal -z).
    const double p = 3.0, area = 2.0;
    Definition(0, kw_bc_pressure, {1, 1, 0}, {kw_pressure}, {p});
    BcPreprocess();
    Run(1);
    const int velz = 5;
    for (int k : {0, 2, 5, 9})
        EXPECT_NEAR(R(k, velz), 0.0, 1e-12) << k;
    for (int k : {1, 3, 4})
        EXPECT_NEAR(R(k, velz), p * area / 3.0, 1e-12) << k;
    for (int k : {6, 7, 8})
        EXPECT_NEAR(R(k, velz), 0.0, 1e-12) << k;
    for (int a = 0; a < 10; ++a)
        for (int d = 3; d < 5; ++d)
            EXPECT_NEAR(R(a, d), 0.0, 1e-12);
}

// The loads over a hexa8 face add up to -p A n; each node takes a quarter.
TEST_F(BcNatural, Hexa8FacePressureSumsToMinusPAn) {
    struct Case {
        int face;
        double area;
        double n[3];
    };
    const Case cases[] = {{0, 3.0, {-1, 0, 0}}, {1, 3.0, {1, 0, 0}}, {2, 2.0, {0, -1, 0}},
                          {3, 2.0, {0, 1, 0}},  {4, 6.0, {0, 0, -1}}, {5, 6.0, {0, 0, 1}}};
    const double p = 2.5;
    for (const Case& c : cases) {
        SetUpModel(3);
        Hexa(1, 1, 0, 2, 0, 3, 0, 1);
        Definition(0, kw_bc_pressure, {1, 1, c.face}, {kw_pressure}, {p});
        BcPreprocess();
        Run(1);
        double sum[3] = {0, 0, 0};
        int loaded = 0;
        for (int a = 0; a < 8; ++a) {
            bool any = false;
            for (int k = 0; k < 3; ++k) {
                sum[k] += R(a, 3 + k);
                any = any || R(a, 3 + k) != 0.0;
            }
            loaded += any;
        }
        EXPECT_EQ(loaded, 4) << c.face;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sum[k], -p * c.area * c.n[k], 1e-12) << c.face;
        MdbFreeAll();
    }
}

// A traction given per variable with bc_force goes to the velocity rows of those variables.
TEST_F(BcNatural, ForceTractionOnAHexaFace) {
    SetUpModel(3);
    Hexa(1, 1, 0, 2, 0, 3, 0, 1);
    Definition(0, kw_bc_force, {1, 1, 5}, {kw_dispx, kw_dispz}, {1.0, -2.0});
    BcPreprocess();
    Run(1);
    double sx = 0, sz = 0;
    for (int a = 0; a < 8; ++a) {
        sx += R(a, 3);
        sz += R(a, 5);
    }
    EXPECT_NEAR(sx, 6.0, 1e-12);
    EXPECT_NEAR(sz, -12.0, 1e-12);
}

// A `local` force on an edge whose nodes carry frames (turned by 30 degrees) gives the same
// element loads as the global force of the rotated components.
TEST_F(BcNatural, LocalForceOnFramedNodesEqualsTheRotatedGlobalForce) {
    const double pi = 3.14159265358979323846, c = std::cos(pi / 6), s = std::sin(pi / 6);
    const double local[2] = {3.0, -4.0};
    const double global[2] = {c * local[0] - s * local[1], s * local[0] + c * local[1]};
    std::vector<double> loads[2];
    for (int k = 0; k < 2; ++k) {
        SetUpModel(2);
        ModelSwitchOf(SwDisplacement) = 1;
        ModelSwitchOf(SwVelocity) = 1;
        UnitQuad(*this);
        const int items[4] = {3, 1, 3, 2};
        MdbSetInts(db_node_local_coord, 0, items, 4);
        const double data[8] = {1, 1, c, s, 0, -s, c, 0};
        MdbSetDoubles(db_node_local_coord_data, 0, data, 8);
        LocalCoordReset();
        LocalCoordSetup(0);
        ASSERT_GT(LocalCoordTransformedCount(), 0);
        if (k == 0)
            Definition(0, kw_bc_force, {2, 1, 1, 2, -1}, {kw_dispx, kw_dispy}, {local[0], local[1]},
                       {1, 0, 0, 1, 1, 1}, {kw_local});
        else
            Definition(0, kw_bc_force, {2, 1, 1, 2, -1}, {kw_dispx, kw_dispy},
                       {global[0], global[1]});
        BcPreprocess();
        Run(1);
        loads[k] = residual_;
        LocalCoordReset();
        MdbFreeAll();
    }
    // One point on the unit edge: each end node carries half the force.
    EXPECT_NEAR(loads[1][0 * 4 + 2], 0.5 * global[0], 1e-12);
    EXPECT_NEAR(loads[1][1 * 4 + 3], 0.5 * global[1], 1e-12);
    ASSERT_EQ(loads[0].size(), loads[1].size());
    for (size_t i = 0; i < loads[0].size(); ++i)
        EXPECT_NEAR(loads[0][i], loads[1][i], 1e-12) << i;
}

namespace {

// A 3-D model with the nodal stress unknowns (least-squares formulation) behind the
// displacements and velocities: [disp 0-2, vel 3-5, stress 6-11].
void LeastSquaresLayout(BcModel& m) {
    m.SetUpModel(3);
    NV = NVT = 12;
    MdbSetRecordSizes(NV, NVT);
    LayoutOffsets[BlkStressUnknowns] = 6;
    ModelSwitchOf(SwStressUnknowns) = 1;
    LeastSquares = 1;
}

// A 3-D model with the magnetic intensity behind the displacements and velocities:
// [disp 0-2, vel 3-5, H 6-8].
void MagneticLayout(BcModel& m) {
    m.SetUpModel(3);
    NV = NVT = 9;
    MdbSetRecordSizes(NV, NVT);
    LayoutOffsets[BlkMagneticIntensity] = 6;
    LayoutOffsets[BlkMagneticElectricIntensity] = 6;
    MagneticCount = 3;
    ElectricCount = 0;
    MagneticActive = 1;
}

} // namespace

// Under the least-squares formulation a face given a pressure receives its traction rows
// once: the free boundary passes that face over (its other faces keep their zero-traction
// rows), so naming the loaded face in the free boundary changes nothing.
TEST_F(BcNatural, FreeBoundaryPassesOverAFaceGivenAPressure) {
    std::vector<double> result[2];
    for (int k = 0; k < 2; ++k) {
        LeastSquaresLayout(*this);
        Hexa(1, 1, 0, 2, 0, 1, 0, 1);
        Definition(0, kw_bc_pressure, {1, 1, 1}, {kw_pressure}, {-5.0});
        const std::vector<int> faces =
            k == 0 ? std::vector<int>{1, 1, 0, 1, 1, 1} : std::vector<int>{1, 1, 0};
        Definition(1, 0x4000001D, faces, {kw_pressure}, {0.0});
        BcPreprocess();
        Run(1);
        result[k] = matrix_;
        result[k].insert(result[k].end(), residual_.begin(), residual_.end());
        LeastSquares = 0;
        MdbFreeAll();
    }
    double largest = 0.0;
    for (double v : result[1])
        largest = std::fmax(largest, std::fabs(v));
    ASSERT_GT(largest, 0.0);
    for (size_t i = 0; i < result[0].size(); ++i)
        EXPECT_NEAR(result[0][i], result[1][i], 1e-12 * largest) << i;
}

// The magnet rows of a hexa8 face enter once, whatever the face rule (2 x 2 points here):
// the element's arrays equal one pass of the field boundary kernel over the face.
TEST_F(BcNatural, MagnetRowsOfAHexaFaceEnterOnce) {
    MagneticLayout(*this);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    const double M[3] = {0.0, 1.5, 2.0};
    Definition(0, kw_bc_em_magnethc, {1, 1, 1}, {kw_mintensity_x}, {M[0], M[1], M[2]});
    BcPreprocess();
    Run(1);
    // One pass at the face centre (face 1 is the x = 1 face, outward normal +x).
    std::vector<double> residual(residual_.size(), 0.0), matrix(matrix_.size(), 0.0);
    const int faceNodes[4] = {1, 3, 5, 7};
    const double x[3] = {1.0, 0.5, 0.5}, n[3] = {1.0, 0.0, 0.0};
    int type = 0, count = 0;
    int* nodes = nullptr;
    ASSERT_GT(MdbGetElement(1, type, count, nodes), 0);
    BcFieldPoint F;
    F.element = 1;
    F.type = type;
    F.material = 1;
    F.nodeCount = F.ownNodeCount = count;
    F.nodes = nodes;
    F.coordinates = X_.data();
    F.nodeValues = values_.data();
    F.matrix = matrix.data();
    F.residual = residual.data();
    F.kind = kw_bc_em_magnethc;
    F.face = 1;
    F.faceNodeCount = 4;
    F.faceNodes = faceNodes;
    F.x = x;
    F.normal = n;
    F.values = M;
    F.valueCount = 3;
    F.share = 1.0;
    F.faceMeasure = 1.0;
    BcFieldBoundaryKernel(F);
    double largest = 0.0;
    for (double v : matrix)
        largest = std::fmax(largest, std::fabs(v));
    ASSERT_GT(largest, 0.0);
    for (size_t i = 0; i < matrix.size(); ++i)
        ASSERT_NEAR(matrix_[i], matrix[i], 1e-12 * largest) << i;
    double rhs = 0.0;
    for (size_t i = 0; i < residual.size(); ++i) {
        EXPECT_NEAR(residual_[i], residual[i], 1e-12 * largest) << i;
        rhs = std::fmax(rhs, std::fabs(residual[i]));
    }
    EXPECT_GT(rhs, 0.0); // the surface source M x n is not zero
    MagneticActive = 0;
}

// The field conditions act only with the magnetic field: without it they add nothing and
// the log says so, once.
TEST_F(BcNatural, FieldConditionsWithoutTheMagneticFieldAddNothingAndSaySo) {
    SetUpModel(3);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    Definition(0, kw_bc_em_ndivfree, {1, 1, 0, 1, 1, 1}, {kw_mintensity_x}, {0.0});
    BcPreprocess();
    bctest::LogCapture log;
    Run(1);
    Run(1);
    for (double v : residual_)
        EXPECT_EQ(v, 0.0);
    for (double v : matrix_)
        EXPECT_EQ(v, 0.0);
    const std::string text = log.Text();
    const size_t first = text.find("no magnetic field: it adds nothing");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("no magnetic field", first + 1), std::string::npos) << text;
}

// A material-interface node without its duplicate stops the run with a message naming the
// node and the definition.
TEST_F(BcNatural, InterfaceNodeWithoutItsTwinStopsWithAMessage) {
    MagneticLayout(*this);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    Hexa(2, 9, 1, 2, 0, 1, 0, 1);
    const int material2 = 2;
    MdbSetInts(db_element_materialtype, 2, &material2, 1);
    std::vector<int> neighbours(12, 0);
    neighbours[2 * 1] = 2;
    MdbSetInts(db_face_neighbours, 1, neighbours.data(), 12);
    Definition(3, 0x4000001A, {1, 1, 1}, {kw_mintensity_x}, {0.0, 0.0, 0.0});
    BcPreprocess();
    bctest::LogCapture log;
    EXPECT_THROW(Run(1), FailureText);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Node 2 of the material interface (boundary condition 3"),
              std::string::npos)
        << text;
    MagneticActive = 0;
}

// A pressure on a 3-D edge needs the orientation point after its values: without it the run
// stops with the message that says so; with it the edge is loaded towards the point's side.
TEST_F(BcNatural, EdgePressureWithoutOrientationPointStops) {
    SetUpModel(3);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    Definition(0, kw_bc_pressure, {2, 1, 1, 2, -1}, {kw_pressure}, {1.0});
    BcPreprocess();
    {
        bctest::LogCapture log;
        EXPECT_THROW(Run(1), FailureText);
        EXPECT_NE(log.Text().find("3D line pressure/surface charge needs additional orientation "
                                  "point setting!"),
                  std::string::npos)
            << log.Text();
    }
    // The point (0.5, -1, 0) lies below the edge y = z = 0: the load -p n acts along +y.
    Definition(0, kw_bc_pressure, {2, 1, 1, 2, -1}, {kw_pressure}, {1.0, 0.5, -1.0, 0.0});
    Run(1);
    EXPECT_NEAR(R(0, 4) + R(1, 4), 1.0, 1e-12);
}

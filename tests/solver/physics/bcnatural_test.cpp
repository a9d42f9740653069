// Natural boundary loads of one element against hand-integrated values.
#include "physics/bcnatural.h"

#include "bc_fixture.h"

#include <cmath>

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

TEST_F(BcNatural, LoadsNeedingUnavailableKernelsStopWithAMessage) {
    SetUpModel(3);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    Definition(0, kw_bc_outflow, {1, 1, 0}, {kw_velx}, {1.0});
    BcPreprocess();
    bctest::LogCapture log;
    EXPECT_THROW(Run(1), FailureText);
    EXPECT_NE(log.Text().find("not available"), std::string::npos) << log.Text();
}

// Least-squares boundary rows at one point: the scaling and assembly of the rows, the flow
// row templates and the inflow rows of the field boundary kernel, against values worked by
// hand.
#include "physics/bc_lsq.h"

#include "bc_fixture.h"

#include "core/inp_layout.h"

#include <cmath>
#include <vector>

namespace {

// Assembles `rows` rows of `columns` entries (places 0 .. columns-1) with weight omega and
// returns the matrix followed by the residual.
std::vector<double> Assemble(std::vector<double> K, std::vector<double> b,
                             const std::vector<double>& u, int rows, double omega) {
    const int columns = static_cast<int>(u.size());
    std::vector<int> place(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        place[static_cast<size_t>(i)] = i;
    std::vector<double> out(static_cast<size_t>(columns * columns + columns), 0.0);
    BcLsqAssemble(K.data(), b.data(), u.data(), rows, columns, place.data(), omega, omega, columns,
                  out.data(), out.data() + columns * columns);
    return out;
}

} // namespace

TEST(BcLsqRows, PointContributionsAgainstHandValues) {
    // A traction row with n = (0.6, 0.8) and N_a = 1: scaled by 1 / 0.8 / sqrt(omega) and
    // assembled with omega it contributes (0.75, 1, 0) x (0.75, 1, 0).
    {
        const double n[3] = {0.6, 0.8, 0.0};
        double M[6], b[3];
        BcTractionRows2D(n, M, b);
        const std::vector<double> out =
            Assemble({M[0], M[1], M[2]}, {b[0]}, {0.0, 0.0, 0.0}, 1, 0.37);
        const double v[3] = {0.75, 1.0, 0.0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(out[static_cast<size_t>(i * 3 + j)], v[i] * v[j], 1e-14) << i << j;
    }
    // A row of zeros stays unscaled and adds nothing, whatever its right-hand side: the
    // result is that of the other row alone.
    {
        const std::vector<double> u = {0.3, -0.2};
        const std::vector<double> both = Assemble({0, 0, 2, 1}, {5.0, 4.0}, u, 2, 0.5);
        const std::vector<double> one = Assemble({2, 1}, {4.0}, u, 1, 0.5);
        ASSERT_EQ(both.size(), one.size());
        for (size_t i = 0; i < one.size(); ++i)
            EXPECT_NEAR(both[i], one[i], 1e-14) << i;
        // Row (1, 0.5) after scaling; residual g = K^T b - K^T K u.
        const double r = 4.0 / 2.0 - (1.0 * 0.3 + 0.5 * -0.2);
        EXPECT_NEAR(one[4], 1.0 * r, 1e-14);
        EXPECT_NEAR(one[5], 0.5 * r, 1e-14);
    }
    // A point's rows contribute the same when its weight is scaled.
    {
        const std::vector<double> K = {0.3, -1.2, 0.5, 2.0, 0.1, -0.7};
        const std::vector<double> b = {1.5, -0.5}, u = {0.2, 0.4, -0.1};
        const std::vector<double> a = Assemble(K, b, u, 2, 0.01), c = Assemble(K, b, u, 2, 250.0);
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], c[i], 1e-12) << i;
    }
    // Flow templates in 2-D with n = (0.6, 0.8), mu = 2, pi = -3 and the normal row n.v = -1
    // (bc_inflow with u_n = 2 and factor 0.5).
    {
        const int saved = ModelDimension;
        ModelDimension = 2;
        const double n[3] = {0.6, 0.8, 0.0};
        double Tx[9], Ty[9], T0[9], b[3];
        BcFlowBoundaryRows(3, 3, 1, 2.0, -3.0, -1.0, n, Tx, Ty, nullptr, T0, b);
        const double bExpected[3] = {-1.8, -2.4, -1.0};
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(b[k], bExpected[k]) << k;
        EXPECT_DOUBLE_EQ(T0[0 * 3 + 2], -0.6);
        EXPECT_DOUBLE_EQ(T0[1 * 3 + 2], -0.8);
        EXPECT_DOUBLE_EQ(T0[2 * 3 + 0], 0.6);
        EXPECT_DOUBLE_EQ(T0[2 * 3 + 1], 0.8);
        EXPECT_DOUBLE_EQ(Tx[0], 1.2);
        EXPECT_DOUBLE_EQ(Ty[0], 1.6);
        EXPECT_DOUBLE_EQ(Tx[4], 1.2);
        EXPECT_DOUBLE_EQ(Ty[4], 1.6);
        EXPECT_DOUBLE_EQ(Tx[1] + Tx[3] + Ty[1] + Ty[3], 0.0);
        ModelDimension = saved;
    }
}

namespace {

// The inflow rows of the field boundary kernel on the inlet edge x = 0 of a unit quad4
// (viscosity and density 0): layout [disp 0-1, vel 2-3, pressure 4].
class InflowRows : public bctest::BcModel {
  protected:
    std::vector<double> X = {0, 0, 1, 0, 0, 1, 1, 1};
    std::vector<double> matrix, residual;
    void SetUp() override {
        SetUpModel(2);
        NV = NVT = 5;
        MdbSetRecordSizes(NV, NVT);
        LayoutOffsets[BlkPressure] = 4;
        Element(1, 6, {1, 2, 3, 4});
    }
    // Velocity v at every node, pressure 0; prescribed normal speed un and factor lambda.
    void Run(const double* v, double un, double lambda) {
        std::vector<double> values(static_cast<size_t>(4 * NVT), 0.0);
        for (int a = 0; a < 4; ++a)
            for (int k = 0; k < 2; ++k)
                values[static_cast<size_t>(a * NVT + 2 + k)] = v[k];
        matrix.assign(20 * 20, 0.0);
        residual.assign(20, 0.0);
        const int nodes[4] = {1, 2, 3, 4}, face[2] = {2, 0};
        const double x[3] = {0.0, 0.5, 0.0}, n[3] = {-1.0, 0.0, 0.0}, pu[2] = {0.0, un};
        BcFieldPoint F;
        F.element = 1;
        F.type = 6;
        F.material = 1;
        F.nodeCount = F.ownNodeCount = 4;
        F.nodes = nodes;
        F.coordinates = X.data();
        F.nodeValues = values.data();
        F.matrix = matrix.data();
        F.residual = residual.data();
        F.kind = kw_bc_inflow;
        F.faceNodeCount = 2;
        F.faceNodes = face;
        F.x = x;
        F.normal = n;
        F.values = pu;
        F.valueCount = 2;
        F.pointMeasure = 1.0;
        F.factor = lambda;
        BcFieldBoundaryKernel(F);
    }
    double VelocityBlock() const {
        double s = 0.0;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (int i = 2; i < 4; ++i)
                    for (int j = 2; j < 4; ++j)
                        s += std::fabs(matrix[static_cast<size_t>((a * 5 + i) * 20 + b * 5 + j)]);
        return s;
    }
};

} // namespace

// u_n = 2 with factor 0.5 adds the row n.v = -1: the velocity (1, 0) meets it (no
// residual), a fluid at rest does not; with u_n = 0 only the D traction rows are built, and
// with zero viscosity they do not touch the velocities.
TEST_F(InflowRows, NormalSpeedRowOnlyWhenGiven) {
    const double inflow[2] = {1.0, 0.0}, rest[2] = {0.0, 0.0};
    Run(inflow, 2.0, 0.5);
    EXPECT_GT(VelocityBlock(), 0.0);
    for (double r : residual)
        EXPECT_NEAR(r, 0.0, 1e-14);
    Run(rest, 2.0, 0.5);
    double seen = 0.0;
    for (int a = 0; a < 4; ++a)
        seen += std::fabs(residual[static_cast<size_t>(a * 5 + 2)]);
    EXPECT_GT(seen, 0.1);
    Run(rest, 0.0, 0.5);
    EXPECT_EQ(VelocityBlock(), 0.0);
}

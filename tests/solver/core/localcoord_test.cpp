// Local nodal frames of the four kinds and the node transformations.
#include "core/inp_layout.h"
#include "core/localcoord.h"
#include "solver/core/inp_test_support.h"

#include <cmath>
#include <vector>

namespace {
// Nodes run counter-clockwise round z = 0 and then round z = 1, but the hexa8 line lists them with
// x varying fastest, then y, then z: 1 2 4 3, 5 6 8 7. The face number used for kind 2 below
// depends on this order. The first two numbers after the element name precede the node list.
const char* kCube = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 1 1 0\nnode 4 0 1 0\n"
                    "node 5 0 0 1\nnode 6 1 0 1\nnode 7 1 1 1\nnode 8 0 1 1\n"
                    "hexa8 1 1 1 2 4 3 5 6 8 7\n";
const char* kSquare = "node 1 0 0\nnode 2 1 0\nnode 3 1 1\nnode 4 0 1\nquad4 1 1 1 2 3 4\n";

// Builds the .vmd text: a static continuum problem with one material, then `sets` at the end. The
// mesh is not part of it; Read passes that separately as the .fe text.
std::string model(int dimension, const std::string& sets) {
    return "data_version 6.9\nfield_dimension " + std::to_string(dimension) +
           "\nsys_analysis_field continuum_field\nsys_analysis_type static\n"
           "material_type 1 continuum_field\nprop_young_modulus 1 1000 0\n"
           "prop_poisson_ratio 1 0.3 0\n" +
           sets;
}

// Each test follows the same order: Read loads a one-element model with its coordinate sets,
// LocalCoordSetup(0) turns the sets into nodal frames in the model database, and the test then
// inspects those frames or passes them to the NodeTransform functions. The database is global, so
// a second model in the same test needs MdbFreeAll first.
class LocalCoordTest : public inptest::ModelFiles {
protected:
    // Hides the inherited Read() and calls InpReadModel directly, so a fatal stop escapes as an
    // exception instead of becoming -99. The ASSERT leaves only this helper: after a failed read
    // the calling test still goes on to its next statement.
    void Read(int dimension, const std::string& sets) {
        Model(model(dimension, sets), dimension == 3 ? kCube : kSquare);
        inptest::LogCapture capture;
        ASSERT_EQ(InpReadModel(), 1) << capture.Text();
        LocalCoordReset();
    }
    // A frame is nine doubles stored by rows: row i holds local axis i in global components, so
    // entry 3 * i + m is its component m. The result is null for a node without a frame, which the
    // tests use as the sign that a node was skipped.
    static const double* Frame(int node) { return MdbGetDoubles(270, node, 0); }
    // Rotates a unit vector of the velocity group to local and back.
    static double RoundTripError(int node, const double* v) {
        std::vector<double> record(static_cast<size_t>(NVT), 0.0);
        const int vel = LayoutOffsets[BlkVelocity];
        // Only the first ModelDimension components are set, so v[2] is not read in 2-D.
        for (int c = 0; c < ModelDimension; c++)
            record[static_cast<size_t>(vel + c)] = v[c];
        std::vector<double> original = record;
        NodeTransformToLocal(Frame(node), record.data());
        NodeTransformToGlobal(Frame(node), record.data());
        // The comparison covers the whole record, not just the velocity group, so a rotation that
        // spilled into another variable would also count as an error.
        double error = 0.0;
        for (size_t k = 0; k < record.size(); k++)
            error = std::max(error, std::fabs(record[k] - original[k]));
        return error;
    }
};
} // namespace

TEST_F(LocalCoordTest, KindOneIn2DDropsTheThirdComponent) {
    // The first line puts node 2 (after the selector 3) in set 0. The second gives set 0, kind 1,
    // one more number and two vectors, (1, 1, 5) and (0, 1, 0). Dropping the 5 before normalising
    // leaves (1, 1) / sqrt(2), about 0.7071 for each component; keeping it would give about 0.19.
    Read(2, "node_local_coord 0 3 2\nnode_local_coord_data 0 1 1 1 1 5 0 1 0\n");
    LocalCoordSetup(0);
    ASSERT_EQ(LocalCoordTransformedCount(), 1);
    const double* T = Frame(2);
    ASSERT_NE(T, nullptr);
    EXPECT_NEAR(T[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(T[1], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(T[2], 0.0, 1e-15);
    // The third axis must lie along z, but its sign is left open.
    EXPECT_NEAR(std::fabs(T[8]), 1.0, 1e-12);
    EXPECT_EQ(MdbGetInts(269, 2, 0)[1], 1);
}

TEST_F(LocalCoordTest, TwoDimensionalRotationAndBack) {
    // Axis 1 = (0, 1), axis 2 = (-1, 0): global (1, 0) is (0, -1) locally.
    Read(2, "node_local_coord 0 3 3\nnode_local_coord_data 0 1 1 0 1 0 -1 0 0\n");
    LocalCoordSetup(0);
    std::vector<double> record(static_cast<size_t>(NVT), 0.0);
    const int vel = LayoutOffsets[BlkVelocity];
    record[static_cast<size_t>(vel)] = 1.0;
    // To local multiplies by the rows of the frame: (0, 1) . (1, 0) = 0 and (-1, 0) . (1, 0) = -1.
    // The way back sums the rows weighted by the local values: 0 * (0, 1) - 1 * (-1, 0) = (1, 0).
    NodeTransformToLocal(Frame(3), record.data());
    EXPECT_NEAR(record[static_cast<size_t>(vel)], 0.0, 1e-15);
    EXPECT_NEAR(record[static_cast<size_t>(vel + 1)], -1.0, 1e-15);
    NodeTransformToGlobal(Frame(3), record.data());
    EXPECT_NEAR(record[static_cast<size_t>(vel)], 1.0, 1e-15);
    EXPECT_NEAR(record[static_cast<size_t>(vel + 1)], 0.0, 1e-15);
}

TEST_F(LocalCoordTest, AllFourKindsRotateAndBack) {
    // Kind 1: fixed axes; kind 2: normal of the top face z = 1 (element face 5 in the tensor
    // order, nodes 5-8); kind 3: cylinder about the z axis through (0.5, 0.5, 0); kind 4:
    // radial from the centre (0.5, 0.5, 1) in the plane z = 1, third axis z.
    Read(3, "node_local_coord 0 3 1\nnode_local_coord_data 0 1 1 1 2 0 0 1 0\n"
            "node_local_coord 1 1 1 5\nnode_local_coord_data 1 2 1 1 0 0 0 1 0\n"
            "node_local_coord 2 3 2\nnode_local_coord_data 2 3 1 0.5 0.5 0 0 0 1\n"
            "node_local_coord 3 3 8\nnode_local_coord_data 3 4 1 0.5 0.5 1 0 0 1\n");
    LocalCoordSetup(0);
    // A lower bound only: node 8 belongs both to the top face of set 1 and to set 3, and the test
    // does not fix how such an overlap is counted or which set wins.
    EXPECT_GE(LocalCoordTransformedCount(), 4);
    const double v[3] = {0.3, -0.7, 0.2};
    for (int node : {1, 2, 5, 8}) {
        ASSERT_NE(Frame(node), nullptr) << node;
        EXPECT_LT(RoundTripError(node, v), 1e-14) << node;
    }
    // Kind 2 on the top face: axis 1 is the outward normal (0, 0, 1).
    EXPECT_NEAR(Frame(6)[2], 1.0, 1e-12);
    // Kind 3: node 2 at (1, 0, 0) has radial axis (0.5, -0.5, 0) normalised.
    EXPECT_NEAR(Frame(2)[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(Frame(2)[1], -std::sqrt(0.5), 1e-12);
}

TEST_F(LocalCoordTest, NodeOnTheAxisIsSkippedWithAWarning) {
    // The axis runs through the origin along z. Node 1 lies on it, so its radial vector has zero
    // length and cannot be normalised; node 2 at distance 1 in the same set must still get its
    // frame.
    Read(3, "node_local_coord 0 3 1 3 2\nnode_local_coord_data 0 3 1 0 0 0 0 0 1\n");
    inptest::LogCapture capture;
    LocalCoordSetup(0);
    EXPECT_EQ(Frame(1), nullptr);
    EXPECT_NE(Frame(2), nullptr);
    EXPECT_NE(capture.Text().find("Warning: node 1 is on cylinder/local coordinate axis and "
                                  "local coordinate definition skipped!\n"),
              std::string::npos);
}

TEST_F(LocalCoordTest, UnknownKindIsSkipped) {
    // Kind 7 lies outside the four known kinds. Such a set must leave its node uncounted and setup
    // must carry on after the warning.
    Read(3, "node_local_coord 0 3 1\nnode_local_coord_data 0 7 1 1 0 0 0 1 0\n");
    inptest::LogCapture capture;
    LocalCoordSetup(0);
    EXPECT_EQ(LocalCoordTransformedCount(), 0);
    EXPECT_NE(capture.Text().find("Warning! Skipping unrecognizable local nodal coordinate "
                                  "set!\n"),
              std::string::npos);
}

TEST_F(LocalCoordTest, ElementMatrixTransformationKeepsSymmetry) {
    Read(3, "node_local_coord 0 3 2 3 3\nnode_local_coord_data 0 1 1 1 1 0 0 0 1\n");
    LocalCoordSetup(0);
    const int nodes[2] = {1, 2}; // the second is transformed, the first is not
    const int order = 2 * NVT;
    std::vector<double> K(static_cast<size_t>(order * order));
    // Fills the lower triangle and mirrors it, so K starts exactly symmetric and any asymmetry
    // found later comes from the transformation. The entries vary with both indices, so a rotation
    // of the wrong rows or columns would show.
    for (int r = 0; r < order; r++)
        for (int c = 0; c <= r; c++)
            K[static_cast<size_t>(r * order + c)] = K[static_cast<size_t>(c * order + r)] =
                1.0 + std::sin(r * 7.0 + c * 3.0) + (r == c ? order : 0);
    std::vector<double> original = K;
    NodeTransformElement(false, 2, nodes, K.data(), nullptr);
    double asymmetry = 0.0, changedOwn = 0.0, changedOther = 0.0;
    const int vel = LayoutOffsets[BlkVelocity];
    for (int r = 0; r < order; r++)
        for (int c = 0; c < order; c++) {
            asymmetry = std::max(asymmetry, std::fabs(K[static_cast<size_t>(r * order + c)] -
                                                      K[static_cast<size_t>(c * order + r)]));
            double d = std::fabs(K[static_cast<size_t>(r * order + c)] -
                                 original[static_cast<size_t>(r * order + c)]);
            // Rows and columns 0 to NVT - 1 belong to node 1, those from NVT on to node 2. The
            // coupling blocks fall outside this test because rotating one node alters them too.
            bool firstNodeBlock = r < NVT && c < NVT;
            if (firstNodeBlock)
                changedOwn = std::max(changedOwn, d);
            else if (r >= NVT + vel && r < NVT + vel + 3)
                changedOther = std::max(changedOther, d);
        }
    EXPECT_LT(asymmetry, 1e-12);
    EXPECT_EQ(changedOwn, 0.0);   // the untransformed node's own block is unchanged
    EXPECT_GT(changedOther, 1e-3); // the transformed node's rows are rotated
}

TEST_F(LocalCoordTest, WithoutSetsNothingChanges) {
    Read(3, "");
    LocalCoordSetup(0);
    EXPECT_EQ(LocalCoordTransformedCount(), 0);
    // A negative last index means that record 269 has no entries, so setup stored nothing.
    EXPECT_LT(MdbLastIndex(269, nullptr, 0), 0);
}

// The rotated element matrix is T K T^T on the rows and columns of the rotated (velocity)
// groups, T block-diagonal with the frames of the transformed nodes (identity elsewhere);
// entries coupling those groups with other variables are left as they are. Checked against
// the product formed here for K and the second matrix, in 2-D and 3-D, with an element whose
// first node has no frame and whose other two have different frames.
TEST_F(LocalCoordTest, ElementMatricesBecomeTKTransposedOnTheRotatedGroups) {
    struct Case {
        int dimension;
        const char* sets;
        int nodes[3];
    };
    // The 2-D frames are a 3-4-5 rotation and a quarter turn. In the 3-D case the vectors (1, 2,
    // 3) and (0, 1, -1) are not perpendicular, their product being -1, so the expected result is
    // built from the stored frame and not from the input vectors.
    const Case cases[] = {
        {2,
         "node_local_coord 0 3 2\nnode_local_coord_data 0 1 1 0.6 0.8 0 -0.8 0.6 0\n"
         "node_local_coord 1 3 3\nnode_local_coord_data 1 1 1 0 1 0 -1 0 0\n",
         {1, 2, 3}},
        {3,
         "node_local_coord 0 3 2\nnode_local_coord_data 0 1 1 1 2 3 0 1 -1\n"
         "node_local_coord 1 3 8\nnode_local_coord_data 1 1 1 0 0 1 1 1 0\n",
         {4, 2, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimension);
        Read(c.dimension, c.sets);
        LocalCoordSetup(0);
        const int D = ModelDimension, nv = NVT, order = 3 * nv;
        const int vel = LayoutOffsets[BlkVelocity];
        // The remainder removes the node's offset: index k * nv + vel + i belongs to the group for
        // any node k as long as i < D.
        auto inGroup = [&](int p) { return p % nv >= vel && p % nv < vel + D; };
        // T as a full matrix.
        std::vector<double> T(static_cast<size_t>(order * order), 0.0);
        for (int p = 0; p < order; p++)
            T[static_cast<size_t>(p * order + p)] = 1.0;
        // Starts at 1 because the first node has no frame and keeps its identity block. The frame
        // keeps its row stride of 3 in 2-D as well, where only its upper left 2 x 2 part is used.
        for (int k = 1; k < 3; k++) {
            const double* F = Frame(c.nodes[k]);
            ASSERT_NE(F, nullptr);
            for (int i = 0; i < D; i++)
                for (int m = 0; m < D; m++)
                    T[static_cast<size_t>((k * nv + vel + i) * order + k * nv + vel + m)] =
                        F[3 * i + m];
        }
        std::vector<double> K(static_cast<size_t>(order * order)),
            M(static_cast<size_t>(order * order));
        // K and M use different formulas, so a result written to the wrong matrix cannot pass.
        for (int r = 0; r < order; r++)
            for (int q = 0; q <= r; q++) {
                K[static_cast<size_t>(r * order + q)] = K[static_cast<size_t>(q * order + r)] =
                    std::cos(r * 1.3 + q * 0.7) + (r == q ? order : 0);
                M[static_cast<size_t>(r * order + q)] = M[static_cast<size_t>(q * order + r)] =
                    std::sin(r * 0.4 + q * 2.1) + (r == q ? 2.0 : 0);
            }
        auto expected = [&](const std::vector<double>& A) {
            std::vector<double> out = A;
            for (int r = 0; r < order; r++)
                for (int q = 0; q < order; q++) {
                    // Leaves the copied value of A wherever the row or the column lies outside a
                    // rotated group.
                    if (!inGroup(r) || !inGroup(q))
                        continue;
                    // The sum also covers pairs of different nodes. Between the first node and a
                    // rotated one, T is the identity on one side, so the block is multiplied by a
                    // frame on the other side only.
                    double s = 0.0;
                    for (int a = 0; a < order; a++)
                        for (int b = 0; b < order; b++)
                            if (inGroup(a) && inGroup(b))
                                s += T[static_cast<size_t>(r * order + a)] *
                                     A[static_cast<size_t>(a * order + b)] *
                                     T[static_cast<size_t>(q * order + b)];
                    out[static_cast<size_t>(r * order + q)] = s;
                }
            return out;
        };
        const std::vector<double> wantK = expected(K), wantM = expected(M);
        NodeTransformElement(true, 3, c.nodes, K.data(), M.data());
        double errorK = 0.0, errorM = 0.0;
        for (size_t p = 0; p < K.size(); p++) {
            errorK = std::max(errorK, std::fabs(K[p] - wantK[p]));
            errorM = std::max(errorM, std::fabs(M[p] - wantM[p]));
        }
        EXPECT_LT(errorK, 1e-12);
        EXPECT_LT(errorM, 1e-12);
        // Without the second matrix only K changes.
        std::vector<double> K2 = wantK, M2 = wantM;
        // M2 is passed as a valid pointer, so it is the false flag that must keep it untouched;
        // hence the exact comparison.
        NodeTransformElement(false, 3, c.nodes, K2.data(), M2.data());
        EXPECT_EQ(M2, wantM);
        // TearDown frees the model only after both cases, so the 2-D model has to go before the
        // 3-D one is read.
        MdbFreeAll();
    }
}

// The value rotation of the boundary conditions: velocity and displacement groups to local
// and back give the record unchanged; to local matches T v on each group.
TEST_F(LocalCoordTest, ValuesToLocalAndBackRotateVelocityAndDisplacement) {
    Read(3, "node_local_coord 0 3 2\nnode_local_coord_data 0 1 1 1 1 1 0 1 -1\n");
    LocalCoordSetup(0);
    const double* T = Frame(2);
    ASSERT_NE(T, nullptr);
    std::vector<double> record(static_cast<size_t>(NVT));
    // Gives each entry its own value, so swapped components or blocks would be noticed.
    for (size_t k = 0; k < record.size(); k++)
        record[k] = 0.1 * static_cast<double>(k) - 0.35;
    const std::vector<double> original = record;
    NodeTransformValuesToLocal(T, record.data());
    for (int block : {LayoutOffsets[BlkVelocity], LayoutOffsets[BlkDisplacement]})
        for (int i = 0; i < 3; i++) {
            double s = 0.0;
            for (int m = 0; m < 3; m++)
                s += T[3 * i + m] * original[static_cast<size_t>(block + m)];
            EXPECT_NEAR(record[static_cast<size_t>(block + i)], s, 1e-14) << block;
        }
    NodeTransformValuesToGlobal(0, T, record.data());
    // Checks the entries outside the two groups as well: they too must end with their starting
    // values.
    for (size_t k = 0; k < record.size(); k++)
        EXPECT_NEAR(record[k], original[k], 1e-14) << k;
}

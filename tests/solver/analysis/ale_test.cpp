// ALE smoothing on a 3 x 3 node patch in 2-D: the centre node is a fluid node (DOF flag 2)
// surrounded by eight structure nodes that all moved by the same shift s. The centroid of
// the neighbours' current positions is then the centre plus s, so one smoothing moves the
// centre's mesh motion (remesh group) to s exactly; a boundary face removes the normal part.
#include "analysis/ale.h"
#include "analysis/remesh.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kDisp = 0, kRemesh = 2, kNV = 4, kCentre = 4;

class AleSmoothing : public ::testing::Test {
protected:
    int savedDimension = 0;
    void SetUp() override {
        savedDimension = ModelDimension;
        InpResetSwitches();
        ModelDimension = 2;
        MdbReset();
        NV = NVT = kNV;
        LayoutWidth = 1;
        MdbSetRecordSizes(kNV, kNV);
        LayoutOffsets[BlkDisplacement] = kDisp;
        LayoutOffsets[BlkRemesh] = kRemesh;
        ModelSwitchOf(SwDisplacement) = 1;
        ModelSwitchOf(SwRemesh) = 1;
        AleResetState();
    }
    void TearDown() override {
        MdbFreeAll();
        InpResetSwitches();
        ModelDimension = savedDimension;
        AleResetState();
    }
    void PutD(int db, int index, std::vector<double> v, int slot = 0) {
        int n = static_cast<int>(v.size());
        MdbAccessRecord(db, index, nullptr, v.data(), &n, slot, MdbModePut);
    }
    void PutI(int db, int index, std::vector<int> v) {
        int n = static_cast<int>(v.size());
        MdbAccessRecord(db, index, v.data(), nullptr, &n, 0, MdbModePut);
    }
    // The patch; structure nodes carry displacement `shift`, the centre nothing.
    void Patch(double sx, double sy) {
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const int n = i + 3 * j;
                PutD(db_node, n, {double(i), double(j)});
                const bool centre = n == kCentre;
                PutD(250, n, centre ? std::vector<double>{0, 0, 0, 0}
                                    : std::vector<double>{sx, sy, 0, 0});
                PutI(249, n, {centre ? 2 : 1, centre ? 2 : 1, 0, 0});
            }
        PutI(257, kCentre, {0, 1, 2, 3, -5, 6, 7, 8}); // entries by absolute value
    }
    std::vector<double> Values(int node, int slot = 0) {
        const double* v = MdbGetDoubles(250, node, slot);
        return v ? std::vector<double>(v, v + kNV) : std::vector<double>();
    }
    // What AleRemesh needs to run: a non-linear formulation, an increment, boundary links,
    // and the interval.
    void RunSettings(int formulation, int interval) {
        PutI(db_opt_geometry_formulation, 0, {formulation});
        PutD(244, 0, {0.1}, 1);
        PutI(247, 0, {4, 1, 0});
        PutD(db_sys_mesh_remesh, 0, {double(interval)});
    }
};

TEST_F(AleSmoothing, CentreFollowsTheStructureAndSlidesOnlyWithinItsBoundaryFace) {
    struct Case {
        double sx, sy;
        bool boundary; // a boundary face of normal (0, 1, 0) at the centre
        double ex, ey; // expected remesh group
    };
    const Case cases[] = {
        {0.1, 0.0, false, 0.1, 0.0},
        {0.1, 0.2, false, 0.1, 0.2},
        {0.1, 0.2, true, 0.1, 0.0},
        {-0.05, 0.0, true, -0.05, 0.0},
    };
    for (const Case& c : cases) {
        MdbFreeAll();
        MdbReset();
        MdbSetRecordSizes(kNV, kNV);
        Patch(c.sx, c.sy);
        if (c.boundary) {
            PutI(247, kCentre, {4, 1, 0});
            PutD(248, kCentre, {0, 1, 0});
        }
        AleSmooth(0, 0.3);
        for (int slot : {0, 1}) {
            std::vector<double> v = Values(kCentre, slot);
            ASSERT_EQ(v.size(), size_t(kNV)) << slot;
            EXPECT_NEAR(v[kRemesh], c.ex, 1e-12) << c.sx << " " << c.sy << " " << c.boundary;
            EXPECT_NEAR(v[kRemesh + 1], c.ey, 1e-12) << c.sx << " " << c.sy << " " << c.boundary;
            // The other values are the inverse-distance mean of equal neighbour values.
            EXPECT_NEAR(v[kDisp], c.sx, 1e-12);
        }
        EXPECT_EQ(Values(0), (std::vector<double>{c.sx, c.sy, 0, 0})); // structure untouched
        EXPECT_EQ(MdbGetDoubles(db_node, kCentre, 0)[0], 1.0);         // coordinates stay
        EXPECT_FALSE(MdbHasRecord(db_node, kCentre, 2));               // work slot freed
    }
}

TEST_F(AleSmoothing, FluidNodeWithoutSettledNeighbourWaitsForTheLastSweeps) {
    // Every neighbour is a fluid node that never moves (empty neighbourhoods): the centre is
    // passed over in the first five sweeps and moves in the last five, still to the centroid.
    Patch(0.1, 0.0);
    for (int n = 0; n < 9; ++n)
        PutI(249, n, {2, 2, 0, 0});
    for (int n = 0; n < 9; ++n)
        if (n != kCentre)
            PutD(250, n, {0, 0, 0.1, 0}); // their motion lives in the remesh group
    AleSmooth(0, 0.3);
    EXPECT_NEAR(Values(kCentre)[kRemesh], 0.1, 1e-12);
}

TEST_F(AleSmoothing, IntervalAndFormulationDecideWhenItRuns) {
    struct Case {
        int formulation, interval;
        std::vector<bool> runs; // per call
    };
    const Case cases[] = {
        {kw_updated_lagrangian, 3, {false, false, true, false, false, true}},
        {kw_updated_lagrangian, 1, {true, true, true}},
        {kw_updated_lagrangian, 0, {true, true}},
        {kw_linear, 1, {false, false}},
    };
    for (const Case& c : cases) {
        MdbFreeAll();
        MdbReset();
        MdbSetRecordSizes(kNV, kNV);
        AleResetState();
        Patch(0.1, 0.0);
        RunSettings(c.formulation, c.interval);
        for (size_t call = 0; call < c.runs.size(); ++call) {
            PutD(250, kCentre, {0, 0, 0, 0});
            int committed = 1;
            AleRemesh(0, &committed);
            EXPECT_EQ(Values(kCentre)[kRemesh] != 0.0, c.runs[call])
                << c.interval << " call " << call + 1;
        }
    }
}

TEST_F(AleSmoothing, WithoutBoundaryLinksItSaysSoAndChangesNothing) {
    LogCapture log;
    Patch(0.1, 0.0);
    PutI(db_opt_geometry_formulation, 0, {kw_updated_lagrangian});
    PutD(244, 0, {0.1}, 1);
    PutD(db_sys_mesh_remesh, 0, {1});
    int committed = 1;
    AleRemesh(0, &committed);
    EXPECT_NE(log.Text().find("Skipping ALE remeshing since mesh boundary not established"),
              std::string::npos);
    EXPECT_EQ(Values(kCentre)[kRemesh], 0.0);
}

} // namespace

// Bolted models run through Quarnex64 with their bolt files beside them, as a pre-processor
// leaves them: two bolts clamp a block of two plates; the preload is balanced at each bolt's
// end node by the bolt beam and its spider beams, the bolt beam is compressed, and the bolt
// result file holds its header and records. VESK_SW decides whether bolts are built, and
// above 5 only the merged model is written ("bolted") and the run ends successfully.
#include "model_run.h"
#include "result_reader.h"
#include "support/bolt_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

using Vec3 = std::array<double, 3>;

// Node of the 3 x 3 x 3 grid of the block [0, 2]^3 (unit hexahedra): i, j, k along x, y, z.
int GridNode(int i, int j, int k) {
    return 1 + i + 3 * j + 9 * k;
}

Vec3 GridPosition(int n) {
    const int m = n - 1;
    return {double(m % 3), double((m / 3) % 3), double(m / 9)};
}

// The block as two plates (lower and upper layer of four hexahedra, material 1), held
// against rigid motion only (six constraints), and two bolts of preload kind 0 through
// its edges x = 0 and x = 2: side A the top nodes (x, 0, 2) and (x, 2, 2), side B the bottom
// nodes (x, 0, 0) and (x, 2, 0). The step is split into two outputs.
constexpr double kPreload = 50.0;

void WriteBoltedBlock(const fs::path& root, const std::string& name, int threads = 1) {
    fs::create_directories(root / name);
    std::ofstream fe(root / name / (name + ".fe")), geo(root / name / (name + ".geo")),
        vmd(root / name / (name + ".vmd"));
    for (int n = 1; n <= 27; ++n) {
        const Vec3 x = GridPosition(n);
        fe << "node " << n << " " << x[0] << " " << x[1] << " " << x[2] << "\n";
    }
    int e = 0;
    geo << "bodyelement 0 = Block\nbodyelement 0";
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                // Corner order of hexa8: x fastest, then y, then z.
                fe << "hexa8 " << ++e << " 1";
                for (int c = 0; c < 8; ++c)
                    fe << " " << GridNode(i + (c & 1), j + ((c >> 1) & 1), k + (c >> 2));
                fe << "\n";
                geo << " " << e;
            }
    geo << "\n";
    vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
           "sys_analysis_type static\nsys_timestep 0 1 0 0.5\n"
           "sys_timestep_controls 1e-10 40\nsys_timestep_solver frontal\n"
           "opt_multithread "
        << threads
        << "\nmaterial_type 1 continuum_field\nprop_young_modulus 1 1000 0\n"
           "prop_poisson_ratio 1 0.3 0\nbodymaterial 0 1\n"
           "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
           "bc_type_variables 0 dispx dispy dispz\nbc_type_values 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n"
           "bc_condition 1 1\nbc_geometry 1 3 3\nbc_type 1 bc_nodefixed\n"
           "bc_type_variables 1 dispy dispz\nbc_type_values 1 0 0\nbc_time 1 1 0 0 1 1 1\n"
           "bc_condition 2 1\nbc_geometry 2 3 7\nbc_type 2 bc_nodefixed\n"
           "bc_type_variables 2 dispz\nbc_type_values 2 0\nbc_time 2 1 0 0 1 1 1\n";
    std::vector<boltfiles::Bolt> bolts(2);
    std::vector<boltfiles::NodeSet> sets;
    for (int b = 0; b < 2; ++b) {
        const int i = 2 * b;
        bolts[b].preload = static_cast<float>(kPreload);
        bolts[b].radius = 0.1f;
        bolts[b].sideA = {10 + b};
        bolts[b].sideB = {20 + b};
        sets.push_back({10 + b, {GridNode(i, 0, 2), GridNode(i, 2, 2)}});
        sets.push_back({20 + b, {GridNode(i, 0, 0), GridNode(i, 2, 0)}});
    }
    boltfiles::Write((root / name / (name + ".SL1")).string(), boltfiles::BoltDefinitions(bolts));
    boltfiles::Write((root / name / (name + ".SL2")).string(), boltfiles::NodeSets(sets));
}

// The local frame of a member as the solver builds it from the direction vectors
// (0, 0, 1), then (0, 1, 0): axis 3 = axis 1 x v for the first v not along the member.
std::array<Vec3, 3> Frame(const Vec3& a, const Vec3& b) {
    Vec3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& v : d)
        v /= L;
    for (const Vec3& v : {Vec3{0, 0, 1}, Vec3{0, 1, 0}}) {
        Vec3 w{d[1] * v[2] - d[2] * v[1], d[2] * v[0] - d[0] * v[2], d[0] * v[1] - d[1] * v[0]};
        const double n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (n > 1e-9) {
            for (double& c : w)
                c /= n;
            const Vec3 e2{w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2],
                          w[0] * d[1] - w[1] * d[0]};
            return {d, e2, w};
        }
    }
    return {d, Vec3{}, Vec3{}};
}

std::vector<unsigned char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
int32_t I32(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}
float F32(const std::vector<unsigned char>& b, size_t at) {
    const uint32_t u = static_cast<uint32_t>(I32(b, at));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

// Two bolts of preload P = 50 clamp the block. The merged model numbers the bolts' nodes 28
// to 31 and elements 9 (bolt 1), 10-13 (its spiders), 14 (bolt 2), 15-18. At each bolt's end
// node the bolt beam's end force and its spiders' end forces add up to the load P K (K from
// side A's centroid to side B's, (0, 0, -1)): within 1% of P along K, with the bolt beam
// compressed (its end force along its axis at the first node is positive) and carrying part
// of P. The ".CNT" header holds M = 2, 1, the bolt count 2 and the last output counter; the
// first output wrote three records per bolt from byte 80 and each later one one record per
// bolt, the last with the section forces of the result file and the end time 1.
TEST(BoltVerification, TwoBoltsClampTwoPlatesAndBalanceTheirPreload) {
    const fs::path root = fs::temp_directory_path() / ("qx_bolts_" + std::to_string(getpid()));
    const std::string name = "bolted_block";
    WriteBoltedBlock(root, name);
    ModelRun run(name, {{"VESK_SW", "1"}}, "", root);
    QX_RUN_OK(run);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Total number of bolt connection created =  2"), std::string::npos)
        << run.log;
    auto forces = LastStepElementValues((run.folder / (name + ".oub")).string());
    const int boltElements[2] = {9, 14}, endNodes[2] = {28, 30};
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b + 1);
        const int i = 2 * b;
        const Vec3 cA{double(i), 1, 2};
        const Vec3 K{0, 0, -1};
        ASSERT_EQ(forces[boltElements[b]].size(), 12u);
        const double bolt = forces[boltElements[b]][0]; // along the bolt axis, which is K
        EXPECT_GT(bolt, 0.05 * kPreload);
        EXPECT_LT(bolt, kPreload);
        double along = bolt;
        const int sideNodes[2] = {GridNode(i, 0, 2), GridNode(i, 2, 2)};
        for (int s = 0; s < 2; ++s) {
            const int spider = boltElements[b] + 1 + s;
            ASSERT_EQ(forces[spider].size(), 12u) << spider;
            const auto e = Frame(cA, GridPosition(sideNodes[s]));
            for (int a = 0; a < 3; ++a)
                for (int c = 0; c < 3; ++c)
                    along += forces[spider][a] * e[a][c] * K[c];
        }
        EXPECT_NEAR(along, kPreload, 0.01 * kPreload) << "end node " << endNodes[b];
    }
    const std::vector<unsigned char> cnt = ReadBytes(run.folder / (name + ".CNT"));
    ASSERT_GE(cnt.size(), 80u);
    EXPECT_EQ(I32(cnt, 0), 2);
    EXPECT_EQ(I32(cnt, 4), 1);
    EXPECT_EQ(I32(cnt, 8), 2);
    const int last = I32(cnt, 12);
    ASSERT_GE(last, 2);
    EXPECT_EQ(cnt.size(), 80u + 80u * 2 * (3 + (last - 1))) << "last output " << last;
    EXPECT_EQ(I32(cnt, 80), 9);
    EXPECT_EQ(I32(cnt, 80 + 16), -1); // the first form
    EXPECT_EQ(I32(cnt, 80 + 240), 9); // bolt 2 behind bolt 1's three records
    EXPECT_EQ(I32(cnt, 80 + 240 + 4), 2);
    const size_t final = cnt.size() - 80;
    EXPECT_EQ(I32(cnt, final + 4), 2);
    EXPECT_EQ(I32(cnt, final + 16), 0); // the later form
    EXPECT_FLOAT_EQ(F32(cnt, final + 24), forces[14][0]);
    EXPECT_FLOAT_EQ(F32(cnt, final + 48), -1.0f); // axis 1 along -z
    EXPECT_FLOAT_EQ(F32(cnt, final + 76), 1.0f);
    fs::remove_all(root);
}

// VESK_SW unset, 0 or negative: the bolt files are not read, the model runs without bolts
// and no ".CNT" file appears. Above 5: the merged model is written as "bolted" beside the
// model, the message is printed and the run ends with status 0 without an analysis; the
// written model runs on its own (without VESK_SW) with its bolts as ordinary model data.
TEST(BoltVerification, TheSwitchBuildsNothingOrOnlyWritesTheMergedModel) {
    const fs::path root = fs::temp_directory_path() / ("qx_boltsw_" + std::to_string(getpid()));
    for (const char* sw : {"", "0", "-2"}) {
        SCOPED_TRACE(sw);
        const std::string name = std::string("nobolts") + (sw[0] == '-' ? "m" : sw);
        WriteBoltedBlock(root, name);
        std::map<std::string, std::string> env;
        if (sw[0])
            env["VESK_SW"] = sw;
        ModelRun run(name, env, "", root);
        QX_RUN_OK(run);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.log.find("Total number of bolt connection created"), std::string::npos);
        EXPECT_FALSE(fs::exists(run.folder / (name + ".CNT")));
    }
    const std::string name = "onlymerge";
    WriteBoltedBlock(root, name);
    ModelRun run(name, {{"VESK_SW", "6"}}, "", root);
    QX_RUN_OK(run);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Model with bolts generated...bolted."), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
    for (const char* ext : {".vmd", ".fe", ".geo"})
        EXPECT_TRUE(fs::exists(run.folder / (std::string("bolted") + ext))) << ext;
    EXPECT_FALSE(fs::exists(run.folder / (name + ".oub")));
    // The written model, run as a model of its own.
    const fs::path again = root / "bolted";
    fs::create_directories(again);
    for (const char* ext : {".vmd", ".fe", ".geo"})
        fs::copy_file(run.folder / (std::string("bolted") + ext),
                      again / (std::string("bolted") + ext), fs::copy_options::overwrite_existing);
    ModelRun merged("bolted", {}, "", root);
    EXPECT_EQ(merged.status, 0) << merged.log;
    fs::remove_all(root);
}

// A damaged bolt file stops the run with a message naming it and exit status 1.
TEST(BoltVerification, ADamagedBoltFileStopsTheRun) {
    const fs::path root = fs::temp_directory_path() / ("qx_boltbad_" + std::to_string(getpid()));
    const std::string name = "damaged";
    WriteBoltedBlock(root, name);
    std::vector<unsigned char> sl1 = ReadBytes(root / name / (name + ".SL1"));
    boltfiles::PutI32(sl1, 0, 1 << 30); // record size far above the limit
    boltfiles::Write((root / name / (name + ".SL1")).string(), sl1);
    ModelRun run(name, {{"VESK_SW", "1"}}, "", root);
    if (run.NotAvailable())
        GTEST_SKIP() << run.Why();
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_NE(run.log.find("Error! Damaged bolt file"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(name + ".SL1"), std::string::npos) << run.log;
    fs::remove_all(root);
}

// The bolted block at 1, 2, 4 and 8 threads: every bolt result agrees with the one-thread
// run to 1e-10 relative (float records: equal).
TEST(BoltVerification, ThreadCountsAgreeOnTheBoltedBlock) {
    const fs::path root = fs::temp_directory_path() / ("qx_boltthr_" + std::to_string(getpid()));
    std::vector<unsigned char> reference;
    for (int threads : {1, 2, 4, 8}) {
        SCOPED_TRACE(threads);
        const std::string name = "block_" + std::to_string(threads);
        WriteBoltedBlock(root, name, threads);
        ModelRun run(name, {{"VESK_SW", "1"}, {"NUMBER_OF_PROCESSORS", "8"}}, "", root);
        QX_RUN_OK(run);
        ASSERT_EQ(run.status, 0) << run.log;
        const std::vector<unsigned char> cnt = ReadBytes(run.folder / (name + ".CNT"));
        if (threads == 1) {
            reference = cnt;
            continue;
        }
        ASSERT_EQ(cnt.size(), reference.size());
        for (size_t at = 80; at + 4 <= cnt.size(); at += 4) {
            if (I32(cnt, at) == I32(reference, at))
                continue; // equal words (ints and floats alike)
            const float a = F32(reference, at), b = F32(cnt, at);
            EXPECT_NEAR(b, a, 1e-10 * std::fabs(a)) << "byte " << at;
        }
    }
    fs::remove_all(root);
}

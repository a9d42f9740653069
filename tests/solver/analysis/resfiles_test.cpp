// Binary and text result files: written for a model read in code, then read back through
// the reading side and through raw bytes (layout, header values, damaged and cut files).
#include "../core/inp_test_support.h"

#include "analysis/control.h"
#include "analysis/resfiles.h"
#include "core/fdb.h"
#include "core/inp_layout.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kCubeMesh = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 0 1 0\nnode 4 1 1 0\n"
                        "node 5 0 0 1\nnode 6 1 0 1\nnode 7 0 1 1\nnode 8 1 1 1\n"
                        "hexa8 1 1 1 2 3 4 5 6 7 8\n";
const char* kContinuum = "sys_analysis_field continuum_field\nsys_analysis_type static\n"
                         "sys_timestep 0 1 1 1\n"
                         "material_type 1 continuum_field\n"
                         "prop_young_modulus 1 200000 0\nprop_poisson_ratio 1 0.3 0\n";

std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
void Save(const std::string& path, const std::vector<unsigned char>& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
int32_t I32(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
                                uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
int64_t I64(const std::vector<unsigned char>& b, size_t at) {
    return int64_t(uint32_t(I32(b, at))) | int64_t(I32(b, at + 4)) << 32;
}
void SetI64(std::vector<unsigned char>& b, size_t at, int64_t v) {
    for (int k = 0; k < 8; ++k)
        b[at + k] = static_cast<unsigned char>(uint64_t(v) >> (8 * k));
}
void SetI32(std::vector<unsigned char>& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<unsigned char>(uint32_t(v) >> (8 * k));
}

// The names after the header, as written.
std::vector<std::string> Names(const std::vector<unsigned char>& b) {
    std::vector<std::string> names;
    std::string cur;
    for (size_t at = 92; at < size_t(I32(b, 68)); ++at) {
        if (b[at] == 0) {
            names.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(b[at]));
        }
    }
    return names;
}

class ResFilesTest : public inptest::ModelFiles {
protected:
    void SetUp() override {
        inptest::ModelFiles::SetUp();
        ResReset();
        unsetenv("VESK_V4");
        Model(std::string(inptest::kHeader3d) + kContinuum, kCubeMesh);
        ASSERT_EQ(Read(), 1) << failure;
        AnaControl.analysisType = kw_static;
        ResMakeFileNames(true);
        ResResetFileNames();
    }
    void TearDown() override {
        unsetenv("VESK_V4");
        ResReset();
        inptest::ModelFiles::TearDown();
    }
    // Node values of the linear field u = 1e-3 (x, 2y, 3z) at time t (scaled by t), with a
    // uniaxial stress 100 t in x.
    void Output(double t) {
        int one = 1;
        MdbAccessRecord(241, 0, nullptr, &t, &one, 0, MdbModePut);
        for (int n = 1; n <= 8; ++n) {
            const double* x = MdbGetDoubles(1, n, 0);
            std::vector<double> v(NVT, 0.0);
            for (int k = 0; k < 3; ++k)
                v[LayoutOffsets[BlkDisplacement] + k] = 1e-3 * (k + 1) * x[k] * t;
            v[LayoutOffsets[BlkStress]] = 100.0 * t;
            int count = NVT;
            MdbAccessRecord(250, n, nullptr, v.data(), &count, 0, MdbModePut);
        }
        ResWriteStepResults(0);
    }
    std::string Oub() { return JobBasePath + ".oub"; }
};

TEST_F(ResFilesTest, HeaderValuesAndNameOrderOfA3dContinuumModel) {
    Output(1.0);
    std::vector<unsigned char> b = Bytes(Oub());
    ASSERT_GE(b.size(), 92u);
    EXPECT_EQ(I32(b, 0), 0x00EF005C);
    EXPECT_EQ(b[4 + 24], '\n'); // asctime text: 24 characters and a newline
    EXPECT_EQ(I32(b, 36), 690);
    EXPECT_EQ(I32(b, 40), 20151101);
    EXPECT_EQ(I32(b, 44), 1); // static
    EXPECT_EQ(I32(b, 48), 1); // single step: 0 + 1 = 1
    EXPECT_EQ(I32(b, 52), 56);
    EXPECT_EQ(I32(b, 56), 12);
    EXPECT_EQ(I32(b, 60), 16);
    EXPECT_EQ(I32(b, 64), 16);
    EXPECT_EQ(I32(b, 76), 0);
    EXPECT_EQ(I32(b, 80), 0);
    EXPECT_EQ(I32(b, 84), 0);
    EXPECT_EQ(I32(b, 88), 0);
    const std::vector<std::string> expected = {
        "disp_magnitude", "dispx",      "dispy",     "dispz",   "sig_xx",  "sig_xy",
        "sig_xz",         "sig_yy",     "sig_yz",    "sig_zz",  "sig_equiv", "sig_tresca",
        "sig_max",        "sig_int",    "sig_min",   "eps_xx",  "eps_xy",  "eps_xz",
        "eps_yy",         "eps_yz",     "eps_zz",    "eps_equiv", "error_norm", "sum_x",
        "sum_y",          "sum_z"};
    EXPECT_EQ(Names(b), expected);
    EXPECT_EQ(I32(b, 72), static_cast<int>(expected.size()) + 1);
    // One step: header at the data offset, marker, end offset = file size, no element block.
    const size_t step = size_t(I32(b, 68));
    EXPECT_EQ(I32(b, step), 0);
    EXPECT_EQ(uint32_t(I32(b, step + 4)), 0xCEFACEFAu);
    EXPECT_EQ(I32(b, step + 16), 8);
    EXPECT_EQ(I64(b, step + 24), int64_t(b.size()));
    EXPECT_EQ(I64(b, step + 32), int64_t(step + 56));
    EXPECT_EQ(I64(b, step + 40), 0);
    EXPECT_EQ(I64(b, step + 48), 0);
    EXPECT_EQ(int64_t(b.size()), int64_t(step + 56 + 9 * 4 * I32(b, 72)));
}

TEST_F(ResFilesTest, StepsReadBackWithValuesTimesAndMissingNodeZeros) {
    Output(0.5);
    Output(1.0);
    ModelPath = Oub();
    ASSERT_EQ(ResReadBinaryHeader(), 1);
    EXPECT_EQ(ResReadStepCount(), 3);
    EXPECT_EQ(ResFindNodeItem("dispz"), 3);
    EXPECT_EQ(ResFindNodeItem("DISPZ"), -1);
    EXPECT_STREQ(ResNodeItemName(0), "disp_magnitude");
    EXPECT_EQ(ResNodeItemName(-1), nullptr);
    EXPECT_EQ(ResNodeItemName(ResReadNodeItemCount()), nullptr);
    EXPECT_DOUBLE_EQ(MdbGetDoubles(213, 1, 0)[0], 1.0);
    // Node 8 at (1, 1, 1), step 1: u = 1e-3 (1, 2, 3); sigma_xx 100 gives equivalent 100.
    const double* v = FdbGetDoubles(4, 1 * 9 + 8, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v[1], 1e-3, 1e-9);
    EXPECT_NEAR(v[3], 3e-3, 1e-9);
    EXPECT_NEAR(v[0], 1e-3 * std::sqrt(14.0), 1e-8);
    EXPECT_NEAR(v[ResFindNodeItem("sig_equiv")], 100.0, 1e-4);
    // Node 0 has no value record: all zeros.
    const double* zero = FdbGetDoubles(4, 0, 0);
    ASSERT_NE(zero, nullptr);
    for (int k = 0; k < ResReadNodeItemCount(); ++k)
        EXPECT_EQ(zero[k], 0.0);
}

TEST_F(ResFilesTest, CutOrUnfinishedLastStepReadsEveryEarlierStep) {
    Output(0.5);
    Output(1.0);
    std::vector<unsigned char> whole = Bytes(Oub());
    const size_t second = size_t(I64(whole, size_t(I32(whole, 68)) + 24));
    struct Case {
        const char* what;
        size_t keep;      // bytes kept
        bool unfinished;  // end offset of the last step set back to 0
    };
    const Case cases[] = {{"cut in the node block", whole.size() - 10, false},
                          {"cut in the step header", second + 20, false},
                          {"end offset still 0", whole.size(), true}};
    for (const Case& c : cases) {
        std::vector<unsigned char> b(whole.begin(), whole.begin() + long(c.keep));
        if (c.unfinished)
            SetI64(b, second + 24, 0);
        Save(Oub(), b);
        ModelPath = Oub();
        EXPECT_EQ(ResReadBinaryHeader(), 1) << c.what;
        EXPECT_EQ(ResReadStepCount(), 2) << c.what; // one step read, plus 1
    }
}

TEST_F(ResFilesTest, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
    Output(1.0);
    std::vector<unsigned char> whole = Bytes(Oub());
    const size_t step = size_t(I32(whole, 68));
    struct Case {
        const char* what;
        size_t at;
        int64_t value;
        bool wide;
    };
    const Case cases[] = {{"data offset past the end", 68, 1 << 30, false},
                          {"data offset inside the header", 68, 10, false},
                          {"node record length huge", 72, 0x7FFFFFFF, false},
                          {"negative element count", 84, -5, false},
                          {"end offset inside the step header", step + 24, int64_t(step + 8), true},
                          {"node block before the step", step + 32, 8, true},
                          {"another mesh", step + 16, 99, false}};
    for (const Case& c : cases) {
        std::vector<unsigned char> b = whole;
        if (c.wide)
            SetI64(b, c.at, c.value);
        else
            SetI32(b, c.at, int32_t(c.value));
        Save(Oub(), b);
        ModelPath = Oub();
        EXPECT_EQ(ResReadBinaryHeader(), 0) << c.what;
    }
    ModelPath = JobBasePath + ".missing";
    EXPECT_EQ(ResReadBinaryHeader(), 0);
    // The reader never writes the file.
    Save(Oub(), whole);
    std::filesystem::permissions(Oub(), std::filesystem::perms::owner_read);
    ModelPath = Oub();
    EXPECT_EQ(ResReadBinaryHeader(), 1);
    std::filesystem::permissions(Oub(), std::filesystem::perms::owner_all);
}

TEST_F(ResFilesTest, NewFileIsCreatedTruncatedOverStaleSteps) {
    Output(1.0);
    Output(2.0);
    const size_t twoSteps = Bytes(Oub()).size();
    // A new run whose removal of the old file is skipped: the file is still created afresh.
    ResResetFileNames();
    Output(3.0);
    EXPECT_LT(Bytes(Oub()).size(), twoSteps);
    ModelPath = Oub();
    ASSERT_EQ(ResReadBinaryHeader(), 1);
    EXPECT_EQ(ResReadStepCount(), 2);
    EXPECT_DOUBLE_EQ(MdbGetDoubles(213, 0, 0)[0], 3.0);
}

TEST_F(ResFilesTest, CleanupRemovesOnlyNumberedFilesThisRunCreated) {
    double on = 1.0;
    int one = 1;
    MdbAccessRecord(92, 1, nullptr, &on, &one, 0, MdbModePut); // a failure property
    const std::string other = JobBasePath + "1.fe", otherOut = JobBasePath + "1.out";
    std::ofstream(other) << "another model's mesh\n";
    std::ofstream(otherOut) << "another model's results\n";
    ResMakeFileNames(true);
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(otherOut));
    ResNoteCreatedFile(other);
    ResNoteCreatedFile(otherOut);
    ResMakeFileNames(true);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(otherOut));
}

TEST_F(ResFilesTest, TextResultsOnlyWhenAsked) {
    Output(1.0);
    EXPECT_FALSE(std::filesystem::exists(JobBasePath + ".out"));
    setenv("VESK_V4", "1", 1);
    Output(2.0);
    std::ifstream in(JobBasePath + ".out");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("data_version 6.9 Build 280.13712-9-2015 results date_generated ", 0),
              0u)
        << line;
    std::getline(in, line);
    EXPECT_EQ(line, "data_title test");
    std::getline(in, line);
    EXPECT_EQ(line.rfind("node_result disp_magnitude dispx dispy dispz sig_xx", 0), 0u);
    EXPECT_EQ(line.find("eps_equiv"), std::string::npos);
    std::getline(in, line);
    EXPECT_EQ(line, "");
    std::getline(in, line);
    EXPECT_EQ(line, "time/step 2");
    std::getline(in, line);
    // Node 1 at the origin: no displacement, sigma_xx 200 (equivalent, Tresca and maximum
    // 200, the other principal values 0 within the float rounding of the tensor routine).
    std::istringstream values(line);
    std::vector<double> got;
    for (double v; values >> v;)
        got.push_back(v);
    const std::vector<double> expected = {1, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 200, 200, 200, 0, 0};
    ASSERT_GE(got.size(), expected.size()) << line;
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(got[k], expected[k], 1e-4) << k;
    EXPECT_FALSE(std::filesystem::exists(JobBasePath + ".eou"));
}

} // namespace

namespace {

// Eigen results: one step record per mode, the mode's translational values read at the
// velocity places and named after the displacement places.
TEST_F(ResFilesTest, EigenFileHoldsOneStepPerMode) {
    AnaControl.analysisType = kw_static + 2; // modal
    double values[2] = {4.0, 9.0};
    int two = 2;
    MdbAccessRecord(293, 0, nullptr, values, &two, 0, MdbModePut);
    FdbCreateTable(5, 0, 2 * NVT);
    for (int n = 1; n <= 8; ++n) {
        std::vector<double> shape(2 * NVT, 0.0);
        for (int mode = 0; mode < 2; ++mode)
            for (int k = 0; k < 3; ++k)
                shape[mode * NVT + LayoutOffsets[BlkVelocity] + k] = (mode + 1) * (k + 1) * n;
        int count = 2 * NVT;
        FdbAccessRecord(5, n, nullptr, shape.data(), &count, 0, MdbModePut);
    }
    ResWriteEigenStep();
    std::vector<unsigned char> b = Bytes(JobBasePath + ".eib");
    ASSERT_GE(b.size(), 92u);
    EXPECT_EQ(I32(b, 44), 3);
    EXPECT_EQ(I32(b, 48), 1);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"disp_magnitude", "dispx", "dispy", "dispz"}));
    size_t at = size_t(I32(b, 68));
    for (int mode = 0; mode < 2; ++mode) {
        EXPECT_EQ(I32(b, at), mode);
        EXPECT_EQ(I32(b, at + 16), 8);
        const size_t node8 = size_t(I64(b, at + 32)) + 8 * 5 * 4;
        float dispz;
        uint32_t raw = uint32_t(I32(b, node8 + 4 * 4));
        std::memcpy(&dispz, &raw, 4);
        EXPECT_FLOAT_EQ(dispz, float((mode + 1) * 3 * 8));
        at = size_t(I64(b, at + 24));
    }
    EXPECT_EQ(at, b.size());
}

class ResFrequencyTest : public inptest::ModelFiles {};

// Frequency-domain output: phases first, amplitudes copied into the displacement places,
// and the harmonic velocity and acceleration magnitudes 2 pi f |u| and (2 pi f)^2 |u|.
TEST_F(ResFrequencyTest, HarmonicVelocityAndAcceleration) {
    ResReset();
    std::string vmd = std::string(inptest::kHeader3d) + kContinuum;
    vmd.replace(vmd.find("sys_analysis_type static"), 24, "sys_analysis_type frequencydomain");
    Model(vmd, kCubeMesh);
    ASSERT_EQ(Read(), 1) << failure;
    ASSERT_GT(LayoutOffsets[BlkDisplacementPhase2], 0);
    AnaControl.analysisType = kw_frequencydomain;
    ResMakeFileNames(true);
    ResResetFileNames();
    double f = 2.0;
    int one = 1;
    MdbAccessRecord(241, 0, nullptr, &f, &one, 0, MdbModePut);
    std::vector<double> v(NVT, 0.0);
    v[LayoutOffsets[BlkDisplacementPhase] + 0] = 3e-3; // amplitudes
    v[LayoutOffsets[BlkDisplacementPhase] + 1] = 4e-3;
    v[LayoutOffsets[BlkDisplacementPhase2] + 0] = 0.25; // phase
    int count = NVT;
    MdbAccessRecord(250, 1, nullptr, v.data(), &count, 0, MdbModePut);
    ResWriteStepResults(0);
    ModelPath = JobBasePath + ".oub";
    ASSERT_EQ(ResReadBinaryHeader(), 1);
    EXPECT_EQ(ResReadHeader().analysisType, 10);
    EXPECT_EQ(ResReadHeader().runFlags, 1);
    EXPECT_STREQ(ResNodeItemName(0), "freqphase_dispx");
    const double* r = FdbGetDoubles(4, 1, 0);
    ASSERT_NE(r, nullptr);
    const double m = 5e-3, w = 2 * 3.141592653589793 * f;
    EXPECT_NEAR(r[0], 0.25, 1e-7);
    EXPECT_NEAR(r[ResFindNodeItem("disp_magnitude")], m, 1e-9);
    EXPECT_NEAR(r[ResFindNodeItem("dispx")], 3e-3, 1e-9);
    EXPECT_NEAR(r[ResFindNodeItem("velocity_magnitude")], w * m, 1e-6 * w * m);
    EXPECT_NEAR(r[ResFindNodeItem("acceleration_magnitude")], w * w * m, 1e-6 * w * w * m);
    ResReset();
}

} // namespace

namespace {

// Element block: a rod record, a shell4 record with its output points in the order 0, 1, 3,
// 2 for the bottom and the top layer, and a shell10 element beside them, which has no output
// points and is left out of the block (the run goes on).
TEST_F(ResFilesTest, ElementBlockWithRodShell4AndSkippedShell10) {
    ElementFamilyCounts.rods = 1;
    ElementFamilyCounts.shell4 = 1;
    ElementFamilyCounts.shells = 1;
    const int c1 = 2, c2 = 2, layers = 2, base = c1 * c2 * layers;
    const int length = base * NVT + 6 * c1 * c2 + 5;
    FdbCreateTable(1, 0, length);
    auto put = [&](int element, int type, std::vector<double> h) {
        h.resize(length, 0.0);
        h[length - 5] = type;
        h[length - 4] = c1;
        h[length - 3] = c2;
        h[length - 2] = layers;
        h[length - 1] = base;
        int count = length;
        FdbAccessRecord(1, element, nullptr, h.data(), &count, 0, MdbModePut);
    };
    put(1, 2, {123.0});
    std::vector<double> shell(length, 0.0);
    for (int layer = 0; layer < layers; ++layer)
        for (int p = 0; p < c1 * c2; ++p)
            shell[(layer * c1 * c2 + p) * NVT + LayoutOffsets[BlkStress]] = 100 * layer + p;
    put(2, 21, shell);
    put(3, 20, shell); // shell10
    Output(1.0);
    std::vector<unsigned char> b = Bytes(Oub());
    EXPECT_EQ(I32(b, 76), 1);
    EXPECT_EQ(I32(b, 80), 0);
    const int items = I32(b, 84);
    EXPECT_EQ(items, 24); // 6 section values, 6 stresses, 5 principal values, 7 strain items
    const size_t step = size_t(I32(b, 68));
    size_t at = size_t(I64(b, step + 40));
    ASSERT_GT(at, 0u);
    auto f32 = [&](size_t p) {
        float f;
        uint32_t raw = uint32_t(I32(b, p));
        std::memcpy(&f, &raw, 4);
        return f;
    };
    EXPECT_EQ(I32(b, at), 1);
    EXPECT_EQ(I32(b, at + 4), 1);
    EXPECT_FLOAT_EQ(f32(at + 12), 123.0f);
    at += 16;
    EXPECT_EQ(I32(b, at), 2);
    EXPECT_EQ(I32(b, at + 4), items);
    EXPECT_EQ(b[at + 8] | b[at + 9] << 8, 4);
    EXPECT_EQ(b[at + 10] | b[at + 11] << 8, 2);
    const float expected[8] = {0, 1, 3, 2, 100, 101, 103, 102};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(f32(at + 12 + 4 * (k * items + 6)), expected[k]) << k;
    at += 12 + 4 * 8 * items;
    // The shell10 element has no record: the terminator follows.
    EXPECT_EQ(I32(b, at), -1);
    EXPECT_EQ(I32(b, at + 4), 0);
    EXPECT_EQ(I32(b, at + 8), 0);
    EXPECT_EQ(int64_t(at + 12), I64(b, step + 24));
}

} // namespace

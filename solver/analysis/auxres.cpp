// Auxiliary result tables: the node result table ".lcn" and the element strain table ".stn",
// written beside the ordinary result files when VESK_SW is above 0, for outside programs
// that seek straight to one output.
//
// Tables owned: none of their own; the file names live in the result file name buffers
// (an empty buffer: the table has not been created in this run).
//
// Invariants: both tables are created with their full directory / offset / time / position
// tables, so every later output only rewrites fixed-size entries in place and appends its
// records. The element strain table writes an output's offset and time entries after its
// block: an outside reader that sees a non-zero offset entry sees a complete block. Outputs
// beyond the 15000 that the tables have room for are not written (their entries would fall
// into the node records or the element position table). All numbers are little-endian.
#include "analysis/resfiles.h"

#include "analysis/arc.h"
#include "analysis/bolt.h"
#include "results/lebytes.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/runtime.h"
#include "core/text.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kLcnDirectoryRecords = 1364;
constexpr int kLcnHeaderInts = 13;
constexpr int kStnHeaderSize = 80;
constexpr int kStnTableWords = 60000;
constexpr int kTetra4 = 12, kTetra10 = 13;
// Six-component groups are written xx, yy, zz, xy, xz, yz from the solver's xx, xy, xz, yy,
// yz, zz.
constexpr int kTableOrder[6] = {0, 3, 5, 1, 2, 4};

bool WriteAt(FILE* f, int64_t offset, const std::vector<unsigned char>& b) {
    return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fwrite(b.data(), 1, b.size(), f) == b.size();
}
bool Append(FILE* f, const std::vector<unsigned char>& b) {
    return b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

// Opens for reading and writing, creating the file when it does not exist, never truncating.
FILE* OpenOrCreate(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        f = std::fopen(path.c_str(), "w+b");
    return f;
}

double CommittedTime() {
    const double* t = MdbGetDoubles(db_time, 0, 0);
    return t ? t[0] : 0.0;
}

int Width() { return ModelDimension >= 1 && ModelDimension <= 3 ? ModelDimension : 3; }

// Element type of a history record: the fifth value from its end.
int HistoryType(const double* h, int len) { return len >= 5 ? static_cast<int>(h[len - 5]) : 0; }

// One 132-byte node record of node `n`: index, displacements, rotations, reaction sums.
void NodeRecord(int n, std::vector<unsigned char>& out) {
    const size_t start = out.size();
    PutI32(out, n);
    PutZeros(out, kLcnRecordSize - 4);
    int len = 0;
    const double* v = MdbGetDoublesLen(db_nodal_values, n, 0, &len);
    if (!v || len < NVT)
        return;
    const int D = Width();
    const int R = ResLayoutHas(BlkRotation) ? RotationCount : 0;
    std::vector<unsigned char> b;
    auto put = [&](int at, const std::vector<unsigned char>& bytes) {
        std::memcpy(out.data() + start + at, bytes.data(), bytes.size());
    };
    if (ResLayoutHas(BlkDisplacement)) {
        for (int k = 0; k < D; ++k)
            PutF64(b, v[LayoutOffsets[BlkDisplacement] + k]);
        put(4, b);
        b.clear();
    }
    for (int k = 0; k < R; ++k)
        PutF64(b, v[LayoutOffsets[BlkRotation] + k]);
    put(28, b);
    b.clear();
    int sumsLen = 0;
    const double* s = MdbGetDoublesLen(db_nodal_residual, n, 0, &sumsLen);
    if (!s || sumsLen < NVT)
        return;
    if (ResLayoutHas(BlkVelocity)) {
        for (int k = 0; k < D; ++k)
            PutF32(b, s[LayoutOffsets[BlkVelocity] + k]);
        put(100, b);
        b.clear();
    }
    if (R > 0 && ResLayoutHas(BlkRotVelocity)) {
        for (int k = 0; k < R; ++k)
            PutF32(b, s[LayoutOffsets[BlkRotVelocity] + k]);
        put(112, b);
    }
}

// Appends the six components of a solver tensor in table order to `out` as floats.
void PutTensor(std::vector<unsigned char>& out, const double* t) {
    for (int k : kTableOrder)
        PutF32(out, t ? t[k] : 0.0);
}

} // namespace

// Node result table ------------------------------------------------------------------------

bool ResCreateLcnFile() {
    ResSetFileName(ResLcn, PathWithBaseW(".lcn"));
    FILE* f = OpenOrCreate(ResFileName(ResLcn));
    if (!f)
        return false;
    std::vector<unsigned char> b;
    const int32_t header[kLcnHeaderInts] = {kLcnFirstNodeRecord, kLcnRecordSize, kLcnOutputs, 0,
                                            0, 0, 2};
    for (int32_t v : header)
        PutI32(b, v);
    PutZeros(b, kLcnRecordSize - 4 * kLcnHeaderInts);
    if (!WriteAt(f, 0, b)) {
        std::fclose(f);
        return false;
    }
    std::vector<unsigned char> zero(kLcnRecordSize, 0);
    for (int r = 0; r < kLcnDirectoryRecords; ++r)
        if (!Append(f, zero)) {
            std::fclose(f);
            return false;
        }
    std::fclose(f);
    return true;
}

void ResWriteLcnFile() {
    if (ResFileName(ResLcn).empty())
        ResCreateLcnFile();
    const int k = ResOutputCounter();
    if (k < 1 || k > kLcnOutputs)
        return;
    FILE* f = std::fopen(ResFileName(ResLcn).c_str(), "r+b");
    if (!f)
        return;
    const int N = InpLastNode;
    unsigned char raw[4 * kLcnHeaderInts];
    if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) {
        std::fclose(f);
        return;
    }
    int32_t h[kLcnHeaderInts];
    for (int i = 0; i < kLcnHeaderInts; ++i)
        h[i] = GetI32(raw + 4 * i);
    const int32_t first = h[0];
    int perRecord = h[1] / 12;
    if (h[1] != kLcnRecordSize || first < kLcnFirstNodeRecord) {
        std::fclose(f); // not a table this writer made: leave it alone
        return;
    }
    h[4] += 1;
    h[0] += N;
    h[3] = h[5] = h[11] = N;
    h[7] = k;
    std::vector<unsigned char> b;
    for (int32_t v : h)
        PutI32(b, v);
    WriteAt(f, 0, b);
    b.clear();
    const double time = ArcLengthActive ? ArcControl.loadFactor : CommittedTime();
    PutI32(b, first);
    PutF32(b, time);
    PutI32(b, 0);
    WriteAt(f, static_cast<int64_t>(kLcnRecordSize) * ((k - 1) / perRecord + 1) +
                   12 * ((k - 1) % perRecord),
            b);
    std::fseek(f, 0, SEEK_END);
    b.clear();
    for (int n = 1; n <= N; ++n) {
        NodeRecord(n, b);
        if (b.size() >= 1 << 20) {
            Append(f, b);
            b.clear();
        }
    }
    Append(f, b);
    std::fclose(f);
}

// Element strain table ---------------------------------------------------------------------

namespace {

std::vector<unsigned char> StnHeader(int E, int32_t W, int32_t k, bool arc) {
    std::vector<unsigned char> b;
    const int32_t v[20] = {20, 30000, E, E, E, 5000, k, W, 0, k, 0, 0, 0, 0, 0, W, 1,
                           arc ? 2 : 0, 2, 0};
    for (int32_t x : v)
        PutI32(b, x);
    return b;
}

} // namespace

bool ResCreateStnFile(int elementCount) {
    ResSetFileName(ResStn, PathWithBaseW(".stn"));
    FILE* f = OpenOrCreate(ResFileName(ResStn));
    if (!f)
        return false;
    const bool arc = ArcLengthActive != 0;
    WriteAt(f, 0, StnHeader(elementCount, 0, 0, arc));
    std::vector<unsigned char> zero(4 * kStnTableWords, 0);
    if (!Append(f, zero)) {
        std::fclose(f);
        return true;
    }
    std::vector<unsigned char> b;
    int64_t p = 1;
    for (int e = 1; e <= elementCount; ++e) {
        int len = 0;
        const double* h = FdbGetDoublesLen(fdb_history, e, &len, 0);
        const int type = h ? HistoryType(h, len) : 0;
        if (type == kTetra4) {
            PutI64(b, p);
            p += 81;
        } else if (type == kTetra10) {
            PutI64(b, p);
            p += 135;
        } else {
            PutI64(b, 0);
        }
    }
    for (int e = 1; e <= elementCount; ++e)
        PutI64(b, 0);
    Append(f, b);
    WriteAt(f, 0, StnHeader(elementCount, static_cast<int32_t>(p - 1), 0, arc));
    std::fclose(f);
    return true;
}

namespace {
void WriteStnBlock() {
    const int E = InpLastElement;
    if (ResFileName(ResStn).empty())
        ResCreateStnFile(E);
    const int k = ResOutputCounter();
    FILE* f = k >= 1 && k <= kLcnOutputs ? std::fopen(ResFileName(ResStn).c_str(), "r+b")
                                         : nullptr;
    if (!f)
        return;
    std::fseek(f, 0, SEEK_END);
    const int64_t s = std::ftell(f);
    std::vector<unsigned char> out;
    for (int e = 1; e <= E; ++e) {
        int len = 0;
        if (!FdbGetDoublesLen(fdb_history, e, &len, 0))
            continue;
        int type = 0, n = 0;
        int* nodes = nullptr;
        if (MdbGetElement(e, type, n, nodes) == 0 || (type != kTetra4 && type != kTetra10))
            continue;
        if ((type == kTetra4 && n < 4) || (type == kTetra10 && n < 10))
            continue;
        n = type == kTetra4 ? 4 : 10;
        double stress[10][6] = {}, meanStrain[6] = {}, meanStress[6] = {};
        // The history record is read again after every value-record access: a field
        // database pointer lasts only until the next buffer access.
        const double* h = FdbGetDoublesLen(fdb_history, e, &len, 0);
        const int points = h && len > 0 ? static_cast<int>(h[len - 1]) : 0;
        const bool fromNodes = type == kTetra4 || points >= 5;
        const bool haveStress = ResLayoutHas(BlkStress), haveStrain = ResLayoutHas(BlkTotalStrain);
        if (fromNodes) {
            for (int i = 0; i < n; ++i) {
                int vlen = 0;
                const double* v = MdbGetDoublesLen(db_nodal_values, nodes[i], 0, &vlen);
                if (!v || vlen < NVT)
                    continue; // a node without values contributes zeros
                for (int c = 0; c < 6; ++c) {
                    if (haveStress)
                        stress[i][c] = v[LayoutOffsets[BlkStress] + c];
                    meanStress[c] += stress[i][c];
                    if (haveStrain)
                        meanStrain[c] += v[LayoutOffsets[BlkTotalStrain] + c];
                }
            }
            for (int c = 0; c < 6; ++c) {
                meanStress[c] /= n;
                meanStrain[c] /= n;
            }
        } else {
            const int corner[4] = {0, 2, 5, 9};
            for (int j = 0; j < 4; ++j) {
                const int base = j * NVT;
                for (int c = 0; c < 6; ++c) {
                    const int ps = base + LayoutOffsets[BlkStress] + c;
                    const int pe = base + LayoutOffsets[BlkTotalStrain] + c;
                    if (haveStress && ps < len)
                        stress[corner[j]][c] = h[ps];
                    meanStress[c] += stress[corner[j]][c];
                    if (haveStrain && pe < len)
                        meanStrain[c] += h[pe];
                }
            }
            for (int c = 0; c < 6; ++c) {
                meanStress[c] *= 0.25;
                meanStrain[c] *= 0.25;
            }
            const int mid[6][3] = {{1, 0, 2}, {3, 0, 5}, {4, 2, 5},
                                   {6, 0, 9}, {7, 2, 9}, {8, 5, 9}};
            for (const auto& m : mid)
                for (int c = 0; c < 6; ++c)
                    stress[m[0]][c] = 0.5 * (stress[m[1]][c] + stress[m[2]][c]);
        }
        // Head of 45 floats.
        PutF32(out, e);
        PutF32(out, 180 + 360 * n);
        PutF32(out, type == kTetra4 ? 98.0 : 92.0);
        PutF32(out, n);
        PutF32(out, 0.0);
        PutF32(out, 1.0);
        PutF32(out, 1.0);
        PutTensor(out, meanStrain);
        PutZeros(out, 4 * 25);
        PutTensor(out, meanStress);
        PutF32(out, 0.0);
        // Entries of 9 floats: corners first for tetra10.
        static const int order4[4] = {0, 1, 2, 3};
        static const int order10[10] = {0, 2, 5, 9, 1, 4, 3, 6, 7, 8};
        const int* order = type == kTetra4 ? order4 : order10;
        for (int q = 0; q < n; ++q) {
            const int i = order[q];
            PutF32(out, nodes[i]);
            PutF32(out, 0.0);
            PutTensor(out, stress[i]);
            PutF32(out, 0.0);
        }
    }
    Append(f, out);
    std::vector<unsigned char> b;
    PutI32(b, k);
    WriteAt(f, 24, b);
    WriteAt(f, 36, b);
    b.clear();
    PutI64(b, s);
    WriteAt(f, 72 + 8 * static_cast<int64_t>(k), b);
    b.clear();
    PutF64(b, CommittedTime());
    WriteAt(f, kStnTimeTable + 8 * static_cast<int64_t>(k), b);
    std::fseek(f, 0, SEEK_END);
    std::fclose(f);
}
} // namespace

void ResWriteStnFile() {
    WriteStnBlock();
    // The bolt result file follows every output of the table.
    if (ResBoltCount() > 0)
        ResWriteBoltResults();
}

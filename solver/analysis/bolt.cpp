// Bolt connections built from the bolt files beside the model, and their result file.
//
// Design note. The module owns the bolt table `Bolts`: one entry per bolt built for the
// current model, in the order of the ".SL1" index table, holding the bolt element and the
// ".SL1" fields the result file repeats. Invariants:
//   1. the table is emptied whenever a model is read, so a later model never writes the bolts
//      of an earlier one;
//   2. every entry's element exists with two end nodes at distinct positions (a bolt of length
//      0 is refused when it is built), so the result writer never meets a degenerate bolt;
//   3. the result writer needs nothing of the ".SL1" file: what it repeats was copied here.
// The bolt files are read whole and checked before any model record is made: every size,
// count and offset that comes from a file is checked against the file and the record, and a
// bad file stops the run with a message naming it. All numbers in the files are
// little-endian int32 and float32.
#include "analysis/bolt.h"

#include "analysis/entry.h"
#include "results/lebytes.h"
#include "analysis/modelwriter.h"
#include "analysis/resfiles.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "elements/section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr int kHeaderSize = 36;
constexpr int kMaxBoltRecord = 2048, kMaxSetRecord = 128;
constexpr int kBoltKind = 9, kNodeListKind = 2;
constexpr int kMaxSetNodes = 9;
constexpr int kCntHeaderSize = 80, kCntRecordSize = 80;
constexpr int kBeamType = 3;
constexpr int kDbNode = 1, kDbElement = 25, kDbElementMaterial = 66, kDbMaterialType = 65;
constexpr int kDbBcGeometry = 45, kDbBcType = 46, kDbBcVariables = 47, kDbBcValues = 48;
constexpr int kDbBcTime = 53, kDbBcCondition = 58, kDbYoung = 75, kDbPoisson = 74;
constexpr int kDbSection = 115, kDbSectionDir = 114, kDbTimestep = 193, kDbTime = 241;
constexpr double kPi = 3.141592653589793;
const double kBoltDirections[6] = {0, 0, 1, 0, 1, 0};

// Fields of a bolt definition record.
constexpr int kAtKind = 4, kAtPreloadKind = 284, kAtPreload = 288, kAtYoung = 292;
constexpr int kAtPoisson = 296, kAtRadius = 300, kAt308 = 308, kAt480 = 480;
constexpr int kAtCountA = 484, kAtIdsA = 488, kAt880 = 880, kAtCountB = 884, kAtIdsB = 888;
// Fields of a node set record.
constexpr int kAtNodes = 8, kAtNodeCount = 44, kAtSetKind = 60, kAtSetId = 84;
constexpr int kSetRecordNeeds = kAtSetId + 4;

struct BoltEntry {
    int element = 0;
    int entry = 0; // position of the bolt's entry in the ".SL1" index table, from 1
    int32_t f308 = 0, f480 = 0, f880 = 0, f884 = 0;
};

struct BoltTable {
    std::vector<BoltEntry> bolts;
    int32_t indexCount = 0; // M of the ".SL1" file
    std::string cnt;        // the bolt result file
} Bolts;

[[noreturn]] void refuse(const char* text) {
    MsgPrint(text);
    FatalStop(StopInput);
}

[[noreturn]] void damaged(const std::string& path, const std::string& what) {
    MsgPrintf("Error! Damaged bolt file %s: %s\n", path.c_str(), what.c_str());
    FatalStop(StopInput);
}

int32_t FieldI32(const BoltFile& f, int64_t record, int at) {
    return GetI32(f.bytes.data() + record + at);
}

bool WriteAt(FILE* f, long offset, const std::vector<unsigned char>& b) {
    return std::fseek(f, offset, SEEK_SET) == 0 &&
           std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

void WarnCnt(const std::string& path) {
    MsgPrintText("Warning! The bolt result file could not be written:", path.c_str());
}

// The ".CNT" header: M, 1, bolt count, last output counter, 64 zero bytes.
std::vector<unsigned char> CntHeader(int32_t count, int32_t counter) {
    std::vector<unsigned char> b;
    PutI32(b, Bolts.indexCount);
    PutI32(b, 1);
    PutI32(b, count);
    PutI32(b, counter);
    PutZeros(b, kCntHeaderSize - 16);
    return b;
}

// Centroid of the nodes of a side (all have coordinates: ResCollectBoltNodes checked it).
void Centroid(const std::vector<int>& nodes, double* c) {
    c[0] = c[1] = c[2] = 0.0;
    for (int n : nodes) {
        const double* x = MdbGetDoubles(kDbNode, n, 0);
        for (int j = 0; j < 3; j++)
            c[j] += x[j] / static_cast<double>(nodes.size());
    }
}

// The five records of the nodal load `l` at `node` with the load vector `load`.
void PutLoad(int l, int node, const double* load) {
    const int geometry[2] = {3, node};
    const int type[1] = {kw_bc_nodeapplied};
    const int variables[3] = {kw_dispx, kw_dispx + 1, kw_dispx + 2};
    const int condition[1] = {1};
    MdbSetInts(kDbBcGeometry, l, geometry, 2);
    MdbSetDoubles(kDbBcValues, l, load, 3);
    MdbSetInts(kDbBcVariables, l, variables, 3);
    MdbSetInts(kDbBcType, l, type, 1);
    MdbSetInts(kDbBcCondition, l, condition, 1);
}

} // namespace

int ResReadBoltFile(const std::string& path, int maxRecord, BoltFile& f) {
    f = BoltFile{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    f.path = path;
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const int64_t size = static_cast<int64_t>(f.bytes.size());
    if (size < kHeaderSize)
        damaged(path, "the header is shorter than 36 bytes");
    f.recordSize = GetI32(f.bytes.data());
    f.F = GetI32(f.bytes.data() + 4);
    const int32_t M = GetI32(f.bytes.data() + 32);
    if (f.recordSize < 1 || f.recordSize > maxRecord)
        damaged(path, "record size " + std::to_string(f.recordSize) + " outside 1.." +
                          std::to_string(maxRecord));
    if (f.F < 1)
        damaged(path, "header value " + std::to_string(f.F) + " at byte 4 is below 1");
    const int64_t R = f.recordSize;
    if (M < 0 || 3 * R + 4 * static_cast<int64_t>(M) > size)
        damaged(path, "index table of " + std::to_string(M) + " entries runs past the end");
    const int64_t skip = (4 * static_cast<int64_t>(f.F) - 4) / R + 3;
    for (int32_t j = 0; j < M; j++) {
        const int32_t v = GetI32(f.bytes.data() + 3 * R + 4 * static_cast<int64_t>(j));
        f.index.push_back(v);
        if (v < 0)
            damaged(path, "index entry " + std::to_string(j + 1) + " is negative");
        const int64_t offset = v == 0 ? -1 : (v + skip) * R;
        if (offset >= 0 && offset + R > size)
            damaged(path, "record of index entry " + std::to_string(j + 1) + " runs past the end");
        f.offsets.push_back(offset);
    }
    return 1;
}

void ResAddUniqueIndex(std::vector<int>& list, int value) {
    for (int v : list)
        if (v == value)
            return;
    list.push_back(value);
}

void ResCollectBoltNodes(std::vector<int>& list, int id, const BoltFile& sl2) {
    for (size_t j = 0; j < sl2.offsets.size(); j++) {
        const int64_t r = sl2.offsets[j];
        if (r < 0 || FieldI32(sl2, r, kAtSetKind) != kNodeListKind ||
            FieldI32(sl2, r, kAtSetId) != id)
            continue;
        const int32_t count = FieldI32(sl2, r, kAtNodeCount);
        if (count < 0 || count > kMaxSetNodes)
            damaged(sl2.path, "node count " + std::to_string(count) + " of node set " +
                                  std::to_string(id) + " outside 0..9");
        for (int k = 0; k < count; k++) {
            const int32_t node = FieldI32(sl2, r, kAtNodes + 4 * k);
            if (node < 0 || !MdbHasRecord(kDbNode, node, 0))
                damaged(sl2.path, "node " + std::to_string(node) + " of node set " +
                                      std::to_string(id) + " is not a node of the model");
            ResAddUniqueIndex(list, node);
        }
    }
}

int ResBuildBoltConnections(const BoltFile& sl1, const BoltFile& sl2, const std::string& cnt) {
    if (sl2.recordSize < kSetRecordNeeds)
        damaged(sl2.path, "record size " + std::to_string(sl2.recordSize) + " below " +
                              std::to_string(kSetRecordNeeds));
    if (ModelDimension != 3)
        refuse(
            ("Error! Bolt connections need a three-dimensional model: " + sl1.path + "\n").c_str());
    // The ".CNT" header.
    Bolts.indexCount = static_cast<int32_t>(sl1.index.size());
    Bolts.cnt = cnt;
    FILE* out = std::fopen(cnt.c_str(), "w+b");
    if (!out || !WriteAt(out, 0, CntHeader(0, 0)))
        WarnCnt(cnt);

    // The first load index and the time table every load follows.
    int l = 0;
    for (int db : {kDbBcGeometry, kDbBcType, kDbBcVariables, kDbBcValues, kDbBcCondition})
        l = std::max(l, MdbLastIndex(db, nullptr, 0) + 1);
    double start = 0.0, finish = 1.0;
    int stepLength = 0;
    if (const double* ts = MdbGetDoublesLen(kDbTimestep, 0, 0, &stepLength); ts && stepLength >= 2)
        start = ts[0], finish = ts[1];
    const double ramp[6] = {1, 0, start, 0, finish, 1};

    // The bolts in index-table order.
    const int64_t needs = kAtIdsB + 4;
    for (size_t j = 0; j < sl1.offsets.size(); j++) {
        const int64_t r = sl1.offsets[j];
        if (r < 0 || sl1.recordSize < kAtKind + 4 || FieldI32(sl1, r, kAtKind) != kBoltKind)
            continue;
        const int bolt = static_cast<int>(j) + 1;
        const std::string name = "bolt " + std::to_string(bolt);
        if (sl1.recordSize < needs)
            damaged(sl1.path, name + ": record size " + std::to_string(sl1.recordSize) + " below " +
                                  std::to_string(needs));
        const int32_t countA = FieldI32(sl1, r, kAtCountA), countB = FieldI32(sl1, r, kAtCountB);
        if (countA < 0 || kAtIdsA + 4 * static_cast<int64_t>(countA) > kAt880)
            damaged(sl1.path, name + ": " + std::to_string(countA) + " node sets on side A");
        if (countB < 0 || kAtIdsB + 4 * static_cast<int64_t>(countB) > sl1.recordSize)
            damaged(sl1.path, name + ": " + std::to_string(countB) + " node sets on side B");
        // The two sides.
        std::vector<int> A, B;
        for (int side = 0; side < 2; side++)
            for (int k = 0; k < (side == 0 ? countA : countB); k++) {
                const int32_t id = FieldI32(sl1, r, (side == 0 ? kAtIdsA : kAtIdsB) + 4 * k);
                if (id < 0)
                    damaged(sl1.path, name + ": negative node set id " + std::to_string(id));
                ResCollectBoltNodes(side == 0 ? A : B, id, sl2);
            }
        if (A.empty() || B.empty()) {
            MsgPrintf("Error! Bolt %d has no nodes on side %s: %s\n", bolt, A.empty() ? "A" : "B",
                      sl1.path.c_str());
            FatalStop(StopInput);
        }
        // Centroids and axis.
        double cA[3], cB[3], K[3];
        Centroid(A, cA);
        Centroid(B, cB);
        for (int k = 0; k < 3; k++)
            K[k] = cB[k] - cA[k];
        const double L = std::sqrt(K[0] * K[0] + K[1] * K[1] + K[2] * K[2]);
        if (!(L >= 1e-9)) {
            MsgPrintf("Error! Bolt %d has both sides at the same centroid (length 0): %s\n", bolt,
                      sl1.path.c_str());
            FatalStop(StopInput);
        }
        for (double& k : K)
            k /= L;
        // End nodes, bolt element, materials.
        const int nA = MdbLastIndex(kDbNode, nullptr, 0) + 1, nB = nA + 1;
        const int e0 = MdbLastIndex(kDbElement, nullptr, 0) + 1;
        // New material numbers above every material record the bolt writes.
        int m1 = 1;
        for (int db : {kDbMaterialType, kDbYoung, kDbPoisson, kDbSection, kDbSectionDir})
            m1 = std::max(m1, MdbLastIndex(db, nullptr, 0) + 1);
        const int m2 = m1 + 1;
        MdbSetDoubles(kDbNode, nA, cA, 3);
        MdbSetDoubles(kDbNode, nB, cB, 3);
        const int boltElement[3] = {kBeamType, nA, nB};
        MdbSetInts(kDbElement, e0, boltElement, 3);
        MdbSetInts(kDbElementMaterial, e0, &m1, 1);
        const double E = GetF32(sl1.bytes.data() + r + kAtYoung);
        const double nu = GetF32(sl1.bytes.data() + r + kAtPoisson);
        const double radius = GetF32(sl1.bytes.data() + r + kAtRadius);
        const int field[1] = {kw_continuum_field};
        const double young[2] = {E, 0}, poisson[2] = {nu, 0};
        const double section[4] = {3, 2 * radius, 0, 0};
        for (int m : {m1, m2}) {
            MdbSetInts(kDbMaterialType, m, field, 1);
            MdbSetDoubles(kDbYoung, m, young, 2);
            MdbSetDoubles(kDbPoisson, m, poisson, 2);
            MdbSetDoubles(kDbSection, m, section, 4);
            MdbSetDoubles(kDbSectionDir, m, kBoltDirections, 6);
        }
        // The preload: two opposite nodal loads along the axis, each with its ramp.
        const int32_t kind = FieldI32(sl1, r, kAtPreloadKind);
        const double P = GetF32(sl1.bytes.data() + r + kAtPreload);
        const double magnitude = kind == 0   ? P
                                 : kind == 1 ? P * 0.5 * E * radius * radius * kPi / L
                                             : 0.0;
        const double plus[3] = {magnitude * K[0], magnitude * K[1], magnitude * K[2]};
        const double minus[3] = {-plus[0], -plus[1], -plus[2]};
        PutLoad(l, nA, plus);
        PutLoad(l + 1, nB, minus);
        MdbSetDoubles(kDbBcTime, l, ramp, 6);
        MdbSetDoubles(kDbBcTime, l + 1, ramp, 6);
        l += 2;
        // Spider beams.
        int e = e0 + 1;
        for (int side = 0; side < 2; side++)
            for (int node : side == 0 ? A : B) {
                const int spider[3] = {kBeamType, side == 0 ? nA : nB, node};
                MdbSetInts(kDbElement, e, spider, 3);
                MdbSetInts(kDbElementMaterial, e, &m2, 1);
                e++;
            }
        // The keywords as the reader notes them.
        InpCheckCommandDimension(kBeamType, kInpModeReading);
        InpCheckCommandDimension(kDbYoung, kInpModeReading);
        BoltEntry entry;
        entry.element = e0;
        entry.entry = bolt;
        entry.f308 = FieldI32(sl1, r, kAt308);
        entry.f480 = FieldI32(sl1, r, kAt480);
        entry.f880 = FieldI32(sl1, r, kAt880);
        entry.f884 = countB;
        Bolts.bolts.push_back(entry);
    }
    // The count, on the console and in the header.
    const int count = static_cast<int>(Bolts.bolts.size());
    MsgPrintInt("Total number of bolt connection created = ", count);
    if (out) {
        if (!WriteAt(out, 0, CntHeader(count, 0)) || std::fclose(out) != 0)
            WarnCnt(cnt);
    }
    return 1;
}

void ResMergeBoltModelFiles() {
    ResResetBolts();
    // The switch and both files.
    if (EnvGetInt("VESK_SW") < 1)
        return;
    const std::string sl1Path = JobBasePath + ".SL1", sl2Path = JobBasePath + ".SL2";
    BoltFile sl1, sl2;
    if (!ResReadBoltFile(sl1Path, kMaxBoltRecord, sl1) ||
        !ResReadBoltFile(sl2Path, kMaxSetRecord, sl2))
        return;
    // A fresh result file and the model.
    const std::string cnt = JobBasePath + ".CNT";
    std::remove(cnt.c_str());
    ResBuildBoltConnections(sl1, sl2, cnt);
    // Only the merged model was asked for: write it beside the model and end the run.
    if (EnvGetInt("VESK_SW") > 5) {
        const std::filesystem::path folder = std::filesystem::path(JobBasePath).parent_path();
        const std::string saved = JobBasePath;
        const bool written = ResWriteModelFiles((folder / "bolted").string());
        JobBasePath = saved;
        if (!written)
            refuse("Error! The model with bolts could not be written.\n");
        MsgPrint("Model with bolts generated...bolted.\n");
        throw BoltModelWritten{};
    }
}

void ResWriteBoltResults() {
    ResWriteBoltOutput(ResOutputCounter());
}

void ResWriteBoltOutput(int k) {
    if (Bolts.bolts.empty())
        return;
    // The file, the counter and where this output goes.
    FILE* f = std::fopen(Bolts.cnt.c_str(), "r+b");
    if (!f)
        f = std::fopen(Bolts.cnt.c_str(), "w+b");
    if (!f) {
        WarnCnt(Bolts.cnt);
        return;
    }
    const double* timeRecord = MdbGetDoubles(kDbTime, 0, 0);
    const double time = timeRecord ? timeRecord[0] : 0.0;
    bool ok = true;
    {
        std::vector<unsigned char> b;
        PutI32(b, k);
        ok = WriteAt(f, 12, b);
    }
    const bool first = k == 1;
    ok = ok && (first ? std::fseek(f, kCntHeaderSize, SEEK_SET) : std::fseek(f, 0, SEEK_END)) == 0;
    // One record per bolt.
    std::vector<unsigned char> out;
    for (const BoltEntry& bolt : Bolts.bolts) {
        double forces[12] = {};
        int length = 0;
        if (const double* h = FdbGetDoublesLen(fdb_history, bolt.element, &length, 0); h && length >= 12)
            std::copy_n(h, 12, forces);
        double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        int n = 0;
        const int* e = MdbGetIntsLen(kDbElement, bolt.element, 0, &n);
        if (e && n >= 3) {
            const double* x1 = MdbGetDoubles(kDbNode, e[1], 0);
            const double* x2 = MdbGetDoubles(kDbNode, e[2], 0);
            if (x1 && x2)
                BeamLocalAxes(bolt.element, x1, x2, kBoltDirections, 6, frame);
        }
        PutI32(out, kBoltKind);
        PutI32(out, bolt.entry);
        PutI32(out, first ? bolt.f480 : 0);
        PutI32(out, first ? bolt.f880 : 0);
        PutI32(out, first ? -1 : 0);
        PutI32(out, first ? bolt.f884 : 0);
        for (int v : {0, 1, 2, 4})
            PutF32(out, forces[v]);
        for (double a : frame)
            PutF32(out, a);
        if (first) {
            PutI32(out, bolt.f308);
            PutZeros(out, kCntRecordSize);
            PutZeros(out, kCntRecordSize - 4);
            PutF32(out, time);
        } else {
            PutF32(out, time);
        }
    }
    ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        WarnCnt(Bolts.cnt);
}

int ResBoltCount() {
    return static_cast<int>(Bolts.bolts.size());
}

void ResResetBolts() {
    Bolts = BoltTable{};
}

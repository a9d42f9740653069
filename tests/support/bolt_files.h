// Builders of the two bolt files a pre-processor leaves beside a model: the bolt definition
// file (".SL1") and the node set file (".SL2"), little-endian, in the record frame both use
// (header with the record size R at byte 0, F at 4 and the index count M at 32; the index
// table at 3 R; with F = 1 entry v designates the record at (v + 3) R).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace boltfiles {

struct Bolt {
    int32_t preloadKind = 0;
    float preload = 1000.0f, young = 200000.0f, poisson = 0.3f, radius = 0.1f;
    std::vector<int32_t> sideA, sideB; // node set ids
    int32_t f308 = 308, f480 = 480, f880 = 880;
};

struct NodeSet {
    int32_t id = 0;
    std::vector<int32_t> nodes; // at most 9 per record
    int32_t kind = 2;
};

inline void PutI32(std::vector<unsigned char>& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; k++)
        b[at + k] = static_cast<unsigned char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}
inline void PutF32(std::vector<unsigned char>& b, size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutI32(b, at, static_cast<int32_t>(u));
}

// A file of `records` (each R bytes, written whole) with index entries 1..n, plus zero
// entries where `zeros` says (after the entry of that many records).
inline std::vector<unsigned char>
Frame(int32_t R, const std::vector<std::vector<unsigned char>>& records, int zeroAfter = -1) {
    std::vector<int32_t> index;
    for (size_t k = 0; k < records.size(); k++) {
        index.push_back(static_cast<int32_t>(k + 1));
        if (static_cast<int>(k) == zeroAfter)
            index.push_back(0);
    }
    std::vector<unsigned char> b(static_cast<size_t>(R) * (4 + records.size()), 0);
    PutI32(b, 0, R);
    PutI32(b, 4, 1);
    PutI32(b, 32, static_cast<int32_t>(index.size()));
    for (size_t j = 0; j < index.size(); j++)
        PutI32(b, 3 * static_cast<size_t>(R) + 4 * j, index[j]);
    for (size_t k = 0; k < records.size(); k++)
        std::memcpy(b.data() + (k + 4) * static_cast<size_t>(R), records[k].data(),
                    static_cast<size_t>(R));
    return b;
}

inline std::vector<unsigned char> BoltDefinitions(const std::vector<Bolt>& bolts,
                                                  int zeroAfter = -1, int32_t R = 1024) {
    std::vector<std::vector<unsigned char>> records;
    for (const Bolt& bolt : bolts) {
        std::vector<unsigned char> r(static_cast<size_t>(R), 0);
        PutI32(r, 4, 9);
        PutI32(r, 284, bolt.preloadKind);
        PutF32(r, 288, bolt.preload);
        PutF32(r, 292, bolt.young);
        PutF32(r, 296, bolt.poisson);
        PutF32(r, 300, bolt.radius);
        PutI32(r, 308, bolt.f308);
        PutI32(r, 480, bolt.f480);
        PutI32(r, 484, static_cast<int32_t>(bolt.sideA.size()));
        for (size_t k = 0; k < bolt.sideA.size(); k++)
            PutI32(r, 488 + 4 * k, bolt.sideA[k]);
        PutI32(r, 880, bolt.f880);
        PutI32(r, 884, static_cast<int32_t>(bolt.sideB.size()));
        // A count beyond the record (a damaged file) keeps only the ids that fit.
        for (size_t k = 0; k < bolt.sideB.size() && 888 + 4 * k + 4 <= r.size(); k++)
            PutI32(r, 888 + 4 * k, bolt.sideB[k]);
        records.push_back(r);
    }
    return Frame(R, records, zeroAfter);
}

inline std::vector<unsigned char> NodeSets(const std::vector<NodeSet>& sets) {
    const int32_t R = 128;
    std::vector<std::vector<unsigned char>> records;
    for (const NodeSet& set : sets) {
        std::vector<unsigned char> r(R, 0);
        for (size_t k = 0; k < set.nodes.size(); k++)
            PutI32(r, 8 + 4 * k, set.nodes[k]);
        PutI32(r, 44, static_cast<int32_t>(set.nodes.size()));
        PutI32(r, 60, set.kind);
        PutI32(r, 84, set.id);
        records.push_back(r);
    }
    return Frame(R, records);
}

inline void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace boltfiles

// A reader of the nodal binary result file written from the file format alone: it shares
// no code with the solver's writer, so a fault in the writer cannot hide in the reader.
//
// Format: little-endian; a 92-byte header (word 0x00EF005C, creation time char[32], data
// version, release stamp, analysis type, run flags, four record sizes, data offset, node
// record length, rod/beam/shell item counts, reserved); NUL-terminated item names up to the
// data offset; then step records, each a 56-byte header {int32 index, uint32 0xCEFACEFA,
// double time, int32 last node, int32 last element, int64 end, int64 node block,
// int64 element block, int64 coordinate block} and a node block of (last node + 1) records
// of (node record length) floats, the first the presence flag.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace verify {

struct Step {
    double time = 0.0;
    int lastNode = -1;
    // values[node][item], the presence flag left out; present[node] from the flag.
    std::vector<std::vector<float>> values;
    std::vector<bool> present;
};

struct ResultFile {
    bool ok = false;
    std::string error;
    int32_t analysisType = 0, runFlags = 0;
    std::vector<std::string> nodeItems;
    std::vector<Step> steps;

    int Item(const std::string& name) const {
        for (size_t k = 0; k < nodeItems.size(); ++k)
            if (nodeItems[k] == name)
                return static_cast<int>(k);
        return -1;
    }
};

namespace detail {
inline uint64_t Le(const std::vector<unsigned char>& b, size_t at, int n) {
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k)
        v = v << 8 | b[at + k];
    return v;
}
inline int32_t I32(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(Le(b, at, 4)));
}
inline int64_t I64(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<int64_t>(Le(b, at, 8));
}
inline float F32(const std::vector<unsigned char>& b, size_t at) {
    uint32_t u = static_cast<uint32_t>(Le(b, at, 4));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double F64(const std::vector<unsigned char>& b, size_t at) {
    uint64_t u = Le(b, at, 8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
} // namespace detail

// Reads every complete step of the file.
inline ResultFile ReadResultFile(const std::string& path) {
    using namespace detail;
    ResultFile r;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = "cannot open " + path;
        return r;
    }
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 92 || I32(b, 0) != 0x00EF005C) {
        r.error = "no result file header";
        return r;
    }
    r.analysisType = I32(b, 44);
    r.runFlags = I32(b, 48);
    const int64_t dataOffset = I32(b, 68);
    const int64_t recordLength = I32(b, 72);
    if (dataOffset < 92 || dataOffset > int64_t(b.size()) || recordLength < 1) {
        r.error = "damaged header";
        return r;
    }
    std::string name;
    for (int64_t at = 92; at < dataOffset; ++at) {
        if (b[at] == 0) {
            if (int64_t(r.nodeItems.size()) < recordLength - 1)
                r.nodeItems.push_back(name);
            name.clear();
        } else {
            name.push_back(static_cast<char>(b[at]));
        }
    }
    int64_t at = dataOffset;
    while (at + 56 <= int64_t(b.size())) {
        if (static_cast<uint32_t>(I32(b, at + 4)) != 0xCEFACEFAu)
            break;
        const int64_t end = I64(b, at + 24), nodes = I64(b, at + 32);
        if (end <= at || end > int64_t(b.size()))
            break;
        Step s;
        s.time = F64(b, at + 8);
        s.lastNode = I32(b, at + 16);
        const int64_t bytes = (int64_t(s.lastNode) + 1) * recordLength * 4;
        if (s.lastNode < 0 || nodes < at + 56 || nodes + bytes > end) {
            r.error = "damaged step";
            return r;
        }
        for (int n = 0; n <= s.lastNode; ++n) {
            const int64_t rec = nodes + int64_t(n) * recordLength * 4;
            s.present.push_back(F32(b, rec) != 0.0f);
            std::vector<float> v;
            for (int64_t k = 1; k < recordLength; ++k)
                v.push_back(F32(b, rec + 4 * k));
            s.values.push_back(v);
        }
        r.steps.push_back(std::move(s));
        at = end;
    }
    r.ok = true;
    return r;
}

// All element values of the last step of a nodal result file, by element index. Step header:
// {int32 index, uint32 mark, double time, int32 last node, int32 last element, int64 end,
// int64 node block, int64 element block, int64 coordinate block}; element records {int32
// element, int32 values per point, int16 points, int16 layers, float values...}, ended by
// element -1.
inline std::map<int, std::vector<float>> LastStepElementValues(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    auto le = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = v << 8 | b[at + k];
        return v;
    };
    std::map<int, std::vector<float>> values;
    if (b.size() < 92)
        return values;
    size_t at = static_cast<uint32_t>(le(68, 4)), last = 0;
    while (at + 56 <= b.size() && static_cast<uint32_t>(le(at + 4, 4)) == 0xCEFACEFAu) {
        last = at;
        const size_t end = static_cast<size_t>(le(at + 24, 8));
        if (end <= at)
            break;
        at = end;
    }
    size_t e = last ? static_cast<size_t>(le(last + 40, 8)) : 0;
    if (!e)
        return values;
    while (e + 12 <= b.size()) {
        const int element = static_cast<int32_t>(le(e, 4));
        if (element < 0)
            break;
        const size_t count = static_cast<size_t>(static_cast<int32_t>(le(e + 4, 4))) *
                             static_cast<int16_t>(le(e + 8, 2)) * static_cast<int16_t>(le(e + 10, 2));
        std::vector<float>& v = values[element];
        for (size_t k = 0; k < count && e + 16 + 4 * k <= b.size(); ++k) {
            uint32_t u = static_cast<uint32_t>(le(e + 12 + 4 * k, 4));
            float f;
            std::memcpy(&f, &u, 4);
            v.push_back(f);
        }
        e += 12 + 4 * count;
    }
    return values;
}


} // namespace verify

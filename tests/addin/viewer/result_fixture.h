// Result files built in code from the format alone (little-endian): a 92-byte header, the
// NUL-terminated item names, then step records {56-byte step header, node block, element
// block}. Tests damage them byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fixture {

struct Bytes {
    std::vector<unsigned char> b;
    // Appends the low n bytes of v, lowest first, whatever the byte order of the host: 0x0102 with
    // n = 2 gives 02 01.
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void I32(int32_t v) { Le(static_cast<uint32_t>(v), 4); }
    // Narrows to 16 bits before widening, so -1 becomes FF FF and higher bits are dropped.
    void I16(int v) { Le(static_cast<uint16_t>(static_cast<int16_t>(v)), 2); }
    void I64(int64_t v) { Le(static_cast<uint64_t>(v), 8); }
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Le(u, 4);
    }
    void F64(double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        Le(u, 8);
    }
    // Overwrites four bytes in place and never grows the buffer, so at + 4 must not exceed
    // b.size().
    void SetI32(size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
    }
    void SetI64(size_t at, int64_t v) {
        for (int i = 0; i < 8; ++i)
            b[at + i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i));
    }
};

// One element record: element number, values per point, first and second count, values.
struct ElementRecord {
    // Build writes the counts as they stand and does not compare them with values.size(), so a
    // test can make them disagree.
    int element;
    int perPoint, first, second;
    std::vector<float> values;
};

struct Step {
    double time;
    int lastNode;
    // value(node, item) for present nodes 1..lastNode; node 0 absent.
    std::vector<std::vector<float>> nodes; // [node][item]
    std::vector<ElementRecord> elements;
};

struct File {
    int32_t flags = 2;        // stepping
    int32_t analysisType = 1; // static
    std::vector<std::string> nodeItems = {"dispx", "dispy", "dispz"};
    std::vector<std::string> elementItems; // group 1 (rod) items
    std::vector<Step> steps;
    // Byte offsets of each step header, filled by Build.
    std::vector<size_t> stepAt;
    // Set by Build from the length of the names; the default three names take 18 bytes, which
    // gives 92 + 18 = 110.
    size_t dataOffset = 0;

    // Lays the file out front to back and fills in the block offsets of a step once its blocks are
    // written. Repeated calls start afresh, so the steps can be changed and built again.
    std::vector<unsigned char> Build() {
        Bytes out;
        out.I32(0x00EF005C);
        for (int i = 0; i < 32; ++i)
            out.b.push_back(i < 10 ? '1' : 0);
        std::string names;
        // Adding the character '\0' keeps the terminator in the string; a "\0" literal would
        // append nothing.
        for (const auto& n : nodeItems)
            names += n + '\0';
        for (const auto& n : elementItems)
            names += n + '\0';
        dataOffset = 92 + names.size();
        // Each node takes one float more than it has items: the presence flag written ahead of its
        // values.
        const int vpn = static_cast<int>(nodeItems.size()) + 1;
        // These 14 integers take 56 bytes and complete the 92-byte header after the 4 and 32 bytes
        // above.
        for (int32_t v :
             {690, 20151101, analysisType, flags, 56, 12, 16, 16, static_cast<int32_t>(dataOffset),
              vpn, static_cast<int32_t>(elementItems.size()), 0, 0, 0})
            out.I32(v);
        out.b.insert(out.b.end(), names.begin(), names.end());
        stepAt.clear();
        for (size_t s = 0; s < steps.size(); ++s) {
            const Step& st = steps[s];
            size_t at = out.b.size();
            stepAt.push_back(at);
            out.I32(static_cast<int32_t>(s));
            out.I32(static_cast<int32_t>(0xCEFACEFAu));
            out.F64(st.time);
            out.I32(st.lastNode);
            out.I32(static_cast<int32_t>(st.elements.size()));
            // Reserves four 64-bit slots, 24 bytes into the step header, which bring it to 56
            // bytes. The first three are patched below; the fourth stays 0.
            size_t offsets = out.b.size();
            out.I64(0);
            out.I64(0);
            out.I64(0);
            out.I64(0);
            const int64_t nodeAt = static_cast<int64_t>(out.b.size());
            // Absent nodes are written too, as zeros, so node n lies at nodeAt + n * vpn * 4 and
            // the block holds lastNode + 1 rows.
            for (int n = 0; n <= st.lastNode; ++n) {
                const bool present = n < static_cast<int>(st.nodes.size()) && !st.nodes[n].empty();
                out.F32(present ? 1.0f : 0.0f);
                for (int k = 0; k < vpn - 1; ++k)
                    out.F32(present ? st.nodes[n][k] : 0.0f);
            }
            // Stays 0 when there are no element items, which is then the offset stored for the
            // missing block.
            int64_t elementAt = 0;
            if (!elementItems.empty()) {
                elementAt = static_cast<int64_t>(out.b.size());
                for (const auto& e : st.elements) {
                    out.I32(e.element);
                    out.I32(e.perPoint);
                    out.I16(e.first);
                    out.I16(e.second);
                    for (float v : e.values)
                        out.F32(v);
                }
                // A record header with element number -1 and no values ends the element block.
                out.I32(-1);
                out.I32(0);
                out.I32(0);
            }
            // The offsets count from the start of the file; the first is the end of this step,
            // where the next step header begins if there is one.
            out.SetI64(offsets, static_cast<int64_t>(out.b.size()));
            out.SetI64(offsets + 8, nodeAt);
            out.SetI64(offsets + 16, elementAt);
        }
        return out.b;
    }
};

inline void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    // Binary mode keeps the bytes untranslated, and truncation lets a test write a shorter,
    // damaged version over an earlier file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A step of `lastNode` nodes whose item k at node n is n * 10 + k + time (node 0 absent).
inline Step LinearStep(double time, int lastNode, int items) {
    Step s{time, lastNode, {}, {}};
    // Resizing leaves node 0 with an empty vector, which Build writes as absent. Node 2, item 1 at
    // time 0.5 becomes 21.5.
    s.nodes.resize(lastNode + 1);
    for (int n = 1; n <= lastNode; ++n)
        for (int k = 0; k < items; ++k)
            s.nodes[n].push_back(static_cast<float>(n * 10 + k + time));
    return s;
}

} // namespace fixture

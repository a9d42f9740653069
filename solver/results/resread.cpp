// Reading side of the binary result files.
//
// Tables owned: the header of the last file read, its node and element item names (each cut
// to 59 characters) and the number of steps read. ResReadBinaryHeader also fills db_result_steps
// (step times), field database 4 (node values) and the layout offsets of the well-known node
// items it finds.
//
// Invariants: every count and offset of the file is checked against the header and the file
// size before it is used; a step is read only when its end offset lies beyond its own start
// and within the file, so the step walk always moves forward and ends.
#include "results/resread.h"

#include "results/lebytes.h"

#include "core/runpaths.h" // ModelPath: the path globals of the model files
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kNameBlockSize = 1000;

struct ResReadState {
    ResFileHeader header;                             // the last header read
    std::vector<std::string> nodeNames, elementNames; // item names in file order
    int readSteps = 0;                                // steps read plus 1
};
ResReadState Read;

} // namespace

int ResReadBinaryHeader() {
    Read.readSteps = 0;
    FILE* f = std::fopen(ModelPath.c_str(), "rb"); // read-only: the writer may be running
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    const int64_t size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    unsigned char h[kResHeaderSize];
    if (size < kResHeaderSize || std::fread(h, 1, kResHeaderSize, f) != kResHeaderSize) {
        std::fclose(f);
        return 0;
    }
    ResFileHeader& H = Read.header;
    H.headerWord = GetI32(h);
    std::memcpy(H.created, h + 4, 32);
    int32_t* fields[] = {
        &H.dataVersion,    &H.releaseStamp,      &H.analysisType,   &H.runFlags,
        &H.stepHeaderSize, &H.elementHeaderSize, &H.coordinateSize, &H.connectivityHeaderSize,
        &H.dataOffset,     &H.nodeRecordLength,  &H.rodCount,       &H.beamCount,
        &H.shellCount,     &H.reserved};
    for (int k = 0; k < 14; ++k)
        *fields[k] = GetI32(h + 36 + 4 * k);
    const int64_t elementNames = int64_t(H.rodCount) + H.beamCount + H.shellCount + H.reserved;
    // The header must describe a file this size: names inside the file, sane counts.
    if ((H.headerWord & 0xFFFF) != kResHeaderSize || H.stepHeaderSize != kResStepHeaderSize ||
        H.dataOffset < kResHeaderSize || H.dataOffset > size || H.nodeRecordLength < 1 ||
        H.nodeRecordLength > 1 + kNameBlockSize || H.rodCount < 0 || H.beamCount < 0 ||
        H.shellCount < 0 || H.reserved < 0 || elementNames > kNameBlockSize) {
        std::fclose(f);
        return 0;
    }
    std::vector<char> names(static_cast<size_t>(H.dataOffset - kResHeaderSize));
    if (!names.empty() && std::fread(names.data(), 1, names.size(), f) != names.size()) {
        std::fclose(f);
        return 0;
    }
    Read.nodeNames.clear();
    Read.elementNames.clear();
    LayoutOffsets[BlkDisplacement] = LayoutOffsets[BlkVelocity] = LayoutOffsets[BlkStress] =
        LayoutOffsets[BlkHeatFlux] = -1;
    size_t pos = 0;
    const int nodeCount = H.nodeRecordLength - 1;
    for (int64_t k = 0; k < nodeCount + elementNames; ++k) {
        size_t end = pos;
        while (end < names.size() && names[end] != 0)
            ++end;
        if (end >= names.size()) { // a name without its NUL: damaged name block
            std::fclose(f);
            return 0;
        }
        std::string name(names.data() + pos, end - pos);
        pos = end + 1;
        if (k < nodeCount) {
            Read.nodeNames.push_back(name.substr(0, 59));
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const int idx = static_cast<int>(k);
            if (lower == "dispx")
                LayoutOffsets[BlkDisplacement] = idx;
            else if (lower == "velx")
                LayoutOffsets[BlkVelocity] = idx;
            else if (lower == "sig_xx")
                LayoutOffsets[BlkStress] = idx;
            else if (lower == "tflux_x")
                LayoutOffsets[BlkHeatFlux] = idx;
        } else {
            Read.elementNames.push_back(name.substr(0, 59));
        }
    }
    FdbFreeTable(fdb_read_values, 0);
    if (nodeCount > 0)
        FdbCreateTable(fdb_read_values, 0, nodeCount);
    MdbFreeTable(db_result_steps, 0);
    const int N = MdbLastIndex(db_node, nullptr, 0);
    const int64_t nodeBytes = int64_t(N + 1) * H.nodeRecordLength * 4;
    int64_t at = H.dataOffset;
    int steps = 0;
    int result = 1;
    std::vector<unsigned char> block;
    std::vector<double> values(static_cast<size_t>(nodeCount));
    while (at + kResStepHeaderSize <= size) {
        unsigned char s[kResStepHeaderSize];
        if (std::fseek(f, at, SEEK_SET) != 0 ||
            std::fread(s, 1, kResStepHeaderSize, f) != kResStepHeaderSize)
            break;
        const uint32_t marker = static_cast<uint32_t>(GetI32(s + 4));
        const int64_t end = GetI64(s + 24), node = GetI64(s + 32);
        if (marker != kResStepMarker || end == 0)
            break; // a step still being written ends the complete ones
        const int lastNode = GetI32(s + 16);
        if (end > size)
            break; // cut short: the steps before it are complete
        // Offsets must lie inside this step.
        if (end <= at || node < at + kResStepHeaderSize || node > end) {
            result = 0;
            break;
        }
        if (lastNode != N) {
            result = 0;
            break;
        }
        if (node + nodeBytes > end)
            break; // cut short
        block.resize(static_cast<size_t>(nodeBytes));
        if (std::fseek(f, node, SEEK_SET) != 0 ||
            std::fread(block.data(), 1, block.size(), f) != block.size())
            break;
        double t = GetF64(s + 8);
        int one = 1;
        MdbAccessRecord(db_result_steps, steps, nullptr, &t, &one, 0, MdbModePut);
        for (int n = 0; n <= N && nodeCount > 0; ++n) {
            const unsigned char* r = block.data() + int64_t(n) * H.nodeRecordLength * 4;
            for (int k = 0; k < nodeCount; ++k)
                values[k] = GetF32(r + 4 * (k + 1));
            int count = nodeCount;
            FdbAccessRecord(fdb_read_values, steps * (N + 1) + n, nullptr, values.data(), &count, 0,
                            MdbModePut);
        }
        ++steps;
        at = end;
    }
    std::fclose(f);
    Read.readSteps = steps + 1;
    return result;
}

const ResFileHeader& ResReadHeader() {
    return Read.header;
}
int ResReadNodeItemCount() {
    return static_cast<int>(Read.nodeNames.size());
}
int ResReadStepCount() {
    return Read.readSteps;
}

int ResFindNodeItem(const char* name) {
    for (size_t k = 0; name && k < Read.nodeNames.size(); ++k)
        if (Read.nodeNames[k] == name)
            return static_cast<int>(k);
    return -1;
}

const char* ResNodeItemName(int index) {
    if (index < 0 || index >= static_cast<int>(Read.nodeNames.size()))
        return nullptr;
    return Read.nodeNames[index].c_str();
}

const char* ResElementItemName(int index) {
    if (index < 0 || index >= static_cast<int>(Read.elementNames.size()))
        return nullptr;
    return Read.elementNames[index].c_str();
}

void ResReadReset() {
    Read = ResReadState{};
}

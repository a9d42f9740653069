// The add-in's reader of the binary result files.
//
// Tables owned: the process-wide result tables (names, item groups, well-known items, step
// flags); per reader the header fields it uses, the step table, the node block of the loaded
// step and the remembered file status. It writes model database 213 (step times) and field
// database 1 (element results of the loaded step).
//
// Invariants:
//  1. Every step in the step table lies wholly within the file as it was when the table was
//     read: its header starts after the previous step, its end offset lies beyond its start
//     and within the file, and its node block (last node + 1 records) and element block
//     offset lie within [step start + 56, end offset].
//  2. The node block, when present, holds (last node of database 1 + 1) x values per node
//     floats; node records beyond the step's own last node are absent (flag 0).
//  3. The result tables are empty after a failed read: a damaged file gives no results.
#include "addin/viewer/resultfile.h"

#include "addin/host/resource_dll.h"
#include "addin/viewer/svdoc.h"
#include "ui/msgbox.h"

#include "core/fdb.h"
#include "core/mdb.h"
#include "results/lebytes.h"
#include "results/resread.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr int kFdbElementResults = 1;
constexpr int kElementHeadSize = 12;
constexpr int kValuesPerElementItem = 54;

const char* const kWellKnownNames[11] = {
    "dispx",   "velx",       "accelx",       "freqphase_dispx", "tflux_x",   "sig_xx",
    "sig_max", "error_norm", "eintensity_x", "currdensity_x",   "elecdisp_x"};

ResultTables Tables;

int64_t FileSizeOf(FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0)
        return -1;
    return ftello(f);
}

bool ReadAt(FILE* f, int64_t at, void* out, size_t bytes) {
    return fseeko(f, at, SEEK_SET) == 0 && std::fread(out, 1, bytes, f) == bytes;
}

ResultStepHeader ParseStepHeader(const unsigned char* s) {
    ResultStepHeader h;
    h.index = GetI32(s);
    h.marker = static_cast<uint32_t>(GetI32(s + 4));
    h.time = GetF64(s + 8);
    h.lastNode = GetI32(s + 16);
    h.lastElement = GetI32(s + 20);
    h.endOffset = GetI64(s + 24);
    h.nodeOffset = GetI64(s + 32);
    h.elementOffset = GetI64(s + 40);
    h.coordinateOffset = GetI64(s + 48);
    return h;
}

// Empties the tables and database 213: no results.
void ClearTables() {
    std::string base = Tables.modelBasePath, file = Tables.modelFilePath;
    Tables = ResultTables{};
    Tables.modelBasePath = base;
    Tables.modelFilePath = file;
    if (MdbIsInitialized())
        MdbFreeTable(db_result_steps, 0);
}

} // namespace

ResultTables& GetResultTables() {
    return Tables;
}

int FindNodeItemIndex(const std::string& name) {
    for (size_t k = 0; k < Tables.nodeNames.size(); ++k)
        if (Tables.nodeNames[k] == name)
            return static_cast<int>(k);
    return -1;
}

bool ResultFileStatus(const std::string& path, int64_t* time, int64_t* size) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    *size = st.st_size;
    return true;
}

ResultFileReader::~ResultFileReader() = default;

FILE* ResultFileReader::OpenFile(int kind) {
    if (kind == 1)
        extension_ = ".oub";
    else if (kind == 2)
        extension_ = ".eib";
    if (Tables.modelBasePath.empty())
        return nullptr;
    return std::fopen((Tables.modelBasePath + extension_).c_str(), "rb");
}

bool ResultFileReader::Fail(const std::string& reason) {
    lastError_ = reason;
    headerRead_ = false;
    steps_.clear();
    block_.clear();
    ClearTables();
    if (!invalidReported_) {
        invalidReported_ = true;
        char text[160];
        std::snprintf(text, sizeof text, LoadAddinString(3429).c_str(), extension_.c_str());
        ui::AfxMessageBox(std::string(text) + "\n" + reason, ui::MB_OK);
    }
    invalidResults_ = true;
    return false;
}

bool ResultFileReader::ReadHeaderAndSteps() {
    // 1. Forget the loaded data.
    headerRead_ = false;
    block_.clear();
    block_.shrink_to_fit();
    invalidReported_ = invalidResults_ = allocationFailed_ = false;
    loadedNodeStep_ = loadedElementStep_ = -999;
    lastError_.clear();
    // 2. Open the file; a missing or still empty file is no error (the solver may not have
    //    written it yet).
    FILE* f = OpenFile(eigen ? 2 : 1);
    if (!f) {
        lastError_ = "no result file";
        return false;
    }
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    const int64_t size = FileSizeOf(f);
    if (size <= 0) {
        lastError_ = "empty result file";
        return false;
    }
    unsigned char h[kResHeaderSize];
    if (size < kResHeaderSize || !ReadAt(f, 0, h, sizeof h))
        return Fail("The file is shorter than its header.");
    const int32_t word = GetI32(h);
    if (word != kResHeaderWord || GetI32(h + 52) != kResStepHeaderSize ||
        GetI32(h + 56) != kResElementHeaderSize || GetI32(h + 60) != kResCoordinateSize ||
        GetI32(h + 64) != kResConnectivityHeaderSize)
        return Fail("The file is not a result file of this system.");
    analysisType_ = GetI32(h + 44);
    flags_ = GetI32(h + 48);
    dataOffset_ = GetI32(h + 68);
    valuesPerNode_ = GetI32(h + 72);
    int64_t elementNames = 0;
    for (int k = 0; k < 4; ++k) {
        elementCounts_[k] = GetI32(h + 76 + 4 * k);
        if (elementCounts_[k] < 0)
            return Fail("The header gives a negative item count.");
        elementNames += elementCounts_[k];
    }
    // Each name takes at least its NUL: the name block bounds every count.
    const int64_t nameBytes = dataOffset_ - kResHeaderSize;
    if (dataOffset_ < kResHeaderSize || dataOffset_ > size)
        return Fail("The item names lie outside the file.");
    if (valuesPerNode_ < 1 || int64_t(valuesPerNode_) - 1 + elementNames > nameBytes)
        return Fail("The header's item counts do not fit its name block.");
    // 3. The name block.
    std::vector<char> names(static_cast<size_t>(nameBytes));
    if (!names.empty() && !ReadAt(f, kResHeaderSize, names.data(), names.size()))
        return Fail("The item names cannot be read.");
    // 4. Names: node items first, then the element items.
    Tables.nodeNames.clear();
    Tables.elementNames.clear();
    const bool planeStrain = owner_ && owner_->PlaneStrain();
    size_t pos = 0;
    const int64_t nodeItems = valuesPerNode_ - 1;
    for (int64_t k = 0; k < nodeItems + elementNames; ++k) {
        const void* nul = std::memchr(names.data() + pos, 0, names.size() - pos);
        if (!nul)
            return Fail("An item name has no end.");
        size_t end = static_cast<const char*>(nul) - names.data();
        std::string name(names.data() + pos, end - pos);
        pos = end + 1;
        if (planeStrain && name.compare(0, 4, "sum_") == 0)
            name += "/z";
        (k < nodeItems ? Tables.nodeNames : Tables.elementNames).push_back(name);
    }
    // 5. Element groups.
    int start = 0;
    largestGroup_ = 0;
    Tables.groupTotal = 0;
    for (int g = 0; g < 3; ++g) {
        Tables.groupCount[g] = elementCounts_[g];
        Tables.groupStart[g] = elementCounts_[g] > 0 ? start : -1;
        start += elementCounts_[g];
        Tables.groupTotal += elementCounts_[g];
        largestGroup_ = std::max(largestGroup_, elementCounts_[g]);
    }
    // 6. Well-known node items.
    for (int w = 0; w < 11; ++w) {
        Tables.wellKnown[w] = -1;
        for (size_t k = 0; k < Tables.nodeNames.size(); ++k)
            if (strcasecmp(Tables.nodeNames[k].c_str(), kWellKnownNames[w]) == 0) {
                Tables.wellKnown[w] = static_cast<int>(k);
                break;
            }
    }
    Tables.hasDisplacement = Tables.wellKnown[kItemDispX] != -1;
    // 7. Step table: complete steps only, each wholly within the file.
    steps_.clear();
    const int64_t recordBytes = int64_t(valuesPerNode_) * 4;
    for (int64_t at = dataOffset_; at + kResStepHeaderSize <= size;) {
        unsigned char s[kResStepHeaderSize];
        if (!ReadAt(f, at, s, sizeof s))
            break;
        ResultStepHeader step = ParseStepHeader(s);
        if (step.marker != kResStepMarker || step.endOffset == 0 || step.endOffset > size)
            break; // not a step, or one the solver is still writing
        const int64_t first = at + kResStepHeaderSize;
        const bool elementsInside =
            step.elementOffset == 0 ||
            (step.elementOffset >= first && step.elementOffset <= step.endOffset);
        if (step.endOffset < first || step.lastNode < 0 || step.nodeOffset < first ||
            step.nodeOffset > step.endOffset ||
            (int64_t(step.lastNode) + 1) * recordBytes > step.endOffset - step.nodeOffset ||
            !elementsInside)
            return Fail("Step " + std::to_string(steps_.size()) + " has offsets outside itself.");
        steps_.push_back(step);
        at = step.endOffset;
    }
    // 8. Database 213: one double per document step (in an empty store without a model).
    if (!MdbIsInitialized())
        MdbReset();
    Tables.stepCount = static_cast<int>(steps_.size());
    stepping_ = (flags_ & 0x2) != 0;
    Tables.singleStep = (flags_ & 0x1) != 0;
    Tables.arcLength = (flags_ & 0x10) != 0;
    MdbFreeTable(db_result_steps, 0);
    int record = 0;
    if (stepping_) {
        double zero = 0.0;
        int one = 1;
        MdbAccessRecord(db_result_steps, record++, nullptr, &zero, &one, 0, MdbModePut);
    }
    for (const ResultStepHeader& step : steps_) {
        double t = step.time;
        int one = 1;
        MdbAccessRecord(db_result_steps, record++, nullptr, &t, &one, 0, MdbModePut);
    }
    // 10. The file's status as read.
    if (!ResultFileStatus(Tables.modelBasePath + extension_, &fileTime_, &fileSize_))
        fileTime_ = fileSize_ = 0;
    // 11.
    Tables.nodeItemCount = valuesPerNode_ - 1;
    headerRead_ = true;
    return true;
}

bool ResultFileReader::LoadStep(int step) {
    if (!headerRead_ || step < 0)
        return false;
    if (owner_)
        owner_->requestedStep = step;
    const int fileStep = FileStep(step);
    if (fileStep >= StepCount())
        return false;
    if (fileStep == loadedNodeStep_ && !block_.empty())
        return true;
    const int N = MdbIsInitialized() ? MdbLastIndex(db_node, nullptr, 0) : -1;
    if (N < 0)
        return false;
    const ResultStepHeader* header = fileStep >= 0 ? &steps_[fileStep] : nullptr;
    if (header && !(flags_ & 0x8) && header->lastNode != N) {
        if (!invalidReported_) {
            char text[160], line[160];
            std::snprintf(text, sizeof text, LoadAddinString(3429).c_str(), extension_.c_str());
            std::snprintf(line, sizeof line, "\nStep = %d, nNode = %d, MDB Node = %d", fileStep,
                          header->lastNode, N);
            ui::AfxMessageBox(std::string(text) + line, ui::MB_OK);
        }
        invalidReported_ = invalidResults_ = true;
        if (owner_)
            owner_->RefreshResultPane();
    }
    loadedNodeStep_ = fileStep;
    const size_t length = size_t(N + 1) * size_t(valuesPerNode_);
    try {
        block_.assign(length, 0.0f);
        allocationFailed_ = false;
    } catch (const std::bad_alloc&) {
        block_.clear();
        allocationFailed_ = true;
        return false;
    }
    if (!invalidResults_ && header) {
        FILE* f = OpenFile(0);
        if (!f)
            return false;
        // Only the step's own records: a node beyond its last stays absent. The floats are
        // read in one piece straight into the block (little-endian, as the file).
        const int records = std::min(N, header->lastNode) + 1;
        const size_t count = size_t(records) * valuesPerNode_;
        const bool ok = ReadAt(f, header->nodeOffset, block_.data(), count * 4);
        std::fclose(f);
        if (!ok) {
            block_.clear();
            loadedNodeStep_ = -999;
            return false;
        }
        if constexpr (std::endian::native != std::endian::little) {
            for (size_t k = 0; k < count; ++k)
                block_[k] = GetF32(reinterpret_cast<const unsigned char*>(&block_[k]));
        }
        return true;
    }
    // The initial state of a stepping file, or results that do not fit the model: zeros,
    // every node but 0 present.
    for (int n = 1; n <= N; ++n)
        block_[size_t(n) * valuesPerNode_] = 1.0f;
    return true;
}

bool ResultFileReader::LoadElementStep(int step) {
    if (!headerRead_ || step < 0)
        return false;
    const int fileStep = FileStep(step);
    if (fileStep >= StepCount())
        return false;
    if (fileStep == loadedElementStep_)
        return true;
    loadedElementStep_ = fileStep;
    const int r = largestGroup_ * kValuesPerElementItem + 3;
    if (!MdbIsInitialized())
        return false;
    if (!FdbIsInitialized())
        FdbReset();
    FdbFreeTable(kFdbElementResults, 0);
    FdbCreateTable(kFdbElementResults, 0, r);
    if (fileStep < 0)
        return true;
    const ResultStepHeader& header = steps_[fileStep];
    if (header.elementOffset == 0)
        return false;
    FILE* f = OpenFile(0);
    if (!f)
        return false;
    std::vector<unsigned char> bytes;
    std::vector<double> values;
    bool ok = true;
    for (int64_t at = header.elementOffset; at + kElementHeadSize <= header.endOffset;) {
        unsigned char head[kElementHeadSize];
        if (!ReadAt(f, at, head, sizeof head))
            break;
        const int element = GetI32(head);
        if (element == -1)
            break;
        const int perPoint = GetI32(head + 4);
        const int first = static_cast<int16_t>(GetLe(head + 8, 2));
        const int second = static_cast<int16_t>(GetLe(head + 10, 2));
        const int64_t count = int64_t(perPoint) * first * second;
        at += kElementHeadSize;
        // An over-long or negative record, or one cut by the step's end, fails the step.
        if (element < 0 || perPoint < 0 || first < 0 || second < 0 || count > r - 3 ||
            at + count * 4 > header.endOffset) {
            ok = false;
            break;
        }
        bytes.resize(size_t(count) * 4);
        if (count > 0 && !ReadAt(f, at, bytes.data(), bytes.size())) {
            ok = false;
            break;
        }
        at += count * 4;
        values.resize(size_t(count) + 3);
        for (int64_t k = 0; k < count; ++k)
            values[k] = GetF32(bytes.data() + 4 * k);
        values[count] = perPoint;
        values[count + 1] = second;
        values[count + 2] = first;
        int length = static_cast<int>(count) + 3;
        FdbAccessRecord(kFdbElementResults, element, nullptr, values.data(), &length, 0,
                        MdbModePut);
    }
    std::fclose(f);
    return ok;
}

bool ResultFileReader::ReadNodeValue(double* out, int step, int node, int component) {
    *out = 0.0;
    if (!headerRead_)
        return false;
    if (stepping_ && step == 0)
        return true;
    const int fileStep = FileStep(step);
    if (fileStep < 0 || fileStep >= StepCount() || node < 0 || component < 0 ||
        component + 2 > valuesPerNode_)
        return false;
    const ResultStepHeader& header = steps_[fileStep];
    if (node > header.lastNode)
        return false; // beyond the step's own block
    FILE* f = OpenFile(0);
    if (!f)
        return false;
    std::vector<unsigned char> bytes(size_t(component + 2) * 4);
    const bool ok = ReadAt(f, header.nodeOffset + int64_t(node) * valuesPerNode_ * 4, bytes.data(),
                           bytes.size());
    std::fclose(f);
    if (!ok || GetF32(bytes.data()) == 0.0f)
        return false;
    *out = GetF32(bytes.data() + 4 * (component + 1));
    return true;
}

bool ResultFileReader::CheckChanged(bool quiet) {
    int64_t time = 0, size = 0;
    if (!ResultFileStatus(Tables.modelBasePath + (eigen ? ".eib" : ".oub"), &time, &size) ||
        time == fileTime_)
        return false;
    if (!quiet && ReadHeaderAndSteps() && owner_)
        owner_->awaitingResults = false;
    return true;
}

int ResultFileReader::GetNodeValues(double* out, int count, int node) {
    if (block_.empty() || node < 0 || count <= 0)
        return 0;
    const size_t at = size_t(node) * valuesPerNode_;
    if (at + valuesPerNode_ > block_.size() || block_[at] == 0.0f)
        return 0;
    const int n = std::min(count, valuesPerNode_ - 1);
    for (int k = 0; k < n; ++k)
        out[k] = block_[at + 1 + k];
    return n;
}

bool ResultFileReader::GetNodeValue(double* out, int node, int component) {
    *out = 0.0;
    if (block_.empty()) {
        if (allocationFailed_ && loadedNodeStep_ != -999)
            return ReadNodeValue(out, stepping_ ? loadedNodeStep_ + 1 : loadedNodeStep_, node,
                                 component);
        return false;
    }
    if (node < 0 || component < 0 || component + 1 >= valuesPerNode_)
        return false;
    const size_t at = size_t(node) * valuesPerNode_;
    if (at + valuesPerNode_ > block_.size() || block_[at] == 0.0f)
        return false;
    *out = block_[at + 1 + component];
    return true;
}

void ResultFileReader::Reset() {
    headerRead_ = false;
    block_.clear();
    block_.shrink_to_fit();
    invalidReported_ = invalidResults_ = false;
    loadedNodeStep_ = loadedElementStep_ = -999;
}

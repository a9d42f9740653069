// The add-in's reader of the solver's binary result files (*model*.oub node results, *model*.eib
// eigen modes) and the process-wide result tables it fills.
//
// Document steps: a stepping file's document step 0 is the initial, undeformed state that the
// file does not hold (all values 0, every node present) and document step s is file step s - 1;
// otherwise document step s is file step s. Model database 213 holds one double per document
// step (its time, load factor or mode value); field database 1 the element results of the
// loaded step.
//
// The reader never trusts the file: every count and offset is bounded by the header, the step
// and the file's size before it is used; a step counts only when its end offset lies beyond the
// step's start and within the file (the solver writes a step header with end offset 0 first and
// fills it in when the step is complete), so the step scan always ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CSVDoc;

// Process-wide result tables, filled by ResultFileReader::ReadHeaderAndSteps.
struct ResultTables {
    std::string modelBasePath;             // model file path less its 4-character extension
    std::string modelFilePath;             // the loaded model file (or the last result file)
    std::vector<std::string> nodeNames;    // node item names in file order
    std::vector<std::string> elementNames; // element item names in file order
    int groupStart[3] = {-1, -1, -1};      // rod, beam, shell item groups: start in the names
    int groupCount[3] = {0, 0, 0};
    int groupTotal = 0;
    int nodeItemCount = 0; // values per node - 1
    int stepCount = 0;
    int wellKnown[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool hasDisplacement = false;
    bool arcLength = false;  // header flags 0x10: step "times" are load factors
    bool singleStep = false; // header flags 0x1: step numbers are shown 1 higher
};
ResultTables& GetResultTables();

// The well-known node items, in the order of ResultTables::wellKnown.
enum WellKnownItem {
    kItemDispX,
    kItemVelX,
    kItemAccelX,
    kItemFreqPhaseDispX,
    kItemTfluxX,
    kItemSigXX,
    kItemSigMax,
    kItemErrorNorm,
    kItemEintensityX,
    kItemCurrdensityX,
    kItemElecdispX
};

// Position of the node item name equal to `name` (exact comparison), -1 when none.
int FindNodeItemIndex(const std::string& name);

// The 56-byte step header of the result format.
struct ResultStepHeader {
    int32_t index = 0;
    uint32_t marker = 0;
    double time = 0;
    int32_t lastNode = 0, lastElement = 0;
    int64_t endOffset = 0, nodeOffset = 0, elementOffset = 0, coordinateOffset = 0;
};

class ResultFileReader {
  public:
    explicit ResultFileReader(CSVDoc* owner) : owner_(owner) {}
    ~ResultFileReader();
    ResultFileReader(const ResultFileReader&) = delete;
    ResultFileReader& operator=(const ResultFileReader&) = delete;

    // Reads the header, the item names and the complete steps of the file named by the eigen
    // flag into the result tables and database 213. False when the file is missing or empty
    // (silently), or damaged: then one message (3429 with the reason) and no results.
    bool ReadHeaderAndSteps();
    // Loads the node values of a document step into the node block. False when the file or
    // the step cannot be read or the block cannot be allocated.
    bool LoadStep(int step);
    // Loads the element results of a document step into field database 1. False when the
    // file or step cannot be read, or an element record is cut short or longer than the
    // record size allows (records read before it stay).
    bool LoadElementStep(int step);
    // One value straight from the file: `out` 0 and false when the step, node or component
    // lies outside the file's step, or the node is absent.
    bool ReadNodeValue(double* out, int step, int node, int component);
    // True when the result file's time differs from the one remembered; then, unless quiet,
    // the header and steps are read again and the document stops awaiting results.
    bool CheckChanged(bool quiet);
    // The node's values after its existence flag (at most `count`) as doubles from the
    // loaded block; 0 when there is no block or the node is absent.
    int GetNodeValues(double* out, int count, int node);
    // One value of the loaded block: false and 0 when the node is absent or the component
    // lies beyond the values.
    bool GetNodeValue(double* out, int node, int component);
    // Forgets the loaded data (header read, node block, invalid flags); the step table and
    // database 213 stay.
    void Reset();

    // State, read by the document and the tests.
    bool HeaderRead() const { return headerRead_; }
    bool InvalidResults() const { return invalidResults_; }
    bool Stepping() const { return stepping_; }
    int StepCount() const { return static_cast<int>(steps_.size()); }
    int ValuesPerNode() const { return valuesPerNode_; }
    int AnalysisType() const { return analysisType_; }
    int LargestElementGroup() const { return largestGroup_; }
    int LoadedNodeStep() const { return loadedNodeStep_; }
    const std::vector<ResultStepHeader>& Steps() const { return steps_; }
    const std::string& LastError() const { return lastError_; }
    bool eigen = false; // read *model*.eib instead of *model*.oub
    const std::string& Extension() const { return extension_; }
    int64_t RememberedTime() const { return fileTime_; }
    int64_t RememberedSize() const { return fileSize_; }

  private:
    FILE* OpenFile(int kind);
    bool Fail(const std::string& reason);
    int FileStep(int documentStep) const { return stepping_ ? documentStep - 1 : documentStep; }

    CSVDoc* owner_; // lent: the owning document (may be null in tests)
    // Header fields used.
    int32_t flags_ = 0, analysisType_ = 0;
    int64_t dataOffset_ = 0;
    int valuesPerNode_ = 0;
    int elementCounts_[4] = {0, 0, 0, 0};
    int largestGroup_ = 0;
    std::string extension_ = ".oub";
    bool headerRead_ = false, invalidReported_ = false, invalidResults_ = false;
    bool stepping_ = false, allocationFailed_ = false;
    std::vector<float> block_; // (last node + 1) x values per node
    int loadedNodeStep_ = -999, loadedElementStep_ = -999;
    std::vector<ResultStepHeader> steps_;
    int64_t fileTime_ = 0, fileSize_ = 0;
    std::string lastError_;
};

// File status: modification time (ns) and size; false when the file cannot be read.
bool ResultFileStatus(const std::string& path, int64_t* time, int64_t* size);

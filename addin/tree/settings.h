// The analysis settings of a case and its sync state (the counter values that the last mesh
// and the last solver run were made from).
#pragma once

#include "addin/host/addin_profile.h"
#include "addin/host/unit_system.h"

#include <string>
#include <vector>

class SettingsReader;
class SettingsWriter;

constexpr int kResultUnitRows = kResultClassCount;
// The settings-file format version written.
constexpr int kSettingsVersion = 28;

enum AnalysisType { kStatic = 0, kDynamic = 1, kModal = 2, kBuckling = 3, kFrequency = 4 };

struct AnalysisSettings {
    // Change counters (see the case): geometry, mesh, analysis.
    int geometryCounter = 1;
    int meshCounter = 1;
    int analysisCounter = 1;
    int type = kStatic;
    int subType = 0; // 0 3-D, 1 plane strain, 2 plane stress, 3 axisymmetric
    int stress = 1, thermal = 0, electric = 0, fluid = 0;
    int multiStep = 0;
    int eigenvalueCount = 5;
    int largeDeformation = 0;
    int modelStamp = 0; // the document's model-change count at the last Sync
    int formulation = 1;
    int stepFromEndTime = 1;
    int dielectric = 0;
    int stressStiffening = 0;
    float startTime = 0;
    float endTime = 1.0f;
    float timeIncrement = 0.1f;
    float courant = 0.9f;
    float tolerance = 0.05f;
    float minimumStep = 1e-5f;
    float maximumStep = 1.0f;
    int restart = 1;
    int iterationLimit = 10;
    int solver = 1;
    int secondSolver = 1;
    int lengthUnit = 8;  // unit-table index
    int secondUnit = 39; // unit-table index
    int metric = 0;
    int modelOption = 0;
    int shellOption = 0;
    int femOption = 1;
    int automaticStepping = 1;
    int reserved = 0;
    int resultUnitRows = kResultUnitRows;
    ResultUnitDefault resultUnits[kResultUnitRows];
    int resultUnitSystem = 0;
    std::vector<double> timeSteps;
    std::string title = "Title";
    std::vector<double> outputIntervals;
    UnitSystem unitSystem; // the case's eight units

    // Copies everything (plain values, both vectors, title, unit system).
    void Assign(const AnalysisSettings& other) { *this = other; }

    // The version line and the record "Analysis" (its "UserUnits" record included).
    void WriteRecord(SettingsWriter& writer) const;
    // Reads the version line (the reader's version) and the record "Analysis"; converts the
    // user units of version 26 files. False when the file has no "Analysis" record. A version
    // above the one written is warned about once while the program runs.
    bool ReadRecord(SettingsReader& reader);
    // Version 26: a flagged unit system becomes the global one and comes back unflagged; the
    // length unit follows it.
    void ConvertOldUserUnits();
};

struct SyncState {
    int geometrySync = 0;
    int meshSync = 0;
    int analysisSync = 0;
    int analysisMeshSync = 0;
    int meshNodes = 0;
    int meshElements = 0;
    double meshSize = 0; // base length unit

    // Writes the sync file at `path` ("OsSync", "SyncOMF", "Mesh" lines, narrow text, "."
    // decimal point); false when it cannot be written completely.
    bool Write(const std::string& path) const;
    // Reads the sync file beside `path` (its extension replaced by "ZSync"): zeroed first; true
    // when its first line is "OsSync" with value 1 and the two lines after it were read.
    bool Read(const std::string& path);
};

// The one-letter code of the analysis type: S, D, M, B, F, else U.
char GetAnalysisTypeLetter(const AnalysisSettings& settings);
// The type name from the resources plus the sub-type suffix.
std::string GetAnalysisTypeText(const AnalysisSettings& settings);

// The settings records of the features, as plain data: one `FeatureRecord` holds the values of
// any of the 29 record names, and one key table per record name says which keys it writes and
// reads, in order. The feature panes keep their values in such a record (or fill one from their
// own fields) and their settings slots call `WriteFeatureRecord` / `ReadFeatureRecord`.
//
// Reading rules carried by the table: "iBase" opens every record but "CFvMesh" and is put back
// when absent; "i2" of the nodal spring, damper and mass is optional; their "Coord" record is
// looked for strictly, that of pressures, forces and velocities is scanned for; "AdvData" is
// scanned for; the material's obsolete "i2std" and "i3heat" are passed when present and its
// "NLM" record is optional; a tie reads 0.02 into its twelfth "f1" value when the record lacks
// it. Every record reader ends at the record's end line.
#pragma once

#include "addin/tree/settings_file.h"

#include <map>
#include <string>
#include <vector>

// The values of one feature record.
struct FeatureRecord {
    std::string name; // the record name ("CFvForce", "CFvcVelocityF", ...)
    int disabled = 0; // "iBase"
    std::map<std::string, std::vector<int>> ints;       // "i" keys
    std::map<std::string, std::vector<float>> floats;   // "f" keys
    std::map<std::string, std::vector<double>> doubles; // "d" blocks and "rd" lists
    std::map<std::string, std::string> texts;           // "s" keys
    std::vector<GeoRef> geometry;                       // "riGeo"
    int coordMode = 0;                                  // "Coord" "i1"
    float coord[15] = {};                               // "Coord" "f1"
    BcAdvancedData advanced;                            // "AdvData"
    std::vector<ContactPlane> planes;                   // "ContactPlane"
    MaterialCurveSet curves;                            // "NLM"

    // Shorthands of one value (the key must be one of the record's).
    int& Int(const std::string& key, size_t i) { return ints.at(key).at(i); }
    float& Float(const std::string& key, size_t i) { return floats.at(key).at(i); }
    double& Double(const std::string& key, size_t i) { return doubles.at(key).at(i); }
};

// The record names in factory order (29).
const std::vector<std::string>& FeatureRecordNames();
// Whether `name` is one of them.
bool IsFeatureRecordName(const std::string& name);
// A record of `name` with every key present: fixed blocks sized and zero (the mesh record with
// the mesh defaults), lists empty. False (record untouched) for an unknown name.
bool InitFeatureRecord(FeatureRecord& record, const std::string& name);
// Writes the record: header, keys in order, end line.
void WriteFeatureRecord(SettingsWriter& writer, const FeatureRecord& record);
// Reads the keys after "iBase" of the record whose header the reader has just found (the
// loader reads "iBase"), then passes to the record's end. The record must have been set up
// with `InitFeatureRecord` for its name; values absent from the file keep what they held.
void ReadFeatureRecord(SettingsReader& reader, FeatureRecord& record);
// The loader's part: "iBase" into `disabled`, the line put back when the record has none.
void ReadFeatureBase(SettingsReader& reader, int& disabled);

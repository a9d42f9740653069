// Feature settings records (see feature_records.h): one key table per record name.
#include "addin/tree/feature_records.h"

#include <algorithm>

namespace {

// Each kind selects one branch in InitFeatureRecord, WriteFeatureRecord and ReadFeatureRecord. A
// new kind needs a case in the last two, and one in the first if its values live in one of the
// record's maps.
enum class KeyKind {
    Ints,         // fixed count of ints
    OptionalInts, // fixed count of ints; the line is put back when the key differs
    Floats,
    Doubles, // fixed block of doubles ("%.10g")
    List,    // "rd" list of doubles
    Text,
    Refs,        // "riGeo"
    CoordStrict, // "Coord" record, only when it comes next
    Coord,       // "Coord" record, scanned for
    AdvData,
    Planes,
    Curves,   // optional "NLM" record
    Obsolete, // an old key passed when present
};

// count matters only for the fixed blocks (Ints, OptionalInts, Floats, Doubles); the other kinds
// carry 0. The Coord, AdvData, Planes and Curves branches do not pass key on to the reader or
// writer, so there it only documents the table.
struct Key {
    KeyKind kind;
    const char* key;
    int count;
};

// The order of keys is the order in the file, for writing and for reading alike, so moving an
// entry changes the format. hasBase is consulted only when writing; on reading, "iBase" is taken
// by ReadFeatureBase beforehand.
struct Schema {
    const char* name;
    bool hasBase;
    std::vector<Key> keys;
};

using K = KeyKind;

// optional is both a switch and a count: 2 adds an "i2" key of two ints after "f1", while 0 leaves
// the key out. The "Coord" record is of the strict kind here.
std::vector<Key> positionKeys(int ints, int floats, int optional) {
    std::vector<Key> keys = {{K::Ints, "i1", ints}, {K::Floats, "f1", floats}};
    if (optional)
        keys.push_back({K::OptionalInts, "i2", optional});
    keys.insert(keys.end(),
                {{K::Refs, "riGeo", 0}, {K::CoordStrict, "Coord", 0}, {K::AdvData, "AdvData", 0}});
    return keys;
}

// With coord set, a scanned "Coord" record goes between "riGeo" and "AdvData". So loadKeys(4, 4,
// true) yields i1 with 4 ints, f1 with 4 floats, riGeo, Coord, AdvData.
std::vector<Key> loadKeys(int ints, int floats, bool coord) {
    std::vector<Key> keys = {
        {K::Ints, "i1", ints}, {K::Floats, "f1", floats}, {K::Refs, "riGeo", 0}};
    if (coord)
        keys.push_back({K::Coord, "Coord", 0});
    keys.push_back({K::AdvData, "AdvData", 0});
    return keys;
}

const std::vector<Schema>& schemas() {
    // The table is built once, on first use, and never changes afterwards, so the Schema pointers
    // that findSchema hands out stay valid while the program runs.
    static const std::vector<Schema> table = {
        {"CFvcPosition", true, positionKeys(8, 6, 0)},
        {"CFvcNodalDamping", true, positionKeys(3, 3, 2)},
        {"CFvcNodalStiffness", true, positionKeys(3, 3, 2)},
        {"CFvcNodalMass", true, positionKeys(3, 3, 1)},
        {"CFvPressure", true, loadKeys(2, 4, true)},
        {"CFvPressureF", true, loadKeys(2, 4, true)},
        {"CFvForce", true, loadKeys(4, 4, true)},
        {"CFvForcePerLen", true, loadKeys(3, 4, true)},
        {"CFvcVelocity", true, loadKeys(10, 7, true)},
        {"CFvcVelocityF", true, loadKeys(10, 7, true)},
        {"CFvcInOutFlow", true, loadKeys(5, 2, false)},
        {"CFvAccel", true, {{K::Ints, "i1", 2}, {K::Floats, "f1", 4}, {K::List, "rdTime", 0}}},
        {"CFvRotate", true, {{K::Ints, "i1", 3}, {K::Floats, "f1", 7}, {K::List, "rdTime", 0}}},
        {"CFvcContact",
         true,
         {{K::Ints, "i1", 10},
          {K::Floats, "f1", 11},
          {K::Refs, "riGeo", 0},
          {K::Planes, "ContactPlane", 0},
          {K::List, "rdPTime", 0}}},
        {"CFvcTemperature", true, loadKeys(1, 1, false)},
        {"CFvcVoltage", true, loadKeys(1, 1, false)},
        {"CFvcFixRotate", true, loadKeys(3, 7, false)},
        {"CFvLConvection", true, loadKeys(2, 2, false)},
        {"CFvLRadiation", true, loadKeys(1, 2, false)},
        {"CFvLHeat", true, loadKeys(3, 1, false)},
        {"CFvLCurrent", true, loadKeys(3, 1, false)},
        {"CFvLCharge", true, loadKeys(3, 1, false)},
        {"CFvMeshRefine", true, {{K::Floats, "f1", 3}, {K::Ints, "i1", 1}, {K::Refs, "riGeo", 0}}},
        {"CFvMeshGlue", true, {{K::Refs, "riGeo", 0}}},
        {"CFvMeshSeparate", true, {{K::Refs, "riGeo", 0}}},
        {"CFvcTieGlue", true, loadKeys(17, 12, false)},
        {"CFvMaterial",
         true,
         {{K::Refs, "riGeo", 0},
          {K::Doubles, "d2std", 15},
          {K::Obsolete, "i2std", 0},
          {K::Floats, "f3heat", 3},
          {K::Obsolete, "i3heat", 0},
          {K::Ints, "i4phy", 4},
          {K::Ints, "i5enu", 4},
          {K::Text, "s1cat", 0},
          {K::Text, "s2name", 0},
          {K::Ints, "i6nonlin", 9},
          {K::Doubles, "d7nonlin", 15},
          {K::Curves, "NLM", 0},
          {K::Ints, "i7ortho", 6},
          {K::Doubles, "d7ortho", 39}}},
        {"CFvBody",
         true,
         {{K::Ints, "i1keid", 3},
          {K::Ints, "i2Ovr", 1},
          {K::Floats, "f3heat", 3},
          {K::Ints, "i4heat", 2},
          {K::Ints, "i5enu", 2}}},
        {"CFvMesh", false, {{K::Ints, "iGlue1", 1}, {K::Ints, "i2", 9}, {K::Doubles, "d3", 4}}},
    };
    return table;
}

// Matches the whole name, case included, and returns nullptr for an unknown one; callers use that
// as their validity test.
const Schema* findSchema(const std::string& name) {
    for (const Schema& schema : schemas())
        if (name == schema.name)
            return &schema;
    return nullptr;
}

} // namespace

const std::vector<std::string>& FeatureRecordNames() {
    // The names are taken from the table, so a record type added there appears here at the same
    // position without further work.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Schema& schema : schemas())
            out.push_back(schema.name);
        return out;
    }();
    return names;
}

bool IsFeatureRecordName(const std::string& name) {
    return findSchema(name) != nullptr;
}

bool InitFeatureRecord(FeatureRecord& record, const std::string& name) {
    const Schema* schema = findSchema(name);
    if (!schema)
        return false;
    // Resetting the whole record drops the values of any previous type. Because this empties
    // record.name too, name must not be a reference to that very member.
    record = FeatureRecord();
    record.name = name;
    for (const Key& key : schema->keys) {
        size_t n = static_cast<size_t>(key.count);
        switch (key.kind) {
        case K::Ints:
        case K::OptionalInts:
            record.ints[key.key].assign(n, 0);
            break;
        case K::Floats:
            record.floats[key.key].assign(n, 0.0f);
            break;
        // A list has a count of 0 in the table, so the shared assign leaves it empty but present
        // in the map.
        case K::Doubles:
        case K::List:
            record.doubles[key.key].assign(n, 0.0);
            break;
        case K::Text:
            record.texts[key.key].clear();
            break;
        // The remaining kinds keep their data in members of their own, which the reset above has
        // already cleared, or store nothing (Obsolete).
        default:
            break;
        }
    }
    // These lists replace the zeroed blocks and must keep the table's counts, 9 for "i2" and 4 for
    // "d3", because reading and writing resize to those. "iGlue1" stays 0.
    if (name == "CFvMesh") {
        // The mesh settings a new case starts with (fields 1-9 and 11-14).
        record.ints["i2"] = {0, 1, 1, 3, 1, 0, 3, 0, 1};
        record.doubles["d3"] = {0, 0.3, 0, 0};
    }
    return true;
}

void WriteFeatureRecord(SettingsWriter& writer, const FeatureRecord& record) {
    const Schema* schema = findSchema(record.name);
    // An unknown name writes nothing at all. When BeginRecord refuses, the function also leaves
    // without EndRecord, so no end line appears without its header.
    if (!schema || !writer.BeginRecord(record.name))
        return;
    if (schema->hasBase)
        writer.WriteInts("iBase", &record.disabled, 1);
    for (const Key& key : schema->keys) {
        switch (key.kind) {
        case K::Ints:
        case K::OptionalInts: {
            // Works on a copy, since the record is const and the file needs exactly count values.
            // A missing key becomes all zeros, a short vector is padded and a long one cut: three
            // ints in the "i1" of "CFvForce" are written as four, the last being 0. Optional ints
            // are written like the others; they are optional only on reading.
            std::vector<int> values =
                record.ints.count(key.key) ? record.ints.at(key.key) : std::vector<int>();
            values.resize(static_cast<size_t>(key.count), 0);
            writer.WriteInts(key.key, values.data(), key.count);
            break;
        }
        case K::Floats: {
            std::vector<float> values =
                record.floats.count(key.key) ? record.floats.at(key.key) : std::vector<float>();
            values.resize(static_cast<size_t>(key.count), 0.0f);
            writer.WriteFloats(key.key, values.data(), key.count);
            break;
        }
        case K::Doubles: {
            std::vector<double> values =
                record.doubles.count(key.key) ? record.doubles.at(key.key) : std::vector<double>();
            values.resize(static_cast<size_t>(key.count), 0.0);
            writer.WriteDoubles(key.key, values.data(), key.count);
            break;
        }
        // Unlike the fixed blocks, a list is written at whatever length it has; a missing one is
        // written as empty.
        case K::List:
            writer.WriteDoubleList(key.key, record.doubles.count(key.key)
                                                ? record.doubles.at(key.key)
                                                : std::vector<double>());
            break;
        case K::Text:
            writer.WriteString(key.key,
                               record.texts.count(key.key) ? record.texts.at(key.key) : "");
            break;
        case K::Refs:
            writer.WriteGeoRefs(key.key, record.geometry);
            break;
        // The two coordinate kinds differ only in how they are looked for on reading; what is
        // written is the same.
        case K::CoordStrict:
        case K::Coord:
            writer.WriteCoord(record.coord, record.coordMode);
            break;
        case K::AdvData:
            writer.WriteAdvData(record.advanced);
            break;
        case K::Planes:
            writer.WriteContactPlanes(record.planes);
            break;
        case K::Curves:
            writer.WriteCurveRecords(record.curves.curves);
            break;
        // Obsolete keys are accepted in files but not written, so saving a record again drops
        // them.
        case K::Obsolete:
            break;
        }
    }
    writer.EndRecord();
}

// Must run before ReadFeatureRecord, which does not read "iBase" itself. When the line holds
// another key it is handed back, so the first key of the table can still find it.
void ReadFeatureBase(SettingsReader& reader, int& disabled) {
    reader.ReadInts("iBase", &disabled, 1);
    reader.PutBackOnMismatch();
}

void ReadFeatureRecord(SettingsReader& reader, FeatureRecord& record) {
    const Schema* schema = findSchema(record.name);
    // An unknown record is passed over as a whole, so the caller can go on with whatever follows
    // its end line.
    if (!schema) {
        reader.SkipToRecordEnd();
        return;
    }
    // The default has to be in place before the loop, so that a value in the file overrides it.
    // Resizing first guarantees that index 11 exists, even if the record was not set up fully.
    if (record.name == "CFvcTieGlue") {
        // Records written before the twelfth value existed keep this value.
        std::vector<float>& f1 = record.floats["f1"];
        f1.resize(12, 0.0f);
        f1[11] = 0.02f;
    }
    for (const Key& key : schema->keys) {
        switch (key.kind) {
        case K::Ints:
        case K::OptionalInts: {
            // The vector is brought to count elements before its buffer is passed on, because the
            // reader is given a raw pointer and that count. Existing elements are kept by resize
            // and serve as the fallback for a key the file lacks.
            std::vector<int>& values = record.ints[key.key];
            values.resize(static_cast<size_t>(key.count), 0);
            reader.ReadInts(key.key, values.data(), key.count);
            // When "i2" is absent, the line just read belongs to the next key, "riGeo". Putting it
            // back keeps that key from being lost.
            if (key.kind == K::OptionalInts)
                reader.PutBackOnMismatch();
            break;
        }
        case K::Floats: {
            std::vector<float>& values = record.floats[key.key];
            values.resize(static_cast<size_t>(key.count), 0.0f);
            reader.ReadFloats(key.key, values.data(), key.count);
            break;
        }
        case K::Doubles: {
            std::vector<double>& values = record.doubles[key.key];
            values.resize(static_cast<size_t>(key.count), 0.0);
            reader.ReadDoubles(key.key, values.data(), key.count);
            break;
        }
        case K::List:
            reader.ReadDoubleList(key.key, record.doubles[key.key]);
            break;
        case K::Text:
            reader.ReadString(key.key, record.texts[key.key]);
            break;
        case K::Refs:
            reader.ReadGeoRefs(key.key, record.geometry);
            break;
        case K::CoordStrict:
        case K::Coord:
            // The last argument asks for the strict search. It is true for the position and nodal
            // records, whose tables come from positionKeys.
            reader.ReadCoord(record.coord, record.coordMode, key.kind == K::CoordStrict);
            break;
        case K::AdvData:
            reader.ReadAdvData(record.advanced);
            break;
        case K::Planes:
            // Planes, like the curves below, are emptied before reading, so they do not keep
            // earlier contents when the file has none. The fixed blocks do keep theirs.
            record.planes.clear();
            reader.ReadContactPlanes(record.planes);
            break;
        case K::Curves:
            record.curves = MaterialCurveSet();
            reader.ReadCurveRecords(record.curves);
            break;
        // The key is stepped over if present and its values are stored nowhere.
        case K::Obsolete:
            reader.SkipOptionalKey(key.key);
            break;
        }
    }
    // Passes over anything in the record that the table does not name and leaves the reader behind
    // the end line, ready for the next record.
    reader.SkipToRecordEnd();
}

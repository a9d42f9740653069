// The settings records of the material and body panes: their saved copies onto the keys of the
// records "CFvMaterial" and "CFvBody" and back (see fv_material.h, fv_body.h). The loader reads
// "iBase", then the pane's slot; its `CancelChanges` then copies the saved values to the edit
// copy and rebuilds the tree text (name, physics, bodies).
#include "addin/features/fv_body.h"
#include "addin/features/fv_material.h"
#include "addin/tree/feature_records.h"

#include <algorithm>

namespace {

// The list ends up with exactly N entries, whatever it held before.
template <typename T, size_t N> void toList(std::vector<T>& out, const T (&in)[N]) {
    out.assign(in, in + N);
}
// A short list changes only the leading entries: 2 values read into an array of 4 leave the last
// two as they were. Surplus values are ignored.
template <typename T, size_t N> void fromList(T (&out)[N], const std::vector<T>& in) {
    for (size_t i = 0; i < N && i < in.size(); i++)
        out[i] = in[i];
}

// Serves both directions: `WriteSettings` fills the record to be written with it, and
// `ReadSettings` fills the defaults that the file's values then replace. The positions inside each
// list are the stored layout, so a change here needs the same change in `materialFromRecord`.
void materialToRecord(const MaterialData& data, int disabled, FeatureRecord& record) {
    record.disabled = disabled;
    record.geometry = data.bodies;
    record.doubles["d2std"].assign(data.standard.begin(), data.standard.end());
    record.floats["f3heat"] = {data.referenceTemperature, data.heatGeneration, data.thickness};
    toList(record.ints["i4phy"], data.physics);
    record.ints["i5enu"] = {data.source, data.reserved, data.temperatureUnit, data.heatUnit};
    record.texts["s1cat"] = data.category;
    record.texts["s2name"] = data.name;
    toList(record.ints["i6nonlin"], data.nonlinear);
    toList(record.doubles["d7nonlin"], data.nonlinearValues);
    toList(record.ints["i7ortho"], data.ortho);
    toList(record.doubles["d7ortho"], data.orthoValues);
    MaterialCurveSet& set = record.curves;
    // Starting from an empty set keeps curves already in the record from mixing with those of
    // `data`.
    set = MaterialCurveSet();
    for (const MaterialMultiplier& multiplier : data.multipliers) {
        MaterialCurve curve;
        // A record without values is kept by the pane but not written.
        curve.flags = multiplier.values.empty() ? (multiplier.flags | 1) : multiplier.flags;
        curve.index = multiplier.index;
        // `index`, `next` and the heads below are copied as they stand, not renumbered, so they
        // must travel together for the links between multipliers to hold.
        curve.next = multiplier.next;
        curve.info[0] = multiplier.slot;
        curve.info[1] = multiplier.variable;
        curve.info[2] = multiplier.unit;
        curve.info[3] = multiplier.format;
        curve.info[4] = multiplier.disabled;
        curve.values = multiplier.values;
        set.curves.push_back(curve);
    }
    // The smaller of the two array lengths bounds the loop, so neither array is overrun if one of
    // them grows. Dividing by `sizeof(int)` gives the right count only while the heads are of type
    // int.
    constexpr size_t heads =
        std::min<size_t>(kCurveKindCount, sizeof(MaterialNumeric::multiplierHeads) / sizeof(int));
    for (size_t i = 0; i < heads; i++)
        set.heads[i] = data.multiplierHeads[i];
}

// The `at` calls throw when a key is absent. `ReadSettings` therefore runs `materialToRecord` on
// the same record first, which creates every key read here.
void materialFromRecord(const FeatureRecord& record, MaterialData& data) {
    data.bodies = record.geometry;
    const std::vector<double>& standard = record.doubles.at("d2std");
    for (size_t i = 0; i < data.standard.size() && i < standard.size(); i++)
        data.standard[i] = standard[i];
    const std::vector<float>& heat = record.floats.at("f3heat");
    // These three values are taken together or not at all: a list of 2 leaves all three unchanged,
    // unlike `fromList`, which would take the first two.
    if (heat.size() >= 3) {
        data.referenceTemperature = heat[0];
        data.heatGeneration = heat[1];
        data.thickness = heat[2];
    }
    fromList(data.physics, record.ints.at("i4phy"));
    const std::vector<int>& units = record.ints.at("i5enu");
    if (units.size() >= 4) {
        data.source = units[0];
        data.reserved = units[1];
        data.temperatureUnit = units[2];
        data.heatUnit = units[3];
    }
    data.category = record.texts.at("s1cat");
    data.name = record.texts.at("s2name");
    fromList(data.nonlinear, record.ints.at("i6nonlin"));
    fromList(data.nonlinearValues, record.doubles.at("d7nonlin"));
    fromList(data.ortho, record.ints.at("i7ortho"));
    fromList(data.orthoValues, record.doubles.at("d7ortho"));
    // The record already holds the saved multipliers from the filling step. Without this clear, 2
    // saved multipliers that the file does not replace would come back as 4.
    data.multipliers.clear();
    for (const MaterialCurve& curve : record.curves.curves) {
        MaterialMultiplier multiplier;
        multiplier.flags = curve.flags;
        multiplier.index = curve.index;
        multiplier.next = curve.next;
        // The `info` positions mirror those in `materialToRecord`: 0 slot, 1 variable, 2 unit, 3
        // format, 4 disabled. Swapping two on one side only would exchange their meaning without
        // any error.
        multiplier.slot = curve.info[0];
        multiplier.variable = curve.info[1];
        multiplier.unit = curve.info[2];
        multiplier.format = curve.info[3];
        multiplier.disabled = curve.info[4];
        multiplier.values = curve.values;
        data.multipliers.push_back(multiplier);
    }
    constexpr size_t heads =
        std::min<size_t>(kCurveKindCount, sizeof(MaterialNumeric::multiplierHeads) / sizeof(int));
    for (size_t i = 0; i < heads; i++)
        data.multiplierHeads[i] = record.curves.heads[i];
}

// The body reference is passed apart from the values because `CFvBody` keeps it outside its saved
// copy. As with the material, this both fills the record for writing and supplies the defaults for
// reading.
void bodyToRecord(const GeoRef& body, const BodyValues& values, int disabled,
                  FeatureRecord& record) {
    record.disabled = disabled;
    record.ints["i1keid"] = {body.kind, body.id, body.third};
    record.ints["i2Ovr"] = {values.overrideMaterial};
    record.floats["f3heat"] = {values.referenceTemperature, values.heatGeneration,
                               values.thickness};
    toList(record.ints["i4heat"], values.flags);
    record.ints["i5enu"] = {values.temperatureUnit, values.heatUnit};
}

void bodyFromRecord(const FeatureRecord& record, GeoRef& body, BodyValues& values) {
    const std::vector<int>& key = record.ints.at("i1keid");
    // The reference is replaced only as a whole, so a short list cannot combine the kind of one
    // body with the id of another.
    if (key.size() >= 3)
        body = {key[0], key[1], key[2]};
    const std::vector<int>& override = record.ints.at("i2Ovr");
    // An empty list keeps the present setting, and the test also guards the access to element 0.
    if (!override.empty())
        values.overrideMaterial = override[0];
    const std::vector<float>& heat = record.floats.at("f3heat");
    if (heat.size() >= 3) {
        values.referenceTemperature = heat[0];
        values.heatGeneration = heat[1];
        values.thickness = heat[2];
    }
    fromList(values.flags, record.ints.at("i4heat"));
    const std::vector<int>& units = record.ints.at("i5enu");
    if (units.size() >= 2) {
        values.temperatureUnit = units[0];
        values.heatUnit = units[1];
    }
}

} // namespace

void CFvMaterial::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    InitFeatureRecord(record, "CFvMaterial");
    // The values come from `saved`, so edits not yet taken over into that copy are not written.
    materialToRecord(saved, disabled, record);
    WriteFeatureRecord(writer, record);
}

// Values the file lacks keep what the saved copy held.
void CFvMaterial::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    InitFeatureRecord(record, "CFvMaterial");
    // This must come before `ReadFeatureRecord`; afterwards it would overwrite what was just read
    // with the old values.
    materialToRecord(saved, disabled, record);
    ReadFeatureRecord(reader, record);
    materialFromRecord(record, saved);
}

void CFvBody::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    InitFeatureRecord(record, "CFvBody");
    bodyToRecord(body, saved, disabled, record);
    WriteFeatureRecord(writer, record);
}

void CFvBody::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    InitFeatureRecord(record, "CFvBody");
    bodyToRecord(body, saved, disabled, record);
    ReadFeatureRecord(reader, record);
    // Both the body reference and the saved values are overwritten here, the reference in the
    // member itself.
    bodyFromRecord(record, body, saved);
}

// Unit systems of the analysis cases (see unit_system.h).
//
// Tables owned here: the eight preset tables (fixed), the two standard systems written out
// (Metric-MKS and US; Metric-CGS and Metric-mMKS are Metric-MKS with length, force and mass
// taken from the preset rows preferred in them), and the current unit system, which the
// "Custom Units" dialog reads and writes and nothing else uses.
#include "addin/host/unit_system.h"

#include "addin/host/unit_tables.h"
#include "core/mdb.h"
#include "core/text.h"

#include <cmath>
#include <strings.h>

const char* const g_UnitSlotNames[kUnitSlotCount] = {
    "Length", "Force", "Mass", "Energy", "Time", "Temperature", "Potential", "Current"};

// Preset tables: symbol, factor, mask, code.
const UnitPreset g_LengthPresets[] = {
    {"m", 1.0, 1, 1},   {"cm", 0.01, 65, 2},   {"mm", 0.001, 129, 3}, {"μm", 1e-6, 1, 5},
    {"nm", 1e-9, 1, 4}, {"in", 0.0254, 2, 10}, {"ft", 0.3048, 2, 11},
};
const UnitPreset g_ForcePresets[] = {
    {"N", 1.0, 1, 101},     {"kgf", 9.80665, 1, 102},         {"dyne", 1e-5, 65, 103},
    {"μN", 1e-6, 129, 104}, {"lbf", 4.4482216152605, 2, 121},
};
// Mask 193 is 1 + 64 + 128, so gm is the preferred mass in both Metric-CGS and Metric-mMKS. The
// units then fit together: gm with cm and s gives a force of 0.001 * 0.01 = 1e-5 N, the dyne, and
// gm with mm and s gives 1e-6 N, the μN.
const UnitPreset g_MassPresets[] = {
    {"kg", 1.0, 1, 201},
    {"gm", 0.001, 193, 202},
    {"lbm", 0.45359237, 2, 221},
    {"oz", 0.028349523125, 2, 222},
};
const UnitPreset g_EnergyPresets[] = {
    {"J", 1.0, 1, 301},
    {"erg", 1e-7, 1, 302},
    {"BTU", 1055.056, 2, 322},
    {"ftLbf", 1.355817948, 2, 321},
    {"inchLbf", 0.112984829, 2, kInchLbfCode},
};
const UnitPreset g_TimePresets[] = {
    {"s", 1.0, 1, 401},       {"ms", 0.001, 1, 402},    {"μs", 1e-6, 1, 403},
    {"minute", 60.0, 1, 421}, {"hour", 3600.0, 1, 422},
};
// Factors give only the size of a degree, so C and K are both 1.0 and F is 5/9. The zero-point
// shift is not held here, and code that must tell C from K has to look at the symbol or the code.
const UnitPreset g_TemperaturePresets[] = {
    {"C", 1.0, 1, 501},
    {"K", 1.0, 1, 502},
    {"F", 0.5555555555555556, 2, 521},
};
const UnitPreset g_VoltagePresets[] = {
    {"V", 1.0, 1, 601},    {"MV", 1e6, 1, 603},  {"kV", 1000.0, 1, 602},
    {"mV", 0.001, 1, 604}, {"μV", 1e-6, 1, 605}, {"nV", 1e-9, 1, 606},
};
const UnitPreset g_CurrentPresets[] = {
    {"A", 1.0, 1, 701},    {"MA", 1e6, 1, 703},  {"kA", 1000.0, 1, 702},
    {"mA", 0.001, 1, 704}, {"μA", 1e-6, 1, 705}, {"nA", 1e-9, 1, 706},
};
// The header declares the tables without a size, so other files depend on these counts. Adding or
// removing a row means changing its count too.
const int g_LengthPresetCount = 7, g_ForcePresetCount = 5, g_MassPresetCount = 4,
          g_EnergyPresetCount = 5, g_TimePresetCount = 5, g_TemperaturePresetCount = 3,
          g_VoltagePresetCount = 6, g_CurrentPresetCount = 6;

// A slot outside the enum gives a null table with count 0, which loops bounded by the count pass
// over without touching the pointer.
PresetTable PresetsOfSlot(int slot) {
    switch (slot) {
    case kSlotLength:
        return {g_LengthPresets, g_LengthPresetCount};
    case kSlotForce:
        return {g_ForcePresets, g_ForcePresetCount};
    case kSlotMass:
        return {g_MassPresets, g_MassPresetCount};
    case kSlotEnergy:
        return {g_EnergyPresets, g_EnergyPresetCount};
    case kSlotTime:
        return {g_TimePresets, g_TimePresetCount};
    case kSlotTemperature:
        return {g_TemperaturePresets, g_TemperaturePresetCount};
    case kSlotPotential:
        return {g_VoltagePresets, g_VoltagePresetCount};
    case kSlotCurrent:
        return {g_CurrentPresets, g_CurrentPresetCount};
    default:
        return {nullptr, 0};
    }
}

// No preset has a negative factor, so -1.0 cannot be mistaken for a result. The user-defined code
// 0 matches no row and gives -1.0 as well.
double PresetFactor(const PresetTable& table, int code) {
    for (int i = 0; i < table.count; i++)
        if (table.rows[i].code == code)
            return table.rows[i].factor;
    return -1.0;
}

const UnitRow g_MetricMksUnits[kUnitSlotCount] = {
    {"m", 1.0, 1},   {"N", 1.0, 101}, {"kg", 1.0, 201}, {"J", 1.0, 301},
    {"s", 1.0, 401}, {"C", 1.0, 501}, {"V", 1.0, 601},  {"A", 1.0, 701},
};
// Each row here and in the Metric-MKS table repeats the preset row with the same code. A factor
// changed in one place must be changed in the other, or picking a preset and picking a standard
// system would give different values.
const UnitRow g_UsUnits[kUnitSlotCount] = {
    {"in", 0.0254, 10},       {"lbf", 4.4482216152605, 121},
    {"lbm", 0.45359237, 221}, {"BTU", 1055.056, 322},
    {"s", 1.0, 401},          {"F", 0.5555555555555556, 521},
    {"V", 1.0, 601},          {"A", 1.0, 701},
};

// This must stay below the Metric-MKS rows: they hold strings built at start-up in order of
// definition, and this initializer copies them.
CurrentUnitSystem g_CurrentUnitSystem = {
    kMetricMks,
    {g_MetricMksUnits[0], g_MetricMksUnits[1], g_MetricMksUnits[2], g_MetricMksUnits[3],
     g_MetricMksUnits[4], g_MetricMksUnits[5], g_MetricMksUnits[6], g_MetricMksUnits[7]}};

void ResetCurrentUnitSystem() {
    g_CurrentUnitSystem.type = kMetricMks;
    for (int s = 0; s < kUnitSlotCount; s++)
        g_CurrentUnitSystem.rows[s] = g_MetricMksUnits[s];
}

UnitSystem::UnitSystem() {
    for (int s = 0; s < kUnitSlotCount; s++)
        setRow(s, g_MetricMksUnits[s]);
}

// The three arrays are parallel, so a slot's factor, symbol and code are set together here to keep
// them describing the same unit.
void UnitSystem::setRow(int slot, const UnitRow& row) {
    scale[slot] = row.factor;
    name[slot] = row.symbol;
    code[slot] = row.code;
}

void UnitSystem::ToGlobal() const {
    g_CurrentUnitSystem.type = type;
    for (int s = 0; s < kUnitSlotCount; s++)
        g_CurrentUnitSystem.rows[s] = {name[s], scale[s], code[s]};
}

void UnitSystem::CopyFromGlobal() {
    type = g_CurrentUnitSystem.type;
    for (int s = 0; s < kUnitSlotCount; s++)
        setRow(s, g_CurrentUnitSystem.rows[s]);
    fresh = 0;
}

// Any number other than 2, 3 or 4 loads the Metric-MKS rows, yet type still becomes t - 1. The
// fresh flag is left as it was.
void UnitSystem::SetStandard(int t) {
    type = t - 1;
    const UnitRow* rows = t == 2 ? g_UsUnits : g_MetricMksUnits;
    for (int s = 0; s < kUnitSlotCount; s++)
        setRow(s, rows[s]);
    if (t != 3 && t != 4)
        return;
    const int preferred = t == 4 ? kPresetPreferredMmks : kPresetPreferredCgs;
    for (int s : {kSlotLength, kSlotForce, kSlotMass}) {
        const PresetTable table = PresetsOfSlot(s);
        for (int i = 0; i < table.count; i++) {
            const UnitPreset& row = table.rows[i];
            // For t = 3 the tests against 64 pick cm, dyne and gm; for t = 4 the tests against 128
            // pick mm, μN and gm. The other five slots keep their Metric-MKS rows, so energy stays
            // in J.
            if (row.mask & preferred) {
                setRow(s, {row.symbol, row.factor, row.code});
                break;
            }
        }
    }
}

bool UnitSystem::IsUserDefined() const {
    UnitSystem standard;
    standard.SetStandard(type + 1);
    for (int s = 0; s < kUnitSlotCount; s++) {
        const double own = standard.scale[s];
        if (own < 0.99999 * scale[s] || own > 1.00001 * scale[s])
            return true;
    }
    // C and K share the factor 1.0, so the loop cannot separate them. A Metric-MKS record switched
    // from C to K is recognized as user-defined only by this comparison.
    return strcasecmp(standard.name[kSlotTemperature].c_str(), name[kSlotTemperature].c_str()) != 0;
}

// Only the factor changes; the slot keeps its symbol and code. Negative factors pass through
// untouched and are found by NegativeScaleSlot.
bool UnitSystem::FixZeroScales() {
    bool replaced = false;
    for (double& factor : scale)
        if (factor == 0.0) {
            factor = 1.0;
            replaced = true;
        }
    return replaced;
}

int UnitSystem::NegativeScaleSlot() const {
    for (int s = 0; s < kUnitSlotCount; s++)
        if (scale[s] < 0.0)
            return s;
    return -1;
}

int UnitSystem::NearestUnit() const {
    int best = kUnitMeter;
    double bestDistance = 1e99;
    for (int c = 1; c <= kUnitYard; c++) {
        const double distance = std::fabs(g_UnitTable[c].scale - scale[kSlotLength]);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

int UnitSystem::TemperatureUnitIndex() const {
    const char* symbol = name[kSlotTemperature].c_str();
    if (strcasecmp(symbol, "F") == 0)
        return kUnitFahrenheit;
    if (strcasecmp(symbol, "K") == 0)
        return kUnitKelvin;
    return kUnitCelsius;
}

void NearestLengthUnit(UnitSystem& record, double x) {
    // The presets have no yard row. Without this branch 0.9144 would become "m", whose distance of
    // 0.0856 is smaller than the 0.6096 to "ft".
    if (x > 0.9143990856 && x < 0.9144009144) {
        record.scale[kSlotLength] = 0.9144;
        record.code[kSlotLength] = 0;
        record.name[kSlotLength] = "yard";
        return;
    }
    const UnitPreset* best = &g_LengthPresets[0];
    double bestDistance = 1e90;
    for (int i = 0; i < g_LengthPresetCount; i++) {
        // The distance is absolute, not a ratio: 0.02 goes to "in" (0.0054 away) rather than "cm"
        // (0.01 away), and 0 ends at "nm", the smallest factor.
        const double distance = std::fabs(x - g_LengthPresets[i].factor);
        if (distance < bestDistance) {
            best = &g_LengthPresets[i];
            bestDistance = distance;
        }
    }
    record.scale[kSlotLength] = best->factor;
    record.code[kSlotLength] = best->code;
    record.name[kSlotLength] = best->symbol;
}

namespace {

// Unit databases of the slots, in slot order.
constexpr int kSlotDatabases[kUnitSlotCount] = {
    db_unit_length, db_unit_force,       db_unit_mass,     db_unit_energy,
    db_unit_time,   db_unit_temperature, db_unit_evoltage, db_unit_ecurrent};

// The record call takes the count by address and the values through a non-const pointer, hence the
// local copy and the cast.
void putDoubles(int db, const double* values, int count) {
    int n = count;
    MdbAccessRecord(db, 0, nullptr, const_cast<double*>(values), &n, 0, MdbModePut);
}

} // namespace

void UnitSystem::WriteToModel() const {
    // A put into a store that was never set up would end the process; a fresh store is set
    // up instead (the model writer normally has done so).
    if (!MdbIsInitialized())
        MdbReset();
    int n = 1;
    int systemType = type;
    MdbAccessRecord(db_unit_system_type, 0, &systemType, nullptr, &n, 0, MdbModePut);
    for (int s = 0; s < kUnitSlotCount; s++) {
        std::wstring symbol;
        // Symbols such as "μm" are not plain ASCII. If the conversion fails, the bytes are widened
        // one by one so that the slot still gets a text.
        if (!TxtNarrowToWide(name[s].c_str(), symbol))
            symbol.assign(name[s].begin(), name[s].end());
        MdbSetTextW(kSlotDatabases[s], 0, symbol.c_str());
        const double values[2] = {scale[s], static_cast<double>(code[s])};
        putDoubles(kSlotDatabases[s], values, 2);
    }
    const double length = scale[kSlotLength];
    // The inverse takes metres to the case's length unit: a factor of 0.001 (mm) stores 1000. A
    // zero factor stores 1.0 instead of dividing by zero.
    const double scaling[2] = {length == 0.0 ? 1.0 : 1.0 / length, 0.0};
    putDoubles(db_unit_length_scaling, scaling, 2);
}

// With mm as the length unit the record holds 1000, so 0.025 becomes 25. A negative length factor
// stores a negative inverse, which is ignored here, leaving x unchanged.
double ApplyLengthScale(double x) {
    const double* record = MdbHasRecord(db_unit_length_scaling, 0, 0)
                               ? MdbGetDoubles(db_unit_length_scaling, 0, 0)
                               : nullptr;
    if (record && record[0] > 0.0)
        return x * record[0];
    return x;
}

double GetModelScalar(int db) {
    if (!MdbHasRecord(db, 0, 0))
        return 1.0;
    const double* record = MdbGetDoubles(db, 0, 0);
    return record ? record[0] : 1.0;
}

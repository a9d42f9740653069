// Unit systems of the analysis cases: the `UnitSystem` record (eight slots: length, force, mass,
// energy, time, temperature, electric potential, electric current), the preset unit tables
// and the four standard systems built from them, the process-wide current unit system through
// which the "Custom Units" dialog edits a record, and the writing of a record into the model
// database.
//
// A slot's factor is the size of its unit in the SI unit of the quantity (metre, newton,
// kilogram, joule, second, kelvin-sized degree, volt, ampere): v in the slot's unit is
// v * factor in SI. Unit codes group by quantity in hundreds (length below 100, force 101-199,
// ... current 701-799); within a hundred metric units count from 1, US units from 21; code 0
// is a unit the user typed in.
#pragma once

#include <string>

// Slots of a unit system, in record order.
enum UnitSlot {
    kSlotLength = 0,
    kSlotForce,
    kSlotMass,
    kSlotEnergy,
    kSlotTime,
    kSlotTemperature,
    kSlotPotential,
    kSlotCurrent,
    kUnitSlotCount
};
// "Length", "Force", ... in slot order (messages that name a quantity).
extern const char* const g_UnitSlotNames[kUnitSlotCount];

// Standard systems by type (the system number of `UnitSystem::SetStandard` is type + 1).
enum UnitSystemType { kMetricMks = 0, kUsUnits = 1, kMetricCgs = 2, kMetricMmks = 3 };

// Preset masks: the family bits and the preferred-in bits.
enum UnitPresetMask {
    kPresetMetric = 1,
    kPresetUs = 2,
    kPresetPreferredCgs = 64,
    kPresetPreferredMmks = 128,
};

// A row of a preset table.
struct UnitPreset {
    const char* symbol;
    double factor;
    int mask;
    int code;
};
extern const UnitPreset g_LengthPresets[];
extern const UnitPreset g_ForcePresets[];
extern const UnitPreset g_MassPresets[];
extern const UnitPreset g_EnergyPresets[];
extern const UnitPreset g_TimePresets[];
extern const UnitPreset g_TemperaturePresets[];
extern const UnitPreset g_VoltagePresets[];
extern const UnitPreset g_CurrentPresets[];
extern const int g_LengthPresetCount, g_ForcePresetCount, g_MassPresetCount, g_EnergyPresetCount,
    g_TimePresetCount, g_TemperaturePresetCount, g_VoltagePresetCount, g_CurrentPresetCount;
// The code of the "inchLbf" energy preset (a code of its own beside 301, 302, 321 and 322).
constexpr int kInchLbfCode = 323;

// The preset table of a slot and its row count.
struct PresetTable {
    const UnitPreset* rows;
    int count;
};
PresetTable PresetsOfSlot(int slot);
// The factor of the first row with `code`; -1.0 when no row has it.
double PresetFactor(const PresetTable& table, int code);

// One unit of a system: symbol, factor, code.
struct UnitRow {
    std::string symbol;
    double factor;
    int code;
};
extern const UnitRow g_MetricMksUnits[kUnitSlotCount];
extern const UnitRow g_UsUnits[kUnitSlotCount];

// The current unit system: the exchange area between a case's record and the dialog.
struct CurrentUnitSystem {
    int type = kMetricMks;
    UnitRow rows[kUnitSlotCount];
};
extern CurrentUnitSystem g_CurrentUnitSystem;
// Back to type 0 and the Metric-MKS rows (as at load).
void ResetCurrentUnitSystem();

// The unit system of one analysis case; copied by value.
class UnitSystem {
  public:
    // Type 0, fresh, the Metric-MKS rows.
    UnitSystem();

    int type = kMetricMks;            // standard system the record was last set from
    int fresh = 1;                    // 1 until loaded from the current unit system
    double scale[kUnitSlotCount];     // factor of each slot
    std::string name[kUnitSlotCount]; // unit symbol of each slot
    int code[kUnitSlotCount];         // unit code of each slot; 0 user-defined

    // Copies type and the eight rows into the current unit system.
    void ToGlobal() const;
    // Copies type and the eight rows from the current unit system and clears fresh.
    void CopyFromGlobal();
    // System number t: 1 Metric-MKS, 2 US, 3 Metric-CGS, 4 Metric-mMKS; type becomes t - 1.
    // CGS and mMKS take length, force and mass from the first preset row preferred in them.
    void SetStandard(int t);
    // Whether a factor lies outside 0.99999 .. 1.00001 of the record's own standard system's,
    // or the temperature symbol differs (ignoring letter case).
    bool IsUserDefined() const;
    // Replaces every factor equal to 0 by 1; true when one was replaced.
    bool FixZeroScales();
    // The first slot whose factor is negative; -1 when none.
    int NegativeScaleSlot() const;
    // The length code (1 .. 10 of the unit table) whose scale lies nearest the length factor;
    // the first of equals wins.
    int NearestUnit() const;
    // The unit-table code of the temperature symbol: "F" 39, "K" 38, anything else 37 (C).
    int TemperatureUnitIndex() const;
    // Writes the record into the model database: record 182 the type, 183-190 each slot's
    // symbol (as record text), factor and code, 176 the inverse length factor and 0.
    void WriteToModel() const;

  private:
    void setRow(int slot, const UnitRow& row);
};

// Sets the length slot to the length preset nearest `x` (0.9144 within 1e-6 relative: "yard"
// with code 0); the first of equally near rows wins.
void NearestLengthUnit(UnitSystem& record, double x);

// Model database readers.
// `x` times record 176 (the inverse length factor) when it exists and is positive, else `x`.
double ApplyLengthScale(double x);
// The first value of record 0 of database `db` (the unit databases 183-190 hold the factor
// first); 1 when the record is absent.
double GetModelScalar(int db);

// The add-in's fixed tables and named texts: the general unit table through which displayed
// values are converted, the result quantities the solver can write, the quantity lists of the
// integral and vector inquiries, the SI-kelvin unit rows, the unit keys of the model file, the
// version texts and a few single values. Texts are UTF-8.
//
// Every table here is constant data except the result quantities' names (replaced once from
// the string table when the resource library is chosen, `LoadResultQuantityNames`) and the
// run-time values at the end (default status text, legend number format). The profile values
// and the result-unit defaults are in addin_profile.h.
#pragma once

#include "addin/features/georef.h"

#include <string>

namespace res {
class Table;
}

// General unit table ------------------------------------------------------------------------

// One unit: a value v given in it is v * scale + offset in the base unit of its kind.
struct UnitTableRow {
    int id;           // equal to the row index
    const char* name; // "" for the dimensionless row 53
    int kind;         // physical quantity (1 length, 2 force, 8 temperature, ...)
    double scale;
    double offset;
};
constexpr int kUnitTableSize = 74;
extern const UnitTableRow g_UnitTable[kUnitTableSize];

// Unit-table ids used by name elsewhere.
enum UnitId {
    kUnitMeter = 5,
    kUnitInch = 8,
    kUnitYard = 10,
    kUnitCelsius = 37,
    kUnitKelvin = 38,
    kUnitFahrenheit = 39,
    kUnitDimensionless = 53,
};

// Result quantities -------------------------------------------------------------------------

// Model keyword codes are 0x40000000 + n.
constexpr int kKeywordCodeBase = 0x40000000;

struct ResultQuantity {
    int code;            // kKeywordCodeBase + n; -1 or 0 for rows without a keyword code
    const char* keyword; // name in the result files
    const char* builtInShortName;
    const char* builtInLongName;
    int siUnit; // g_UnitTable ids for metric and US unit systems
    int usUnit;
    int kind;        // physical quantity of the value
    int resultClass; // row of the result-unit defaults (0 .. 23)
    // The names shown to the user: the built-in ones until the string table replaces them.
    std::string shortName;
    std::string longName;
};
constexpr int kResultQuantityCount = 87;
extern ResultQuantity g_ResultQuantityTable[kResultQuantityCount];

// String-table ids of row r: the keyword at 3600 + 3r, the short name at 3601 + 3r and the long
// name at 3602 + 3r.
constexpr int kResultQuantityStringBase = 3600;
// Replaces every row's short and long name by its string-table entries of `table` (a missing
// entry keeps the name).
void LoadResultQuantityNames(const res::Table& table);
// Puts the built-in names back (tests and a new connection start from them).
void ResetResultQuantityNames();
// The row whose keyword equals `keyword` regardless of letter case; null when none.
const ResultQuantity* FindResultQuantityRow(const char* keyword);

// Inquiry quantity lists --------------------------------------------------------------------

// A choice of the integral inquiry: metric unit for non-US cases, US unit for US ones; kind 27
// marks the area row (the case's length unit squared).
struct IntegralQuantity {
    const char* label;
    int metricUnit;
    int usUnit;
    int kind;
};
constexpr int kIntegralQuantityCount = 7;
extern const IntegralQuantity g_IntegralQuantities[kIntegralQuantityCount];
// The same list for cases with the dielectric option (row 3 differs).
extern const IntegralQuantity g_IntegralQuantitiesDielectric[kIntegralQuantityCount];

// A choice of the vector display: `firstComponent` points at the int that holds the position
// of the quantity's first component among the base results (-1 when absent). The result
// document sets the positions when it reads the result names; the vector dialog sets those of
// rows 3 and 4 when it opens.
struct VectorQuantity {
    const char* name;
    int* firstComponent;
    int id;
};
constexpr int kVectorQuantityCount = 9;
extern const VectorQuantity g_VectorQuantities[kVectorQuantityCount];
// The positions the rows point at (all -1 until the result document sets them).
struct VectorPositions {
    int velocity = -1;          // "velx"
    int heatFlux = -1;          // "tflux_x"
    int electricField = -1;     // "eintensity_x"
    int current = -1;           // "CurrDensity_x" unless dielectric
    int displacementField = -1; // "CurrDensity_x" when dielectric
    int stress = -1;            // "sig_xx" (mirrors g_StressIndex)
    int displacement = -1;      // "dispx"
    int acceleration = -1;      // "accelx"
    int userComponents = 0;     // stays 0: the "User Components" row is always offered
};
VectorPositions& GetVectorPositions();

// Unit rows of the model database ------------------------------------------------------------

// A unit in SI with kelvin, with the model database number of its slot.
struct SiUnitRow {
    const char* symbol;
    double factor;
    int code;
    int database;
};
extern const SiUnitRow g_SiKelvinUnits[8];

// Names of the unit-system types 0 .. 3.
extern const char* const g_UnitSystemShortNames[4];

// Model-file keys of the unit slots, in the order the model file writes them.
struct UnitKey {
    const char* key;
    int slot;
};
extern const UnitKey g_UnitKeys[8];

// Version texts and single values --------------------------------------------------------------

extern const char* const g_VersionDate;     // "12/09/2015"
extern const char* const g_VersionNumber;   // "16.01", also in every model file's title line
extern const char* const g_BuildNumber;     // "420"
extern const char* const g_ResourceVersion; // "1.00"

// The empty geometry reference: a tie/glue pane's master meaning none.
extern const GeoRef g_NoGeoRef;
extern const char* const g_ModelFileExtension; // ".vmd"
extern const char* const g_HoopsDriverName;    // "opengl"
extern const char* const g_SyncExtension;      // "ZSync", the case's synchronisation file
extern const char* const g_OldSyncExtension;   // "ZeSync", its older name

// Filled once with "For Help, press F1" by the status-text routine; empty at load.
std::string& DefaultStatusText();

// Number format of the contour legend. Styles: 0 fixed-point with `decimals` (and `width`
// when not 0), 1 exponential with `decimals`, 2 "Best %d" with the width (6 when below 7),
// 3 and higher "%g".
struct LegendNumberFormat {
    int style = 3;
    int decimals = 3;
    int width = 8;
    int reserved = 0;
    std::string prefix;
    std::string suffix;
};
LegendNumberFormat& GetLegendNumberFormat();

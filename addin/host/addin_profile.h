// The add-in's profile values: the display preferences of the sections "Contours" and
// "VeskGeneral" with their defaults, held process-wide as the viewer options, and the
// result-unit defaults (one triple per result class) stored as the text "ResultUnits".
//
// The table below is the one list of names and defaults; the viewer's option loader reads the
// profile through `ReadViewerOptions`, the preferences dialog restores defaults through
// `RestoreViewerOptionDefaults`, and the result-units dialog stores its defaults through
// `FormatResultUnitDefaults`.
#pragma once

#include <string>

namespace win {
class Profile;
}

extern const char* const g_ContoursSection; // "Contours"
extern const char* const g_GeneralSection;  // "VeskGeneral"

// The viewer options and program preferences (process-wide; see the table for defaults).
struct ViewerOptionsRegistry {
    int legendRight;     // legend distance from the right border, thousandths of the width
    int legendUp;        // legend top above the bottom border, thousandths of the height
    int legendLen;       // legend height, thousandths of the height
    int legendModeColor; // legend text colour: 0 white, else black
    int bcScale;         // boundary-condition symbol size in percent
    int autoShowFea;
    int advancedResults;
    int autoHideCatalog;
    int autoShowContour;
    int testReSolving;
    int leaveMeshLogOpen;
    int scalarBcDisplay; // bit mask of the symbol categories drawn
};
ViewerOptionsRegistry& GetViewerOptions();

// A profile value of the registry: section, key, built-in default, the field that holds it.
struct ProfileValue {
    const char* section;
    const char* key;
    int defaultValue;
    int ViewerOptionsRegistry::*field;
};
constexpr int kProfileValueCount = 12;
extern const ProfileValue g_ProfileValues[kProfileValueCount];

// Every option back to its built-in default.
void RestoreViewerOptionDefaults();
// Every option from `profile`, its default where the profile lacks it.
void ReadViewerOptions(const win::Profile& profile);

// Result-unit defaults ---------------------------------------------------------------------------

// One result class: whether the row was stored, and the two unit choices of the result-units
// dialog (unit code and per-length unit code).
struct ResultUnitDefault {
    int stored = 0;
    int unit = 0;
    int perLengthUnit = 0;
};
constexpr int kResultClassCount = 24;
extern ResultUnitDefault g_ResultUnitDefaults[kResultClassCount];
// The unit-system number stored with them ("ResultFeaUnits"; 0 at load).
extern int g_ResultFeaUnits;

extern const char* const g_ResultUnitsKey;    // "ResultUnits" (text, empty by default)
extern const char* const g_ResultFeaUnitsKey; // "ResultFeaUnits" (int, 0)

// The 24 rows as 72 integers, "%d,%d,%d," per row and "%d,%d,%d" for the last.
std::string FormatResultUnitDefaults();
// Reads `text` (comma-separated integers, three per row, at most 24 rows; fewer values leave
// the remaining rows zero) into the rows. Empty text changes nothing and answers true; a text
// with anything but integers between the commas changes nothing and answers false.
bool ParseResultUnitDefaults(const std::string& text);
// All rows back to zero (as at load) and the unit-system number to 0.
void ResetResultUnitDefaults();

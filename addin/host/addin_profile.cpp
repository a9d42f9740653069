// The add-in's profile values (see addin_profile.h).
#include "addin/host/addin_profile.h"

#include "win/profile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

// Keeps two sets of process-wide settings: the viewer options and the result-unit defaults. The
// options are driven by one table that ties section, key and default to a field, so setting
// defaults and reading a profile are loops over the same rows. The unit defaults travel as
// comma-separated text, which is formatted and parsed here, while storing that text is left to the
// caller.
const char* const g_ContoursSection = "Contours";
const char* const g_GeneralSection = "VeskGeneral";
const char* const g_ResultUnitsKey = "ResultUnits";
const char* const g_ResultFeaUnitsKey = "ResultFeaUnits";

const ProfileValue g_ProfileValues[kProfileValueCount] = {
    {"Contours", "LegendRight", 40, &ViewerOptionsRegistry::legendRight},
    {"Contours", "LegendUp", 950, &ViewerOptionsRegistry::legendUp},
    {"Contours", "LegendLen", 300, &ViewerOptionsRegistry::legendLen},
    {"Contours", "LegendModeColor", 2, &ViewerOptionsRegistry::legendModeColor},
    {"VeskGeneral", "BcScale", 100, &ViewerOptionsRegistry::bcScale},
    {"VeskGeneral", "AutoShowFEA", 1, &ViewerOptionsRegistry::autoShowFea},
    {"VeskGeneral", "AdvancedResults", 1, &ViewerOptionsRegistry::advancedResults},
    {"VeskGeneral", "AutoHideCatalog", 1, &ViewerOptionsRegistry::autoHideCatalog},
    {"VeskGeneral", "AutoShowContour", 1, &ViewerOptionsRegistry::autoShowContour},
    {"VeskGeneral", "TestReSolving", 0, &ViewerOptionsRegistry::testReSolving},
    {"VeskGeneral", "LeaveMeshLogOpen", 0, &ViewerOptionsRegistry::leaveMeshLogOpen},
    {"VeskGeneral", "ScalarBcDisplay", 6, &ViewerOptionsRegistry::scalarBcDisplay},
};

namespace {
ViewerOptionsRegistry defaults() {
    ViewerOptionsRegistry options{};
    // Each row's member pointer selects the field to set, so a new option needs its own row here
    // to get a default other than 0.
    for (const ProfileValue& v : g_ProfileValues)
        options.*v.field = v.defaultValue;
    return options;
}
} // namespace

ViewerOptionsRegistry& GetViewerOptions() {
    // Filled with the defaults on first use, so the options are valid even before a profile is
    // read.
    static ViewerOptionsRegistry options = defaults();
    return options;
}

void RestoreViewerOptionDefaults() {
    // Assigns in place, so references obtained earlier stay valid and see the defaults.
    GetViewerOptions() = defaults();
}

void ReadViewerOptions(const win::Profile& profile) {
    ViewerOptionsRegistry& options = GetViewerOptions();
    for (const ProfileValue& v : g_ProfileValues)
        options.*v.field = profile.GetInt(v.section, v.key, v.defaultValue);
}

ResultUnitDefault g_ResultUnitDefaults[kResultClassCount];
int g_ResultFeaUnits = 0;

void ResetResultUnitDefaults() {
    for (ResultUnitDefault& row : g_ResultUnitDefaults)
        row = {};
    g_ResultFeaUnits = 0;
}

std::string FormatResultUnitDefaults() {
    std::string text;
    for (int r = 0; r < kResultClassCount; r++) {
        const ResultUnitDefault& row = g_ResultUnitDefaults[r];
        text += std::to_string(row.stored) + "," + std::to_string(row.unit) + "," +
                std::to_string(row.perLengthUnit);
        // Commas only separate: 24 rows give 72 numbers and 71 commas.
        if (r + 1 < kResultClassCount)
            text += ",";
    }
    return text;
}

bool ParseResultUnitDefaults(const std::string& text) {
    if (text.empty())
        return true;
    std::vector<int> values;
    size_t start = 0;
    // Stops after 72 numbers; text beyond them is not looked at.
    while (start <= text.size() && values.size() < 3 * kResultClassCount) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(start, comma - start);
        // A trailing comma ends the list.
        if (item.empty() && comma == text.size() && start > 0)
            break;
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a
        // good number.
        errno = 0;
        const long value = std::strtol(item.c_str(), &end, 10);
        // strtol skips leading blanks itself; this also admits trailing ones, so " 5 " reads as 5.
        while (end && (*end == ' ' || *end == '\t'))
            end++;
        // The explicit limits matter where long is wider than int.
        if (item.empty() || end == item.c_str() || *end != '\0' || errno == ERANGE ||
            value < -2147483647L - 1 || value > 2147483647L)
            return false;
        values.push_back(static_cast<int>(value));
        start = comma + 1;
    }
    // The rows are written only once the whole list has parsed, so a refused text leaves them
    // untouched. "1,4,2,1" gives row 0 {1, 4, 2}, row 1 {1, 0, 0} and zeros in the rest.
    for (int r = 0; r < kResultClassCount; r++) {
        auto at = [&](size_t i) { return i < values.size() ? values[i] : 0; };
        g_ResultUnitDefaults[r] = {at(3 * r), at(3 * r + 1), at(3 * r + 2)};
    }
    return true;
}

// Analysis settings texts and the sync file (see settings.h).
#include "addin/tree/settings.h"

#include "addin/host/resource_dll.h"
#include "addin/tree/helpers.h"

#include <cstdio>
#include <filesystem>

bool SyncState::Write(const std::string& path) const {
    CLocaleScope guard;
    std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    int written = std::fprintf(file, "OsSync: %d\nSyncOMF: %d,%d,%d,%d\nMesh: %d,%d,%g\n", 1,
                               geometrySync, meshSync, analysisSync, analysisMeshSync, meshNodes,
                               meshElements, meshSize);
    bool ok = std::fclose(file) == 0 && written > 0;
    std::error_code error;
    if (ok) {
        std::filesystem::rename(temporary, path, error);
        ok = !error;
    }
    if (!ok)
        std::filesystem::remove(temporary, error);
    return ok;
}

char GetAnalysisTypeLetter(const AnalysisSettings& settings) {
    switch (settings.type) {
    case kStatic:
        return 'S';
    case kDynamic:
        return 'D';
    case kModal:
        return 'M';
    case kBuckling:
        return 'B';
    case kFrequency:
        return 'F';
    default:
        return 'U';
    }
}

std::string GetAnalysisTypeText(const AnalysisSettings& settings) {
    static const int typeIds[] = {3008, 3009, 3011, 3010, 3012};
    static const int subTypeIds[] = {0, 3013, 3014, 3015};
    int id = settings.type >= 0 && settings.type <= 4 ? typeIds[settings.type] : 3007;
    std::string text = LoadAddinString(id);
    if (settings.subType >= 1 && settings.subType <= 3)
        text += LoadAddinString(subTypeIds[settings.subType]);
    return text;
}

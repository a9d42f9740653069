// MINIMAL reader until the model-file reader lands (that work replaces this file): checks
// only that the model data file can be opened; the keyword dimension check passes every
// keyword; the mesh file cannot be read again.
#include "core/inp.h"

#include "analysis/entry.h"
#include "core/msg.h"

#include <cstdio>

int ModelDimension = -1;
int InpMeshRead = 0;

void InpResetPath() {}

int InpCheckCommandDimension(int, int) { return 1; }

bool InpReadMeshFile() {
    MsgPrint("Error! The mesh file reader is not available in this build.\n");
    return false;
}

int InpReadModel() {
    FILE* file = std::fopen(ModelPath.c_str(), "r");
    if (!file) {
        MsgPrintText("Error ! can not open data file", ModelPath.c_str());
        return 0;
    }
    std::fclose(file);
    return 1;
}

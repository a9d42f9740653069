// MINIMAL reader until the model-file reader lands (that work replaces this file): checks
// only that the model data file can be opened.
#include "core/inp.h"

#include "analysis/entry.h"
#include "core/msg.h"

#include <cstdio>

void InpResetPath() {}

int InpReadModel() {
    FILE* file = std::fopen(ModelPath.c_str(), "r");
    if (!file) {
        MsgPrintText("Error ! can not open data file", ModelPath.c_str());
        return 0;
    }
    std::fclose(file);
    return 1;
}

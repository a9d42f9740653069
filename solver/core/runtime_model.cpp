// Runtime routines that read or free the model database.
//
// MINIMAL until the model database lands: the thread count is computed without the model's
// `opt_multithread` record and nothing is stored; the memory limit ignores `opt_max_memory`;
// ShutdownModel has no database to free. The model-database work replaces this file.
#include "core/runtime.h"

#include "core/msg.h"

#include <cstdlib>

void EnvReadRuntimeOptions() {
    EnvThreadCount(-1);
    if (const char* option = std::getenv("VESK_OPTION")) {
        EnvRuntimeOption = std::atoi(option);
        MsgPrintf("User runtime option=%d\n", EnvRuntimeOption);
    }
    if (const char* mode = std::getenv("VESK_IOMODE")) {
        EnvIoMode = std::atoi(mode);
        MsgPrintf("Memory/File mode VESK_IOMODE=%d\n", EnvIoMode);
    }
}

uint64_t EnvGetMemoryLimit(uint64_t* availPhysical, uint64_t* totalVirtual,
                           uint64_t* availVirtual, int* source) {
    return EnvMemoryLimitFrom(-1.0, availPhysical, totalVirtual, availVirtual, source);
}

void ShutdownModel() {}

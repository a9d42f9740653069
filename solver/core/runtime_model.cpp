// Runtime routines that read or free the model database: the effective thread count stored
// into `opt_multithread`, the memory limit from `opt_max_memory`, and the release of the
// model at the end of a run.
#include "core/runtime.h"

#include "core/mdb.h"
#include "core/msg.h"

#include <cstdlib>

void EnvReadRuntimeOptions() {
    // The model's request (first value of opt_multithread, when present), bounded by
    //      the processors and VESK_MAXTHREAD, replaces the record as its one value.
    int length = 0;
    const int* request = MdbGetIntsLen(db_opt_multithread, 0, 0, &length);
    int wanted = -1; // no record
    if (request && length > 0)
        wanted = request[0] > 0 ? request[0] : 0; // a request below 1 still means 1 thread
    int threads = EnvThreadCount(wanted);
    MdbSetInts(db_opt_multithread, 0, &threads, 1);
    // Run-time option and input/output mode.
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
    int length = 0;
    const double* megabytes = MdbGetDoublesLen(db_opt_max_memory, 0, 0, &length);
    return EnvMemoryLimitFrom(megabytes && length > 0 ? megabytes[0] : -1.0, availPhysical,
                              totalVirtual, availVirtual, source);
}

void ShutdownModel() { MdbFreeAll(); }

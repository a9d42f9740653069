// The analysis entry.
//
// Owns the run's paths and time totals. Order of a run: windows, paths, scratch base, log,
// banner, model reading, result file names, step driver; a thrown `FailureText` anywhere
// in between is logged after "\nError found..."; then the model is freed, the timing
// summary printed, the log closed and "Process finished." shown in the window only.
#include "analysis/entry.h"

#include "analysis/bolt.h"

#include "analysis/resfiles.h"
#include "analysis/step.h"
#include "core/inp.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"

#include <cstdlib>
#include <filesystem>

std::string ModelPath;
std::string JobBasePath;
std::string ScratchBasePath;
AnaTimeTotalsRecord AnaTimeTotals;

namespace {
// The scratch folder: VESK_TEMP, else TEMP; on this platform then TMPDIR, else the system
// temporary folder (the desktop platform always has TEMP set).
std::string scratchFolder() {
    for (const char* name : {"VESK_TEMP", "TEMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    return ec ? std::string(".") : dir;
}

// Sets ModelPath, JobBasePath and ScratchBasePath from the model argument.
void makePaths(const std::string& argument) {
    std::string folder, base, extension;
    PathSplit(folder, base, extension, argument, true);
    ModelPath = argument;
    JobBasePath = folder + base;
    std::string scratch = scratchFolder();
    if (!scratch.empty() && scratch.back() != '/')
        scratch += '/';
    int hhmmss = 0;
    TimeStamp(nullptr, &hhmmss);
    ScratchBasePath = scratch + base + std::to_string(hhmmss);
    if (extension.empty())
        ModelPath += ".vmd";
}

void printSummary(double startMs) {
    double total = TimeMilliseconds() - startMs;
    double misc = total - AnaTimeTotals.solverMs - AnaTimeTotals.elementMs -
                  AnaTimeTotals.contactMs;
    double seconds = total / 1000.0;
    int minutes = static_cast<int>(seconds / 60.0);
    double percentBase = total < 1.0 ? 1.0 : total / 100.0;
    MsgPrintf("Total execution time: %i min %.2f sec (%.2f seconds)\n  Solver: \t%.3f sec "
              "%.2f%% \n  Element:\t%.3f sec %.2f%% \n  BC:\t%.3f sec %.2f%% \n  Misc:\t%.3f "
              "sec %.2f%% \n",
              minutes, seconds - 60.0 * minutes, seconds, AnaTimeTotals.solverMs / 1000.0,
              AnaTimeTotals.solverMs / percentBase, AnaTimeTotals.elementMs / 1000.0,
              AnaTimeTotals.elementMs / percentBase, AnaTimeTotals.contactMs / 1000.0,
              AnaTimeTotals.contactMs / percentBase, misc / 1000.0, misc / percentBase);
}
} // namespace

int AnaRunAnalysis(int argc, const char* const* argv, ProgressControl* bar,
                   win::Window* mainWindow) {
    MsgSetMainWindow(bar, mainWindow);
    double startMs = TimeMilliseconds();
    AnaTimeTotals = AnaTimeTotalsRecord{};
    InpResetPath();
    int result = 1;
    try {
        if (argc < 2 || !argv[1] || !*argv[1]) {
            MsgPrint("Missing input data file specification !\n");
            FatalStop(0);
        }
        makePaths(argv[1]);
        MsgLogFile = std::fopen((JobBasePath + ".log").c_str(), "w+");
        MsgPrintf("%s Version %.3f release date: %s %s\nAnalysis started at %s", "Quarnex64",
                  6.9, "12-9-2015", "Build 280.137", TimeStamp(nullptr, nullptr));
        MsgPrint("Initializing and data checking...\n");
        if (InpReadModel() < 1) {
            // The reader has said why. A model that was not read is a failed run.
            result = 1;
        } else {
            TimerPrint(MsgLogFile, TimeMilliseconds() - startMs,
                       "**Initiation and Data file input");
            ResMakeFileNames(true);
            ResResetFileNames();
            MsgPrint("Start Processing...\n");
            result = AnaSolveSteps();
        }
    } catch (const BoltModelWritten&) {
        // Only the model with its bolts was asked for, and it was written.
        result = 0;
    } catch (const FailureText& failure) {
        MsgPrintText("\nError found...", failure.what());
        result = 1;
    }
    ShutdownModel();
    printSummary(startMs);
    if (MsgLogFile) {
        std::fclose(MsgLogFile);
        MsgLogFile = nullptr;
    }
    MsgPrint("Process finished.\n");
    return result;
}

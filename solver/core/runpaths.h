// Paths of the current run: set by the analysis entry at the start of every run, read by the
// model reader, the scratch files and the result writers.
#pragma once

#include <string>

extern std::string ModelPath;       // the model data file, ".vmd" added when it had none
extern std::string JobBasePath;     // ModelPath less its extension: base of log/result files
extern std::string ScratchBasePath; // scratch folder + "/" + job name + time of day hhmmss

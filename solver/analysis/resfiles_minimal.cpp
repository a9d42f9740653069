// MINIMAL result file names until the result-file work lands (that work replaces this file).
#include "analysis/resfiles.h"

void ResMakeFileNames(bool) {}
void ResResetFileNames() {}
void ResWriteStepResults(int) {}
void ResWriteEigenStep() {}

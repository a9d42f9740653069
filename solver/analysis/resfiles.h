// Result file names of the run.
#pragma once

// Makes the result file names from JobBasePath; with `removeOld` removes the old result
// files of this job.
void ResMakeFileNames(bool removeOld);
// Empties the name buffers so that each result file is created afresh by its first writer.
void ResResetFileNames();

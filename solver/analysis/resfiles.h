// Result file names of the run.
#pragma once

// Makes the result file names from JobBasePath; with `removeOld` removes the old result
// files of this job.
void ResMakeFileNames(bool removeOld);
// Empties the name buffers so that each result file is created afresh by its first writer.
void ResResetFileNames();

// Writes the nodal results of the current output step (flag 0 after a converged step; the
// initial-state flag of the boundary conditions otherwise).
void ResWriteStepResults(int flag);
// Writes the eigen solution of the step (values and mode shapes).
void ResWriteEigenStep();

// Mesh changes during an analysis and the restart file: adaptive refinement, ALE remeshing,
// removal of failed elements.
#pragma once

// Refines the mesh after an error estimate; returns non-zero when the mesh changed.
int AdaptiveRefine(int stepIndex, int restart, int flag, int count, int mode);
// Smooths the mesh of the analysis step into slots 0 and 1.
void AleRemesh(int mode, int* committed);
// Removes elements whose failure criterion is met; clears *committed when it removed any.
void AnaReportFailedElements(double time, int* committed);
// Reads (mode 0) or writes (mode 1) the restart file.
void AnaReadWriteRestart(int mode);

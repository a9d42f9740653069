// The step driver: runs the analysis steps of the model that has been read.
#pragma once

// Runs every analysis step; 0 when the analysis succeeded, above 0 when it failed.
int AnaSolveSteps();

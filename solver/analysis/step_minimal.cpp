// MINIMAL step driver until the step-driver work lands (that work replaces this file): the
// model is read and checked, but no step is run.
#include "analysis/step.h"

#include "core/msg.h"

int AnaSolveSteps() {
    MsgPrint("Warning! The step driver is not available in this build: no step was run.\n");
    return 0;
}

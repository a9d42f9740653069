// MINIMAL Torvi procedure until the Torvi formulation lands (that work replaces this file):
// a model for which the set-up switches the formulation on (`StrainEnriched`) stops with a
// clear message; every other model, `opt_fem` 1 or 3 included, runs the standard formulation.
#include "elements/loop.h"

#include "core/inp_layout.h"
#include "core/msg.h"
#include "core/runtime.h"

void TorviProc(int, int, int, int, ElemWorkArea&) {
    MsgPrint("Error! The Torvi formulation is not available in this build.\n");
    FatalStop(StopInput);
}
int TorviActive() {
    if (StrainEnriched) {
        MsgPrint("Error! The Torvi formulation is not available in this build.\n");
        FatalStop(StopInput);
    }
    return 0;
}
void TorviSetupNodeWeights() {}

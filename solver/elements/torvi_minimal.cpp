// MINIMAL Torvi procedure until the Torvi formulation lands (that work replaces this file):
// a model that asks for the formulation stops with a clear message.
#include "elements/loop.h"

#include "core/inp_layout.h"
#include "core/msg.h"
#include "core/runtime.h"

void TorviProc(int, int, int, int, ElemWorkArea&) {
    MsgPrint("Error! The Torvi formulation is not available in this build.\n");
    FatalStop(StopInput);
}
int TorviActive() {
    if (FemMode == 1 || FemMode == 3) {
        MsgPrint("Error! The Torvi formulation is not available in this build.\n");
        FatalStop(StopInput);
    }
    return 0;
}
void TorviSetupNodeWeights() {}
